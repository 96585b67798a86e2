#include <unicode/ucnv.h>

#include <gtest/gtest.h>

#include "base/gbk.h"
#include "platform/charset.h"

namespace xlpush::charset {
namespace {

// Fixed points of Windows code page 936, as Windows' own MultiByteToWideChar maps them (the
// values also stand in Microsoft's published cp936 table, bestfit936.txt).
TEST(Gbk, KnownCodePoints) {
  struct Case {
    std::string gbk;
    std::u16string utf16;
  } cases[] = {
      {"A", u"A"},
      {"\x80", u"\u20ac"},          // euro sign, a single byte in cp936
      {"\xa1\xa1", u"\u3000"},      // ideographic space
      {"\xd6\xd0\xce\xc4", u"中文"},
      {"\xaa\xa1", u"\ue000"},      // user-defined area -> Private Use Area
      {"\xa8\xa6", u"\u00e9"},
      {"\xff", u"\uf8f5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkToUtf16(c.gbk), c.utf16);
    EXPECT_EQ(Utf16ToGbk(c.utf16), c.gbk);
  }
}

TEST(Gbk, InvalidBytesAndUnmappableUnitsBecomeQuestionMarks) {
  EXPECT_EQ(GbkToUtf16("\x81"), u"?");         // lead byte at the end
  EXPECT_EQ(GbkToUtf16("\x81 a"), u"? a");     // lead byte before a non-trail byte
  EXPECT_EQ(Utf16ToGbk(u"\U0001F600x"), "?x");  // a pair is one character
  EXPECT_EQ(Utf16ToGbk(u"\u0e01"), "?");        // Thai: not in GBK
  EXPECT_EQ(GbkToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

// The whole table against ICU's windows-936 converter, code by code.
TEST(Gbk, EveryDoubleByteCodeAgreesWithIcu) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-936", &err);
  ASSERT_TRUE(conv != nullptr);
  int mapped = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      UChar ref[4];
      err = U_ZERO_ERROR;
      ucnv_resetToUnicode(conv);
      const int n = ucnv_toUChars(conv, ref, 4, pair, 2, &err);
      const std::u16string ours = GbkToUtf16(std::string_view(pair, 2));
      if (n == 1 && ref[0] != 0xFFFD && ref[0] != 0x1A) {
        ++mapped;
        ASSERT_EQ(ours, std::u16string(1, ref[0])) << std::hex << lead << trail;
        ASSERT_EQ(Utf16ToGbk(ours), std::string(pair, 2)) << std::hex << lead << trail;
      } else {
        ASSERT_EQ(ours.substr(0, 1), u"?") << std::hex << lead << trail;
      }
    }
  }
  ucnv_close(conv);
  EXPECT_EQ(mapped, 23940);  // every mapped pair of windows-936, user-defined areas included
}

TEST(Charset, NamedCharsetsIgnoreLetterCase) {
  std::u16string out;
  ASSERT_TRUE(DecodeCharset(" GB2312 ", "\xd6\xd0", &out));
  EXPECT_EQ(out, u"中");
  ASSERT_TRUE(DecodeCharset("Utf-8", "\xe4\xb8\xad", &out));
  EXPECT_EQ(out, u"中");
  ASSERT_TRUE(DecodeCharset("unicode", std::string("\x2d\x4e", 2), &out));
  EXPECT_EQ(out, u"中");
  ASSERT_TRUE(DecodeCharset("BIG5", "\xa4\xa4", &out));
  EXPECT_EQ(out, u"中");
  ASSERT_TRUE(DecodeCharset("Shift_JIS", "\x92\x86", &out));
  EXPECT_EQ(out, u"中");
  ASSERT_TRUE(DecodeCharset("windows-1252", "\x80", &out));
  EXPECT_EQ(out, u"\u20ac");
  std::string bytes;
  ASSERT_TRUE(EncodeCharset("EUC-KR", u"中", &bytes));
  EXPECT_EQ(bytes, "\xf1\xe9");  // KS X 1001 row 81, cell 73
  ASSERT_TRUE(EncodeCharset("iso-8859-1", u"é中", &bytes));
  EXPECT_EQ(bytes, "\xe9?");
  EXPECT_FALSE(DecodeCharset("no-such-charset", "x", &out));
  EXPECT_FALSE(IsKnownCharset(""));
  EXPECT_TRUE(IsKnownCharset("GBK"));
}

TEST(Charset, GbkLiteralsAndTerminalForms) {
  EXPECT_EQ(Gbk(u"保存成功"), "\xb1\xa3\xb4\xe6\xb3\xc9\xb9\xa6");
  EXPECT_EQ(GbkToUtf8(Gbk(u"配置.ini")), "配置.ini");
  EXPECT_EQ(Utf8ToGbk("中"), "\xd6\xd0");
}

}  // namespace
}  // namespace xlpush::charset
