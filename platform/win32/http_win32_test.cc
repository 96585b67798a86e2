// The Windows HTTP stacks' certificate checks, against the loopback servers: without extra roots
// only the system's roots count, and with them a server whose certificate names another host or
// comes from an unknown CA is refused before anything is sent to it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "base/gbk.h"
#include "tests/servers/loopback_servers.h"
#include "web/http_requests.h"

namespace xlpush {
namespace {

using testing::LoopbackServers;

struct Outcome {
  Text text, status;
  Bytes object, simple;
};

Outcome AllThree(const std::string& url) {
  Outcome o;
  o.text = HttpTextRequest({.url = url, .statusText = &o.status});
  o.object = HttpObjectRequest({.url = url});
  o.simple = HttpSimpleRequest({.url = url});
  return o;
}

// The connections a listener saw end without a request, once `least` of them are recorded (the
// server records one when it sees the connection close) or after a few seconds.
int RefusedConnections(const LoopbackServers& s, const std::string& listener, int least) {
  int count = 0;
  for (int i = 0; i < 50 && (count = s.ConnectionsWithoutRequest(listener)) < least; ++i) {
    Sleep(100);
  }
  return count;
}

TEST(WindowsHttpStacks, CertificatesAreCheckedWithAndWithoutExtraRoots) {
  auto& s = LoopbackServers::Get();
  ASSERT_NE(s.httpsPort, 0);
  ASSERT_NE(s.untrustedPort, 0);
  s.Script(R"({"default": {"body": "secret"}})");
  const std::string good = s.Https() + "/";

  const Outcome trusted = AllThree(good);
  EXPECT_EQ(trusted.text, "secret");
  EXPECT_EQ(trusted.object, "secret");
  EXPECT_EQ(trusted.simple, "secret");

  // Each of the three operations reaches the server's handshake, and none sends it a byte of its
  // request: the stacks' checks stay on until the adapter has accepted the certificate itself.
  for (const auto& [listener, port] :
       {std::pair{"badhost", s.badhostPort}, std::pair{"untrusted", s.untrustedPort}}) {
    SCOPED_TRACE(listener);
    s.Script(R"({"default": {"body": "secret"}})");
    const Outcome refused = AllThree("https://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(GbkToUtf8(refused.status), "711 发送请求失败!");
    EXPECT_EQ(refused.object, "");
    EXPECT_EQ(refused.simple, "");
    EXPECT_GE(RefusedConnections(s, listener, 3), 3);
    EXPECT_EQ(s.Last(listener), "");
  }

  // The test CA is no system root: without the extra roots nothing gets through. The stacks keep
  // verified connections for reuse, so this goes to a host name no other case connects to.
  const std::string bundle = std::getenv("XLPUSH_CA_BUNDLE");
  unsetenv("XLPUSH_CA_BUNDLE");
  const Outcome systemOnly = AllThree("https://localhost:" + std::to_string(s.httpsPort) + "/");
  setenv("XLPUSH_CA_BUNDLE", bundle.c_str(), 1);
  EXPECT_EQ(GbkToUtf8(systemOnly.status), "711 发送请求失败!");
  EXPECT_EQ(systemOnly.object, "");
  EXPECT_EQ(systemOnly.simple, "");
}

}  // namespace
}  // namespace xlpush
