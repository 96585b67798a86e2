// The regular-expression engine through platform/regex_engine.h, the same cases for every
// adapter: the dialect its header promises, case by case.
#include "platform/regex_engine.h"

#include <string>

#include <gtest/gtest.h>

namespace xlpush::regex {
namespace {

// The matches as "whole" or "whole|group1|group2" texts ("-" for a group that took no part).
std::vector<std::u16string> Found(std::u16string_view pattern, std::u16string_view subject,
                                  const Options& options = {}) {
  SearchResult result;
  // A refusal comes back as one marker text, so a case that wants no matches (an empty list) still
  // fails when the pattern is refused.
  if (!Search(pattern, subject, options, &result)) return {u"<refused>"};
  std::vector<std::u16string> found;
  for (const Match& m : result.matches) {
    // Spans are half-open, and substr takes a length: "\\d" in "a1b2" first matches from 1 to 2,
    // giving "1".
    std::u16string text(subject.substr(m.whole.begin, m.whole.end - m.whole.begin));
    for (const Span& g : m.groups) {
      text += u"|";
      // A group that matched empty adds nothing after the bar, so "-" keeps it apart from one that
      // took no part.
      text += g.matched ? std::u16string(subject.substr(g.begin, g.end - g.begin)) : u"-";
    }
    found.push_back(text);
  }
  return found;
}

using Texts = std::vector<std::u16string>;

// A case with {} as options runs on the defaults, with all three switches on. In the "x*" case,
// "ax" gives an empty match at 0, "x" at 1 and another empty match at 2, the end of the subject.
TEST(RegexEngine, Dialect) {
  const Options once{.ignoreCase = false, .multiline = false, .global = false};
  const Options single_line{.ignoreCase = false, .multiline = false, .global = true};
  const Options plain{.ignoreCase = false, .multiline = true, .global = true};
  struct Case {
    const char* what;
    std::u16string pattern, subject;
    Options options;
    Texts want;
  } cases[] = {
      {"dot stops at every line terminator",
       u"a.",
       u"ab a\n a\r a\u2028 a\u2029 a\u3000",
       plain,
       {u"ab", u"a\u3000"}},
      {"multiline anchors after and before line terminators",
       u"^\\w+$",
       u"ab\ncd\r\nef",
       plain,
       {u"ab", u"cd", u"ef"}},
      {"without multiline, anchors at the ends only", u"^\\w+$", u"ab\ncd", single_line, {}},
      {"without global, the first match only", u"\\d", u"a1b2", once, {u"1"}},
      {"\\d and \\w are ASCII", u"[\\d\\w]+", u"a1_\uff11\u00e9b", plain, {u"a1_", u"b"}},
      {"\\b is ASCII", u"\\bx", u"x \u00e9x _x", plain, {u"x", u"x"}},
      {"\\s includes the Unicode blanks",
       u"\\s",
       u"a b\u3000c\u00a0d\ufeffe\tf",
       plain,
       {u" ", u"\u3000", u"\u00a0", u"\ufeff", u"\t"}},
      {"\\uHHHH and \\xHH escapes", u"\\u4e2d\\x41", u"\u4e2dA", plain, {u"\u4e2dA"}},
      {"groups that take no part", u"(a)|(b)", u"ab", plain, {u"a|a|-", u"b|-|b"}},
      {"ignoring case folds ASCII letters", u"abc", u"ABC aBc", {}, {u"ABC", u"aBc"}},
      {"ignoring case folds nothing else", u"\u00e9", u"\u00c9\u00e9", {}, {u"\u00e9"}},
      {"after an empty match the next search starts one unit later",
       u"x*",
       u"ax",
       plain,
       {u"", u"x", u""}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message; since EXPECT_EQ does not stop the test, the remaining
    // cases still run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Found(c.pattern, c.subject, c.options), c.want);
  }
}

TEST(RegexEngine, AGroupThatTookNoPartMatchesEmptyInABackReference) {
  const Options plain{.ignoreCase = false, .multiline = true, .global = true};
  // The optional group is skipped, so \\1 matches empty and "b" alone completes the match.
  EXPECT_EQ(Found(u"(a)?\\1b", u"b", plain), Texts{u"b|-"});
  EXPECT_EQ(Found(u"\\1(a)", u"a", plain), Texts{u"a|a"});  // not closed yet
}

TEST(RegexEngine, GroupCountAndRefusedPatterns) {
  SearchResult result;
  // "zz" cannot match, so the count has to come from the pattern itself: (a) and (c) capture,
  // (?:b) does not.
  ASSERT_TRUE(Search(u"(a)(?:b)(c)?", u"zz", {}, &result));
  EXPECT_EQ(result.groupCount, 2u);
  EXPECT_TRUE(result.matches.empty());
  // None of the patterns below has seven groups, so any write to the result would show.
  result.groupCount = 7;
  for (std::u16string_view bad : {u"(", u"[a", u"a{2,1}", u"*"}) {
    EXPECT_FALSE(Search(bad, u"a", {}, &result)) << std::string(bad.begin(), bad.end());
    EXPECT_EQ(result.groupCount, 7u);  // untouched
  }
}

}  // namespace
}  // namespace xlpush::regex
