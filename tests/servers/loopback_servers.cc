/*
 * Forks the Python loopback servers and holds their process ids until the program exits. The
 * constructor makes a temporary directory and writes an empty answer script before it launches the
 * HTTP server, whose announcement line supplies four ports; the two proxies follow with one port
 * each. The destructor ends the processes first and then deletes the directory they log to.
 */
#include "tests/servers/loopback_servers.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace xlpush::testing {
namespace {

namespace fs = std::filesystem;

// Starts `python3 script args...` and returns its first stdout line (its announcement).
std::string Spawn(const std::string& script, const std::vector<std::string>& args, int* pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<std::string> all = {"python3", script};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers reach into the strings of all, which must stay unchanged until execvp.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("python3", argv.data());
    // _exit leaves the parent's exit handlers and buffered output alone in the forked copy.
    _exit(127);
  }
  // With this write end still open, the read loop would never see end of file if the child died
  // before its newline.
  close(fds[1]);
  *pid = child;
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  return line;
}

int IntMember(const std::string& json, const std::string& name) {
  const auto at = json.find("\"" + name + "\": ");
  // The 4 covers two quotes, the colon and the space: for "http": 8080 the number starts 4 + 4 = 8
  // characters in. An absent name gives 0.
  return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + name.size() + 4);
}

std::string SourceDir() {
  const char* dir = std::getenv("XLPUSH_SOURCE_DIR");
  return dir ? dir : ".";
}

}  // namespace

LoopbackServers& LoopbackServers::Get() {
  static LoopbackServers servers;
  return servers;
}

LoopbackServers::LoopbackServers() {
  char pattern[] = "/tmp/xlpush-http-XXXXXX";
  if (!mkdtemp(pattern)) return;
  dir_ = pattern;
  fs::create_directories(dir_ + "/log");
  Script("{}");
  const std::string servers = SourceDir() + "/tests/servers/";
  int pid = 0;
  const std::string info = Spawn(servers + "http_server.py",
                                 {"--script", dir_ + "/script.json", "--log-dir", dir_ + "/log",
                                  "--cert-dir", dir_ + "/certs"},
                                 &pid);
  pids_.push_back(pid);
  httpPort = IntMember(info, "http");
  httpsPort = IntMember(info, "https");
  badhostPort = IntMember(info, "badhost");
  untrustedPort = IntMember(info, "untrusted");
  caFile = dir_ + "/certs/ca.pem";
  otherCaFile = dir_ + "/certs/other-ca.pem";
  proxyPort =
      IntMember(Spawn(servers + "http_proxy.py", {"--log-dir", dir_ + "/log"}, &pid), "port");
  pids_.push_back(pid);
  socksPort =
      IntMember(Spawn(servers + "socks5_proxy.py", {"--log-dir", dir_ + "/log"}, &pid), "port");
  pids_.push_back(pid);
  setenv("XLPUSH_CA_BUNDLE", caFile.c_str(), 1);
}

LoopbackServers::~LoopbackServers() {
  for (int pid : pids_) {
    // kill with 0 or a negative id would signal a whole process group or more.
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

}  // namespace xlpush::testing
