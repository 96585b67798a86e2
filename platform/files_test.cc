// The file services through platform/files.h, the same cases for every adapter. Adapter-only
// behaviour is in platform/<os>/files_*_test.cc.
#include "platform/files.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush::files {
namespace {

using test_support::FsPath;

// Each test runs on a fresh fixture object, so it starts with a scratch directory of its own and
// can count the entries in it exactly.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  Text Dir() const { return Utf8ToGbk(scratch_.path()); }
  // Counts the direct entries without descending, whatever their names are. A temporary file left
  // behind by RewriteFile would therefore raise the count.
  int EntryCount() const {
    const auto dir = std::filesystem::directory_iterator(FsPath(scratch_.path()));
    return static_cast<int>(std::distance(begin(dir), end(dir)));
  }
  test_support::ScratchDir scratch_{"xlfiles"};
};

TEST_F(FilesTest, RewriteReplacesWholeFileAndLeavesNoTemporary) {
  const Text path = JoinPath(Dir(), Gbk(u"id.txt"));
  Bytes got;
  EXPECT_FALSE(ReadWholeFile(path, &got));
  EXPECT_TRUE(got.empty());
  // The explicit length of 8 keeps the NUL and the x behind it, where a plain literal would end
  // after six bytes. CR LF and NUL together show that the bytes pass untranslated.
  ASSERT_TRUE(RewriteFile(path, std::string("12\r\n34\0x", 8)));
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, std::string("12\r\n34\0x", 8));
  // One byte over eight: had the file been overwritten in place without truncation, the old tail
  // would still be read.
  ASSERT_TRUE(RewriteFile(path, "5"));
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, "5");
  EXPECT_EQ(EntryCount(), 1);
}

TEST_F(FilesTest, RewriteIntoMissingDirectoryFails) {
  std::string why;
  EXPECT_FALSE(RewriteFile(JoinPath(JoinPath(JoinPath(Dir(), "no"), "such"), "file"), "x", &why));
  EXPECT_FALSE(why.empty());
  // Neither the missing parent nor a temporary file may have been created on the way.
  EXPECT_EQ(EntryCount(), 0);
}

TEST_F(FilesTest, ADirectoryInTheFilesPlaceIsNotReplaced) {
  const Text path = JoinPath(Dir(), "id.txt");
  ASSERT_TRUE(CreateDirectory(path));
  std::string why;
  EXPECT_FALSE(RewriteFile(path, "new", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(std::filesystem::is_directory(FsPath(scratch_.Sub("id.txt"))));
  // The one entry is the directory itself, so the failed rewrite has left no temporary file.
  EXPECT_EQ(EntryCount(), 1);
  Bytes got;
  EXPECT_FALSE(ReadWholeFile(path, &got));
}

TEST_F(FilesTest, CreatesOneDirectoryOnlyAndChineseNamesLandAsTheirCharacters) {
  const Text parent = JoinPath(Dir(), "data");
  const Text child = JoinPath(JoinPath(parent, "plugin"), Gbk(u"溪岚汇"));
  EXPECT_FALSE(CreateDirectory(child));
  EXPECT_FALSE(Exists(parent));
  ASSERT_TRUE(CreateDirectory(parent));
  EXPECT_TRUE(Exists(parent));
  ASSERT_TRUE(CreateDirectory(JoinPath(parent, "plugin")));
  ASSERT_TRUE(CreateDirectory(child));
  EXPECT_TRUE(Exists(child));
  // Looks the path up by its UTF-8 name through the standard library, so a wrong conversion shared
  // by CreateDirectory and Exists cannot hide.
  EXPECT_TRUE(std::filesystem::is_directory(FsPath(scratch_.Sub("data/plugin/溪岚汇"))));
}

// 0x5C is also a GBK trail byte: a directory ending in such a character still needs a separator.
TEST(JoinPath, SeparatorOnlyWhereTheLastCharacterIsNotOne) {
  const std::string sep(1, Separator());
  EXPECT_EQ(Separator(), test_support::PathSeparator());
  EXPECT_EQ(JoinPath("qx", "a"), "qx" + sep + "a");
  EXPECT_EQ(JoinPath("qx" + sep, "a"), "qx" + sep + "a");
  EXPECT_EQ(JoinPath("\x81\x5c", "a"), "\x81\x5c" + sep + "a");
  // An empty directory adds no separator, which on POSIX would turn the relative name into one at
  // the root.
  EXPECT_EQ(JoinPath("", "a"), "a");
}

TEST(RunDirectory, HasNoTrailingSeparator) {
  const Text dir = RunDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), Separator());
  EXPECT_TRUE(Exists(dir));
}

TEST_F(FilesTest, AppendSizeListAndRemove) {
  const Text path = JoinPath(Dir(), Gbk(u"日志.log"));
  EXPECT_EQ(FileSize(path), -1);
  ASSERT_TRUE(AppendFile(path, "ab\r\n"));
  ASSERT_TRUE(AppendFile(path, std::string("c\0d", 3)));
  EXPECT_EQ(FileSize(path), 7);
  Bytes got;
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, std::string("ab\r\nc\0d", 7));
  ASSERT_TRUE(CreateDirectory(JoinPath(Dir(), "sub")));
  std::vector<Text> names = ListDirectory(Dir());
  // ListDirectory promises no order. Bytes compare as unsigned, so "sub" sorts before the GBK
  // name, whose first byte is above 0x7F.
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
