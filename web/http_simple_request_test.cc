// HttpSimpleRequest against the loopback servers.
#include <gtest/gtest.h>

#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"
#include "web/http_requests.h"
#include "web/http_test_util.h"

namespace xlpush {
namespace {

using http_test::WithHost;
using test_support::RefusedPort;
using testing::LoopbackServers;

// Expected in front of the other header lines, also when the default lines are switched off.
constexpr char kAgent[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";

// Fills {host} in the expected requests; the port is the one the loopback server listens on.
std::string HostOf(const LoopbackServers& s) { return "127.0.0.1:" + std::to_string(s.httpPort); }

// Compares complete raw requests, which pins the order of the lines: agent, defaults, then
// cookies.
TEST(HttpSimpleRequest, SendsExactlyTheBuiltRequest) {
  auto& s = LoopbackServers::Get();
  const std::string base = s.Http();
  // The scheme must be recognised in capitals, while "/Path?Q=1" has to arrive with its letter
  // case untouched.
  const std::string upper = "HTTP://127.0.0.1:" + std::to_string(s.httpPort) + "/Path?Q=1";
  const std::string agent = kAgent;
  struct Case {
    const char* name;
    std::string url;
    int method;
    Text body, headers;
    // Separates leaving the cookies out from giving an empty text.
    bool giveCookies;
    Text cookies;
    bool defaultHeaders;
    std::string expected;
  } cases[] = {
      {"the short-link call: POST with a JSON body", base + "/s", 1, "{\"k\":1}", "", false, "",
       true,
       "POST /s HTTP/1.1\r\nHost: {host}\r\n" + agent + "Accept: */*\r\nReferer: " + base +
           "/s\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: 7\r\n\r\n{\"k\":1}"},
      {"method 0 sends no body", base + "/g", 0, "dropped", "", false, "", true,
       "GET /g HTTP/1.1\r\nHost: {host}\r\n" + agent + "Accept: */*\r\nReferer: " + base +
           "/g\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"the caller's user agent replaces the default one", base + "/u", 0, "",
       "user-agent: Foo/1.0", false, "", true,
       "GET /u HTTP/1.1\r\nHost: {host}\r\nUser-Agent: Foo/1.0\r\nAccept: */*\r\nReferer: " + base +
           "/u\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"no defaults: only the cookie line is added", base + "/n", 0, "", "", true, "a=1", false,
       "GET /n HTTP/1.1\r\nHost: {host}\r\n" + agent + "Cookie: a=1\r\n\r\n"},
      {"cookies starting with Cookie: go in as they are", base + "/c", 0, "", "", true,
       "Cookie: x=1", false, "GET /c HTTP/1.1\r\nHost: {host}\r\n" + agent + "Cookie: x=1\r\n\r\n"},
      {"upper-case scheme, path and query kept in their case", upper, 9, "", "", false, "", false,
       "GET /Path?Q=1 HTTP/1.1\r\nHost: {host}\r\n" + agent + "\r\n"},
      {"query without path requests /", base + "?x=1", 0, "", "", false, "", false,
       "GET / HTTP/1.1\r\nHost: {host}\r\n" + agent + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.Script(R"({"default": {"body": "ok"}})");
    // A copy, since merging is on by default and may rewrite the text passed in.
    Text cookies = c.cookies;
    EXPECT_EQ(HttpSimpleRequest({.url = c.url,
                                 .method = c.method,
                                 .body = c.body,
                                 .cookies = c.giveCookies ? &cookies : nullptr,
                                 .headers = c.headers,
                                 .defaultHeaders = c.defaultHeaders}),
              "ok");
    EXPECT_EQ(s.Last("http"), WithHost(c.expected, HostOf(s)));
  }
}

// The calls share the process-wide store, so their order matters: one sets a cookie, and later
// ones show when it is sent.
TEST(HttpSimpleRequest, LeftOutCookiesUseTheProcessStoreGivenOnesDoNot) {
  auto& s = LoopbackServers::Get();
  // "localhost", so that the store's cookies stay away from the other tests' host.
  const std::string base = "http://localhost:" + std::to_string(s.httpPort);
  s.Script(R"({"routes": {"/set": {"headers": [["Set-Cookie", "sid=7; Path=/"]]},
      "/set2": {"headers": [["Set-Cookie", "other=5"]]}}, "default": {"body": "ok"}})");
  Text returned;
  HttpSimpleRequest({.url = base + "/set", .returnedCookies = &returned});
  // The attributes after the first semicolon are gone; just the name and value are reported.
  EXPECT_EQ(returned, "sid=7");
  HttpSimpleRequest({.url = base + "/next"});
  // No cookies were passed, so the line can only come from the store filled by the call before.
  EXPECT_NE(s.Last("http").find("\r\nCookie: sid=7\r\n"), std::string::npos);

  // Given cookies: the store is neither read nor written.
  Text given = "a=1";
  // The store holds sid=7 by now, yet the exact comparison below allows a=1 alone.
  HttpSimpleRequest({.url = base + "/next", .cookies = &given, .defaultHeaders = false});
  EXPECT_EQ(s.Last("http"), "GET /next HTTP/1.1\r\nHost: localhost:" + std::to_string(s.httpPort) +
                                "\r\n" + kAgent + "Cookie: a=1\r\n\r\n");
  // A pointer to empty text counts as given: no Cookie line goes out, but the response's cookie is
  // merged into it.
  Text empty;
  HttpSimpleRequest({.url = base + "/set2", .cookies = &empty, .returnedCookies = &returned});
  EXPECT_EQ(empty, "other=5");
  EXPECT_EQ(returned, "other=5");
  EXPECT_EQ(s.Last("http").find("Cookie"), std::string::npos);
  // Goes back to the store to prove both halves: sid=7 survived the calls with given cookies, and
  // other=5 never got in.
  HttpSimpleRequest({.url = base + "/next"});
  const std::string last = s.Last("http");
  EXPECT_NE(last.find("sid=7"), std::string::npos);
  EXPECT_EQ(last.find("other=5"), std::string::npos);
}

// The push cycle asks one origin for its token by object request and for its short links by
// simple request: all of them go over one connection.
TEST(HttpSimpleRequest, SharesItsConnectionWithObjectRequestsToTheSameOrigin) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"body": "{}"}})");
  HttpObjectRequest({.url = s.Https() + "/cgi-bin/stable_token", .method = 1, .body = "{}"});
  HttpSimpleRequest({.url = s.Https() + "/wxa/genwxashortlink?t=1", .method = 1, .body = "{}"});
  HttpSimpleRequest({.url = s.Https() + "/wxa/genwxashortlink?t=1", .method = 1, .body = "{}"});
  HttpObjectRequest({.url = s.Https() + "/cgi-bin/stable_token", .method = 1, .body = "{}"});
  const auto requests = s.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& r : requests) EXPECT_EQ(r.kind, requests[0].kind) << r.raw;
}

