// The Win32 file adapter beyond platform/files_test.cc: files held open by other programs, and
// the run directory beside the executable.
#include <windows.h>
#undef CreateDirectory

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush::files {
namespace {

class FilesWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  Text Dir() const { return Utf8ToGbk(scratch_.path()); }
  int EntryCount() const {
    const auto dir = std::filesystem::directory_iterator(test_support::FsPath(scratch_.path()));
    return static_cast<int>(std::distance(begin(dir), end(dir)));
  }
  test_support::ScratchDir scratch_{"xlfiles"};
};

// A target another program holds open without delete sharing (an editor, a virus scanner) cannot
// be replaced: the old content stays, the temporary file goes and the reason is given.
TEST_F(FilesWin32Test, FailedRewriteKeepsOldContentAndSaysWhy) {
  const Text path = JoinPath(Dir(), "id.txt");
  ASSERT_TRUE(RewriteFile(path, "old"));
  const std::wstring wide = test_support::FsPath(scratch_.Sub("id.txt")).wstring();
  HANDLE holder = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::string why;
  EXPECT_FALSE(RewriteFile(path, "new", &why));
  CloseHandle(holder);
  EXPECT_FALSE(why.empty());
  Bytes got;
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, "old");
  EXPECT_EQ(EntryCount(), 1);
}

TEST(RunDirectory, IsTheExecutablesDirectoryWithoutTrailingSeparator) {
  const Text dir = RunDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '\\');
  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  std::wstring name(exe);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  EXPECT_TRUE(Exists(JoinPath(dir, charset::Utf16ToGbk(std::u16string(name.begin(), name.end())))));
}

}  // namespace
}  // namespace xlpush::files
