// The loopback servers started by the test program itself.
#include <cstdlib>
#include <filesystem>

#include "tests/servers/loopback_servers.h"

namespace xlpush::testing {
namespace {

namespace fs = std::filesystem;

// The closing quote in the pattern keeps "http" from finding "https", and exactly one space must
// follow the colon. atoi stops at the first character after the digits, so {"port": 9050} gives
// 9050.
int IntMember(const std::string& json, const std::string& name) {
  const auto at = json.find("\"" + name + "\": ");
  return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + name.size() + 4);
}

std::string SourceDir() {
  const char* dir = std::getenv("XLPUSH_SOURCE_DIR");
  return dir ? dir : ".";
}

}  // namespace

LoopbackServers& LoopbackServers::Get() {
  // Built on the first call, so a program that never asks for the servers starts none.
  static LoopbackServers servers;
  return servers;
}

LoopbackServers::LoopbackServers()
    : scratch_(std::make_unique<test_support::ScratchDir>("xlpush-http")) {
  // Returning here leaves every port at its initial 0 and XLPUSH_CA_BUNDLE as it was.
  if (!scratch_->ok()) return;
  dir_ = scratch_->path();
  fs::create_directories(dir_ + "/log");
  // Needs dir_ to be set, and puts script.json in place before the server that is given its path
  // starts.
  Script("{}");
  const std::string servers = SourceDir() + "/tests/servers/";
  // Starts `python3 script args...` and returns its first stdout line (its announcement).
  const auto start = [&](const std::string& script, std::vector<std::string> args) {
    args.insert(args.begin(), {"python3", servers + script});
    servers_.push_back(std::make_unique<test_support::Process>());
    // A failed start yields an empty line, in which IntMember finds nothing, so the ports read
    // from it become 0.
    return servers_.back()->Start(args) ? servers_.back()->ReadLine() : std::string();
  };
  const std::string info = start("http_server.py", {"--script", dir_ + "/script.json", "--log-dir",
                                                    dir_ + "/log", "--cert-dir", dir_ + "/certs"});
  httpPort = IntMember(info, "http");
  httpsPort = IntMember(info, "https");
  badhostPort = IntMember(info, "badhost");
  untrustedPort = IntMember(info, "untrusted");
  caFile = dir_ + "/certs/ca.pem";
  otherCaFile = dir_ + "/certs/other-ca.pem";
  proxyPort = IntMember(start("http_proxy.py", {"--log-dir", dir_ + "/log"}), "port");
  socksPort = IntMember(start("socks5_proxy.py", {"--log-dir", dir_ + "/log"}), "port");
  test_support::SetEnv("XLPUSH_CA_BUNDLE", caFile);
}

// The servers stop before their directory goes.
LoopbackServers::~LoopbackServers() { servers_.clear(); }

}  // namespace xlpush::testing
