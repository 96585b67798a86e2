// POSIX implementation of tests/support/test_support.h.
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"

namespace xlpush::test_support {

// Carries the portable test helpers out with POSIX calls. A Process goes from Start, which forks
// the child and keeps the read end of its output pipe, through ReadLine to Exited, Wait or Stop.
// Its state is id_, output_ and reaped_, and reaped_ keeps a pid that was already collected from
// being waited for or signalled again. Display builds on Process and SetEnv to run an X server,
// while the other helpers keep no link to that state. Failures come back as empty, zero or false
// results.
char PathSeparator() { return '/'; }

std::string JoinPath(const std::string& dir, const std::string& relative) {
  return dir + "/" + relative;
}

ScratchDir::ScratchDir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. With TMPDIR=/var/tmp and the prefix xltest the pattern is
  // /var/tmp/xltest-XXXXXX.
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. On failure path_
  // stays empty, which is what ok() tests.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnv(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

int RefusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  // The zeroed sin_port lets the kernel pick a free port, and getsockname reads back which one it
  // was.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

Process::~Process() { Stop(); }

bool Process::Start(const std::vector<std::string>& argv, const Options& options) {
  // A reused object ends its former child first, since id_ and output_ are about to be
  // overwritten.
  Stop();
  if (argv.empty()) return false;
  int fds[2];
  // Both pipe ends close themselves at the exec. The copy dup2 puts on standard output does not
  // inherit the flag, so it is the one the new program keeps.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  // Everything the child needs is prepared before the fork: after it only async-signal-safe
  // calls are allowed in a threaded parent.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    // Inherited entries that the options override are dropped, because with a name listed twice it
    // would be open which value the child finds.
    const bool replaced = std::any_of(options.env.begin(), options.env.end(),
                                      [&](const auto& var) { return var.first == name; });
    if (!replaced) env_texts.emplace_back(entry);
  }
  for (const auto& [name, value] : options.env) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of env_texts, so they are taken only once that vector has
  // stopped growing.
  for (std::string& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test
    // If the parent died before prctl took effect, no signal would ever come; a changed parent id
    // reveals that case.
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(options.quiet_stdout && null >= 0 ? null : fds[1], STDOUT_FILENO);
    if (options.quiet_stderr && null >= 0) ::dup2(null, STDERR_FILENO);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  id_ = static_cast<int>(child);
  reaped_ = false;
  output_ = fds[0];
  return true;
}

std::string Process::ReadLine() {
  std::string line;
  if (output_ < 0) return line;
  // Reading byte by byte takes nothing beyond the line end, so the next call starts exactly at the
  // following line.
  char c;
  while (::read(static_cast<int>(output_), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void Process::CloseOutput() {
  if (output_ >= 0) ::close(static_cast<int>(output_));
  output_ = -1;
}

bool Process::Exited() {
  if (reaped_) return true;
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child still runs. Once it returns the pid the status
  // is used up, so a later Wait gives -1.
  if (::waitpid(static_cast<pid_t>(id_), &status, WNOHANG) != static_cast<pid_t>(id_)) {
    return false;
  }
  reaped_ = true;
  CloseOutput();
  return true;
}

int Process::Wait() {
  if (reaped_) return -1;
  // Closed before waiting, so that a child blocked on a full pipe fails its write instead of
  // hanging both sides. Output not read by now is lost.
  CloseOutput();
  int status = 0;
  while (::waitpid(static_cast<pid_t>(id_), &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Process::Stop() {
  if (!reaped_) {
    ::kill(static_cast<pid_t>(id_), SIGTERM);
    Wait();
  }
  CloseOutput();
}

// -noreset: when its last client leaves, the server would start a new generation and write its
// display number again, to a pipe no one reads any more.
Display::Display() {
  if (GetEnv("DISPLAY").value_or("") != "") return;
  ok_ = false;
  if (!server_.Start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24",
                      "-nolisten", "tcp"},
                     {.quiet_stderr = true})) {
    return;
  }
  // Blocks until the server reports its display number, so this also waits for its startup. An
  // answer of 99 becomes DISPLAY=:99; an empty line means the server ended first.
  const std::string number = server_.ReadLine();
  if (number.empty()) return;
  SetEnv("DISPLAY", ":" + number);
  ok_ = true;
}

bool AsUnprivilegedUser(const std::string& dir, const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // lchown changes a symbolic link itself and not its target, which may lie outside dir.
    if (::lchown(it->path().c_str(), uid, gid) != 0) return false;
  }
  if (ec || ::chown(dir.c_str(), uid, gid) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Only exit status 0 stands for true, so a crash of the body counts as false. Whatever the body
  // changes in memory stays in the child.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace xlpush::test_support
