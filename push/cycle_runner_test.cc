/*
 * Runs whole push cycles through a CycleRunner against the fixture's fake forum, sender and clock,
 * then checks what was sent, what the status line showed and what the log holds. A test sets the
 * scene in the fixture's members, calls Watched or Hold, and reads the results back. One runner
 * serves all cycles of a test, so failure counts and owed alerts carry over from cycle to cycle
 * and the order of the steps within a test matters.
 */
#include "push/cycle_runner.h"

#include <gtest/gtest.h>

#include "tests/push_support/cycle_fixture.h"

namespace xlpush {
namespace {

// The fixture's settings, with the status line recorded.
class Shown final : public SettingsReader {
 public:
  explicit Shown(const SettingsReader& inner) : inner_(inner) {}
  bool Alive() const override { return inner_.Alive(); }
  bool Listening() const override { return inner_.Listening(); }
  int ListeningStarts() const override { return inner_.ListeningStarts(); }
  Text Get(Setting setting) const override { return inner_.Get(setting); }
  // Status texts arrive in GBK; converted here, they compare directly with the UTF-8 literals of
  // the tests.
  void ShowStatus(std::string_view text) const override { lines.push_back(GbkToUtf8(text)); }
  // Mutable because ShowStatus is const in the interface.
  mutable std::vector<std::string> lines;

 private:
  // A reference, not a copy: what a test changes in settings_ between two cycles is seen by the
  // next one.
  const SettingsReader& inner_;
};

class CycleRunnerTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    MakeRunner();
  }
  void MakeRunner() {
    // The local time stands still at 09:30, which fixes both the "09:30" that opens an outcome
    // line and the log's file name, 2026-12-24.log.
    runner_ = std::make_unique<CycleRunner>(CycleRunner::Options{
        .services = services_,
        .files = &SystemFileSystem(),
        .runDirectory = Utf8ToGbk(dir_),
        .localTime = [] { return LocalTime{2026, 12, 24, 9, 30, 0}; },
    });
  }
  CycleReport Watched() { return runner_->Run(shown_); }
  // Unlike the status line, the log is compared without conversion: its text is UTF-8 already.
  std::string Log() const {
    Bytes text;
    files::ReadWholeFile(Utf8ToGbk(Sub("2026-12-24.log")), &text);
    return text;
  }

  Shown shown_{settings_};
  std::unique_ptr<CycleRunner> runner_;
};

TEST_F(CycleRunnerTest, TheStatusLineFollowsTheStepsAndEndsWithTheOutcome) {
  Publish(103, 101);
  Watched();
  EXPECT_EQ(shown_.lines, (std::vector<std::string>{
                              "正在获取 access_token…", "正在获取新帖…", "正在读取帖子 1/3…",
                              "正在读取帖子 2/3…", "正在读取帖子 3/3…", "正在发送 1/2…",
                              "正在发送 2/2…", "09:30 已推送 3 条新帖到 2 个群"}));
  EXPECT_NE(Log().find("一轮结束：成功，新帖 3，群 2，发送成功 2，"), std::string::npos) << Log();

  sender_.failingGroups = {"g2"};
  Publish(104, 101);
  Watched();
  // Only g2 refused post 104, so one delivery waits; its first retry is due a minute later, hence
  // 09:31.
  EXPECT_EQ(shown_.lines.back(),
            "09:30 失败（发送）：主机拒绝发送（robot offline）：请检查机器人是否在线、机器人ID和群"
            "ID是否正确，发件箱待发 1，下次重发 09:31");
  EXPECT_NE(Log().find("发送到 g2 失败：robot offline"), std::string::npos) << Log();
}

