// The FileSystem contract, the same cases for this build's adapter (in a scratch directory) and
// for the in-memory file system of the tests, so that tests run on the latter see what the
// product sees on the former.
#include "platform/file_system.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

// Members are initialized in the order they are declared: scratch must stand before dir, which
// takes its path from it.
struct SystemBackend {
  FileSystem& fs = SystemFileSystem();
  test_support::ScratchDir scratch{"xlfs"};
  Text dir = Utf8ToGbk(scratch.path());
};

// fs refers to this object's own memory member. The directory is added up front because
// RewriteFile and AppendFile do not create the one they write in.
struct MemoryBackend {
  test_support::MemoryFileSystem memory;
  FileSystem& fs = memory;
  Text dir = "run";
  MemoryBackend() { memory.AddDirectory(dir); }
};

template <typename Backend>
class FileSystemTest : public ::testing::Test {
 protected:
  // With an empty dir, Path would give just the separator and the name, a place at the root. The
  // fatal failure keeps the test body from running there.
  void SetUp() override { ASSERT_FALSE(backend_.dir.empty()); }
  FileSystem& fs() { return backend_.fs; }
  Text Path(const Text& name) const { return files::JoinPath(backend_.dir, name); }
  // ListDirectory promises no order, so the names are sorted before they are compared with a fixed
  // list.
  std::vector<Text> Names(const Text& dir) {
    std::vector<Text> names;
    EXPECT_TRUE(fs().ListDirectory(dir, &names).ok());
    std::sort(names.begin(), names.end());
    return names;
  }
  Backend backend_;
};

using Backends = ::testing::Types<SystemBackend, MemoryBackend>;
// Instantiates each TYPED_TEST below once per backend; a further backend needs only the members fs
// and dir and a place in Backends.
TYPED_TEST_SUITE(FileSystemTest, Backends);

TYPED_TEST(FileSystemTest, MissingIsToldApartAndEveryFailureSaysWhy) {
  // The fixture is a template base here, so its members are found only through this->.
  FileSystem& fs = this->fs();
  const Text file = this->Path(Gbk(u"告警状态.txt"));
  const Text inMissingDir = files::JoinPath(this->Path("no"), "id.txt");
  // Filled beforehand so that the check below proves a failed read clears the output.
  Bytes got = "stale";

  FileStatus status = fs.ReadWholeFile(file, &got);
  EXPECT_TRUE(status.missing());
  EXPECT_FALSE(status.reason().empty());
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(fs.RewriteFile(inMissingDir, "x").missing());
  EXPECT_TRUE(fs.AppendFile(inMissingDir, "x").missing());
  EXPECT_TRUE(fs.RemoveFile(file).missing());
  std::vector<Text> names;
  EXPECT_TRUE(fs.ListDirectory(this->Path("no"), &names).missing());
  EXPECT_EQ(fs.FileSize(file), -1);
  EXPECT_FALSE(fs.Exists(file));

  // A directory in a file's place exists: it is neither read as missing nor replaced.
  ASSERT_TRUE(fs.CreateDirectories(file).ok());
  EXPECT_TRUE(fs.Exists(file));
  status = fs.ReadWholeFile(file, &got);
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.missing());
  EXPECT_FALSE(status.reason().empty());
  status = fs.RewriteFile(file, "new");
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.missing());
  EXPECT_FALSE(status.reason().empty());
  // The listing also shows that the refused rewrite left no temporary file beside the directory.
  EXPECT_EQ(this->Names(this->backend_.dir), std::vector<Text>{Gbk(u"告警状态.txt")});
}

TYPED_TEST(FileSystemTest, RewriteAppendListAndRemove) {
  FileSystem& fs = this->fs();
  const Text ledger = this->Path("id.txt");
  const Text log = this->Path("2026-12-24.log");
  // The length is given because a plain literal would end at the zero byte and keep 6 of the 8
  // bytes.
  const Bytes withZero("12\r\n34\0x", 8);
  ASSERT_TRUE(fs.RewriteFile(ledger, withZero).ok());
  Bytes got;
  ASSERT_TRUE(fs.ReadWholeFile(ledger, &got).ok());
  EXPECT_EQ(got, withZero);
  // Going from 8 bytes to 1 would expose a rewrite that overwrites in place and leaves the old
  // tail; the size must then be 1.
  ASSERT_TRUE(fs.RewriteFile(ledger, "5").ok());
  EXPECT_TRUE(fs.Persist(ledger).ok());
  ASSERT_TRUE(fs.ReadWholeFile(ledger, &got).ok());
  EXPECT_EQ(got, "5");
  EXPECT_EQ(fs.FileSize(ledger), 1);

  ASSERT_TRUE(fs.AppendFile(log, "ab\r\n").ok());
  ASSERT_TRUE(fs.AppendFile(log, std::string("c\0d", 3)).ok());
  ASSERT_TRUE(fs.ReadWholeFile(log, &got).ok());
  // The first append created the file with 4 bytes and the second added 3 after them, zero byte
  // included: 7 in all.
  EXPECT_EQ(got, std::string("ab\r\nc\0d", 7));

  ASSERT_TRUE(fs.CreateDirectories(this->Path("sub")).ok());
  // No temporary file of the rewrites is left behind.
  EXPECT_EQ(this->Names(this->backend_.dir),
            (std::vector<Text>{"2026-12-24.log", "id.txt", "sub"}));
  EXPECT_TRUE(fs.RemoveFile(log).ok());
  EXPECT_TRUE(fs.RemoveFile(log).missing());
  EXPECT_EQ(this->Names(this->backend_.dir), (std::vector<Text>{"id.txt", "sub"}));
  // An existing but empty directory lists successfully with no names, unlike a missing one.
  EXPECT_EQ(this->Names(this->Path("sub")), std::vector<Text>{});
}

TYPED_TEST(FileSystemTest, CreateDirectoriesMakesTheMissingOnesAbove) {
  FileSystem& fs = this->fs();
  const Text plugins = files::JoinPath(this->Path("data"), "plugin");
  const Text own = files::JoinPath(plugins, Gbk(u"溪岚汇社群推送"));
  // Neither data nor plugin exists yet, so this one call has to make three levels.
  ASSERT_TRUE(fs.CreateDirectories(own).ok());
  EXPECT_TRUE(fs.Exists(plugins));
  EXPECT_TRUE(fs.CreateDirectories(own).ok());  // there already
  EXPECT_TRUE(fs.RewriteFile(files::JoinPath(own, "x.log"), "x").ok());
  EXPECT_EQ(this->Names(plugins), std::vector<Text>{Gbk(u"溪岚汇社群推送")});

  // A file where a directory belongs stops it.
  ASSERT_TRUE(fs.RewriteFile(this->Path("file"), "x").ok());
  const FileStatus status = fs.CreateDirectories(files::JoinPath(this->Path("file"), "below"));
  // Only failure with a reason is required; whether it counts as missing is left open to the
  // backends.
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(status.reason().empty());
}

}  // namespace
}  // namespace xlpush
