#include "bench/standins.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace xlpush::bench {
void StopChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

StandIns::StandIns(int posts, bool plain) {
  char tmpl[] = "/tmp/xl-bench-standins-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  dir_ = tmpl;
  ca_ = dir_ + "/ca.pem";
  const std::string posts_path = dir_ + "/posts.jsonl";
  {
    std::ofstream out(posts_path);
    for (int i = 0; i < posts; ++i) {
      ids_.push_back(101 + i);
      out << R"({"id": )" << 101 + i
          << R"(, "text": "春天来了，小区的花都开了，快来看看吧ABC123 第)" << i
          << R"(条", "title": "帖子)" << i << "\"}\n";
    }
  }
  const std::string standins = XL_BENCH_SOURCE_DIR "/standins/";
  forum_ = SpawnReadingLine({"python3", standins + "forum.py", "--posts", posts_path, "--version",
                             kVersion, "--much-id", kMuchId},
                            &forum_pid_);
  std::vector<std::string> wechat = {"python3", standins + "wechat.py", "--secret", kSecret};
  if (plain) {
    wechat.push_back("--plain");
  } else {
    wechat.insert(wechat.end(), {"--ca-out", ca_});
  }
  wechat_ = SpawnReadingLine(wechat, &wechat_pid_);
}

StandIns::~StandIns() {
  StopChild(forum_pid_);
  StopChild(wechat_pid_);
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string SpawnReadingLine(const std::vector<std::string>& args, pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the benchmark
    dup2(fds[1], STDOUT_FILENO);
    // A client the benchmark stops mid-request makes the services print tracebacks; quiet them.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  *pid = child;
  // The first line the service prints is its base address.
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return line;
}

}  // namespace xlpush::bench
