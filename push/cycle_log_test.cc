/*
 * Drives CycleLog through its day files and compares the bytes that land on disk. The fixture
 * supplies a scratch directory and a settable time that the log reads afresh on each write, so a
 * test changes the day by assigning that time between two lines. Disk faults are played on an
 * in-memory file system instead. The last cases cover masking, message hints and the choice of log
 * directory.
 */
#include "push/cycle_log.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

class CycleLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

  Text Dir() const { return Utf8ToGbk(scratch_.path()); }
  CycleLog Log(int64_t cap = 1 << 20) {
    // The clock captures the fixture, not a copy of the time, so a later change to now_ reaches a
    // log already built.
    return CycleLog(SystemFileSystem(),
                    {.directory = Dir(), .clock = [this] { return now_; }, .maxBytesPerDay = cap});
  }
  std::string Read(const char* name) const {
    Bytes got;
    files::ReadWholeFile(files::JoinPath(Dir(), name), &got);
    return got;
  }
  std::vector<Text> Files() const {
    std::vector<Text> names = files::ListDirectory(Dir());
    // The expected lists are compared in order, so the result must not depend on how the directory
    // is enumerated.
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::ScratchDir scratch_{"xllog"};
  LocalTime now_{2026, 12, 24, 9, 5, 7};
};

TEST_F(CycleLogTest, LinesAreUtf8WithBomAndCrLfInTheDaysFile) {
  CycleLog log = Log();
  log.Line(Gbk(u"开始一轮"));
  now_.second = 9;
  // CR and LF are each replaced by one blank, hence two blanks in the expected line.
  log.Line(Gbk(u"两行\r\n并成一行"));
  EXPECT_EQ(Read("2026-12-24.log"),
            "\xEF\xBB\xBF"
            "09:05:07  开始一轮\r\n"
            "09:05:09  两行  并成一行\r\n");
}

TEST_F(CycleLogTest, DisabledWritesNothing) {
  CycleLog log = Log();
  log.SetEnabled(false);
  log.Line("x");
  // Line returns before StartDay when disabled, so no file is created and no old one is cleared
  // up.
  EXPECT_TRUE(Files().empty());
}

TEST_F(CycleLogTest, ANewDayStartsAFileAndRemovesThoseOlderThanSevenDays) {
  // With keepDays 7 and today the 24th, the 17th is exactly seven days back and goes, while the
  // 18th stays. Month 13 has the right shape but fails the range check, so that file is left
  // alone.
  for (const char* name :
       {"2026-12-16.log", "2026-12-17.log", "2026-12-18.log", "notes.txt", "2026-13-01.log"}) {
    ASSERT_TRUE(files::RewriteFile(files::JoinPath(Dir(), name), "old"));
  }
  CycleLog log = Log();
  now_ = {2026, 12, 24, 23, 59, 59};
  log.Line("a");
  // Today and the six days before it stay; other files are not the log's.
  EXPECT_EQ(Files(),
            (std::vector<Text>{"2026-12-18.log", "2026-12-24.log", "2026-13-01.log", "notes.txt"}));
  now_ = {2026, 12, 25, 0, 0, 1};
  log.Line("b");
  EXPECT_EQ(Files(),
            (std::vector<Text>{"2026-12-24.log", "2026-12-25.log", "2026-13-01.log", "notes.txt"}));
  EXPECT_EQ(Read("2026-12-25.log"),
            "\xEF\xBB\xBF"
            "00:00:01  b\r\n");
  // Across a month and a year end.
  EXPECT_EQ(DayNumber({2027, 1, 1}) - DayNumber({2026, 12, 31}), 1);
  // 2024 is a leap year, so 29 February lies between the two dates.
  EXPECT_EQ(DayNumber({2024, 3, 1}) - DayNumber({2024, 2, 28}), 2);
  EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
}

