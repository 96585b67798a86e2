// Posts that wait for their short link: held in the outbox, tried first in later cycles, sent
// with the new posts once their link comes, given up after 重试时限 hours; a cycle whose token
// fails reads no list; the outbox keeps at most 发件箱上限 messages.
#include <gtest/gtest.h>

#include "tests/push_support/cycle_fixture.h"

namespace xlpush {
namespace {

class HeldPostsTest : public CycleFixture {
 protected:
  Outbox Stored() const {
    Outbox outbox;
    EXPECT_TRUE(outbox_->Read(&outbox));
    return outbox;
  }
  std::vector<Text> HeldIds() const {
    std::vector<Text> ids;
    for (const HeldPost& h : Stored().held) ids.push_back(h.id);
    return ids;
  }
  std::vector<std::string> BothGroups(const Text& message) const {
    return {"g1: " + message, "g2: " + message};
  }
};

TEST_F(HeldPostsTest, APostWithoutItsLinkWaitsThenGoesAfterTheNewOnes) {
  WriteLedger("103\r\n104");
  Publish(107, 103);
  forum_.failing = {"link:106", "unreadable:105"};
  CycleReport report = Run();
  EXPECT_EQ(Sends(), BothGroups(Message({107})));
  EXPECT_EQ(report.waitingPosts, 2);
  EXPECT_EQ(HeldIds(), (std::vector<Text>{"106", "105"}));
  EXPECT_EQ(LedgerText(), "103\r\n104\r\n107");  // held posts are not recorded
  // The held post whose text came keeps its snippet for the log.
  EXPECT_EQ(Stored().held[0].snippet, Hanzi(106));
  EXPECT_EQ(Stored().held[0].attempts, 1);

  // Next cycle: still no link for 106; 105 comes. Held ones are asked first, oldest first.
  sender_.sent.clear();
  forum_.requests.clear();
  forum_.failing = {"link:106"};
  Publish(108, 103);
  report = Run();
  EXPECT_EQ(forum_.requests,
            (std::vector<std::string>{"token", "post 106", "link 106", "post 105", "link 105",
                                      "list 1", "post 108", "link 108"}));
  // New posts first, in list order, then the held ones that got their link.
  EXPECT_EQ(Sends(), BothGroups(Message({108, 105})));
  EXPECT_EQ(HeldIds(), std::vector<Text>{"106"});
  EXPECT_EQ(Stored().held[0].attempts, 2);
  EXPECT_EQ(LedgerText(), "103\r\n104\r\n107\r\n108\r\n105");

  // A token that fails: no list is read, the held post stays, the status line counts it.
  sender_.sent.clear();
  forum_.requests.clear();
  forum_.failing = {"token"};
  Publish(109, 103);
  report = Run();
  EXPECT_EQ(forum_.requests, std::vector<std::string>{"token"});
  EXPECT_EQ(report.failedStep, FailedStep::kToken);
  EXPECT_EQ(report.waitingPosts, 1);
  EXPECT_EQ(Stored().held[0].attempts, 2);

  // Then everything comes, 106 with its link.
  forum_.failing = {};
  Run();
  EXPECT_EQ(Sends(), BothGroups(Message({109, 106})));
  EXPECT_TRUE(Stored().held.empty());
}

TEST_F(HeldPostsTest, AHeldPostIsGivenUpAfterTheRetryHoursWithItsIdAndSnippetLogged) {
  WriteLedger("103\r\n104\r\n105\r\n106");
  Publish(107, 103);
  forum_.failing = {"link:107"};
  Run();
  ASSERT_EQ(HeldIds(), std::vector<Text>{"107"});
  clock_.now += 24 * 3600;
  const CycleReport report = Run();
  EXPECT_EQ(report.dropped, 1);
  EXPECT_TRUE(Stored().held.empty());
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_EQ(GbkToUtf8(report.notes[0]),
            "帖子 107（" + GbkToUtf8(Hanzi(107)) + "）等了 24 小时仍没有短链接，已放弃推送");
  // Not asked for again, and not new again.
  EXPECT_EQ(forum_.Count("link 107"), 1);
  EXPECT_EQ(Sends(), std::vector<std::string>{});
}

TEST_F(HeldPostsTest, ADryRunHoldsNothingAndLeavesTheOutboxAlone) {
  WriteLedger("103\r\n104\r\n105\r\n106");
  Publish(107, 103);
  forum_.failing = {"link:107"};
  settings_.values[Setting::kDryRun] = "1";
  Run();
  EXPECT_FALSE(std::filesystem::exists(Sub("outbox.txt")));
}

TEST_F(HeldPostsTest, TheOutboxKeepsAtMostItsLimitTheOldestGoFirstAndAreLogged) {
  settings_.numbers.outboxLimit = 2;
  sender_.failingGroups = {"g2"};
  WriteLedger("100");
  for (int newest = 101; newest <= 103; ++newest) {
    Publish(newest, newest);
    const CycleReport report = Run();
    if (newest == 103) {
      ASSERT_EQ(report.notes.size(), 1u);
      EXPECT_EQ(GbkToUtf8(report.notes[0]),
                "发件箱已满（上限 2 条），放弃最早的一条消息（帖子 101），还有 1 个群没收到它");
      EXPECT_GE(report.dropped, 1);
    }
  }
  const Outbox stored = Stored();
  ASSERT_EQ(stored.messages.size(), 2u);
  EXPECT_EQ(stored.messages[0].ids, std::vector<Text>{"102"});
  EXPECT_EQ(stored.messages[1].ids, std::vector<Text>{"103"});
}

}  // namespace
}  // namespace xlpush
