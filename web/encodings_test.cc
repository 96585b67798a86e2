#include "web/encodings.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

using namespace std::string_literals;

// Expected values from coreutils `base64` (printf '...' | base64).
TEST(Base64, EncodeAndDecodeRoundTrip) {
  struct Case {
    Bytes raw;
    Text b64;
  } cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"\x00\xff\xfe"s, "AP/+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.raw), c.b64);
    EXPECT_EQ(Base64Decode(c.b64), c.raw) << c.b64;
  }
  Bytes all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(Base64, DecodeSkipsBlanksAndRefusesForeignCharacters) {
  EXPECT_EQ(Base64Decode("YW\r\nJj"), "abc");
  EXPECT_EQ(Base64Decode(" YW Jj\n\tYQ== "), "abca");
  EXPECT_EQ(Base64Decode("YQ"), "a");  // padding may be left out
  for (const char* refused : {"YW*j", "YQ==YQ==", "Y=Qj", "YWJjY", "YQ===", "YW-j", "YW_j"}) {
    EXPECT_EQ(Base64Decode(refused), "") << refused;
  }
  EXPECT_EQ(Base64Decode("YWJj"s + '\0'), "");
  EXPECT_EQ(Base64Decode("YWJj", 0), "");  // only the plain format is supported
}

