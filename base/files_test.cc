/*
 * Exercises the file helpers on real files, checking the outcome both through the helpers
 * themselves and through std::filesystem. The fixture gives each test a new directory under /tmp
 * and deletes it afterwards, so the tests share no files and can run in any order. Paths passed to
 * the helpers are GBK text from Dir(), while dir_ holds the same path for direct system calls,
 * which lets a test see what really lands on disk.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/gbk.h"

namespace xlpush::files {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xlfilesXXXXXX";
    // mkdtemp fills in the X's in place, so the template must be a writable array, and dir_ can
    // take the name only after the call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  Text Dir() const { return Utf8ToGbk(dir_); }
  std::string dir_;
};

TEST_F(FilesTest, RewriteReplacesWholeFileAndLeavesNoTemporary) {
  const Text path = JoinPath(Dir(), Gbk(u"id.txt"));
  Bytes got;
  EXPECT_FALSE(ReadWholeFile(path, &got));
  // The explicit length of 8 carries the zero byte and the x after it; a plain literal would end
  // at the zero.
  ASSERT_TRUE(RewriteFile(path, std::string("12\r\n34\0x", 8)));
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, std::string("12\r\n34\0x", 8));
  ASSERT_TRUE(RewriteFile(path, "5"));
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, "5");
  // One entry, the target itself, must remain after two rewrites; a leftover temporary would make
  // it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(FilesTest, RewriteRemovesTemporariesOfProcessesThatDied) {
  // A process killed between writing its temporary file and the rename leaves it behind.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  // Until it is waited for, an exited child stays a zombie and its process id still exists.
  waitpid(dead, nullptr, 0);
  const std::string stale = dir_ + "/id.txt.tmp-" + std::to_string(dead);
  const std::string live = dir_ + "/id.txt.tmp-1";  // init: a process that runs
  // Same dead process but another target: a rewrite may clean up only temporaries of its own file.
  const std::string other = dir_ + "/other.txt.tmp-" + std::to_string(dead);
  for (const auto& f : {stale, live, other}) std::ofstream(f) << "x";
  ASSERT_TRUE(RewriteFile(JoinPath(Dir(), "id.txt"), "1"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(FilesTest, FailedRewriteKeepsOldContentAndSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  const Text path = JoinPath(Dir(), "id.txt");
  ASSERT_TRUE(RewriteFile(path, "old"));
  // Without write permission on the directory no entry can be created or renamed in it.
  chmod(dir_.c_str(), 0555);
  std::string why;
  EXPECT_FALSE(RewriteFile(path, "new", &why));
  // Permission returns before the checks because TearDown needs it to delete the entries.
  chmod(dir_.c_str(), 0755);
  EXPECT_FALSE(why.empty());
  Bytes got;
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, "old");
}

TEST_F(FilesTest, RewriteIntoMissingDirectoryFails) {
  std::string why;
  EXPECT_FALSE(RewriteFile(JoinPath(Dir(), "no/such/file"), "x", &why));
  EXPECT_FALSE(why.empty());
}

TEST_F(FilesTest, CreatesOneDirectoryOnlyAndChineseNamesLandAsUtf8) {
  const Text parent = JoinPath(Dir(), "data");
  const Text child = JoinPath(JoinPath(parent, "plugin"), Gbk(u"溪岚汇"));
  EXPECT_FALSE(CreateDirectory(child));
  EXPECT_FALSE(Exists(parent));
  ASSERT_TRUE(CreateDirectory(parent));
  ASSERT_TRUE(CreateDirectory(JoinPath(parent, "plugin")));
  ASSERT_TRUE(CreateDirectory(child));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/data/plugin/溪岚汇"));
}

TEST_F(FilesTest, AppendSizeListAndRemove) {
  const Text path = JoinPath(Dir(), Gbk(u"日志.log"));
  EXPECT_EQ(FileSize(path), -1);
  ASSERT_TRUE(AppendFile(path, "ab\r\n"));
  ASSERT_TRUE(AppendFile(path, std::string("c\0d", 3)));
  // 4 bytes from the first append plus 3 from the second, with the zero byte counted.
  EXPECT_EQ(FileSize(path), 7);
  Bytes got;
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, std::string("ab\r\nc\0d", 7));
  ASSERT_TRUE(CreateDirectory(JoinPath(Dir(), "sub")));
  std::vector<Text> names = ListDirectory(Dir());
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<Text>{"sub", Gbk(u"日志.log")}));
  EXPECT_TRUE(RemoveFile(path));
  EXPECT_FALSE(RemoveFile(path));
  EXPECT_EQ(ListDirectory(Dir()), std::vector<Text>{"sub"});
  EXPECT_TRUE(ListDirectory(JoinPath(Dir(), "missing")).empty());
  std::string reason;
  EXPECT_FALSE(AppendFile(JoinPath(JoinPath(Dir(), "missing"), "x.log"), "x", &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace xlpush::files
