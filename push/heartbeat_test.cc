// The heartbeat file: its members, the day's count across a restart and a new day, where it goes,
// a failed write, no secret.
#include "push/heartbeat.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "push/outbox.h"
#include "tests/support/memory_file_system.h"

namespace xlpush {
namespace {

using test_support::MemoryFileSystem;

// Runs the heartbeat file on an in-memory file system with a fixed "now" and a date the tests can
// change. fs_ is declared before outbox_ because outbox_ is constructed from it.
class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override { fs_.AddDirectory("run"); }
  // Each call gives an object with no memory of earlier writes, which is how the tests imitate a
  // restart. The clock reads today_ through the fixture, so changing today_ also moves the day of
  // an object that already exists. HeartbeatFile holds a mutex and cannot be moved; returning the
  // temporary directly constructs it in place.
  HeartbeatFile File() {
    return HeartbeatFile(fs_, {.runDirectory = "run",
                               .outbox = &outbox_,
                               .clock = [this] { return today_; },
                               .now = [] { return int64_t{1798000123}; }});
  }
  std::string Read(const Text& path) { return fs_.File(path).value_or("(none)"); }

  MemoryFileSystem fs_;
  OutboxFile outbox_{fs_, files::JoinPath("run", "outbox.txt")};
  LocalTime today_{.year = 2026, .month = 12, .day = 31, .hour = 9};
  const Text path_ = files::JoinPath("run", Gbk(u"状态.json"));
};

TEST_F(HeartbeatTest, EveryMemberAfterACycleAndAfterAStop) {
  Outbox waiting;
  // One message pending for two groups counts as two deliveries, hence "waiting": 2 below.
  waiting.messages.push_back(
      {.composed = 1, .ids = {"7"}, .text = "t", .pending = {{"g1"}, {"g2"}}});
  ASSERT_TRUE(outbox_.Write(waiting));
  HeartbeatFile file = File();
  ListenerState state{.listening = true,
                      .status = Gbk(u"状态行"),
                      .settings = {{Setting::kSecret, "s3cr3t-app-secret"}},
                      .robotLoggedIn = true,
                      .lastCycle = 1798000100,
                      .outcome = CycleOutcomeCode::kFailed,
                      .failedStep = FailedStep::kShortLink,
                      .newPosts = 3,
                      .cycles = 1};
  ASSERT_TRUE(file.Write(state));
  EXPECT_EQ(file.Path(), path_);  // beside id.txt without a data/plugin directory
  EXPECT_EQ(Read(path_),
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

  // The cycle count stays at 1 while the other fields change, so this write must show the new
  // state but leave pushedToday at 3. The failed step is still kShortLink, yet the reason must
  // become robot_logged_out.
  state.listening = false;
  state.robotLoggedIn.reset();
  state.outcome = CycleOutcomeCode::kRobotLoggedOut;
  ASSERT_TRUE(file.Write(state));  // the same cycle again (a stop): not counted twice
  const std::string text = Read(path_);
  EXPECT_NE(text.find("\"listening\": false"), std::string::npos);
  EXPECT_NE(text.find("\"robotLoggedIn\": null"), std::string::npos);
  EXPECT_NE(text.find("\"reason\": \"robot_logged_out\""), std::string::npos);
  EXPECT_NE(text.find("\"pushedToday\": 3,"), std::string::npos);
  // The state carries a secret setting and a status line; neither may reach the file.
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(text.find(Gbk(u"状态行")), std::string::npos);
}

TEST_F(HeartbeatTest, TheDaysCountGoesOnAfterARestartAndStartsAgainOnANewDay) {
  ListenerState state{
      .listening = true, .outcome = CycleOutcomeCode::kOk, .newPosts = 2, .cycles = 1};
  {
    HeartbeatFile first = File();
    ASSERT_TRUE(first.Write(state));
  }
  HeartbeatFile restarted = File();  // a new process: its cycles count from 1 again
  // The new object reads 2 from the file and has seen no cycle yet, so cycle 1 counts as new and
  // adds 2 more, giving 4.
  ASSERT_TRUE(restarted.Write(state));
  EXPECT_NE(Read(path_).find("\"pushedToday\": 4,"), std::string::npos);
  // The date change resets the count to 0, then cycle 2 adds its one post. Without the higher
  // cycle number the post would be taken as already counted and the result would be 0.
  today_ = {.year = 2027, .month = 1, .day = 1};
  state.cycles = 2;
  state.newPosts = 1;
  ASSERT_TRUE(restarted.Write(state));
  const std::string text = Read(path_);
  EXPECT_NE(text.find("\"today\": \"2027-01-01\""), std::string::npos);
  EXPECT_NE(text.find("\"pushedToday\": 1,"), std::string::npos);
}

TEST_F(HeartbeatTest, GoesIntoTheDataDirectoryAndAFailedWriteKeepsTheOldFile) {
  // With run/data/plugin present, the path must follow the log directory instead of staying
  // directly in "run".
  fs_.AddDirectory(files::JoinPath(files::JoinPath("run", "data"), "plugin"));
  HeartbeatFile file = File();
  const Text path = file.Path();
  EXPECT_EQ(path, files::JoinPath(LogDirectoryFor(fs_, "run"), Gbk(u"状态.json")));
  ASSERT_TRUE(file.Write({.listening = true}));
  const std::string before = Read(path);
  fs_.SetReadOnly(true);
  std::string error;
  // The state differs from the one written before, so a write that got through would change
  // "listening" and the comparison below would notice it.
  EXPECT_FALSE(file.Write({.listening = false}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(path), before);
}

}  // namespace
}  // namespace xlpush
