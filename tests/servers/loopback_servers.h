// The loopback servers of the HTTP tests (tests/servers/*.py), started once per test binary on
// free ports of 127.0.0.1 and stopped when the binary exits (loopback_servers_posix.cc; under Wine
// a script starts them beside the program, loopback_servers_win32.cc). Starting them points
// XLPUSH_CA_BUNDLE at the test CA.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace xlpush::testing {

struct RecordedRequest {
  std::string kind;  // "http-c3", "https-c4", "badhost-c5", "proxy", "socks"
  std::string raw;   // the bytes as received (for the SOCKS proxy: "CONNECT host:port")
};

class LoopbackServers {
 public:
  // The running servers; on a start failure the ports are 0.
  static LoopbackServers& Get();

  // untrusted: a certificate for 127.0.0.1 from the other CA (otherCaFile), which no client trusts.
  int httpPort = 0, httpsPort = 0, badhostPort = 0, untrustedPort = 0, proxyPort = 0, socksPort = 0;
  std::string caFile, otherCaFile;

  std::string Http() const;   // "http://127.0.0.1:<port>"
  std::string Https() const;  // "https://127.0.0.1:<port>"

  // Replaces the answer script (see http_server.py) and forgets the requests recorded so far.
  void Script(const std::string& json);
  // The requests recorded since the last Script(), in arrival order.
  std::vector<RecordedRequest> Requests() const;
  // The raw bytes of the last request a listener ("http", "https", "proxy", ...) recorded since
  // the last Script(); empty when it recorded none.
  std::string Last(const std::string& listener) const;
  // TLS connections to a listener ("https", "badhost", "untrusted") that closed without a request
  // since the last Script(): those a client gave up on at the handshake. Recorded when the server
  // sees the connection close.
  int ConnectionsWithoutRequest(const std::string& listener) const;

  ~LoopbackServers();

 private:
  LoopbackServers();
  std::string dir_;
  // Where this program starts the servers itself (not under Wine): they and their directory.
  std::unique_ptr<test_support::ScratchDir> scratch_;
  std::vector<std::unique_ptr<test_support::Process>> servers_;
};

// Hex digits of bytes, for body_hex in answer scripts.
std::string Hex(const std::string& bytes);

}  // namespace xlpush::testing
