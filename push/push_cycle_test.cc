#include "push/push_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/push_support/cycle_fixture.h"

namespace xlpush {
namespace {

using PushCycleTest = CycleFixture;

TEST_F(PushCycleTest, OneCycleWithEachServiceFailingInTurn) {
  const Text withoutPost105 = Message({107, 106}) + "\r\r\rmp://C105\r\r" + Message({104, 103});
  struct Case {
    const char* name;
    const char* ledgerBefore;  // nullptr: no file
    const char* failing;       // one answer of the fakes that fails, or ""
    Text message;              // sent to both groups; empty: nothing sent
    const char* ledgerAfter;   // nullptr: no file
    FailedStep failed;
    int requests;
  };
  // The first run records the two older posts of its page as passed over.
  const char* firstRunLedger = "107\r\n106\r\n105\r\n104\r\n103\r\n102\r\n101";
  const char* without105 = "107\r\n106\r\n104\r\n103\r\n102\r\n101";
  const Case cases[] = {
      {"first run", nullptr, "", Message({107, 106, 105, 104, 103}), firstRunLedger,
       FailedStep::kNone, 12},
      {"nothing new", "103\r\n104\r\n105\r\n106\r\n107", "", "", "103\r\n104\r\n105\r\n106\r\n107",
       FailedStep::kNone, 2},
      {"one new post", "103\r\n104\r\n105\r\n106", "", Message({107}),
       "103\r\n104\r\n105\r\n106\r\n107", FailedStep::kNone, 4},
      // Without a token no post could be pushed: the list is not read, nothing is recorded.
      {"no token", nullptr, "token", "", nullptr, FailedStep::kToken, 1},
      {"no post list", nullptr, "list:1", "", nullptr, FailedStep::kList, 2},
      {"empty post list", nullptr, "empty:1", "", nullptr, FailedStep::kList, 2},
      {"a post without text", nullptr, "post:105", withoutPost105, firstRunLedger,
       FailedStep::kPost, 12},
      // Posts that did not load or got no link wait in the outbox, not recorded, not sent.
      {"a post that cannot be read", nullptr, "unreadable:105", Message({107, 106, 104, 103}),
       without105, FailedStep::kPost, 11},
      {"one post without its short link", nullptr, "link:105", Message({107, 106, 104, 103}),
       without105, FailedStep::kShortLink, 12},
      {"no short links", nullptr, "link", "", "102\r\n101", FailedStep::kShortLink, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Sub("id.txt"));
    std::filesystem::remove(Sub("outbox.txt"));
    if (c.ledgerBefore) WriteLedger(c.ledgerBefore);
    Publish(107, 101);
    forum_.failing = {c.failing};
    forum_.requests.clear();
    sender_.sent.clear();

    const CycleReport report = Run();
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.failedStep, c.failed);
    if (c.message.empty()) {
      EXPECT_EQ(Sends(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(Sends(), (std::vector<std::string>{"g1: " + c.message, "g2: " + c.message}));
    }
    EXPECT_EQ(LedgerText(), c.ledgerAfter ? c.ledgerAfter : "");
    EXPECT_EQ(static_cast<int>(forum_.requests.size()), c.requests);
  }
}

TEST_F(PushCycleTest, TheCycleAsksItsPartsWithTheSettingsInPipelineOrder) {
  // One post, new: the whole first page was new, so the second is asked for (and is empty).
  Publish(107, 107);
  Run();
  EXPECT_EQ(forum_.requests,
            (std::vector<std::string>{"token", "list 1", "list 2", "post 107", "link 107"}));
  EXPECT_EQ(forum_.lastAppid, "wx7a0b9e3f8d2c61e0");
  EXPECT_EQ(forum_.lastSecret, "SECRET");
  EXPECT_EQ(forum_.site.domain, "http://forum.test");
  EXPECT_EQ(forum_.site.version, "1.2.9");
  EXPECT_EQ(forum_.site.appId, "3");
  EXPECT_EQ(sender_.sent.at(0).robot, "wxid_robot");
}

TEST_F(PushCycleTest, ARefusedTokenIsAskedAnewOnceAndTheLinkOnceMore) {
  Publish(107, 106);
  WriteLedger("105");
  // The token the cycle got stops being valid while it reads the list.
  forum_.duringListPage = [this] { forum_.tokenExpired = true; };
  Run();
  forum_.duringListPage = nullptr;
  EXPECT_EQ(forum_.requests,
            (std::vector<std::string>{"token", "list 1", "list 2", "post 107", "link 107",
                                      "drop token", "token", "link 107", "post 106", "link 106"}));
  EXPECT_EQ(Sends(),
            (std::vector<std::string>{"g1: " + Message({107, 106}), "g2: " + Message({107, 106})}));

  // Refused again after the new token: asked anew only once a cycle, the posts wait.
  forum_.requests.clear();
  sender_.sent.clear();
  Publish(109, 108);
  forum_.failing = {"stale-token"};  // every short link says the token is no longer valid
  const CycleReport report = Run();
  EXPECT_EQ(forum_.Count("token"), 2);
  EXPECT_EQ(forum_.Count("link"), 3);  // 109, 109 again with the new token, 108
  EXPECT_EQ(Sends(), std::vector<std::string>{});
  EXPECT_EQ(report.waitingPosts, 2);
}

TEST_F(PushCycleTest, WithoutAGroupNothingIsAskedOrRecorded) {
  Publish(107, 103);
  for (const char* groups : {"", "|", " | "}) {
    SCOPED_TRACE(groups);
    settings_.values[Setting::kGroups] = groups;
    forum_.requests.clear();
    const CycleReport report = Run();
    EXPECT_EQ(report.failedStep, FailedStep::kSend);
    EXPECT_EQ(report.failure.reason, FailureReason::kNoGroups);
    EXPECT_TRUE(forum_.requests.empty());
    EXPECT_EQ(LedgerText(), "");
  }
  // Once a group is there, the five posts are still new.
  settings_.values[Setting::kGroups] = "g1";
  Run();
  EXPECT_EQ(LedgerText(), "107\r\n106\r\n105\r\n104\r\n103");
}

TEST_F(PushCycleTest, AFailingSendIsReportedAndTheNextGroupFollows) {
  Publish(107, 107);
  sender_.failingGroups = {"g1"};
  const CycleReport report = Run();
  EXPECT_EQ(Sends(), (std::vector<std::string>{"g1: " + Message({107}), "g2: " + Message({107})}));
  EXPECT_EQ(report.failedStep, FailedStep::kSend);
  EXPECT_EQ(report.failure.reason, FailureReason::kSendRefused);
  EXPECT_EQ(report.failure.detail, "robot offline");
  EXPECT_EQ(report.sent, 1);
  EXPECT_EQ(report.sendFailures, 1);
  EXPECT_EQ(LedgerText(), "107");
}

TEST_F(PushCycleTest, SettingsGoneMidCycleEndIt) {
  // The window is destroyed while the newest-posts request lets its events through.
  Publish(107, 103);
  forum_.duringListPage = [this] { settings_.alive = false; };
  const CycleReport report = Run();
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(Sends(), std::vector<std::string>{});
  EXPECT_EQ(LedgerText(), "");
  EXPECT_EQ(forum_.requests.size(), 2u);
}

TEST_F(PushCycleTest, KeywordRulesPassPostsOverForGoodAndTheSnippetFollowsItsSettings) {
  // Three new posts over a known one; 106 holds the excluded word (as full-width letters).
  WriteLedger("104");
  forum_.posts = {{"107", Gbk(u"停水通知：3号楼明天8点")},
                  {"106", Gbk(u"ＩＰＨＯＮＥ 15 九成新转让")},
                  {"105", Gbk(u"春游报名")},
                  {"104", Gbk(u"旧帖")}};
  settings_.values[Setting::kExcludedWords] = Gbk(u"二手|iphone");
  settings_.values[Setting::kSnippetChars] = Gbk(u"全部");
  settings_.values[Setting::kSnippetLength] = "6";
  const CycleReport report = Run();
  EXPECT_EQ(report.failedStep, FailedStep::kNone);
  EXPECT_EQ(report.passedOver, 1);
  EXPECT_EQ(report.newPosts, 2);
  const Text message = Gbk(u"停水通知：3…") + "\rmp://C107\r\r" + Gbk(u"春游报名") + "\rmp://C105";
  EXPECT_EQ(Sends(), (std::vector<std::string>{"g1: " + message, "g2: " + message}));
  // No short link is spent on the passed-over post, and it is recorded: never new again.
  EXPECT_EQ(std::count(forum_.requests.begin(), forum_.requests.end(), "link 106"), 0);
  EXPECT_NE(LedgerText().find("106"), std::string::npos);
  settings_.values[Setting::kExcludedWords] = "";
  sender_.sent.clear();
  EXPECT_EQ(Run().newPosts, 0);
  EXPECT_EQ(Sends(), std::vector<std::string>{});

  // 必含词: only posts holding one of its words go out; a dry run records nothing it passes over.
  WriteLedger("104");
  settings_.values[Setting::kRequiredWords] = Gbk(u"通知");
  settings_.values[Setting::kDryRun] = "1";
  const CycleReport dry = Run();
  EXPECT_EQ(dry.passedOver, 2);
  EXPECT_EQ(dry.newPosts, 1);
  EXPECT_EQ(LedgerText(), "104");
}

TEST_F(PushCycleTest, AnUnknownSnippetModeIsToldAndTakesTheDefault) {
  settings_.values[Setting::kSnippetChars] = Gbk(u"部分");
  const PushNumbers numbers = ReadPushNumbers(settings_);
  EXPECT_EQ(numbers.snippetMode, SnippetMode::kHanzi);
  ASSERT_EQ(numbers.problems.size(), 1u);
  EXPECT_NE(numbers.problems[0].find(Gbk(u"摘要字符")), Text::npos);
}

}  // namespace
}  // namespace xlpush
