#include <cstdint>

#include <gtest/gtest.h>

#include "platform/charset.h"
#include "platform/gbk.h"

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
      {"\x80", u"\u20ac"},      // euro sign, a single byte in cp936
      {"\xa1\xa1", u"\u3000"},  // ideographic space
      {"\xd6\xd0\xce\xc4", u"中文"},
      {"\xaa\xa1", u"\ue000"},  // user-defined area -> Private Use Area
      {"\xa8\xa6", u"\u00e9"},
      {"\xff", u"\uf8f5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkToUtf16(c.gbk), c.utf16) << c.gbk;
    EXPECT_EQ(Utf16ToGbk(c.utf16), c.gbk) << c.gbk;
  }
}

TEST(Gbk, InvalidBytesAndUnmappableUnitsBecomeQuestionMarks) {
  EXPECT_EQ(GbkToUtf16("\x81"), u"?");          // lead byte at the end
  EXPECT_EQ(GbkToUtf16("\x81 a"), u"? a");      // lead byte before a non-trail byte
  EXPECT_EQ(Utf16ToGbk(u"\U0001F600x"), "?x");  // a pair is one character
  EXPECT_EQ(Utf16ToGbk(u"\u0e01"), "?");        // Thai: not in GBK
  EXPECT_EQ(GbkToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

// The whole table, both directions, against a fingerprint of ICU's windows-936 converter taken
// through the POSIX adapter (FNV-1a 64 over the length and units of each conversion: the 128
// single high bytes, then every lead/trail pair; then every BMP unit outside the surrogates).
TEST(Gbk, WholeTableMatchesIcuFingerprint) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint32_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    const std::u16string u = GbkToUtf16(std::string_view(&c, 1));
    mix(static_cast<uint32_t>(u.size()));
    for (char16_t x : u) mix(x);
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string u = GbkToUtf16(std::string_view(pair, 2));
      mix(static_cast<uint32_t>(u.size()));
      for (char16_t x : u) mix(x);
    }
  }
  EXPECT_EQ(h, 0xd4112d7f2d90c3e2ull) << "decoding differs from windows-936";
  h = 1469598103934665603ull;
  for (uint32_t unit = 0x80; unit < 0x10000; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const char16_t c = static_cast<char16_t>(unit);
    const std::string g = Utf16ToGbk(std::u16string_view(&c, 1));
    mix(static_cast<uint32_t>(g.size()));
    for (unsigned char x : g) mix(x);
  }
  EXPECT_EQ(h, 0x4390fbd5d685df60ull) << "encoding differs from windows-936";
}

TEST(Charset, NamedCharsetsIgnoreLetterCase) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {" GB2312 ", "\xd6\xd0", u"中"},
      {"Utf-8", "\xe4\xb8\xad", u"中"},
      {"unicode", std::string("\x2d\x4e", 2), u"中"},
      {"unicodeFFFE", std::string("\x4e\x2d", 2), u"中"},
      {"BIG5", "\xa4\xa4", u"中"},
      {"Shift_JIS", "\x92\x86", u"中"},
      {"windows-1252", "\x80", u"\u20ac"},
      {"gb18030", "\xd6\xd0", u"中"},
      {"koi8-r", "\xc1", u"\u0430"},  // RFC 1489
  };
  for (const auto& c : cases) {
    std::u16string out;
    ASSERT_TRUE(DecodeCharset(c.name, c.bytes, &out)) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
    std::string back;
    ASSERT_TRUE(EncodeCharset(c.name, c.text, &back)) << c.name;
    EXPECT_EQ(back, c.bytes) << c.name;
  }
  std::string bytes;
  ASSERT_TRUE(EncodeCharset("EUC-KR", u"中", &bytes));
  EXPECT_EQ(bytes, "\xf1\xe9");  // KS X 1001 row 81, cell 73
  ASSERT_TRUE(EncodeCharset("iso-8859-1", u"é中", &bytes));
  EXPECT_EQ(bytes, "\xe9?");
  ASSERT_TRUE(EncodeCharset("iso-8859-1", u"\u0100", &bytes));
  EXPECT_EQ(bytes, "?");  // never the best-fit look-alike "A"
  std::u16string out = u"kept";
  EXPECT_FALSE(DecodeCharset("no-such-charset", "x", &out));
  EXPECT_EQ(out, u"kept");
  EXPECT_FALSE(IsKnownCharset(""));
  EXPECT_TRUE(IsKnownCharset("GBK"));
  ASSERT_TRUE(DecodeCharset("big5", "", &out));
  EXPECT_EQ(out, u"");
}

TEST(Charset, GbkLiteralsAndTerminalForms) {
  EXPECT_EQ(Gbk(u"保存成功"), "\xb1\xa3\xb4\xe6\xb3\xc9\xb9\xa6");
  EXPECT_EQ(GbkToUtf8(Gbk(u"配置.ini")), "配置.ini");
  EXPECT_EQ(Utf8ToGbk("中"), "\xd6\xd0");
}

}  // namespace
}  // namespace xlpush::charset
