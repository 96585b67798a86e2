/*
 * Checks the status line, the log and the administrator's alerts of cycles run by the fixture with
 * a CycleWatch as their observer. SetUp routes the cycle's settings through Shown and its events
 * to the watch; Watched then brackets each Run with Begin and End, so the outcome is the last line
 * shown. Fakes stand in for forum, sender and clock, and their state persists between the cycles
 * of a test.
 */
#include "push/cycle_watch.h"

#include <gtest/gtest.h>

#include "push/cycle_fixture.h"

namespace xlpush {
namespace {

// The fixture's settings, with the status line recorded.
class Shown final : public SettingsReader {
 public:
  explicit Shown(const SettingsReader& inner) : inner_(inner) {}
  bool Alive() const override { return inner_.Alive(); }
  bool Listening() const override { return inner_.Listening(); }
  Text Get(Setting setting) const override { return inner_.Get(setting); }
  // Recorded in UTF-8, the encoding of the expected literals, though the interface passes GBK.
  void ShowStatus(std::string_view text) const override { lines.push_back(GbkToUtf8(text)); }
  mutable std::vector<std::string> lines;

 private:
  // Forwards to the live settings, so a test may change them after SetUp.
  const SettingsReader& inner_;
};

class CycleWatchTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    watch_ = std::make_unique<CycleWatch>(
        SystemFileSystem(),
        CycleWatch::Options{.runDirectory = Utf8ToGbk(dir_), .sender = &sender_, .clock = [] {
                              return LocalTime{2026, 12, 24, 9, 30, 0};
                            }});
    // The cycle itself must report through shown_ as well, or its progress would miss the recorded
    // lines.
    services_.settings = &shown_;
    // A bare pointer: whoever replaces watch_ has to set the observer again.
    services_.observer = watch_.get();
  }
  CycleReport Watched() {
    EXPECT_TRUE(watch_->Begin(shown_));
    CycleReport report = Run();
    watch_->End();
    return report;
  }
  std::string Log() const {
    Bytes text;
    files::ReadWholeFile(Utf8ToGbk(Sub("2026-12-24.log")), &text);
    return text;
  }

  Shown shown_{settings_};
  std::unique_ptr<CycleWatch> watch_;
};

TEST_F(CycleWatchTest, TheStatusLineFollowsTheStepsAndEndsWithTheOutcome) {
  Publish(103, 101);
  Watched();
  // Three posts give three reading steps and two groups give two sending steps, between the token
  // and list requests and the outcome.
  EXPECT_EQ(shown_.lines, (std::vector<std::string>{
                              "正在获取 access_token…", "正在获取新帖…", "正在读取帖子 1/3…",
                              "正在读取帖子 2/3…", "正在读取帖子 3/3…", "正在发送 1/2…",
                              "正在发送 2/2…", "09:30 已推送 3 条新帖到 2 个群"}));
  EXPECT_NE(Log().find("一轮结束：成功，新帖 3，群 2，发送成功 2，"), std::string::npos) << Log();

  sender_.failingGroups = {"g2"};
  Publish(104, 101);
  Watched();
  EXPECT_EQ(shown_.lines.back(),
            "09:30 失败（发送）：主机拒绝发送（robot offline）：请检查机器人是否在线、机器人ID和群"
            "ID是否正确，发件箱待发 1");
  EXPECT_NE(Log().find("发送到 g2 失败：robot offline"), std::string::npos) << Log();
}

TEST_F(CycleWatchTest, ADryRunShowsAndLogsTheMessageButSendsAndRecordsNothing) {
  Publish(102, 101);
  settings_.values[Setting::kDryRun] = "1";
  settings_.values[Setting::kAdmin] = "wxid_admin";
  // One failed cycle would be enough for an alert, so the empty send list shows that the dry run
  // itself holds it back.
  settings_.values[Setting::kAlertCount] = "1";
  forum_.failing = {"post:101"};  // a failed dry run alerts nobody either
  const CycleReport report = Watched();
  EXPECT_TRUE(report.dryRun);
  EXPECT_TRUE(sender_.sent.empty());
  EXPECT_EQ(LedgerText(), "");
  EXPECT_EQ(shown_.lines.back(),
            "09:30 试运行（不发送、不记录）：失败（读取帖子）：帖子 101 "
            "的回答里没有正文：请在论坛里查看这个帖子");
  // The message has a line break after the title and two after the link, logged as one and two
  // slashes.
  EXPECT_NE(Log().find("试运行消息（未发送）：" + GbkToUtf8(Hanzi(102)) + " / mp://C102 /  / "),
            std::string::npos)
      << Log();

  forum_.failing.clear();
  Watched();
  // Both posts are new once more because the earlier dry run left the ledger empty.
  EXPECT_EQ(shown_.lines.back(), "09:30 试运行（不发送、不记录）：2 条新帖；第一条：" +
                                     GbkToUtf8(Hanzi(102)) + " mp://C102  一零一 m…");
  EXPECT_TRUE(sender_.sent.empty());
}

TEST_F(CycleWatchTest, AnAlertAfterTheCyclesSendsWaitsThePauseBetweenSends) {
  watch_ = std::make_unique<CycleWatch>(
      SystemFileSystem(),
      CycleWatch::Options{
          .runDirectory = Utf8ToGbk(dir_), .sender = &sender_, .pauseClock = &clock_});
  // The assignment above destroyed the watch that SetUp registered; without this line the cycle
  // would call a dangling observer.
  services_.observer = watch_.get();
  settings_.numbers.sendInterval = 4;
  settings_.numbers.randomInterval = 0;
  settings_.values[Setting::kAdmin] = "wxid_admin";
  settings_.values[Setting::kAlertCount] = "1";
  Publish(102, 101);
  forum_.failing = {"post:101"};
  Watched();
  ASSERT_EQ(sender_.sent.size(), 3u);
  EXPECT_EQ(sender_.sent.back().group, "wxid_admin");
  // A send interval of 4 seconds and no random part make each wait 4000 milliseconds.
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
  clock_.duringWait = [this] {
    // Two waits are left from the first cycle and the third separates g1 from g2, so listening
    // ends in the fourth, just before the alert.
    if (clock_.waits.size() == 4) settings_.listening = false;
  };
  Watched();
  EXPECT_EQ(sender_.sent.back().group, "g2");
  EXPECT_EQ(clock_.waits.size(), 4u);
}

TEST_F(CycleWatchTest, ACycleAskedForWhileOneIsWatchedChangesNothing) {
  EXPECT_TRUE(watch_->Begin(shown_));
  EXPECT_FALSE(watch_->Begin(shown_));
  watch_->End();
  EXPECT_TRUE(watch_->Begin(shown_));
  watch_->End();
}

}  // namespace
}  // namespace xlpush
