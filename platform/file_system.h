// The files the plug-in keeps (the ledger, the outbox, the log, the administrator's streak, the
// heartbeat) go through this one interface, so that a test can run them on a file system that
// fails where it is told to (tests/support/memory_file_system.h) and the product on the real one.
//
// Paths are GBK texts joined with files::JoinPath, as everywhere in the plug-in. Every call that
// can fail returns a FileStatus with the system's reason (GBK), so that the caller can tell the
// operator what went wrong; a missing file or directory is told apart from other failures.
// Implementations are safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"

namespace xlpush {

class FileStatus {
 public:
  // Success.
  FileStatus() = default;
  // The path (or a directory above it) does not exist.
  static FileStatus Missing(std::string reason) { return {Kind::kMissing, std::move(reason)}; }
  // Any other failure: permissions, a full disk, an I/O error, a directory where a file belongs.
  static FileStatus Failed(std::string reason) { return {Kind::kFailed, std::move(reason)}; }

  bool ok() const { return kind_ == Kind::kOk; }
  bool missing() const { return kind_ == Kind::kMissing; }
  explicit operator bool() const { return ok(); }
  // The system's reason (GBK); empty on success.
  const std::string& reason() const { return reason_; }

 private:
  enum class Kind { kOk, kMissing, kFailed };
  FileStatus(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}
  Kind kind_ = Kind::kOk;
  std::string reason_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole file into *out (cleared first; left empty on failure). A file that exists but
  // cannot be read fails with Failed, never as missing: callers must not write over it.
  virtual FileStatus ReadWholeFile(const Text& path, Bytes* out) = 0;

  // Replaces the file's content atomically: after a failure, a crash or a power loss the file
  // holds either its old content or the new one, never a part (the real file systems write a
  // temporary file in the same directory, flush its data to the disk and rename it over the
  // target). The directory must exist.
  //
  // When the new content survives a power loss, not only a crash of the process:
  // - a file that did not exist yet: when the call returns (its new name is flushed at once);
  // - a file rewritten over its old content: no later than the next flush on the same file
  //   system (the next RewriteFile of any file, Persist) or the file system's own periodic
  //   commit. Until then a power loss may give back the old content, never a part.
  // Rewrites reach the disk in the order they were made: a power loss never keeps a later rewrite
  // and loses an earlier one. So "write A, then B" needs no flush in between for B to imply A;
  // what must survive before something leaves the machine (a message sent) needs Persist.
  virtual FileStatus RewriteFile(const Text& path, const Bytes& bytes) = 0;

  // Makes the latest rewrite of the file at `path`, and every rewrite made before it, survive a
  // power loss from the moment it returns. Failed when that cannot be made sure of.
  virtual FileStatus Persist(const Text& path) = 0;

  // Appends the bytes, creating the file when missing (never its directory). Not atomic: a
  // failure may leave part of the bytes.
  virtual FileStatus AppendFile(const Text& path, const Bytes& bytes) = 0;

  // The names (not paths) of the directory's entries, "." and ".." left out, in no particular
  // order.
  virtual FileStatus ListDirectory(const Text& dir, std::vector<Text>* names) = 0;

  // Removes the file; Missing when there was none.
  virtual FileStatus RemoveFile(const Text& path) = 0;

  // Creates the directory and the directories above it that are missing; success when it exists
  // already as a directory.
  virtual FileStatus CreateDirectories(const Text& path) = 0;

  // True when a file or directory of that name exists.
  virtual bool Exists(const Text& path) = 0;

  // The file's size in bytes; -1 when it is missing or cannot be examined.
  virtual int64_t FileSize(const Text& path) = 0;
};

// The operating system's file system (the adapter of this build), shared by the whole process.
FileSystem& SystemFileSystem();

}  // namespace xlpush
