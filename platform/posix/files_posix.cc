#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/dev_switches.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/gbk.h"

namespace xlpush::files {
namespace {

std::string Native(const Text& path) { return GbkToUtf8(path); }

Text DetermineRunDirectory() {
  // The switch wins over the executable's place; trailing slashes go, but a lone / stays.
  if (std::string dir = dev::RunDir(); !dir.empty()) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return Utf8ToGbk(dir);
  }
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return Text(".");
  std::string exe(buf, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return Text(".");
  // For /app the slash is at 0 and the prefix would be empty, so the root is named outright.
  return Utf8ToGbk(slash == 0 ? std::string("/") : exe.substr(0, slash));
}

// Temporary files that a process killed in the middle of a rewrite left behind (target.tmp-PID
// of a PID that no longer runs) are removed before the next rewrite of the same target.
void RemoveStaleTemporaries(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string prefix =
      (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string digits(name.substr(prefix.size()));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // kill takes 0 and negative numbers for process groups, and our own PID is plainly alive.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only asks whether the process exists. EPERM means that it runs under another user,
    // so only ESRCH lets the file go.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      ::unlink((dir + "/" + std::string(name)).c_str());
    }
  }
  ::closedir(d);
}

}  // namespace

Text RunDirectory() {
  static const Text dir = DetermineRunDirectory();
  return dir;
}

char Separator() { return '/'; }

Text JoinPath(const Text& dir, const Text& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + '/' + name;
}

bool Exists(const Text& path) {
  struct stat st;
  return ::stat(Native(path).c_str(), &st) == 0;
}

bool CreateDirectory(const Text& path) { return ::mkdir(Native(path).c_str(), 0777) == 0; }

int64_t FileSize(const Text& path) {
  struct stat st;
  // -1 keeps a failed lookup apart from an empty file, which gives 0.
  if (::stat(Native(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace xlpush::files

namespace xlpush {
namespace {

using files::Native;

FileStatus Errno(int err) {
  std::string reason = Utf8ToGbk(std::generic_category().message(err));
  return err == ENOENT ? FileStatus::Missing(std::move(reason))
                       : FileStatus::Failed(std::move(reason));
}

// Writes every byte; false (errno telling why) when a write fails.
bool WriteAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Flushes the directory that holds `target` (its renames and new names); 0 or the errno.
int SyncDirectoryOf(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  const int err = ::fsync(dfd) == 0 ? 0 : errno;
  ::close(dfd);
  return err;
}

class PosixFileSystem final : public FileSystem {
 public:
  FileStatus ReadWholeFile(const Text& path, Bytes* out) override {
    out->clear();
    const int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Errno(errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out->reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        out->append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        // EISDIR lands here too: a directory in the file's place exists and is no empty file.
        const int err = errno;
        ::close(fd);
        out->clear();
        return FileStatus::Failed(Utf8ToGbk(std::generic_category().message(err)));
      }
    }
    ::close(fd);
    return {};
  }

  // What each flush of a rewrite is for, on the journalling file systems a Linux run directory
  // lies on (ext4 in its ordered or journal mode, XFS; on one that journals nothing no rename is
  // sure to survive a power loss, whatever is flushed):
  // - fsync of the temporary file, before the rename: its data is on the disk before any name
  //   points at it. Without it a power loss can leave the target renamed but cut or empty (a
  //   delayed allocation writes the data later than the rename's journal entry).
  // - fsync of the directory, after the rename: makes the rename itself durable now. A rename is
  //   one journalled change of the directory, committed whole and in order with every other
  //   change of the file system, and the next fsync of any file on it (the next rewrite's first
  //   flush) commits it too, as does the journal's own commit every few seconds. Over an existing
  //   name nothing is lost by waiting for that: a power loss gives back the old content, whole,
  //   and never a later rewrite without this one. So the directory is flushed here only for a
  //   name that is new (what POSIX asks for a new file to be sure to survive; once in a file's
  //   life), and otherwise by Persist, which callers ask for where the new content must survive
  //   before something leaves the machine (a message sent that must not be sent again).
  FileStatus RewriteFile(const Text& path, const Bytes& bytes) override {
    const std::string target = Native(path);
    files::RemoveStaleTemporaries(target);
    const std::string temp = target + ".tmp-" + std::to_string(::getpid());
    auto fail = [&](int err) {
      ::unlink(temp.c_str());
      return Errno(err);
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Errno(errno);
    // Keep the target's permission bits when it exists.
    struct stat st;
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed) ::fchmod(fd, st.st_mode & 07777);
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (::close(fd) != 0) return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
    // The rename is done: a failing flush of the directory cannot undo it, so it is no failure
    // of the rewrite (the file holds the new content).
    if (!existed) SyncDirectoryOf(target);
    return {};
  }

  FileStatus Persist(const Text& path) override {
    const int err = SyncDirectoryOf(Native(path));
    return err == 0 ? FileStatus() : Errno(err);
  }

  FileStatus AppendFile(const Text& path, const Bytes& bytes) override {
    const int fd = ::open(Native(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return Errno(errno);
    if (!WriteAll(fd, bytes)) {
      const int err = errno;
      ::close(fd);
      return Errno(err);
    }
    if (::close(fd) != 0) return Errno(errno);
    return {};
  }

  FileStatus ListDirectory(const Text& dir, std::vector<Text>* names) override {
    names->clear();
    DIR* d = ::opendir(Native(dir).c_str());
    if (d == nullptr) return Errno(errno);
    while (const dirent* entry = ::readdir(d)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names->push_back(Utf8ToGbk(name));
    }
    ::closedir(d);
    return {};
  }

  FileStatus RemoveFile(const Text& path) override {
    if (::unlink(Native(path).c_str()) != 0) return Errno(errno);
    return {};
  }

  FileStatus CreateDirectories(const Text& path) override {
    const std::string native = Native(path);
    // Each prefix that ends before a separator, then the whole path.
    for (size_t at = native.find('/', 1);; at = native.find('/', at + 1)) {
      const std::string prefix = native.substr(0, at);
      struct stat st;
      if (!prefix.empty() && ::stat(prefix.c_str(), &st) != 0) {
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return Errno(errno);
      }
      if (at == std::string::npos) break;
    }
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return Errno(errno);
    if (!S_ISDIR(st.st_mode)) return Errno(ENOTDIR);
    return {};
  }

  bool Exists(const Text& path) override { return files::Exists(path); }

  int64_t FileSize(const Text& path) override { return files::FileSize(path); }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem system;
  return system;
}

}  // namespace xlpush