// The "%x" column was produced by glibc's sscanf(field, "%x") through Python ctypes.
TEST(PercentDecode, Cases) {
  struct Case {
    Text in, out;
  } cases[] = {
      {"", ""},
      {"a+b%41%zz", "a bA%zz"},
      {"%4g", "\x04"},  // the g is consumed
      {"%", "%"},
      {"x%4", "x\x04"},   // fewer than two characters left
      {"% 4!", "\x04!"},  // leading white space skipped
      {"%-1", "\xff"},    // low byte of -1
      {"%-f", "\xf1"},
      {"%+f", "\x0f"},
      {"% z", "% z"},
      {"%x1", "%x1"},
      {"%E4%B8%AD", "\xe4\xb8\xad"},  // raw: UTF-8 bytes come out unconverted
      {"a%00b", "a"},                 // an encoded zero ends the text
      {"%0x", ""},                    // "0x" scans as 0
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
  EXPECT_EQ(PercentDecode("%E4%B8%AD+x", true), Gbk(u"中 x"));
  EXPECT_EQ(PercentDecode("%FF", true), "?");  // ill-formed UTF-8
}

TEST(Utf16Conversions, CodePage936) {
  const Text zh = Gbk(u"中文€é");
  EXPECT_EQ(TextToUtf16(zh), std::u16string(u"中文€é\0", 5));  // zero unit at the end
  EXPECT_EQ(TextToUtf16(""), u"");
  EXPECT_EQ(Utf16ToText(u"中文€é"), zh);
  EXPECT_EQ(Utf16ToText(std::u16string(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf16ToText(u"\u0e01x"), "?x");
  EXPECT_EQ(Utf8ToText("\xe4\xb8\xad\xe6\x96\x87"), Gbk(u"中文"));
}

// Expected bytes from Python's codecs ('...'.encode(charset)).
TEST(TranscodeBytes, NamedCharsets) {
  const Bytes gbkSentence = "\xd6\xd0\xce\xc4\xbe\xe4\xd7\xd3\xa3\xac\xb2\xe2\xca\xd4\xa1\xa3";
  const Bytes utf8Sentence = "中文句子，测试。";
  EXPECT_EQ(TranscodeBytes(utf8Sentence), gbkSentence);
  EXPECT_EQ(TranscodeBytes(gbkSentence, "gb2312", "utf-8"), utf8Sentence);
  struct Case {
    const char* from;
    Bytes bytes;
    std::u16string text;
  } cases[] = {
      {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", u"Привет"},
      {"Windows-1252", "\x47\x72\xfc\xdf\x65", u"Grüße"},
      {"shift_jis", "\x93\xfa\x96\x7b\x8c\xea", u"日本語"},
      {"EUC-KR", "\xc7\xd1\xb1\xb9", u"한국"},
      {"big5", "\xc1\x63\xc5\xe9", u"繁體"},
      {"unicode", "\x2d\x4e\x87\x65", u"中文"},
  };
  for (const auto& c : cases) {
    Bytes utf16le;
    for (char16_t u : c.text) utf16le += {static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
    EXPECT_EQ(TranscodeBytes(c.bytes, c.from, "UTF-16LE"), utf16le) << c.from;
  }
  // Characters GBK cannot hold become "?".
  EXPECT_EQ(TranscodeBytes("\xe0\xb8\x81x"), "?x");
}

TEST(TranscodeBytes, ByteOrderMarkSkipAndUnknownNames) {
  EXPECT_EQ(TranscodeBytes("\xef\xbb\xbf\xe4\xb8\xad"), "\xd6\xd0");  // input BOM dropped
  EXPECT_EQ(TranscodeBytes("\xff\xfe\x2d\x4e", "unicode", "gbk"), "\xd6\xd0");
  EXPECT_EQ(TranscodeBytes("abc", "", "", 2), "c");
  EXPECT_EQ(TranscodeBytes("abc", "", "", 9), "");
  EXPECT_EQ(TranscodeBytes("a\0b"s), "a\0b"s);  // bytes, not text
  // Unknown names leave the bytes as they are.
  EXPECT_EQ(TranscodeBytes("\xe4\xb8\xad", "x-no-such", ""), "\xe4\xb8\xad");
  EXPECT_EQ(TranscodeBytes("\xe4\xb8\xad", "", "x-no-such", 1), "\xb8\xad");
}

// Expected values from node v20: the same preparation, then the original script statement
// "function xx(){var x='<text>';return unescape(x);}" evaluated, then the markers restored.
TEST(UnescapeText, MatchesTheScriptStatement) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {uR"(\u4e2d\/x)", u"中/x"},
      {u"line1\r\nit's\nline3", u"line1\r\nit's\nline3"},
      {u"100%25", u"100%"},
      {u"a\u2019b", u"a'b"},
      {uR"({"link":"https:\/\/wxaurl.cn\/tovaldrin\/Ab"})",
       uR"({"link":"https://wxaurl.cn/tovaldrin/Ab"})"},
      {uR"(\x41\101\t\q\\)", u"AA\tq\\"},
      {u"%u4E2D%41%zz%", u"中A%zz%"},
      {uR"(\\u0041)", u"A"},  // "\u" is rewritten before escapes are read
      {uR"(\u00e9)", u"é"},
      {uR"(\ud83d\ude00)", u"?"},  // not in GBK
      {u"\rabc", u"abc"},
      {u"{$}x", u"\r\nx"},
      {uR"(\0101|\477|\8|\400)", u"\b1|'7|8| 0"},
      {uR"(\b\v\f\n\r\")", u"\b\v\f\n\r\""},
      {u"%", u"%"},
      {u"%u12", u"%u12"},
      {u"%4", u"%4"},
      {uR"(\u12 it's)", u"%u12 it's"},
      {u"\\\r\nx", u"\r\nx"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnescapeText(Gbk(c.in)), Gbk(c.out)) << GbkToUtf8(Gbk(c.in));
  }
}

// Where the script statement would not even parse (node: SyntaxError), or decodes to nothing,
// the prepared text comes back with its apostrophes and line breaks restored.
TEST(UnescapeText, InvalidLiteralContentComesBackPrepared) {
  struct Case {
    Text in, out;
  } cases[] = {
      {"abc\\", "abc\\"},                          // would escape the closing quote
      {"\\xZZ", "\\xZZ"},                          // malformed hex escape
      {"a\rb\r\n", "a\rb\r\n"},                    // raw CR inside the literal
      {"\\0ab", "\\0ab"},                          // decodes to a leading zero unit: empty text
      {"\x81';alert(1);//", "\x81';alert(1);//"},  // apostrophe behind a stray lead byte
  };
  for (const auto& c : cases) EXPECT_EQ(UnescapeText(c.in), c.out) << c.in;
}

TEST(UnescapeText, DoubleByteCharactersAreNotTakenApart) {
  // "\x95\x5c" is a GBK character whose second byte is a backslash; it must stay a character.
  const Text zh =
      "\x95\x5c"
      "u";
  EXPECT_EQ(UnescapeText(zh), zh);
  EXPECT_EQ(UnescapeText(Gbk(u"中'文\n") + "\\u4e2d"), Gbk(u"中'文\n中"));
}

TEST(EncodingsTest, QueryAndJsonValuesCannotChangeWhatTheyArePutInto) {
  // Ids and tokens the services really give pass unchanged.
  EXPECT_EQ(QueryValue("1234"), "1234");
  EXPECT_EQ(QueryValue("86_aZ-09_x.y~"), "86_aZ-09_x.y~");
  EXPECT_EQ(QueryValue("1&much_id=2 #"), "1%26much_id%3D2%20%23");
  EXPECT_EQ(QueryValue("\"a\xD6\xD0\""), "%22a%D6%D0%22");
  EXPECT_EQ(PercentEncodeEveryByte("a{\xD6"), "%61%7B%D6");
  EXPECT_EQ(PercentDecode(PercentEncodeEveryByte("{\"t\":\"\xD6\xD0 +\"}")),
            "{\"t\":\"\xD6\xD0 +\"}");
  EXPECT_EQ(JsonStringContent("mq_lintra/pages/packageA/article/index?id=12"),
            "mq_lintra/pages/packageA/article/index?id=12");
  EXPECT_EQ(JsonStringContent("1\",\"page_title\":\"x\\\r\n"),
            "1\\\",\\\"page_title\\\":\\\"x\\\\\\u000d\\u000a");
}

}  // namespace
}  // namespace xlpush
