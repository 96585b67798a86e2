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
  // A refused pattern becomes one marker text, so it can't be mistaken for a successful search
  // without matches, which gives an empty list.
  if (!Search(pattern, subject, options, &result)) return {u"<refused>"};
  std::vector<std::u16string> found;
  for (const Match& m : result.matches) {
    // An empty match may sit at the very end of the subject (x* on "ax" ends with one at 2);
    // substr accepts a start equal to the size and gives an empty text.
    std::u16string text(subject.substr(m.whole.begin, m.whole.end - m.whole.begin));
    for (const Span& g : m.groups) {
      text += u"|";
      // A group that matched empty adds nothing after its "|", while an unset one adds "-", so the
      // two stay distinguishable.
      text += g.matched ? std::u16string(subject.substr(g.begin, g.end - g.begin)) : u"-";
    }
    found.push_back(text);
  }
  return found;
}

using Texts = std::vector<std::u16string>;

TEST(RegexEngine, Dialect) {
  // Cases that pass {} instead of one of these three get the defaults of Options, where all three
  // flags are true.
  const Options once{.ignoreCase = false, .multiline = false, .global = false};
  const Options single_line{.ignoreCase = false, .multiline = false, .global = true};
  const Options plain{.ignoreCase = false, .multiline = true, .global = true};
  struct Case {
    const char* what;
    // Some subjects are built so that a near miss shows. In "aaaa", a{2,3} takes three units and
    // the single one left is too short for another match. With (\b|b)* on "bx", \b succeeds at 0
    // without moving, so that iteration is dropped and b is taken; at 1 there is neither a
    // boundary nor a b, and the loop ends with "b|b".
    std::u16string pattern, subject;
    Options options;
    // Compared as a whole, so the number and order of matches count too; {} expects a search that
    // succeeds and finds nothing.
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
      {"lazy and counted quantifiers",
       u"<.+?>|a{2,3}|b{2}",
       u"<p><q> aaaa bbb",
       plain,
       {u"<p>", u"<q>", u"aaa", u"bb"}},
      {"lookaheads match nothing themselves",
       u"a(?=b)|c(?!d)",
       u"ab ac cd ce",
       plain,
       {u"a", u"c", u"c"}},
      {"class escapes, ranges and a literal dash",
       u"[\\d\\s-]+|[^\\w\\s]",
       u"1 -2a!",
       plain,
       {u"1 -2", u"!"}},
      {"[] matches nothing and [^] anything", u"[]|[^]", u"\n", plain, {u"\n"}},
      {"ignoring case in classes and back references",
       u"([a-c])\\1",
       u"aA bB Cc dD",
       {},
       {u"aA|a", u"bB|b", u"Cc|C"}},
      {"an iteration that matches empty fails, so the loop takes the other branch",
       u"(\\b|b)*",
       u"bx",
       once,
       {u"b|b"}},
      {"groups of a repeated atom start unset at each iteration",
       u"(?:(a)|b)+",
       u"ab",
       once,
       {u"ab|-"}},
      {"a lookahead's groups stay, a negative one's do not",
       u"(?=(a))a(?!(b))",
       u"ac",
       once,
       {u"a|a|-"}},
      {"control, hexadecimal and unknown escapes",
       u"\\cJ\\x4g\\q\\c1",
       u"\nx4gq\\c1",
       plain,
       {u"\nx4gq\\c1"}},
      {"a digit run names the longest group that exists", u"(a)\\10", u"aa0", plain, {u"aa0|a"}},
  };
  for (const Case& c : cases) {
    // Every case fails at the same EXPECT_EQ, so the trace is what tells which one it was.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Found(c.pattern, c.subject, c.options), c.want);
  }
}