TEST_F(CycleRunnerTest, ADryRunShowsAndLogsTheMessageButSendsAndRecordsNothing) {
  Publish(102, 101);
  settings_.values[Setting::kDryRun] = "1";
  settings_.values[Setting::kAdmin] = "wxid_admin";
  settings_.values[Setting::kAlertCount] = "1";
  forum_.failing = {"post:101"};  // a failed dry run alerts nobody either
  const CycleReport report = Watched();
  EXPECT_TRUE(report.dryRun);
  EXPECT_TRUE(sender_.sent.empty());
  EXPECT_EQ(LedgerText(), "");
  EXPECT_EQ(shown_.lines.back(),
            "09:30 试运行（不发送、不记录）：失败（读取帖子）：帖子 101 "
            "的回答里没有正文：请在论坛里查看这个帖子");
  // Each carriage return of the message is logged as " / ", so the empty line after the link shows
  // as two separators in a row.
  EXPECT_NE(Log().find("试运行消息（未发送）：" + GbkToUtf8(Hanzi(102)) + " / mp://C102 /  / "),
            std::string::npos)
      << Log();

  forum_.failing.clear();
  Watched();
  // Still two new posts: the failed dry run before it recorded nothing, so 102 and 101 both count
  // again.
  EXPECT_EQ(shown_.lines.back(), "09:30 试运行（不发送、不记录）：2 条新帖；第一条：" +
                                     GbkToUtf8(Hanzi(102)) + " mp://C102  一零一 m…");
  EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(CycleRunnerTest, AnAlertAfterTheCyclesSendsWaitsThePauseBetweenSends) {
  // Without a random part each pause is exactly 4 seconds, 4000 in the clock's milliseconds.
  settings_.numbers.sendInterval = 4;
  settings_.numbers.randomInterval = 0;
  settings_.values[Setting::kAdmin] = "wxid_admin";
  settings_.values[Setting::kAlertCount] = "1";
  Publish(102, 101);
  forum_.failing = {"post:101"};
  Watched();
  ASSERT_EQ(sender_.sent.size(), 3u);
  EXPECT_EQ(sender_.sent.back().group, "wxid_admin");
  EXPECT_EQ(clock_.waits, (std::vector<int64_t>{4000, 4000}));  // g1, pause, g2, pause, alert

  // The recovery after a cycle that sent nothing goes at once.
  forum_.failing.clear();
  Watched();
  ASSERT_EQ(sender_.sent.size(), 4u);
  EXPECT_EQ(sender_.sent.back().group, "wxid_admin");
  EXPECT_EQ(clock_.waits.size(), 2u);

  // Listening stopped during the pause: the alert is not sent, and is owed.
  forum_.failing = {"post:103"};
  Publish(103, 101);
  // The first cycle made waits 1 and 2, the recovery none; wait 3 falls between g1 and g2, so wait
  // 4 is the one before the alert.
  clock_.duringWait = [this] {
    if (clock_.waits.size() == 4) settings_.listening = false;
  };
  Watched();
  EXPECT_EQ(sender_.sent.back().group, "g2");
  EXPECT_EQ(clock_.waits.size(), 4u);
}

TEST_F(CycleRunnerTest, AHeldCycleAsksAndSendsNothingCountsAsFailedAndItsAlertWaitsForTheRobot) {
  settings_.values[Setting::kAdmin] = "wxid_admin";
  settings_.values[Setting::kAlertCount] = "2";
  Publish(102, 101);
  sender_.failingGroups = {"wxid_admin"};  // nothing gets through while the robot is away
  const Failure away{.reason = FailureReason::kRobotLoggedOut};
  // The first held cycle stays below the alert count of 2, the second reaches it.
  for (int i = 0; i < 2; ++i) {
    const CycleReport report = runner_->Hold(shown_, away);
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.failedStep, FailedStep::kSend);
  }
  EXPECT_TRUE(forum_.requests.empty());
  // The fake sender lists refused attempts too, so this one entry is the alert that failed.
  ASSERT_EQ(sender_.sent.size(), 1u);  // the alert, tried once it was due, refused: owed
  EXPECT_EQ(shown_.lines.back(), "09:30 失败（发送）：机器人账号未登录");
  EXPECT_NE(Log().find("失败（发送）：机器人账号未登录"), std::string::npos) << Log();

  // Back: the cycle pushes, then the owed alert goes out before the recovery.
  sender_.failingGroups.clear();
  Watched();
  // The refused alert, g1, g2, the owed alert and the recovery make five.
  ASSERT_EQ(sender_.sent.size(), 5u);
  EXPECT_EQ(sender_.sent[1].group, "g1");
  EXPECT_EQ(sender_.sent[2].group, "g2");
  EXPECT_EQ(sender_.sent[3].group, "wxid_admin");
  EXPECT_NE(
      GbkToUtf8(sender_.sent[3].message).find("连续 2 轮推送失败。最近一次：机器人账号未登录"),
      std::string::npos)
      << GbkToUtf8(sender_.sent[3].message);
  EXPECT_NE(GbkToUtf8(sender_.sent[4].message).find("推送已恢复正常"), std::string::npos);
}

TEST_F(CycleRunnerTest, ACycleAskedForDuringACycleDoesNotRunAndAFaultLeavesTheRunnerReady) {
  Publish(107, 107);
  CycleReport inner;
  // Asks for a second cycle from inside the first, while the first is fetching its list.
  forum_.duringListPage = [&] { inner = Watched(); };
  EXPECT_TRUE(Watched().ran);
  EXPECT_FALSE(inner.ran);
  // One message to two groups, both sends from the outer cycle.
  EXPECT_EQ(sender_.sent.size(), 2u);

  // The exception must reach the caller, yet clear the running state on its way; otherwise every
  // later cycle would be turned away like the inner one above.
  forum_.duringListPage = [] { throw std::runtime_error("fault"); };
  EXPECT_THROW(Watched(), std::runtime_error);
  EXPECT_FALSE(runner_->Running());
  forum_.duringListPage = nullptr;
  EXPECT_TRUE(Watched().ran);
}

TEST_F(CycleRunnerTest, NumbersNotTakenAsWrittenAreShownAndLoggedAtTheStartOfListening) {
  // Three ways of being off: out of range and cut to 10000, a leading zero that still reads as 1,
  // and no number at all, which gives the default.
  settings_.values[Setting::kCatchUpLimit] = "10000000";
  settings_.values[Setting::kDryRun] = "01";
  settings_.values[Setting::kPostsPerMessage] = "abc";
  Publish(103, 101);
  const CycleReport first = Watched();
  // 试运行=01 is 1 for the cycle and the log alike.
  EXPECT_TRUE(first.dryRun);
  EXPECT_TRUE(sender_.sent.empty());
  const std::string problems =
      "推送设置 追赶上限=10000000 超出范围 0–10000，按 10000 执行；"
      "推送设置 每条最多=abc 不是数字，按默认值 10 执行";
  EXPECT_TRUE(shown_.lines.back().ends_with("；" + problems)) << shown_.lines.back();
  EXPECT_NE(Log().find("试运行开始"), std::string::npos) << Log();
  EXPECT_NE(Log().find("推送设置 追赶上限=10000000 超出范围 0–10000，按 10000 执行"),
            std::string::npos)
      << Log();

  // Logged once per listening run; the status line keeps saying it.
  const size_t logged = Log().size();
  Watched();
  // The search starts at the log's former end, so it sees just what the last cycle appended.
  EXPECT_EQ(Log().find("追赶上限=", logged), std::string::npos);
  EXPECT_TRUE(shown_.lines.back().ends_with(problems));
  // A higher count of starts stands for a new listening run, which logs the problems afresh.
  ++settings_.listeningStarts;
  Watched();
  EXPECT_NE(Log().find("追赶上限=", logged), std::string::npos);
}

}  // namespace
}  // namespace xlpush
