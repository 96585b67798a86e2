#include "push/outbox.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

TEST(OutboxTextTest, ReadsBackWhatItWrites) {
  Outbox outbox;
  outbox.messages.push_back({1800000000,
                             {"107", "106"},
                             "a\rb\\n\r\r" + Gbk(u"尾巴"),
                             {{"g1", 0, 0}, {" g 2\\", 3, 1800000100}}});
  outbox.messages.push_back({1800000200, {"9"}, "x", {}});  // delivered: left out
  const Text text = OutboxText(outbox);
  // One line per field, the message's line breaks written out.
  EXPECT_NE(text.find("\r\ntext a\\rb\\\\n\\r\\r" + Gbk(u"尾巴") + "\r\n"), Text::npos) << text;
  EXPECT_NE(text.find("\r\ngroup 3 1800000100  g 2\\\\\r\n"), Text::npos) << text;
  const Outbox back = ParseOutbox(text);
  ASSERT_EQ(back.messages.size(), 1u);
  const OutboxMessage& m = back.messages[0];
  EXPECT_EQ(m.composed, 1800000000);
  EXPECT_EQ(m.ids, (std::vector<Text>{"107", "106"}));
  EXPECT_EQ(m.text, outbox.messages[0].text);
  ASSERT_EQ(m.pending.size(), 2u);
  EXPECT_EQ(m.pending[1].group, " g 2\\");
  EXPECT_EQ(m.pending[1].attempts, 3);
  EXPECT_EQ(m.pending[1].firstAttempt, 1800000100);
  // Lines an operator's editor may have changed are passed over; a message without its text or
  // without groups is none.
  EXPECT_EQ(ParseOutbox("message 5\nid 1\ngroup x y g\ntext t\ngroup 1 2 g\n").Waiting(), 1);
  EXPECT_EQ(ParseOutbox("message 5\nid 1\ngroup 1 2 g\n").Waiting(), 0);
  EXPECT_EQ(ParseOutbox("garbage\n").Waiting(), 0);
}

}  // namespace
}  // namespace xlpush
