// The POSIX file adapter beyond platform/files_test.cc: temporaries of dead processes, and
// permission bits that stop a rewrite.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush::files {
namespace {

namespace fs = std::filesystem;

class FilesPosixTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  Text Dir() const { return Utf8ToGbk(scratch_.path()); }
  test_support::ScratchDir scratch_{"xlfiles"};
};

TEST_F(FilesPosixTest, RewriteRemovesTemporariesOfProcessesThatDied) {
  // A process killed between writing its temporary file and the rename leaves it behind.
  test_support::Process gone;
  ASSERT_TRUE(gone.Start({"true"}));
  const int dead = gone.id();
  ASSERT_EQ(gone.Wait(), 0);
  const std::string stale = scratch_.Sub("id.txt.tmp-" + std::to_string(dead));
  const std::string live = scratch_.Sub("id.txt.tmp-1");  // init: a process that runs
  const std::string other = scratch_.Sub("other.txt.tmp-" + std::to_string(dead));
  for (const auto& f : {stale, live, other}) std::ofstream(f) << "x";
  ASSERT_TRUE(RewriteFile(JoinPath(Dir(), "id.txt"), "1"));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(FilesPosixTest, FailedRewriteKeepsOldContentAndSaysWhy) {
  const Text path = JoinPath(Dir(), "id.txt");
  ASSERT_TRUE(RewriteFile(path, "old"));
  fs::permissions(scratch_.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(test_support::AsUnprivilegedUser(scratch_.path(), [&] {
    std::string why;
    Bytes got;
    return !RewriteFile(path, "new", &why) && !why.empty() && ReadWholeFile(path, &got) &&
           got == "old";
  }));
  fs::permissions(scratch_.path(), fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace xlpush::files
