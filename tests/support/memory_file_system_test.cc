// The faults of the in-memory file system, as the tests that use it rely on them. What it shares
// with the real adapters is checked in platform/file_system_test.cc.
#include "tests/support/memory_file_system.h"

#include <gtest/gtest.h>

namespace xlpush::test_support {
namespace {

using Call = MemoryFileSystem::Call;
using Tear = MemoryFileSystem::Tear;

class MemoryFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.AddFile("run/id.txt", "101\r\n102");
    fs_.AddFile("run/a.log", "a");
  }
  MemoryFileSystem fs_;
};

TEST_F(MemoryFileSystemTest, ReadOnlyRefusesEveryChangeAndReadsStillWork) {
  fs_.SetReadOnly(true);
  EXPECT_EQ(fs_.RewriteFile("run/id.txt", "x").reason(), "Read-only file system");
  EXPECT_FALSE(fs_.AppendFile("run/a.log", "x").ok());
  EXPECT_FALSE(fs_.RemoveFile("run/a.log").ok());
  EXPECT_FALSE(fs_.CreateDirectories("run/new").ok());
  EXPECT_TRUE(fs_.CreateDirectories("run").ok());  // there already
  Bytes got;
  EXPECT_TRUE(fs_.ReadWholeFile("run/id.txt", &got).ok());
  EXPECT_EQ(got, "101\r\n102");
  EXPECT_EQ(fs_.FilePaths(), (std::vector<Text>{"run/a.log", "run/id.txt"}));
  fs_.ClearFaults();
  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "x").ok());
}

TEST_F(MemoryFileSystemTest, AFullDiskKeepsTheOldFileOfARewriteAndCutsAnAppend) {
  fs_.LimitSpace(5);
  // The temporary file needs room beside the old content: 6 bytes do not fit in 5.
  EXPECT_EQ(fs_.RewriteFile("run/id.txt", "101\r\n1").reason(), "No space left on device");
  EXPECT_EQ(fs_.File("run/id.txt"), "101\r\n102");
  EXPECT_EQ(fs_.File("run/id.txt.tmp-1"), std::nullopt);
  // Rewriting smaller frees space: 5 + (8 - 3) bytes are free afterwards.
  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "101").ok());
  EXPECT_EQ(fs_.AppendFile("run/a.log", "0123456789AB").reason(), "No space left on device");
  EXPECT_EQ(fs_.File("run/a.log"), "a0123456789");
  EXPECT_FALSE(fs_.AppendFile("run/a.log", "x").ok());
  EXPECT_TRUE(fs_.RemoveFile("run/id.txt").ok());
  EXPECT_TRUE(fs_.AppendFile("run/a.log", "xyz").ok());
}

TEST_F(MemoryFileSystemTest, ATornRewriteLeavesWhatACrashWould) {
  fs_.TearNextRewrite("run/id.txt", Tear::kOldKept, 4);
  EXPECT_EQ(fs_.RewriteFile("run/id.txt", "101\r\n102\r\n103").reason(),
            "torn by a simulated crash");
  EXPECT_EQ(fs_.File("run/id.txt"), "101\r\n102");
  EXPECT_EQ(fs_.File("run/id.txt.tmp-1"), "101\r");

  fs_.TearNextRewrite("", Tear::kNewCut, 7);
  EXPECT_FALSE(fs_.RewriteFile("run/id.txt", "101\r\n102\r\n103").ok());
  EXPECT_EQ(fs_.File("run/id.txt"), "101\r\n10");
  // One tear each: the next rewrite goes through.
  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "1").ok());
  EXPECT_EQ(fs_.File("run/id.txt"), "1");
}

TEST_F(MemoryFileSystemTest, APowerLossGivesBackWhatTheLastFlushCovered) {
  // Over an existing name a rewrite waits for the next flush; a new name is flushed at once, and
  // with it everything before.
  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "1").ok());
  EXPECT_TRUE(fs_.AppendFile("run/a.log", "b").ok());
  fs_.PowerLoss();
  EXPECT_EQ(fs_.File("run/id.txt"), "101\r\n102");
  EXPECT_EQ(fs_.File("run/a.log"), "a");

  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "1").ok());
  EXPECT_TRUE(fs_.AppendFile("run/a.log", "b").ok());
  EXPECT_TRUE(fs_.RewriteFile("run/outbox.txt", "o").ok());
  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "2").ok());
  EXPECT_TRUE(fs_.RemoveFile("run/outbox.txt").ok());
  fs_.PowerLoss();
  EXPECT_EQ(fs_.File("run/id.txt"), "1");
  EXPECT_EQ(fs_.File("run/a.log"), "ab");
  EXPECT_EQ(fs_.File("run/outbox.txt"), "o");

  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "3").ok());
  EXPECT_TRUE(fs_.Persist("run/id.txt").ok());
  fs_.PowerLoss();
  EXPECT_EQ(fs_.File("run/id.txt"), "3");
  EXPECT_TRUE(fs_.Persist("run/no/id.txt").missing());
}

TEST_F(MemoryFileSystemTest, InjectedFailuresCountTheirCallsAndChangeNothing) {
  fs_.Fail({.call = Call::kRewrite, .path = "run/id.txt", .reason = "EIO", .skip = 1, .times = 2});
  fs_.Fail({.call = Call::kRead, .reason = "unreadable"});
  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "1").ok());
  EXPECT_EQ(fs_.RewriteFile("run/id.txt", "2").reason(), "EIO");
  EXPECT_TRUE(fs_.RewriteFile("run/other.txt", "x").ok());
  EXPECT_EQ(fs_.RewriteFile("run/id.txt", "3").reason(), "EIO");
  EXPECT_TRUE(fs_.RewriteFile("run/id.txt", "4").ok());
  EXPECT_EQ(fs_.File("run/id.txt"), "4");
  Bytes got = "x";
  const FileStatus read = fs_.ReadWholeFile("run/a.log", &got);
  EXPECT_FALSE(read.ok());
  EXPECT_FALSE(read.missing());
  EXPECT_EQ(read.reason(), "unreadable");
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(fs_.Calls(Call::kRewrite, "run/id.txt"), 4);
  EXPECT_EQ(fs_.Calls(Call::kRewrite), 5);
  EXPECT_EQ(fs_.Calls(Call::kRead), 1);
}

}  // namespace
}  // namespace xlpush::test_support
