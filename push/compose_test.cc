/*
 * Checks the default snippet, then how posts are split, joined and given a tail, comparing whole
 * texts.
 */
#include "push/compose.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "push/snippet.h"

namespace xlpush {
namespace {

TEST(ComposeTest, SnippetKeepsTheFirstTenChineseCharactersByDefault) {
  // Twelve Chinese characters remain once tags, comma, blank and letters are gone; the last two,
  // 十一, fall to the limit of ten.
  EXPECT_EQ(GbkToUtf8(MakeSnippet(Gbk(u"<p>一二, abc 三四五六七八九十十一</p>"), {})),
            "一二三四五六七八九十");
  EXPECT_EQ(MakeSnippet("only ascii", {}), "");
}

TEST(ComposeTest, PartsInListOrderInMessagesOfBoundedSizeEachWithTheTail) {
  const std::vector<PostPart> parts = {{"3", "c", "C3"}, {"2", "b", ""}, {"1", "a", "C1"}};
  struct Case {
    int perMessage;
    const char* tail;
    std::vector<std::vector<Text>> ids;
    std::vector<Text> texts;
  };
  const Case cases[] = {
      {10, "", {{"3", "2", "1"}}, {"c\rmp://C3\r\rb\rmp://\r\ra\rmp://C1"}},
      {2,
       "end\\nline",
       {{"3", "2"}, {"1"}},
       {"c\rmp://C3\r\rb\rmp://\r\rend\rline", "a\rmp://C1\r\rend\rline"}},
      // Less than one part per message is one.
      {0, "", {{"3"}, {"2"}, {"1"}}, {"c\rmp://C3", "b\rmp://", "a\rmp://C1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perMessage);
    const std::vector<ComposedMessage> messages = ComposeMessages(parts, c.tail, c.perMessage);
    // Stops here on a wrong count, because the loop indexes the expected vectors by message.
    ASSERT_EQ(messages.size(), c.texts.size());
    for (size_t k = 0; k < messages.size(); ++k) {
      EXPECT_EQ(messages[k].ids, c.ids[k]);
      EXPECT_EQ(messages[k].text, c.texts[k]);
    }
  }
  EXPECT_TRUE(ComposeMessages({}, "tail", 10).empty());
}

}  // namespace
}  // namespace xlpush
