#include <windows.h>
#undef CreateDirectory

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "base/gbk.h"
#include "platform/files.h"

namespace xlpush::files {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
      std::wstring candidate = std::wstring(base) + L"xlfiles-" +
                               std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount() + attempt);
      if (CreateDirectoryW(candidate.c_str(), nullptr)) dir_ = candidate;
    }
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { RemoveTree(dir_); }

  static void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = dir + L"\\" + name;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(path);
        } else {
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
  }

  int EntryCount() const {
    int count = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir_ + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") ++count;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return count;
  }

  Text Dir() const { return charset::Utf16ToGbk(std::u16string(dir_.begin(), dir_.end())); }
  std::wstring dir_;
};

TEST_F(FilesTest, RewriteReplacesWholeFileAndLeavesNoTemporary) {
  const Text path = JoinPath(Dir(), Gbk(u"id.txt"));
  Bytes got;
  EXPECT_FALSE(ReadWholeFile(path, &got));
  ASSERT_TRUE(RewriteFile(path, std::string("12\r\n34\0x", 8)));
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, std::string("12\r\n34\0x", 8));
  ASSERT_TRUE(RewriteFile(path, "5"));
  ASSERT_TRUE(ReadWholeFile(path, &got));
  EXPECT_EQ(got, "5");
  EXPECT_EQ(EntryCount(), 1);
}

// A target another program holds open without delete sharing (an editor, a virus scanner) cannot
// be replaced: the old content stays, the temporary file goes and the reason is given.
TEST_F(FilesTest, FailedRewriteKeepsOldContentAndSaysWhy) {
  const Text path = JoinPath(Dir(), "id.txt");
  ASSERT_TRUE(RewriteFile(path, "old"));
  const std::wstring wide = dir_ + L"\\id.txt";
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

TEST_F(FilesTest, RewriteIntoMissingDirectoryFails) {
  std::string why;
  EXPECT_FALSE(RewriteFile(JoinPath(Dir(), "no\\such\\file"), "x", &why));
  EXPECT_FALSE(why.empty());
}

TEST_F(FilesTest, CreatesOneDirectoryOnlyAndChineseNamesLandAsUnicode) {
  const Text parent = JoinPath(Dir(), "data");
  const Text child = JoinPath(JoinPath(parent, "plugin"), Gbk(u"溪岚汇"));
  EXPECT_FALSE(CreateDirectory(child));
  EXPECT_FALSE(Exists(parent));
  ASSERT_TRUE(CreateDirectory(parent));
  ASSERT_TRUE(CreateDirectory(JoinPath(parent, "plugin")));
  ASSERT_TRUE(CreateDirectory(child));
  EXPECT_TRUE(Exists(child));
  const DWORD attributes = GetFileAttributesW((dir_ + L"\\data\\plugin\\溪岚汇").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// 0x5C is also a GBK trail byte: a directory ending in such a character still needs a separator.
TEST(JoinPath, SeparatorOnlyWhereTheLastCharacterIsNotOne) {
  EXPECT_EQ(JoinPath("C:\\qx", "a"), "C:\\qx\\a");
  EXPECT_EQ(JoinPath("C:\\qx\\", "a"), "C:\\qx\\a");
  EXPECT_EQ(JoinPath("C:\\\x81\x5c", "a"), "C:\\\x81\x5c\\a");
  EXPECT_EQ(JoinPath("", "a"), "a");
  EXPECT_EQ(Separator(), '\\');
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
