#include "base/text_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace xlpush {
namespace {

// The GBK bytes (code page 936, as Python's cp936 codec gives them) of the Chinese characters the
// cases use; the text utilities sit below the charset converters, so their tests spell GBK out.
Text Gbk(std::u16string_view units) {
  static const struct {
    char16_t unit;
    const char* bytes;
  } kCodes[] = {
      {u'一', "\xd2\xbb"}, {u'丂', "\x81\x40"}, {u'七', "\xc6\xdf"}, {u'三', "\xc8\xfd"},
      {u'世', "\xca\xc0"}, {u'中', "\xd6\xd0"}, {u'九', "\xbe\xc5"}, {u'二', "\xb6\xfe"},
      {u'五', "\xce\xe5"}, {u'你', "\xc4\xe3"}, {u'八', "\xb0\xcb"}, {u'六', "\xc1\xf9"},
      {u'十', "\xca\xae"}, {u'千', "\xc7\xa7"}, {u'号', "\xba\xc5"}, {u'四', "\xcb\xc4"},
      {u'好', "\xba\xc3"}, {u'引', "\xd2\xfd"}, {u'文', "\xce\xc4"}, {u'界', "\xbd\xe7"},
      {u'百', "\xb0\xd9"}, {u'！', "\xa3\xa1"}, {u'，', "\xa3\xac"}, {u'啊', "\xb0\xa1"},
  };
  Text out;
  for (const char16_t u : units) {
    if (u < 0x80) {
      out += static_cast<char>(u);
      continue;
    }
    const auto* code = std::find_if(std::begin(kCodes), std::end(kCodes),
                                    [u](const auto& c) { return c.unit == u; });
    EXPECT_NE(code, std::end(kCodes)) << "no GBK bytes listed for U+" << std::hex << int{u};
    if (code != std::end(kCodes)) out += code->bytes;
  }
  return out;
}

using Pieces = std::vector<Text>;

// "\x81\x7c" is a GBK character whose second byte is "|"; "\x81\x41" one whose second byte is
// "A". The character-aware operations must not match inside them.
const Text kBarTrail = "\x81|";
const Text kATrail =
    "\x81"
    "A";

TEST(SplitText, Cases) {
  struct Case {
    Text text, sep;
    int max;
    Pieces want;
  } cases[] = {
      {"", "|", -1, {}},
      {"a||b", "|", -1, {"a", "", "b"}},
      {"|a", "|", -1, {"", "a"}},
      {"a|", "|", -1, {"a"}},
      {"a|b|c", "|", 2, {"a", "b"}},  // the rest is dropped
      {"a|b", "|", 0, {}},
      {"a|b", "", -1, {"a|b"}},
      {"a, b,c", ",", -1, {"a", " b", "c"}},
      {"x" + kBarTrail + "y|z", "|", -1, {"x" + kBarTrail + "y", "z"}},
      {"a\r\nb\r\n", "\r\n", -1, {"a", "b"}},
      {Text("a|b\0|c", 6), "|", -1, {"a", "b"}},  // the text ends at its first zero
  };
  for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, c.sep, c.max), c.want) << c.text;
  EXPECT_EQ(SplitText("1,2"), (Pieces{"1", "2"}));  // default separator
}

TEST(LeftAndMidBytes, CutPlainBytes) {
  const Text zh = Gbk(u"中文");                 // four bytes
  EXPECT_EQ(LeftBytes(zh, 3), "\xd6\xd0\xce");  // may cut a character in two
  EXPECT_EQ(LeftBytes(zh, 20), zh);
  EXPECT_EQ(LeftBytes(zh, 0), "");
  EXPECT_EQ(LeftBytes(zh, -1), "");
  EXPECT_EQ(MidBytes(zh, 2, 2), "\xd0\xce");
  EXPECT_EQ(MidBytes("abcdef", 3, 100), "cdef");
  EXPECT_EQ(MidBytes("abc", 0, 2), "");
  EXPECT_EQ(MidBytes("abc", 4, 1), "");
  EXPECT_EQ(MidBytes("abc", 1, 0), "");
}

TEST(ReplaceText, Cases) {
  struct Case {
    Text text, find, repl;
    int start, count;
    bool cs;
    Text want;
  } cases[] = {
      {"aXbxc", "x", "-", 1, -1, false, "a-b-c"},
      {"aXbxc", "x", "-", 1, -1, true, "aXb-c"},
      {"xxxx", "x", "y", 2, 2, true, "xyyx"},     // bytes before start copied; count honoured
      {"aaa", "a", "aa", 1, -1, true, "aaaaaa"},  // replacements are not searched again
      {"abc", "", "z", 1, -1, true, "abc"},
      {"abc", "b", "z", 4, -1, true, "abc"},
      {"abc", "b", "z", -3, -1, true, "azc"},
      {"abc", "b", "z", 1, 0, true, "abc"},
      {"ab", "abc", "z", 1, -1, true, "ab"},
      {kBarTrail + "|", "|", "!", 1, -1, true, kBarTrail + "!"},
      // The second byte "A" of a double-byte character is no letter to fold.
      {kATrail + "a",
       "\x81"
       "a",
       "#", 1, -1, false, kATrail + "a"},
      {Gbk(u"中a中A"), "a", "b", 1, -1, false, Gbk(u"中b中b")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.find, c.repl, c.start, c.count, c.cs), c.want)
        << c.text << " / " << c.find;
  }
}

