// The Windows HTTP stacks' certificate checks, against the loopback servers: without extra roots
// only the system's roots count, and with them a server whose certificate names another host or
// comes from an unknown CA is refused before anything is sent to it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/http_stack.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"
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
  Outcome systemOnly;
  {
    test_support::ScopedEnv noExtraRoots("XLPUSH_CA_BUNDLE", std::nullopt);
    systemOnly = AllThree("https://localhost:" + std::to_string(s.httpsPort) + "/");
  }
  EXPECT_EQ(GbkToUtf8(systemOnly.status), "711 发送请求失败!");
  EXPECT_EQ(systemOnly.object, "");
  EXPECT_EQ(systemOnly.simple, "");
}

// The Cookie lines of a recorded request.
std::vector<std::string> CookieLines(const std::string& raw) {
  std::vector<std::string> lines;
  for (std::size_t at = raw.find("\r\nCookie:"); at != std::string::npos;
       at = raw.find("\r\nCookie:", at + 2)) {
    lines.push_back(raw.substr(at + 2, raw.find("\r\n", at + 2) - at - 2));
  }
  return lines;
}

// A request carries one Cookie line at most, the operation's own cookies first: after a redirect
// that sets a cookie, and on a request object whose earlier answer set cookies. (Wine's WinHTTP
// sends no cookie of its session store here, so only the operation's own cookies show.)
TEST(WindowsHttpStacks, OneCookieLineWithTheOperationsCookiesFirst) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"routes": {
      "/set": {"headers": [["Set-Cookie", "t=2"], ["Set-Cookie", "a=1"]], "body": "set"},
      "/up": {"status": 302, "headers": [["Location", "/end"], ["Set-Cookie", "r=1"]]}},
      "default": {"body": "ok"}})");
  HttpRequestObject object;
  HttpObjectRequest({.url = s.Http() + "/set", .requestObject = &object});
  Text cookies = "lc=9; t=2";
  HttpObjectRequest({.url = s.Http() + "/next", .cookies = &cookies, .requestObject = &object});
  Text given = "a=1";
  EXPECT_EQ(HttpTextRequest({.url = s.Http() + "/up", .cookies = &given}), "ok");
  const auto requests = s.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i : {1u, 2u, 3u}) {
    SCOPED_TRACE(requests[i].raw);
    const auto lines = CookieLines(requests[i].raw);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(i == 1 ? "Cookie: lc=9; t=2" : "Cookie: a=1", 0), 0u);
  }
}

http::Exchange Post(const std::string& url, const std::string& body) {
  http::Exchange x;
  x.method = "POST";
  x.url = url;
  x.body = body;
  return x;
}

// The connection a recorded request came on ("c7" of "https-c7").
std::string ConnectionOf(const testing::RecordedRequest& r) {
  return r.kind.substr(r.kind.find('-') + 1);
}

std::size_t Carrying(const LoopbackServers& s, const std::string& body) {
  std::size_t n = 0;
  for (const auto& r : s.Requests()) n += r.raw.find(body) != std::string::npos;
  return n;
}

// The exchanges without a cookie store of their own share the process's WinHTTP session: one
// connection for consecutive exchanges with a server; one the server closed while idle is opened
// again, and a request that got no answer on a kept connection is not sent a second time. (Under
// Wine the connections are kept for the process whatever the session, so this holds there without
// the process's session too; on Windows a session's connections end with the session.)
TEST(WindowsHttpStacks, KeptConnectionsAreReusedReopenedAndNeverResend) {
  auto& s = LoopbackServers::Get();
  for (const std::string& base : {s.Http(), s.Https()}) {
    SCOPED_TRACE(base);
    s.Script(R"({"routes": {"/drop": {"reset": true}, "/idle": {"body": "ok", "idle_close": 0.1}},
        "default": {"body": "ok"}})");
    EXPECT_EQ(http::Perform(Post(base + "/1", "n=1")).body, "ok");
    EXPECT_EQ(http::Perform(Post(base + "/2", "n=2")).body, "ok");
    auto requests = s.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ConnectionOf(requests[0]), ConnectionOf(requests[1]));

    // Wine's WinHTTP takes a TLS connection the server closed with a close_notify for a live one
    // and fails the next request on it (the request is lost, not sent twice): plain http only.
    if (base == s.Http()) {
      EXPECT_EQ(http::Perform(Post(base + "/idle", "n=3")).body, "ok");
      Sleep(400);
      const http::Response after = http::Perform(Post(base + "/4", "n=4"));
      EXPECT_EQ(after.failed, http::Stage::kNone) << after.error;
      EXPECT_EQ(after.body, "ok");
      requests = s.Requests();
      ASSERT_EQ(requests.size(), 4u);
      EXPECT_NE(ConnectionOf(requests[2]), ConnectionOf(requests[3]));
      EXPECT_EQ(Carrying(s, "n=4"), 1u);
    }

    // The server reads the request and drops the connection without answering: it may have
    // acted on it, so it must not go out again on a fresh connection.
    const http::Response dropped = http::Perform(Post(base + "/drop", "pay=1"));
    EXPECT_NE(dropped.failed, http::Stage::kNone);
    EXPECT_EQ(Carrying(s, "pay=1"), 1u);
    EXPECT_EQ(http::Perform(Post(base + "/5", "n=5")).body, "ok");
  }
}

}  // namespace
}  // namespace xlpush