// Tests both sides of the limit, 4999 and 5000 bytes, while the body must arrive in either case.
TEST(HttpSimpleRequest, ReturnedHeadersOf5000BytesOrMoreComeBackEmpty) {
  auto& s = LoopbackServers::Get();
  // Raw head: status line, the pad line, Content-Length: 2, the empty line.
  const std::string fixed = "HTTP/1.1 200 OK\r\nX-Pad: \r\nContent-Length: 2\r\n\r\n";
  for (std::size_t total : {4999u, 5000u}) {
    SCOPED_TRACE(total);
    const std::string pad(total - fixed.size(), 'p');
    s.Script(R"({"default": {"body": "ok", "headers": [["X-Pad", ")" + pad + R"("]]}})");
    // A leftover value, so that empty text afterwards means it was cleared and not just left
    // unwritten.
    Text headers = "before";
    EXPECT_EQ(HttpSimpleRequest({.url = s.Http() + "/big", .returnedHeaders = &headers}), "ok");
    EXPECT_EQ(headers, total < 5000
                           ? "HTTP/1.1 200 OK\r\nX-Pad: " + pad + "\r\nContent-Length: 2\r\n\r\n"
                           : "");
  }
}

// The chain changes scheme in both directions, from http to https and back to http.
TEST(HttpSimpleRequest, RedirectsBetweenHttpAndHttpsFollowedUnlessForbidden) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"routes": {
      "/up": {"status": 302, "headers": [["Location", ")" +
           s.Https() + R"(/down"]], "body": "moved"},
      "/down": {"status": 301, "headers": [["Location", ")" +
           s.Http() + R"(/end"]]},
      "/end": {"body": "end"}}})");
  // Getting "end" takes both hops, since /up and /down have other answers of their own.
  EXPECT_EQ(HttpSimpleRequest({.url = s.Http() + "/up"}), "end");
  Text headers;
  // With redirects forbidden, the 302 itself is the result: its body is returned and its Location
  // line stays readable in the headers.
  EXPECT_EQ(HttpSimpleRequest(
                {.url = s.Http() + "/up", .returnedHeaders = &headers, .forbidRedirect = true}),
            "moved");
  EXPECT_NE(headers.find("\r\nLocation: " + s.Https() + "/down\r\n"), std::string::npos);
}