TEST(RegexEngine, AGroupThatTookNoPartMatchesEmptyInABackReference) {
  const Options plain{.ignoreCase = false, .multiline = true, .global = true};
  // The optional group is skipped, \1 then consumes nothing, and b alone makes up the match.
  EXPECT_EQ(Found(u"(a)?\\1b", u"b", plain), Texts{u"b|-"});
  EXPECT_EQ(Found(u"\\1(a)", u"a", plain), Texts{u"a|a"});  // not closed yet
}

TEST(RegexEngine, GroupCountAndRefusedPatterns) {
  SearchResult result;
  // Finding nothing is still success. (?:b) isn't counted, but (c)? is, although it may take no
  // part: two groups.
  ASSERT_TRUE(Search(u"(a)(?:b)(c)?", u"zz", {}, &result));
  EXPECT_EQ(result.groupCount, 2u);
  EXPECT_TRUE(result.matches.empty());
  // A value none of the patterns below could produce, so any write to the result on refusal would
  // show.
  result.groupCount = 7;
  for (std::u16string_view bad : {u"(", u"[a", u"a{2,1}", u"*", u")", u"a**", u"a{2}{3}", u"^*",
                                  u"\\", u"[b-a]", u"\\2(a)", u"(?<a)", u"\\01"}) {
    // Narrowing unit by unit is enough for the message because these patterns are all ASCII.
    EXPECT_FALSE(Search(bad, u"a", {}, &result)) << std::string(bad.begin(), bad.end());
    EXPECT_EQ(result.groupCount, 7u);  // untouched
  }
}

// Backtracking is bounded: a pattern that would take exponential time on its subject fails the
// search instead of hanging the caller.
TEST(RegexEngine, CatastrophicBacktrackingFailsTheSearch) {
  // Without a "b" or "c" in the subject, every way of dividing the run has to fail. For (?:a|aa)+
  // there are about 165 million ways to cover 40 units, and (a*)* has far more.
  const std::u16string as(40, u'a');
  SearchResult result;
  EXPECT_FALSE(Search(u"(a*)*b", as, {}, &result));
  EXPECT_FALSE(Search(u"(?:a|aa)+c", as, {}, &result));
  // The same pattern where a match exists comes back at once.
  EXPECT_EQ(Found(u"(a*)*b", as + u"b"), Texts{as + u"b|" + as});
}

// Neither a long subject nor deep nesting nor large counts exhaust the stack or the memory: a long
// match is one entry per choice point on the heap; patterns beyond the limits are refused.
TEST(RegexEngine, LongSubjectsAndLargePatterns) {
  const Options once{.ignoreCase = false, .multiline = false, .global = false};
  const std::u16string line(1000000, u'x');
  SearchResult result;
  // Each of the million iterations leaves the y branch to return to, so the pending choices grow
  // with the subject.
  ASSERT_TRUE(Search(u"^(?:x|y)*$", line, once, &result));
  // Stops the test here if there is no match, since the next line indexes matches[0].
  ASSERT_EQ(result.matches.size(), 1u);
  EXPECT_EQ(result.matches[0].whole.end, line.size());

  std::u16string deep;
  for (int i = 0; i < 150; ++i) deep += u"(?:";
  deep += u"a";
  for (int i = 0; i < 150; ++i) deep += u")";
  EXPECT_EQ(Found(deep, u"a"), Texts{u"a"});
  // Balanced empty groups are valid syntax, so only the nesting depth can get this refused,
  // whereas the 150 levels above must compile.
  std::u16string deeper = std::u16string(5000, u'(') + std::u16string(5000, u')');
  EXPECT_FALSE(Search(deeper, u"a", {}, &result));
  // Written out, the nested counts would be 1000 * 1000 * 1000, a billion copies of "a", from a
  // very short pattern.
  EXPECT_FALSE(Search(u"(?:(?:a{1000}){1000}){1000}", u"a", {}, &result));
  // Small counts still work: three a's, then at most two of the three b's.
  EXPECT_EQ(Found(u"a{3}b{0,2}", u"aaabbb", once), Texts{u"aaabb"});
}

}  // namespace
}  // namespace xlpush::regex
