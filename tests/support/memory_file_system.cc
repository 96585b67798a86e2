#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <limits>

#include "platform/files.h"

namespace xlpush::test_support {
namespace {

constexpr const char* kMissing = "No such file or directory";
constexpr const char* kIsDirectory = "Is a directory";
constexpr const char* kNotDirectory = "Not a directory";
constexpr const char* kReadOnly = "Read-only file system";
constexpr const char* kNoSpace = "No space left on device";
constexpr const char* kTorn = "torn by a simulated crash";

bool IsSeparator(char c) { return c == '/' || c == files::Separator(); }

// The position of the last separator that is a character of its own (0x5C is also a GBK trail
// byte), or npos.
size_t LastSeparator(const Text& path) {
  size_t last = Text::npos;
  for (size_t i = 0; i < path.size();) {
    const auto lead = static_cast<unsigned char>(path[i]);
    const auto trail = i + 1 < path.size() ? static_cast<unsigned char>(path[i + 1]) : 0;
    if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
      i += 2;
      continue;
    }
    if (IsSeparator(path[i])) last = i;
    ++i;
  }
  return last;
}

Text ParentOf(const Text& path) {
  const size_t at = LastSeparator(path);
  return at == Text::npos ? Text() : path.substr(0, at);
}

Text LeafOf(const Text& path) {
  const size_t at = LastSeparator(path);
  return at == Text::npos ? path : path.substr(at + 1);
}

// The directory without one separator at its end.
Text WithoutTrailingSeparator(const Text& dir) {
  const size_t at = LastSeparator(dir);
  return at != Text::npos && at + 1 == dir.size() ? dir.substr(0, at) : dir;
}

}  // namespace

void MemoryFileSystem::AddFile(const Text& path, const Bytes& bytes) {
  const std::lock_guard lock(mutex_);
  MakeDirectories(ParentOf(path));
  files_[path] = bytes;
  durable_[path] = bytes;
}

void MemoryFileSystem::AddDirectory(const Text& path) {
  const std::lock_guard lock(mutex_);
  MakeDirectories(WithoutTrailingSeparator(path));
}

std::map<Text, Bytes> MemoryFileSystem::DurableFiles() const {
  const std::lock_guard lock(mutex_);
  return durable_;
}

void MemoryFileSystem::PowerLoss() {
  const std::lock_guard lock(mutex_);
  files_ = durable_;
}

std::optional<Bytes> MemoryFileSystem::File(const Text& path) const {
  const std::lock_guard lock(mutex_);
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

bool MemoryFileSystem::IsDirectory(const Text& path) const {
  const std::lock_guard lock(mutex_);
  return HasDirectory(WithoutTrailingSeparator(path));
}

std::vector<Text> MemoryFileSystem::FilePaths() const {
  const std::lock_guard lock(mutex_);
  std::vector<Text> paths;
  for (const auto& [path, bytes] : files_) paths.push_back(path);
  return paths;
}

void MemoryFileSystem::SetReadOnly(bool readOnly) {
  const std::lock_guard lock(mutex_);
  readOnly_ = readOnly;
}

void MemoryFileSystem::LimitSpace(int64_t bytes) {
  const std::lock_guard lock(mutex_);
  capacity_ = bytes < 0 ? -1 : Used() + bytes;
}

void MemoryFileSystem::TearNextRewrite(const Text& path, Tear tear, size_t keep) {
  const std::lock_guard lock(mutex_);
  tears_.push_back({path, tear, keep});
}

void MemoryFileSystem::Fail(Failure failure) {
  const std::lock_guard lock(mutex_);
  failures_.push_back(std::move(failure));
}

void MemoryFileSystem::ClearFaults() {
  const std::lock_guard lock(mutex_);
  readOnly_ = false;
  capacity_ = -1;
  tears_.clear();
  failures_.clear();
}

int MemoryFileSystem::Calls(Call call, const Text& path) const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Made& made) {
    return made.call == call && (path.empty() || made.path == path);
  }));
}

std::optional<FileStatus> MemoryFileSystem::Injected(Call call, const Text& path) {
  calls_.push_back({call, path});
  for (Failure& f : failures_) {
    if (f.call != call || (!f.path.empty() && f.path != path) || f.times == 0) continue;
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    if (f.times > 0) --f.times;
    return FileStatus::Failed(f.reason);
  }
  return std::nullopt;
}

std::optional<FileStatus> MemoryFileSystem::ReadOnlyRefusal() const {
  if (!readOnly_) return std::nullopt;
  return FileStatus::Failed(kReadOnly);
}

bool MemoryFileSystem::HasDirectory(const Text& path) const {
  return path.empty() || directories_.count(path) > 0;
}

FileStatus MemoryFileSystem::ParentStatus(const Text& path) const {
  const Text parent = ParentOf(path);
  if (HasDirectory(parent)) return {};
  return files_.count(parent) > 0 ? FileStatus::Failed(kNotDirectory)
                                  : FileStatus::Missing(kMissing);
}

void MemoryFileSystem::MakeDirectories(const Text& path) {
  for (Text dir = path; !dir.empty() && directories_.insert(dir).second; dir = ParentOf(dir)) {
  }
}

int64_t MemoryFileSystem::Used() const {
  int64_t used = 0;
  for (const auto& [path, bytes] : files_) used += static_cast<int64_t>(bytes.size());
  return used;
}