TEST(HttpSimpleRequest, ThroughSocksAndHttpProxies) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"body": "proxied"}})");
  const std::string socks = "127.0.0.1:" + std::to_string(s.socksPort);
  const std::string proxy = "127.0.0.1:" + std::to_string(s.proxyPort);
  EXPECT_EQ(HttpSimpleRequest({.url = s.Https() + "/s", .proxy = socks, .socksProxy = true}),
            "proxied");
  EXPECT_EQ(s.Last("socks"), "CONNECT 127.0.0.1:" + std::to_string(s.httpsPort));
  EXPECT_EQ(HttpSimpleRequest({.url = s.Http() + "/p", .proxy = proxy, .defaultHeaders = false}),
            "proxied");
  EXPECT_EQ(s.Last("proxy"), WithHost("GET http://{host}/p HTTP/1.1\r\nHost: {host}\r\n" +
                                          std::string(kAgent) + "\r\n",
                                      HostOf(s)));
  // A host no other test tunnels to: a tunnel kept from another test's exchange is not used.
  EXPECT_EQ(HttpSimpleRequest(
                {.url = "https://localhost:" + std::to_string(s.httpsPort) + "/t", .proxy = proxy}),
            "proxied");
  EXPECT_EQ(s.Last("proxy").rfind("CONNECT localhost:", 0), 0u);
}

// Covers three ways to fail: no connection, a body cut short, and a URL without a host, which
// differ in what is written.
TEST(HttpSimpleRequest, FailuresGiveEmptyValues) {
  auto& s = LoopbackServers::Get();
  // The server announces six bytes and closes after three of them.
  s.Script(R"({"routes": {"/cut": {"close_mid_body": true, "body": "abcdef"}}})");
  Text cookies = "a=1", returned = "r", headers = "h";
  EXPECT_EQ(HttpSimpleRequest({.url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/",
                               .cookies = &cookies,
                               .returnedCookies = &returned,
                               .returnedHeaders = &headers}),
            "");
  EXPECT_EQ(headers, "");
  // Nothing was received, so the merge hands back the caller's own cookie.
  EXPECT_EQ(returned, "a=1");
  // A read failure ends the body there.
  EXPECT_EQ(HttpSimpleRequest({.url = s.Http() + "/cut", .returnedHeaders = &headers}), "abc");
  // The head arrived whole, so it is reported with the announced length of 6 although three bytes
  // came.
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
  // No host: nothing is opened and nothing written.
  headers = "h";
  // Three slashes leave the host empty, and the early return keeps "h" in place.
  EXPECT_EQ(HttpSimpleRequest({.url = "http:///x", .returnedHeaders = &headers}), "");
  EXPECT_EQ(headers, "h");
}

}  // namespace
}  // namespace xlpush
