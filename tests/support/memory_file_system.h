// A FileSystem held in memory that fails where a test tells it to, for the in-process tests of
// what the plug-in does when its files let it down: a read-only disk, a disk that fills up, a
// rewrite torn by a crash, a call that fails with a given reason, a power loss.
//
// It behaves as the real adapters do where nothing is injected: a file can only be created in a
// directory that exists, a directory in a file's place cannot be read or replaced, an append to a
// missing file creates it. Paths are compared as texts (no "." or ".." resolution, "a//b" is not
// "a/b"); components are separated by files::Separator() (and "/"), read character by character
// in GBK; the top directory "" always exists, so tests use relative paths such as "run/id.txt".
//
//   MemoryFileSystem fs;
//   fs.AddFile("run/id.txt", "105");                  // creates "run" too
//   fs.TearNextRewrite("run/id.txt", MemoryFileSystem::Tear::kNewCut, 2);
//   ... run the code under test on `fs` ...
//   EXPECT_EQ(fs.File("run/id.txt"), "10");
//
// A power loss gives back what a journalling file system has committed (FileSystem::RewriteFile
// says when that is): every file as it was at the last flush (a rewrite's own data flush, a
// Persist, a rewrite that made a new file), every change after it (appends included) undone.
//
// Safe to use from several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace xlpush::test_support {

class MemoryFileSystem final : public FileSystem {
 public:
  // The calls that can be made to fail.
  enum class Call { kRead, kRewrite, kPersist, kAppend, kList, kRemove, kCreateDirectories };

  // How a torn rewrite leaves things, as a process killed (or a machine losing power) in the
  // middle of it would.
  enum class Tear {
    // Killed before the rename: the target keeps its old content (or stays missing) and the
    // temporary file "<target>.tmp-1" beside it holds the first bytes of the new content.
    kOldKept,
    // The rename reached the disk before the data (a file system that orders neither): the target
    // holds the first bytes of the new content only.
    kNewCut,
  };

  MemoryFileSystem() = default;

  // --- Contents, for setting up and checking (no fault applies, nothing is counted) ---

  // Puts a file, creating the directories above it.
  void AddFile(const Text& path, const Bytes& bytes);
  // Creates the directory and those above it.
  void AddDirectory(const Text& path);
  // The file's content; nullopt when there is no such file.
  std::optional<Bytes> File(const Text& path) const;
  bool IsDirectory(const Text& path) const;
  // Every file's path, sorted.
  std::vector<Text> FilePaths() const;
  // The files a power loss now would leave, by path.
  std::map<Text, Bytes> DurableFiles() const;

  // --- Faults ---

  // Every call that would change something fails with "Read-only file system" (reads still work).
  void SetReadOnly(bool readOnly);

  // The disk fills up once `bytes` more bytes are stored than now: a rewrite whose new content
  // does not fit beside the old one fails and leaves the old file (the temporary file would hold
  // both), an append writes what fits and then fails, as the real calls do when the disk is full.
  // Removing or rewriting files smaller frees space again. Negative: no limit (the default).
  void LimitSpace(int64_t bytes);

  // The next rewrite of `path` (of any path when empty) is torn after `keep` bytes of the new
  // content (all of them when there are fewer), leaving things as `tear` says; it fails with
  // "torn by a simulated crash".
  void TearNextRewrite(const Text& path, Tear tear, size_t keep);

  // Calls of `call` on `path` (on any path when empty) fail with `reason`: after `skip` calls that
  // pass, `times` of them (every later one when negative). A failed call changes nothing.
  struct Failure {
    Call call;
    Text path = {};  // empty: any path
    std::string reason = "Input/output error";
    int skip = 0;
    int times = -1;
  };
  void Fail(Failure failure);

  // Removes every fault (read-only, space, tears, failures); the contents stay.
  void ClearFaults();

  // The power goes off and on: the files become DurableFiles().
  void PowerLoss();

  // How many calls of that kind were made on `path` (on any path when empty), failed ones
  // included.
  int Calls(Call call, const Text& path = Text()) const;

  // --- FileSystem ---
  FileStatus ReadWholeFile(const Text& path, Bytes* out) override;
  FileStatus RewriteFile(const Text& path, const Bytes& bytes) override;
  FileStatus Persist(const Text& path) override;
  FileStatus AppendFile(const Text& path, const Bytes& bytes) override;
  FileStatus ListDirectory(const Text& dir, std::vector<Text>* names) override;
  FileStatus RemoveFile(const Text& path) override;
  FileStatus CreateDirectories(const Text& path) override;
  bool Exists(const Text& path) override;
  int64_t FileSize(const Text& path) override;

 private:
  struct PendingTear {
    Text path;
    Tear tear;
    size_t keep;
  };
  struct Made {
    Call call;
    Text path;
  };

  // Counts the call and answers the first injected failure that applies to it, if any.
  std::optional<FileStatus> Injected(Call call, const Text& path);
  // Read-only disk: the failure every changing call gets.
  std::optional<FileStatus> ReadOnlyRefusal() const;
  // Missing when the directory above `path` does not exist.
  FileStatus ParentStatus(const Text& path) const;
  bool HasDirectory(const Text& path) const;
  void MakeDirectories(const Text& path);
  int64_t Used() const;
  int64_t Room() const;  // bytes that may still be stored; INT64_MAX without a limit

  mutable std::mutex mutex_;
  std::map<Text, Bytes> files_;
  std::map<Text, Bytes> durable_;  // files_ as of the last flush
  std::set<Text> directories_;
  bool readOnly_ = false;
  int64_t capacity_ = -1;
  std::vector<PendingTear> tears_;
  std::vector<Failure> failures_;
  std::vector<Made> calls_;
};

}  // namespace xlpush::test_support
