/*
 * Exercises the regex object through its public operations and the engine below it directly. The
 * object tests feed GBK bytes, made by Gbk where the text is not ASCII, and look at texts, counts
 * and byte positions; the engine test stays in UTF-16 and compares whole match lists. One object
 * often serves several cases, because a new Match replaces the former search: a reading call
 * refers to the latest Match on that same object.
 */
#include "formats/regex_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gbk.h"
#include "platform/regex_engine.h"

namespace xlpush {
namespace {

// Group 1 is the charset name. The lazy .+? stops at the nearest "charset=" on the line, [^\w]?
// takes an optional opening quote, and the hyphen in the last class keeps utf-8 in one piece.
// <META and Charset= fit because Match ignores case by default.
constexpr const char* kCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

TEST(RegexObject, CharsetOfRealPageHeads) {
  struct Case {
    const char* head;
    // Empty when the head must give no match; the loop derives the expected count from it.
    const char* charset;
  } cases[] = {
      {"<html><head>\r\n<META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">"
       "\r\n<title>x</title>",
       "GB2312"},
      {"<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n", "utf-8"},
      // "." stops at line breaks, so the viewport tag cannot stretch to the next line's charset.
      {"<head>\n<meta name=\"viewport\" content=\"width=device-width\">\n<meta charset='big5'>",
       "big5"},
      {"<head><meta name=\"x\"><meta http-equiv=content-type content=text/html;charset=Shift_JIS>",
       "Shift_JIS"},
      {"<head><Meta Charset=EUC-KR /></head>", "EUC-KR"},
      {"<head><script src=a.js charset=utf-8></script></head>", ""},
      {"{\"errcode\":0,\"link\":\"https://wxaurl.cn/x\"}", ""},
  };
  for (const auto& c : cases) {
    RegexObject re;
    // True also for the heads without a charset, as the result tells whether the pattern was
    // accepted, not whether it matched.
    EXPECT_TRUE(re.Match(kCharsetPattern, c.head)) << c.head;
    // Two meta tags on one line still give one match: it starts at the first tag and runs on to
    // the charset in the second.
    EXPECT_EQ(re.MatchCount(), *c.charset ? 1 : 0) << c.head;
    EXPECT_EQ(re.SubmatchText(1, 1), c.charset) << c.head;
  }
}

TEST(RegexObject, RefusedPatternAndNoMatch) {
  RegexObject re;
  EXPECT_EQ(re.GetPattern(), "");
  EXPECT_EQ(re.MatchCount(), 0);
  EXPECT_EQ(re.ReplaceMatches("x"), "");

  EXPECT_TRUE(re.Match("z+", "abc"));
  EXPECT_EQ(re.MatchCount(), 0);
  EXPECT_EQ(re.SubmatchCount(), 0);
  EXPECT_EQ(re.SubmatchText(1, 1), "");
  // An accepted search without matches returns the subject unchanged, while a refused pattern,
  // tested below, gives empty text.
  EXPECT_EQ(re.ReplaceMatches("x"), "abc");

  // The object still holds the search from above when the loop starts, so these cases also show
  // that a refused pattern leaves no earlier results visible.
  for (const char* refused : {"(a", "a)", "[a", "a**", "\\", "a{2,1}"}) {
    EXPECT_FALSE(re.Match(refused, "aaa")) << refused;
    EXPECT_EQ(re.GetPattern(), refused);
    EXPECT_EQ(re.MatchCount(), 0);
    // Starts at -1 so that the 0 expected afterwards must have been written by the call.
    int pos = -1;
    EXPECT_EQ(re.MatchText(1, &pos), "");
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(re.ReplaceMatches("x"), "");
  }
}

TEST(RegexObject, QuoteMarkerAndOptions) {
  RegexObject re;
  EXPECT_TRUE(re.Match(Gbk(u"#引号(\\w+)#引号"), "say \"hello\" now", false, true, true, true));
  EXPECT_EQ(re.GetPattern(), "\"(\\w+)\"");
  EXPECT_EQ(re.SubmatchText(1, 1), "hello");
  EXPECT_TRUE(re.Match(Gbk(u"#引号"), "\"", false, true, true, false));  // marker left alone
  EXPECT_EQ(re.MatchCount(), 0);

  EXPECT_TRUE(re.Match("ABC", "abc"));
  EXPECT_EQ(re.MatchCount(), 1);
  EXPECT_TRUE(re.Match("ABC", "abc", true));
  EXPECT_EQ(re.MatchCount(), 0);
  // Without multiline, ^ holds only at the start of the subject, so the b after the line break is
  // not found.
  EXPECT_TRUE(re.Match("^b", "a\nb", false, false));
  EXPECT_EQ(re.MatchCount(), 0);
}

TEST(RegexObject, ReplaceMatches) {
  RegexObject re;
  // With global off only the first "a" is recorded, and so only that one is replaced.
  EXPECT_TRUE(re.Match("a", "a a a", false, true, false));
  EXPECT_EQ(re.MatchCount(), 1);
  EXPECT_EQ(re.ReplaceMatches("b"), "b a a");
  EXPECT_TRUE(re.Match("a", "a a a"));
  EXPECT_EQ(re.ReplaceMatches("b"), "b b b");

  // Expected values from node v20's String.prototype.replace with the same pattern.
  EXPECT_TRUE(re.Match("(\\d+)-(\\d+)", Gbk(u"号码 12-34，56-7")));
  EXPECT_EQ(re.SubmatchCount(), 2);
  EXPECT_EQ(re.ReplaceMatches("$2:$1"), Gbk(u"号码 34:12，7:56"));
  // The pattern has two groups, so $3 and $0 name none and stay as written, while $$ shrinks to
  // one "$".
  EXPECT_EQ(re.ReplaceMatches("[$&|$$|$3|$0]"), Gbk(u"号码 [12-34|$|$3|$0]，[56-7|$|$3|$0]"));
  // Group 1 followed by a plain 0, since there is no group 10: 12 becomes 120 and 56 becomes 560.
  EXPECT_EQ(re.ReplaceMatches("$10"), Gbk(u"号码 120，560"));
  EXPECT_TRUE(re.Match("b", "abc"));
  // The match b has a before and c after it, so it turns into [ac] between the untouched a and c.
  EXPECT_EQ(re.ReplaceMatches("[$`$']"), "a[ac]c");
  EXPECT_TRUE(re.Match("(x)?b", "ab"));
  EXPECT_EQ(re.ReplaceMatches("<$1>"), "a<>");
}

TEST(RegexObject, ByteOffsetsInTheGbkSubject) {
  RegexObject re;
  int pos = -1;
  EXPECT_TRUE(re.Match("ab", Gbk(u"中ab")));
  EXPECT_EQ(re.MatchText(1, &pos), "ab");
  // 中 takes bytes 0 and 1, so the match at unit 1 starts at byte 2.
  EXPECT_EQ(pos, 2);

  EXPECT_TRUE(re.Match("([a-z]+)(\\d)?", Gbk(u"中文，abc中x9")));
  ASSERT_EQ(re.MatchCount(), 2);
  EXPECT_EQ(re.MatchText(2, &pos), "x9");
  // The three double-byte characters fill bytes 0 to 5, abc 6 to 8 and the second 中 9 and 10,
  // which puts x at 11 and the digit at 12.
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(re.SubmatchText(2, 2, &pos), "9");
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(re.SubmatchText(1, 2, &pos), "");  // the group took no part
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(re.SubmatchText(1, 3, &pos), "");
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(re.MatchText(3, &pos), "");
  EXPECT_EQ(pos, 0);

  // The real offset, even where a text search from the character index (6) would first meet an
  // earlier "ab" (at byte 6) than the match (at byte 9).
  EXPECT_TRUE(re.Match("ab(?!x)", Gbk(u"中中中abxab")));
  EXPECT_EQ(re.MatchText(1, &pos), "ab");
  EXPECT_EQ(pos, 9);
  // A group's own offset, not the first occurrence of its text in the match.
  EXPECT_TRUE(re.Match("a(a)", Gbk(u"中aa")));
  EXPECT_EQ(re.SubmatchText(1, 1, &pos), "a");
  // 中 fills bytes 0 and 1, the first a is byte 2 and the group is byte 3.
  EXPECT_EQ(pos, 3);

  // Bytes that are no GBK character come back as they were.
  EXPECT_TRUE(re.Match("x.!", "x\x81!"));
  // 0x81 could begin a pair, but "!" (0x21) lies below the trail bytes, so it is one unit of one
  // byte.
  EXPECT_EQ(re.MatchText(1), "x\x81!");
}

TEST(RegexObject, CopiesShareTheSearch) {
  RegexObject a;
  EXPECT_TRUE(a.Match("\\d", "1 2"));
  const RegexObject b = a;
  EXPECT_TRUE(a.Match("x", "y"));
  // Match on a installed a new record and left the old one as it was, so b still reads the two
  // digits.
  EXPECT_EQ(b.MatchCount(), 2);
  EXPECT_EQ(b.MatchText(2), "2");
  EXPECT_EQ(a.MatchCount(), 0);
}

// The engine on UTF-16 (characters GBK cannot hold included). Expected match lists from node
// v20: subject.match(new RegExp(pattern, multiline ? "gim" : "gi")).
TEST(RegexEngine, EcmaScriptSemantics) {
  struct Case {
    std::u16string pattern, subject;
    bool multiline;
    std::vector<std::u16string> matches;
  } cases[] = {
      {u"^\\w+$", u"ab\ncd\r\nef", true, {u"ab", u"cd", u"ef"}},
      {u"^\\w+$", u"ab\n", false, {}},  // "$" only at the very end
      {u"\\w+$", u"ab\ncd", false, {u"cd"}},
      {u".", u"a\u2028b\rc", false, {u"a", u"b", u"c"}},
      {u"\\u4e2d\\x41", u"x中A", false, {u"中A"}},
      {u"\\s+", u"a\u3000 b\u00a0c", false, {u"\u3000 ", u"\u00a0"}},
      {u"[\\s,]+", u"a,\u3000b", false, {u",\u3000"}},
      {u"a*?", u"aa", false, {u"", u"", u""}},
      {u"x|", u"ax", false, {u"", u"x", u""}},
      {u"\\1(a)", u"a", false, {u"a"}},
      {u"[^]", u"\n", false, {u"\n"}},
      {u"[]", u"a", false, {}},
      {u"\\h\\e", u"he", false, {u"he"}},
      {u"\\v", u"\v", false, {u"\v"}},
      {u"\\cJ|\\c.", u"\n\\c!", false, {u"\n", u"\\c!"}},
      {u"\\bfoo\\b", u"foo中foo", false, {u"foo", u"foo"}},
      {u"\\ud83d.", u"\U0001F600", false, {u"\U0001F600"}},  // code units, not code points
  };
  for (const auto& c : cases) {
    regex::SearchResult result;
    // Options not named here keep their defaults; the lists with several matches need global to be
    // on among them. ASSERT ends the test on a refusal, before the result is read.
    ASSERT_TRUE(regex::Search(c.pattern, c.subject, {.multiline = c.multiline}, &result))
        << GbkToUtf8(Gbk(c.pattern));
    std::vector<std::u16string> got;
    for (const auto& m : result.matches) {
      // Engine spans count UTF-16 units, so they cut this subject directly, without a table of
      // byte offsets.
      got.push_back(c.subject.substr(m.whole.begin, m.whole.end - m.whole.begin));
    }
    EXPECT_EQ(got, c.matches) << GbkToUtf8(Gbk(c.pattern));
  }
}

}  // namespace
}  // namespace xlpush