TEST_F(CycleLogTest, AFullDayIsSaidOnceAndNextDayWritesAgain) {
  const int64_t cap = 1000;
  {
    CycleLog log = Log(cap);
    for (int i = 0; i < 100; ++i) log.Line("line " + std::to_string(i));
  }
  const std::string day = Read("2026-12-24.log");
  EXPECT_LE(static_cast<int64_t>(day.size()), cap);
  const std::string note = "今天的日志已满，今天不再记录，明天继续\r\n";
  ASSERT_TRUE(day.ends_with(note)) << day;
  // find gives the first match, so a match at the very end proves the note occurs once.
  EXPECT_EQ(day.find(note), day.size() - note.size());
  // After a restart the same day: nothing more, and no second note.
  CycleLog again = Log(cap);
  // The new log measures the file on its first line, finds it past 744 bytes and counts the day as
  // full.
  again.Line("after restart");
  EXPECT_EQ(Read("2026-12-24.log"), day);
  now_.day = 25;
  again.Line("next day");
  EXPECT_EQ(Read("2026-12-25.log"),
            "\xEF\xBB\xBF"
            "09:05:07  next day\r\n");
}

// A full disk cuts a line short; once there is room again the file goes on from what it holds, with
// no second byte order mark in its middle, and the day's cap counts the bytes really there.
TEST_F(CycleLogTest, ALineCutByAFullDiskIsMeasuredAgain) {
  test_support::MemoryFileSystem fs;
  fs.AddDirectory("log");
  CycleLog log(fs, {.directory = "log", .clock = [this] { return now_; }, .maxBytesPerDay = 300});
  const Text day = files::JoinPath("log", "2026-12-24.log");
  // Six bytes hold the three of the byte order mark and "09:".
  fs.LimitSpace(6);
  log.Line("first");
  EXPECT_EQ(fs.File(day),
            "\xEF\xBB\xBF"
            "09:");
  fs.ClearFaults();
  log.Line("second");
  EXPECT_EQ(fs.File(day),
            "\xEF\xBB\xBF"
            "09:09:05:07  second\r\n");
  for (int i = 0; i < 20; ++i) log.Line("line " + std::to_string(i));
  EXPECT_LE(fs.FileSize(day), 300);
}

TEST_F(CycleLogTest, SecretsAreMaskedAndMessagesShortened) {
  CycleLog log = Log();
  const Text secret = "0123456789abcdef0123456789abcdef";
  const Text token = "86_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789";
  log.SetSecrets(secret, token);
  log.Line("secret " + secret + " token " + token + " url ?access_token=" + token);
  const std::string day = Read("2026-12-24.log");
  EXPECT_EQ(day.find(secret), std::string::npos);
  EXPECT_EQ(day.find(token), std::string::npos);
  // Six characters is the shortest run that masking promises to hide.
  EXPECT_EQ(day.find(token.substr(4, 6)), std::string::npos) << "not even a piece of the token";
  EXPECT_NE(day.find("secret ****** token ******"), std::string::npos) << day;

  // Six characters, the blank from CR, six more and "abcdefg" make 20; the rest becomes the
  // ellipsis.
  EXPECT_EQ(GbkToUtf8(MessageHint(Gbk(u"今天天气很好\r适合出门散步abcdefghijk"))),
            "今天天气很好 适合出门散步abcdefg…");
  EXPECT_EQ(GbkToUtf8(MessageHint(Gbk(u"短消息"))), "短消息");
}

TEST_F(CycleLogTest, TheDataDirectoryIsUsedOnlyBelowAnExistingDataPlugin) {
  EXPECT_EQ(LogDirectoryFor(SystemFileSystem(), Dir()), Dir());
  ASSERT_TRUE(files::CreateDirectory(files::JoinPath(Dir(), "data")));
  const Text plugins = files::JoinPath(files::JoinPath(Dir(), "data"), "plugin");
  ASSERT_TRUE(files::CreateDirectory(plugins));
  const Text own = files::JoinPath(plugins, Gbk(u"溪岚汇社群推送"));
  EXPECT_EQ(LogDirectoryFor(SystemFileSystem(), Dir()), own);
  EXPECT_TRUE(files::Exists(own));
  // The first call created the directory; this one finds it already there.
  EXPECT_EQ(LogDirectoryFor(SystemFileSystem(), Dir()), own);
}

}  // namespace
}  // namespace xlpush