TEST(FindSubtext, Cases) {
  struct Case {
    Text text, needle;
    int start;
    bool ic;
    int want;
  } cases[] = {
      {"abcabc", "c", 1, false, 3},
      {"abcabc", "c", 4, false, 6},
      {"abcabc", "C", 1, false, -1},
      {"abcabc", "C", 1, true, 3},
      {"abc", "c", 0, false, 3},
      {"abc", "a", 4, false, -1},
      {"abc", "", 2, false, 1},  // an empty needle finds position 1
      {"", "", 1, false, -1},
      {kBarTrail + "|", "|", 1, false, 3},  // never inside a double-byte character
      {Gbk(u"中文ab"), "ab", 1, false, 5},
      // A start on a second byte reads that byte afresh.
      {kBarTrail, "|", 2, false, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindSubtext(c.text, c.needle, c.start, c.ic), c.want) << c.text << " / " << c.needle;
  }
}

TEST(ReplacePairs, Cases) {
  EXPECT_EQ(ReplacePairs("Appsecret", {}, {{"APPSECRET", "x"}}), "x");
  EXPECT_EQ(ReplacePairs("Appsecret", {.caseSensitive = true}, {{"APPSECRET", "x"}}), "Appsecret");
  EXPECT_EQ(ReplacePairs("a", {}, {{"a", "b"}, {"b", "c"}}), "c");  // later pairs see earlier
  EXPECT_EQ(ReplacePairs("aaa", {.count = 1, .start = 2}, {{"a", "b"}}), "aba");
  EXPECT_EQ(ReplacePairs("abc", {}, {{"", "x"}, {"c", "d"}}), "abd");
  EXPECT_EQ(ReplacePairs("123456", {},
                         {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"6", "f"}}),
            "abcde6");  // at most five pairs
  // Letter case is ignored by default, so a placeholder also replaces a lower-case key.
  const Text tmpl = R"({"appid":"APPID","secret":"APPSECRET"})";
  EXPECT_EQ(ReplacePairs(tmpl, {}, {{"APPID", "wx1"}, {"APPSECRET", "s2"}}),
            R"({"wx1":"wx1","secret":"s2"})");
  EXPECT_EQ(ReplacePairs(tmpl, {.caseSensitive = true}, {{"APPID", "wx1"}, {"APPSECRET", "s2"}}),
            R"({"appid":"wx1","secret":"s2"})");
}

TEST(TextBetween, Cases) {
  const Text page = R"(x "url":"https://wxaurl.cn/tovaldrin/Ab12Cd" y")";
  EXPECT_EQ(TextBetween(page, "tovaldrin/", "\""), "Ab12Cd");
  EXPECT_EQ(TextBetween(page, "tovaldrin/", Gbk(u"#引号")), "Ab12Cd");
  EXPECT_EQ(TextBetween(page, Gbk(u"#引号url#引号:#引号"), Gbk(u"#引号")),
            "https://wxaurl.cn/tovaldrin/Ab12Cd");
  EXPECT_EQ(TextBetween(page, "missing/", "\""), "");
  EXPECT_EQ(TextBetween("a tovaldrin/abc", "tovaldrin/", "\""), "");  // no closing marker
  EXPECT_EQ(TextBetween("[]", "[", "]"), "");
  EXPECT_EQ(TextBetween("[a][b]", "[", "]", 3), "b");
  EXPECT_EQ(TextBetween("<B>x</b>", "<b>", "</B>", 1, true), "x");
  EXPECT_EQ(TextBetween("<B>x</b>", "<b>", "</B>"), "");
  EXPECT_EQ(TextBetween(Gbk(u"中[文]"), "[", "]"), Gbk(u"文"));
}

