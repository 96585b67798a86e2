// What the tests need from the operating system, in one portable form: scratch directories, the
// process environment, a refused port, child processes, and permission checks that root would
// bypass. test_support_posix.cc and test_support_win32.cc implement it; tests use it instead of
// POSIX or Win32 calls, so that one test file runs in both builds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xlpush::test_support {

// The separator of path components: '\' on Windows, '/' elsewhere.
char PathSeparator();

// `relative` with every '/' turned into PathSeparator(), joined to `dir` by one separator.
std::string JoinPath(const std::string& dir, const std::string& relative);

// A UTF-8 path as std::filesystem takes it (wide on Windows), for checks beside the adapters.
inline std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A new empty directory under the system's temporary directory, removed with everything in it
// when the object goes. Paths are UTF-8 with native separators and no trailing separator; on
// failure path() is empty (tests check ok()).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "xltest");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // JoinPath(path(), relative).
  std::string Sub(const std::string& relative) const { return JoinPath(path_, relative); }

 private:
  std::string path_;
};

// The environment of this process, as both the C runtime (getenv) and, on Windows, the system's
// own lookup see it.
std::optional<std::string> GetEnv(const std::string& name);
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// Sets (or, with nullopt, removes) one variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A TCP port of 127.0.0.1 on which nothing listens (bound once, then released); 0 on failure.
int RefusedPort();

// The id of this process.
int CurrentProcessId();

// A child process whose standard output is a pipe to this one. It is stopped (terminated, then
// waited for) when the object goes; on POSIX it also gets SIGTERM when this process dies.
class Process {
 public:
  struct Options {
    // Variables set in the child's environment on top of this process's.
    std::vector<std::pair<std::string, std::string>> env = {};
    // The child's standard error goes nowhere (for servers whose tracebacks about clients that
    // went away would only be noise); otherwise it is this process's.
    bool quiet_stderr = false;
    // The child's standard output goes nowhere either (ReadLine then reads nothing), for
    // children whose output no one reads and that could otherwise fill the pipe and stall.
    bool quiet_stdout = false;
  };

  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts argv[0] (searched on PATH) with the other arguments. False when it cannot be started.
  bool Start(const std::vector<std::string>& argv, const Options& options);
  bool Start(const std::vector<std::string>& argv) { return Start(argv, Options{}); }

  // The next line the child writes to its standard output, without the line end; empty at its
  // end of output.
  std::string ReadLine();

  // True once the child has ended (it is then waited for); never blocks.
  bool Exited();

  // Waits for the child to end on its own and returns its exit status (-1 when none started or
  // it was ended by a signal).
  int Wait();

  // Ends the child (SIGTERM on POSIX, TerminateProcess on Windows) and waits for it. Does nothing
  // when none runs.
  void Stop();

  // The child's process id; 0 when none was started.
  int id() const { return id_; }

 private:
  void CloseOutput();
  int id_ = 0;
  bool reaped_ = true;
  // The read end of the child's standard output (a descriptor on POSIX, a HANDLE on Windows).
  std::intptr_t output_ = -1;
  // The process HANDLE on Windows; unused on POSIX.
  [[maybe_unused]] std::intptr_t handle_ = 0;
};

// A display for windows for the life of the object. On POSIX, where no DISPLAY is set, it starts a
// private Xvfb (on a display number the server picks) and points DISPLAY at it; on Windows the
// system's own desktop serves (under Wine, the X display Wine runs on).
class Display {
 public:
  Display();
  ~Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  // False when no display is set and none could be started.
  bool ok() const { return ok_; }

 private:
  Process server_;
  bool ok_ = true;
};

// Runs `body` so that file permissions apply to it: where this process runs as root (which
// ignores them), in a child process under an unprivileged user after handing `dir` (and
// everything in it) to that user; otherwise right here. Returns what `body` returned; false when
// no unprivileged user could be taken on. `body` must not use gtest assertions (in a child they
// would go unseen): it reports by its result.
bool AsUnprivilegedUser(const std::string& dir, const std::function<bool()>& body);

}  // namespace xlpush::test_support
