// The heartbeat file: its members, the day's count across a restart and a new day, no secret.
#include "push/heartbeat.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "push/outbox.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    run_ = Utf8ToGbk(dir_.path());
  }
  HeartbeatFile File() {
    return HeartbeatFile({.runDirectory = run_,
                          .outbox = &outbox_,
                          .clock = [this] { return today_; },
                          .now = [] { return int64_t{1798000123}; }});
  }
  std::string Read(HeartbeatFile& file) {
    Bytes bytes;
    EXPECT_TRUE(files::ReadWholeFile(file.Path(), &bytes));
    return bytes;
  }

  test_support::ScratchDir dir_;
  Text run_;
  OutboxFile outbox_{files::JoinPath(Utf8ToGbk(dir_.path()), "outbox.txt")};
  LocalTime today_{.year = 2026, .month = 12, .day = 31, .hour = 9};
};

TEST_F(HeartbeatTest, EveryMemberAfterACycleAndAfterAStop) {
  Outbox waiting;
  waiting.messages.push_back(
      {.composed = 1, .ids = {"7"}, .text = "t", .pending = {{"g1"}, {"g2"}}});
  ASSERT_TRUE(outbox_.Write(waiting));
  HeartbeatFile file = File();
  ListenerState state{.listening = true,
                      .status = Gbk(u"秘密不在这里"),
                      .settings = {{Setting::kSecret, "s3cr3t-app-secret"}},
                      .robotLoggedIn = true,
                      .lastCycle = 1798000100,
                      .outcome = CycleOutcomeCode::kFailed,
                      .failedStep = CycleStep::kShortLink,
                      .newPosts = 3,
                      .cycles = 1};
  ASSERT_TRUE(file.Write(state));
  EXPECT_EQ(Read(file),
            "{\r\n"
            "  \"listening\": true,\r\n"
            "  \"robotLoggedIn\": true,\r\n"
            "  \"updated\": 1798000123,\r\n"
            "  \"lastCycle\": 1798000100,\r\n"
            "  \"cycles\": 1,\r\n"
            "  \"outcome\": \"failed\",\r\n"
            "  \"reason\": \"short_link\",\r\n"
            "  \"today\": \"2026-12-31\",\r\n"
            "  \"pushedToday\": 3,\r\n"
            "  \"waiting\": 2\r\n"
            "}\r\n");
  // Below the run directory: in the data directory when it exists, else beside id.txt.
  EXPECT_EQ(file.Path(), files::JoinPath(run_, Gbk(u"状态.json")));

  state.listening = false;
  state.robotLoggedIn.reset();
  state.outcome = CycleOutcomeCode::kRobotLoggedOut;
  ASSERT_TRUE(file.Write(state));  // the same cycle again: not counted twice
  const std::string text = Read(file);
  EXPECT_NE(text.find("\"listening\": false"), std::string::npos);
  EXPECT_NE(text.find("\"robotLoggedIn\": null"), std::string::npos);
  EXPECT_NE(text.find("\"reason\": \"robot_logged_out\""), std::string::npos);
  EXPECT_NE(text.find("\"pushedToday\": 3,"), std::string::npos);
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
}

TEST_F(HeartbeatTest, TheDaysCountGoesOnAfterARestartAndStartsAgainOnANewDay) {
  ListenerState state{
      .listening = true, .outcome = CycleOutcomeCode::kOk, .newPosts = 2, .cycles = 1};
  {
    HeartbeatFile first = File();
    ASSERT_TRUE(first.Write(state));
  }
  HeartbeatFile restarted = File();  // a new process: its cycles count from 1 again
  ASSERT_TRUE(restarted.Write(state));
  EXPECT_NE(Read(restarted).find("\"pushedToday\": 4,"), std::string::npos);
  today_.day = 1;
  today_.month = 1;
  today_.year = 2027;
  state.cycles = 2;
  state.newPosts = 1;
  ASSERT_TRUE(restarted.Write(state));
  const std::string text = Read(restarted);
  EXPECT_NE(text.find("\"today\": \"2027-01-01\""), std::string::npos);
  EXPECT_NE(text.find("\"pushedToday\": 1,"), std::string::npos);
}

TEST_F(HeartbeatTest, ADataDirectoryTakesTheFile) {
  const Text data = files::JoinPath(files::JoinPath(run_, "data"), "plugin");
  ASSERT_TRUE(files::CreateDirectory(files::JoinPath(run_, "data")));
  ASSERT_TRUE(files::CreateDirectory(data));
  HeartbeatFile file = File();
  EXPECT_EQ(file.Path(), files::JoinPath(LogDirectoryFor(run_), Gbk(u"状态.json")));
  EXPECT_NE(file.Path().find(data), Text::npos);
}

}  // namespace
}  // namespace xlpush