// Ignoring letter case folds ASCII letters only: a find text without letters, a lone lead byte at
// its end included, matches in both modes alike.
TEST(IgnoringCase, FindTextsWithoutLettersMatchAsInExactMode) {
  const Text ah = Gbk(u"啊啊");  // B0 A1 B0 A1
  const Text lead = "\xb0";
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    EXPECT_EQ(FindSubtext(ah, lead, 1, ignore), 1);
    // After a match the search goes on after the find text's bytes, here at A1, which starts a
    // character A1 B0 of its own.
    EXPECT_EQ(ReplaceText(ah, lead, "x", 1, -1, !ignore), "x\xa1\xb0\xa1");
    EXPECT_EQ(ReplacePairs(ah, {.caseSensitive = !ignore}, {{lead, "y"}}), "y\xa1\xb0\xa1");
    EXPECT_EQ(TextBetween("[" + ah + "]" + ah, "[", lead, 1, ignore), "");
    EXPECT_EQ(TextBetween("[1" + ah, "[", lead, 1, ignore), "1");
    // A letter after the lead byte still folds; the trail byte is never folded.
    EXPECT_EQ(FindSubtext("x" + ah + "A", Gbk(u"啊") + "a", 1, ignore), ignore ? 4 : -1);
    EXPECT_EQ(FindSubtext(kATrail,
                          "\x81"
                          "a",
                          1, ignore),
              -1);
  }
  const Text texts[] = {ah, Gbk(u"中文") + "12" + Gbk(u"啊"), kBarTrail + "|" + kATrail};
  const Text finds[] = {lead, "\xd6", Gbk(u"文") + "1", "|", "\x81", "2\xb0"};
  for (const Text& text : texts) {
    for (const Text& find : finds) {
      SCOPED_TRACE(text + " / " + find);
      EXPECT_EQ(FindSubtext(text, find, 1, true), FindSubtext(text, find, 1, false));
      EXPECT_EQ(ReplaceText(text, find, "#", 1, -1, false),
                ReplaceText(text, find, "#", 1, -1, true));
    }
  }
}

TEST(FindText, Cases) {
  struct Case {
    Text text, needle;
    int start;
    bool ic;
    int want;
  } cases[] = {
      {"id 9\n123\n", "12", 1, false, 6},
      {"abc", "", 1, false, -1},
      {"", "a", 1, false, -1},
      {"abcabc", "b", 3, false, 5},
      {"abc", "a", -5, false, 1},
      {"abc", "a", 4, false, -1},
      {"ABC", "bc", 1, true, 2},
      // Plain bytes: the match may begin at the second byte of a character, and folding applies
      // there too.
      {kBarTrail, "|", 1, false, 2},
      {kATrail, "a", 1, true, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindText(c.text, c.needle, c.start, c.ic), c.want) << c.text << " / " << c.needle;
  }
}

TEST(HalfWidthAsciiAndTrimGbkBlanks, Cases) {
  // Row 3 of GB2312: "２３：" is A3 B2 A3 B3 A3 BA, "Ａ" A3 C1; the full-width blank A1 A1 stays.
  EXPECT_EQ(HalfWidthAscii("\xa3\xb2\xa3\xb3\xa3\xba" "00"), "23:00");
  EXPECT_EQ(HalfWidthAscii("\xa3\xc1\xa1\xa1" + Gbk(u"中")), "A\xa1\xa1" + Gbk(u"中"));
  // A3 as the trail byte of another character is not a lead: 丂 is 81 40.
  EXPECT_EQ(HalfWidthAscii("\x81\xa3\xb2"), "\x81\xa3\xb2");
  EXPECT_EQ(TrimGbkBlanks(" \t\xa1\xa1" "ab\r\n\xa1\xa1"), "ab");
  EXPECT_EQ(TrimGbkBlanks("\xa1\xa1\xa1\xa1"), "");
  // The A1 A1 at the end here is the trail byte of 浮 (B8 A1) and a lone A1: not a blank.
  EXPECT_EQ(TrimGbkBlanks("\xb8\xa1\xa1"), "\xb8\xa1\xa1");
}

TEST(KeepHanzi, Cases) {
  EXPECT_EQ(KeepHanzi("plain ASCII 123\r\n"), "");
  const Text twelve = Gbk(u"一1二2三3四4五5六6七7八8九9十0百a千b");
  EXPECT_EQ(KeepHanzi(twelve), Gbk(u"一二三四五六七八九十百千"));
  EXPECT_EQ(LeftBytes(KeepHanzi(twelve), 20), Gbk(u"一二三四五六七八九十"));
  // Full-width punctuation (first byte below 0xB0) and GBK-only characters are dropped.
  EXPECT_EQ(KeepHanzi(Gbk(u"你好，世界！丂")), Gbk(u"你好世界"));
  // A byte that forms no character is skipped alone; the last byte never starts a character.
  EXPECT_EQ(KeepHanzi("\xb0"
                      "a"
                      "\xb0\xa1"
                      "\xb0"),
            "\xb0\xa1");
  // Two high bytes are skipped as a pair, which can realign the scan.
  EXPECT_EQ(KeepHanzi("\x81\xb0\xa1"), "");
}

}  // namespace
}  // namespace xlpush
