// The keyword rules and the snippet: which posts go out, and what of their text stands before the
// link. Texts are written in UTF-16 and converted with the code-page-936 converter, so the GBK
// bytes are the ones the forum's answers decode to.
#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "push/keyword_rules.h"
#include "push/snippet.h"

namespace xlpush {
namespace {

using Verdict = KeywordRules::Verdict;

TEST(KeywordRulesTest, Table) {
  struct Case {
    std::u16string_view excluded, required, text;
    Verdict verdict;
  };
  const Case cases[] = {
      {u"", u"", u"随便什么帖子", Verdict::kPush},
      {u"转让|出售", u"", u"九成新转让", Verdict::kExcluded},
      {u"转让|出售", u"", u"停水通知", Verdict::kPush},
      {u"", u"通知|公告", u"停水通知：3号楼", Verdict::kPush},
      {u"", u"通知|公告", u"九成新转让", Verdict::kNotRequired},
      // Exclusion wins over a required word in the same post.
      {u"转让", u"iphone", u"iPhone 15 转让", Verdict::kExcluded},
      {u"", u"iphone", u"ＩＰＨＯＮＥ　１５", Verdict::kPush},  // full width, upper case
      {u"", u"ＩＰｈｏｎｅ", u"iphone 15", Verdict::kPush},     // full-width word
      {u" 转让 | ", u"", u"转让", Verdict::kExcluded},          // blanks around words
      {u"||", u"", u"任何", Verdict::kPush},                    // only empty words: no rule
      {u"", u"abc", u"ABD", Verdict::kNotRequired},
  };
  for (const Case& c : cases) {
    const KeywordRules rules(Gbk(c.excluded), Gbk(c.required));
    EXPECT_EQ(rules.Decide(Gbk(c.text)).verdict, c.verdict)
        << GbkToUtf8(Gbk(c.text)) << " / " << GbkToUtf8(Gbk(c.excluded)) << " / "
        << GbkToUtf8(Gbk(c.required));
  }
}

TEST(KeywordRulesTest, NamesTheExcludingWordAsWritten) {
  const KeywordRules rules(Gbk(u"出售| IPhone "), "");
  EXPECT_EQ(rules.Decide(Gbk(u"iphone 出售")).word, Gbk(u"出售"));
  EXPECT_EQ(rules.Decide(Gbk(u"旧 iphone")).word, "IPhone");
}

TEST(KeywordRulesTest, AWordNeverMatchesAcrossTheBytesOfOneCharacter) {
  // 啊鞍 is B0 A1 B0 B0: its middle bytes A1 B0 spell “ across the two characters.
  const Text text = Gbk(u"啊鞍");  // B0 A1 B0 B0
  ASSERT_EQ(text, "\xb0\xa1\xb0\xb0");
  const Text across = Gbk(u"“");
  EXPECT_EQ(KeywordRules(across, "").Decide(text).verdict, Verdict::kPush);
  EXPECT_EQ(KeywordRules("", across).Decide(text).verdict, Verdict::kNotRequired);
  // Nor does a single-byte word match a trail byte: 丂 is 81 40, and 40 is "@".
  EXPECT_EQ(KeywordRules("@", "").Decide(Gbk(u"丂")).verdict, Verdict::kPush);
  EXPECT_EQ(KeywordRules("@", "").Decide(Gbk(u"丂@")).verdict, Verdict::kExcluded);
}

TEST(SnippetTest, Table) {
  struct Case {
    std::u16string_view text;
    int length;
    SnippetMode mode;
    std::u16string_view snippet;
  };
  constexpr auto kHanzi = SnippetMode::kHanzi;
  constexpr auto kAll = SnippetMode::kAll;
  const Case cases[] = {
      // The default keeps the Chinese characters only: these are the messages groups get today.
      {u"iPhone 15 九成新转让", 10, kHanzi, u"九成新转让"},
      {u"停水通知：3号楼明天8点", 10, kHanzi, u"停水通知号楼明天点"},
      {u"一二三四五六七八九十百千", 10, kHanzi, u"一二三四五六七八九十"},
      {u"一二三四五六七八九十百千", 3, kHanzi, u"一二三"},
      {u"ＡＢＣ１２３ abc", 10, kHanzi, u""},
      // 全部: letters, digits and punctuation stay; blanks fold; cut at 2 x length bytes.
      {u"iPhone 15 九成新转让", 10, kAll, u"iPhone 15 九成新转让"},  // 20 bytes exactly
      {u"iPhone 15 九成新转让", 8, kAll, u"iPhone 15 九成新…"},
      {u"停水通知：3号楼明天8点", 10, kAll, u"停水通知：3号楼明天8…"},
      {u"停水通知：3号楼明天8点", 60, kAll, u"停水通知：3号楼明天8点"},
      {u"  第一行\r\n\r\n第二行\t　尾  ", 60, kAll, u"第一行 第二行 尾"},
      {u"ab中", 1, kAll, u"ab…"},        // 中 would end at byte 4 of 2: cut before it
      {u"a中b", 1, kAll, u"a…"},         // never inside a double-byte character
      {u"１２３４", 2, kAll, u"１２…"},  // full-width digits are double-byte
      {u"短", 10, kAll, u"短"},
      {u"一二 三", 2, kAll, u"一二…"},  // no blank left dangling before the ellipsis
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(MakeSnippet(Gbk(c.text), {.length = c.length, .mode = c.mode})),
              GbkToUtf8(Gbk(c.snippet)))
        << GbkToUtf8(Gbk(c.text)) << " length " << c.length;
  }
}

TEST(SnippetTest, DropsControlBytesAndBrokenCharactersInAll) {
  EXPECT_EQ(MakeSnippet("a\x01\x7f"
                        "b\xb0",
                        {.length = 10, .mode = SnippetMode::kAll}),
            "ab");
  EXPECT_EQ(MakeSnippet(std::string_view("ab\0cd", 5), {.length = 10, .mode = SnippetMode::kAll}),
            "ab");
}

}  // namespace
}  // namespace xlpush