int64_t MemoryFileSystem::Room() const {
  if (capacity_ < 0) return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(0, capacity_ - Used());
}

FileStatus MemoryFileSystem::ReadWholeFile(const Text& path, Bytes* out) {
  const std::lock_guard lock(mutex_);
  out->clear();
  if (auto failure = Injected(Call::kRead, path)) return *failure;
  if (HasDirectory(path)) return FileStatus::Failed(kIsDirectory);
  const auto found = files_.find(path);
  if (found == files_.end()) return FileStatus::Missing(kMissing);
  *out = found->second;
  return {};
}

FileStatus MemoryFileSystem::RewriteFile(const Text& path, const Bytes& bytes) {
  const std::lock_guard lock(mutex_);
  if (auto failure = Injected(Call::kRewrite, path)) return *failure;
  if (auto refusal = ReadOnlyRefusal()) return *refusal;
  if (FileStatus parent = ParentStatus(path); !parent) return parent;
  if (HasDirectory(path)) return FileStatus::Failed(kIsDirectory);
  // The temporary file is written in full beside the old one before the rename frees it.
  if (static_cast<int64_t>(bytes.size()) > Room()) return FileStatus::Failed(kNoSpace);
  const auto tear = std::find_if(tears_.begin(), tears_.end(), [&](const PendingTear& t) {
    return t.path.empty() || t.path == path;
  });
  if (tear != tears_.end()) {
    const Bytes cut = bytes.substr(0, std::min(tear->keep, bytes.size()));
    files_[tear->tear == Tear::kOldKept ? path + ".tmp-1" : path] = cut;
    tears_.erase(tear);
    return FileStatus::Failed(kTorn);
  }
  // The temporary file's flush commits everything before it; the rename itself only when it
  // makes a new name (the directory is flushed then).
  durable_ = files_;
  const bool created = files_.count(path) == 0;
  files_[path] = bytes;
  if (created) durable_ = files_;
  return {};
}

FileStatus MemoryFileSystem::Persist(const Text& path) {
  const std::lock_guard lock(mutex_);
  if (auto failure = Injected(Call::kPersist, path)) return *failure;
  if (FileStatus parent = ParentStatus(path); !parent) return parent;
  durable_ = files_;
  return {};
}

FileStatus MemoryFileSystem::AppendFile(const Text& path, const Bytes& bytes) {
  const std::lock_guard lock(mutex_);
  if (auto failure = Injected(Call::kAppend, path)) return *failure;
  if (auto refusal = ReadOnlyRefusal()) return *refusal;
  if (FileStatus parent = ParentStatus(path); !parent) return parent;
  if (HasDirectory(path)) return FileStatus::Failed(kIsDirectory);
  const int64_t room = Room();
  Bytes& file = files_[path];
  if (static_cast<int64_t>(bytes.size()) > room) {
    file += bytes.substr(0, static_cast<size_t>(room));
    return FileStatus::Failed(kNoSpace);
  }
  file += bytes;
  return {};
}

FileStatus MemoryFileSystem::ListDirectory(const Text& dir, std::vector<Text>* names) {
  const std::lock_guard lock(mutex_);
  names->clear();
  const Text own = WithoutTrailingSeparator(dir);
  if (auto failure = Injected(Call::kList, dir)) return *failure;
  if (!HasDirectory(own)) {
    return files_.count(own) > 0 ? FileStatus::Failed(kNotDirectory)
                                 : FileStatus::Missing(kMissing);
  }
  for (const auto& [path, bytes] : files_) {
    if (ParentOf(path) == own) names->push_back(LeafOf(path));
  }
  for (const Text& path : directories_) {
    if (ParentOf(path) == own) names->push_back(LeafOf(path));
  }
  return {};
}

FileStatus MemoryFileSystem::RemoveFile(const Text& path) {
  const std::lock_guard lock(mutex_);
  if (auto failure = Injected(Call::kRemove, path)) return *failure;
  if (auto refusal = ReadOnlyRefusal()) return *refusal;
  if (HasDirectory(path)) return FileStatus::Failed(kIsDirectory);
  if (files_.erase(path) == 0) return FileStatus::Missing(kMissing);
  return {};
}

FileStatus MemoryFileSystem::CreateDirectories(const Text& path) {
  const std::lock_guard lock(mutex_);
  const Text own = WithoutTrailingSeparator(path);
  if (auto failure = Injected(Call::kCreateDirectories, path)) return *failure;
  if (own.empty()) return FileStatus::Missing(kMissing);
  if (HasDirectory(own)) return {};
  if (auto refusal = ReadOnlyRefusal()) return *refusal;
  for (Text dir = own; !dir.empty(); dir = ParentOf(dir)) {
    if (files_.count(dir) > 0) return FileStatus::Failed(kNotDirectory);
  }
  MakeDirectories(own);
  return {};
}

bool MemoryFileSystem::Exists(const Text& path) {
  const std::lock_guard lock(mutex_);
  return files_.count(path) > 0 || (!path.empty() && directories_.count(path) > 0);
}

int64_t MemoryFileSystem::FileSize(const Text& path) {
  const std::lock_guard lock(mutex_);
  const auto found = files_.find(path);
  return found == files_.end() ? -1 : static_cast<int64_t>(found->second.size());
}

}  // namespace xlpush::test_support
