// HttpObjectRequest against the loopback servers.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"
#include "web/http_requests.h"
#include "web/http_test_util.h"

namespace xlpush {
namespace {

using http_test::WithHost;
using test_support::RefusedPort;
using testing::LoopbackServers;

// Ends in CR LF so that it can be joined straight into an expected request.
constexpr char kAgent[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";

// The host and port that WithHost puts in place of {host} in the expected texts.
std::string HostOf(const LoopbackServers& s) { return "127.0.0.1:" + std::to_string(s.httpPort); }

// Compares the whole raw request, so an extra line, a missing one or a changed order fails the
// case.
TEST(HttpObjectRequest, SendsExactlyTheBuiltRequest) {
  auto& s = LoopbackServers::Get();
  const std::string url = s.Http() + "/o";
  // Follows the order of the default table in HttpObjectRequest. Reordering that table breaks the
  // first two cases.
  const std::string defaults =
      "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n" + kAgent;
  struct Case {
    const char* name;
    int method;
    Text body, headers;
    // Tells cookies left out (nullptr) from cookies given but empty, which the text alone cannot
    // express.
    bool giveCookies;
    // `cookiesAfter` is the caller's text after the call. It differs from `cookies` where the
    // "Cookie:" prefix was cut out, leaving the blank behind it.
    Text cookies, cookiesAfter;
    bool defaultHeaders;
    std::string expected;
  } cases[] = {
      {"defaults of a GET, Referer is the URL", 0, "", "", false, "", "", true,
       "GET /o HTTP/1.1\r\nHost: {host}\r\n" + defaults + "\r\n"},
      {"POST adds the form content type", 1, "{\"a\":1}", "", false, "", "", true,
       "POST /o HTTP/1.1\r\nHost: {host}\r\n" + defaults +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\n"
           "{\"a\":1}"},
      {"a single caller line", 0, "", "x-token: abc", false, "", "", false,
       "GET /o HTTP/1.1\r\nHost: {host}\r\nX-Token: abc\r\n\r\n"},
      {"keep-alive is not set, close is", 0, "", "X-A: 1\r\nConnection: keep-alive", false, "", "",
       false, "GET /o HTTP/1.1\r\nHost: {host}\r\nX-A: 1\r\n\r\n"},
      {"Connection: close is set", 0, "", "X-A: 1\r\nConnection: close", false, "", "", false,
       "GET /o HTTP/1.1\r\nHost: {host}\r\nX-A: 1\r\nConnection: close\r\n\r\n"},
      {"a Cookie: prefix is removed from the caller's cookies", 0, "", "", true, "Cookie: a=1",
       " a=1", false, "GET /o HTTP/1.1\r\nHost: {host}\r\nCookie: a=1\r\n\r\n"},
      {"cookies given but empty: no Cookie line", 0, "", "", true, "", "", false,
       "GET /o HTTP/1.1\r\nHost: {host}\r\n\r\n"},
      {"method 8 is GET, its body still sent", 8, "b", "", false, "", "", false,
       "GET /o HTTP/1.1\r\nHost: {host}\r\nContent-Length: 1\r\n\r\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.Script(R"({"default": {"body": "ok"}})");
    // A copy, because the call may edit the text it is given and the table is const here.
    Text cookies = c.cookies;
    // Starts at a value no response gives, so the check for 200 proves that the status was
    // written.
    int status = -1;
    // Merging is off, which leaves the prefix removal as the one change `cookies` can show.
    const Bytes body = HttpObjectRequest({.url = url,
                                          .method = c.method,
                                          .body = c.body,
                                          .cookies = c.giveCookies ? &cookies : nullptr,
                                          .headers = c.headers,
                                          .statusCode = &status,
                                          .mergeCookies = false,
                                          .defaultHeaders = c.defaultHeaders});
    EXPECT_EQ(body, "ok");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(cookies, c.cookiesAfter);
    EXPECT_EQ(s.Last("http"), WithHost(c.expected, HostOf(s)));
  }
}

// Covers what comes back from an answered request, with an error status to show that 404 still
// delivers body, headers and cookies.
TEST(HttpObjectRequest, HandsBackStatusHeadersAndCookies) {
  auto& s = LoopbackServers::Get();
  // One cookie replaces a value the caller holds, the other carries the value "deleted", which the
  // merge takes as a removal.
  s.Script(R"({"default": {"status": 404, "reason": "Not Found", "body": "nothing here",
      "headers": [["Set-Cookie", "b=3; path=/"], ["Set-Cookie", "gone=deleted"]]}})");
  // The merge turns b=2 into b=3, drops gone and keeps a=1, with the response's cookie in front:
  // "b=3; a=1". "stale" must be overwritten.
  Text cookies = "a=1; b=2; gone=1", returned = "stale", headers;
  int status = 0;
  EXPECT_EQ(HttpObjectRequest({.url = s.Http() + "/missing",
                               .cookies = &cookies,
                               .returnedCookies = &returned,
                               .returnedHeaders = &headers,
                               .statusCode = &status}),
            "nothing here");
  EXPECT_EQ(status, 404);
  // The status line is absent from this text. Content-Length is 12, the size of "nothing here".
  EXPECT_EQ(headers,
            "Set-Cookie: b=3; path=/\r\nSet-Cookie: gone=deleted\r\nContent-Length: 12\r\n\r\n");
  EXPECT_EQ(cookies, "b=3; a=1");
  // With a merge, the returned cookies are the merged text and not just the response's own.
  EXPECT_EQ(returned, "b=3; a=1");
  // Left out: no merge, even with mergeCookies.
  HttpObjectRequest({.url = s.Http() + "/missing", .returnedCookies = &returned});
  // Nothing to merge into, so the response's cookies are listed as they came and "gone=deleted"
  // stays visible.
  EXPECT_EQ(returned, "b=3; gone=deleted");
  // Given but empty: the merge fills it with the response's cookies.
  Text empty;
  HttpObjectRequest({.url = s.Http() + "/missing", .cookies = &empty});
  EXPECT_EQ(empty, "b=3");
}

// The same credential arguments end up in different header lines depending on credentialTarget,
// which is 1 when left out.
TEST(HttpObjectRequest, CredentialsForTheProxyOrTheServer) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"body": "ok"}})");
  const std::string proxy = "127.0.0.1:" + std::to_string(s.proxyPort);
  EXPECT_EQ(HttpObjectRequest({.url = s.Http() + "/p",
                               .proxy = proxy,
                               .proxyUser = "pu",
                               .proxyPassword = "pp",
                               .defaultHeaders = false}),
            "ok");
  // The encoded part is the Base64 form of "pu:pp". A plain HTTP request reaches the proxy with
  // the absolute URL in its request line.
  EXPECT_EQ(s.Last("proxy"), WithHost("GET http://{host}/p HTTP/1.1\r\nHost: {host}\r\n"
                                      "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n",
                                      HostOf(s)));
  // Through a tunnel the proxy's authorisation goes to the proxy only.
  EXPECT_EQ(HttpObjectRequest({.url = s.Https() + "/t",
                               .proxy = proxy,
                               .proxyUser = "pu",
                               .proxyPassword = "pp",
                               .defaultHeaders = false}),
            "ok");
  EXPECT_NE(s.Last("proxy").find("Proxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
  // The https server sees what travels inside the tunnel, so the proxy's credentials must not show
  // up there.
  EXPECT_EQ(s.Last("https").find("Proxy-Authorization"), std::string::npos);
  HttpObjectRequest({.url = s.Http() + "/p",
                     .proxy = proxy,
                     .proxyUser = "su",
                     .proxyPassword = "sp",
                     .credentialTarget = 0,
                     .defaultHeaders = false});
  // With target 0 the pair "su:sp" becomes an Authorization line for the server, and no
  // Proxy-Authorization line is sent.
  EXPECT_EQ(s.Last("proxy"), WithHost("GET http://{host}/p HTTP/1.1\r\nHost: {host}\r\n"
                                      "Authorization: Basic c3U6c3A=\r\n\r\n",
                                      HostOf(s)));
}

// The calls build on one another: each relies on the cookie, timeout or proxy that earlier calls
// left in the object, so their order matters.
TEST(HttpObjectRequest, ARequestObjectKeepsItsConnectionSettingsAndCookies) {
  auto& s = LoopbackServers::Get();
  // The delay of 2.5 s lies well above the 1 s timeout set by the first call, so /slow can answer
  // only if that timeout was lost.
  s.Script(R"({"routes": {"/slow": {"delay": 2.5, "body": "late"},
      "/set": {"headers": [["Set-Cookie", "sid=7"]], "body": "set"}}, "default": {"body": "ok"}})");
  const std::string proxy = "127.0.0.1:" + std::to_string(s.proxyPort);
  HttpRequestObject object;
  EXPECT_EQ(
      HttpObjectRequest({.url = s.Http() + "/set", .timeoutSeconds = 1, .requestObject = &object}),
      "set");
  // The -1 matters: leaving timeoutSeconds out would mean 0 and reset the object to 15 s.
  EXPECT_EQ(HttpObjectRequest(
                {.url = s.Http() + "/next", .timeoutSeconds = -1, .requestObject = &object}),
            "ok");
  auto requests = s.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, requests[1].kind);  // one connection for both
  // The caller passes no cookies, so this line can only come from the object's own store.
  EXPECT_NE(requests[1].raw.find("\r\nCookie: sid=7\r\n"), std::string::npos);

  // -1 keeps the 1 s timeout of the first call.
  int status = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpObjectRequest({.url = s.Http() + "/slow",
                               .statusCode = &status,
                               .timeoutSeconds = -1,
                               .requestObject = &object}),
            "");
  // The bound is below the 2.5 s delay, so a call that waited for the reply fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
  // The timeout counts as a failed exchange: the status is written as 0 instead of keeping -1.
  EXPECT_EQ(status, 0);
  // A proxy set once stays.
  HttpObjectRequest({.url = s.Http() + "/a", .proxy = proxy, .requestObject = &object});
  // Scripting again also starts the record of requests afresh; the count of four below depends on
  // it.
  s.Script(R"({"default": {"body": "ok"}})");
  // Passes no proxy, so reaching the proxy shows that the setting came from the object.
  HttpObjectRequest({.url = s.Http() + "/b", .requestObject = &object});
  EXPECT_NE(s.Last("proxy").find("GET http://"), std::string::npos);

  // Without an object each call starts afresh: no cookie of the object's. The connection is the
  // stack's, kept from call to call.
  HttpObjectRequest({.url = s.Http() + "/c"});
  HttpObjectRequest({.url = s.Http() + "/d"});
  requests = s.Requests();
  // The /b call is recorded twice, at the proxy and at the server behind it, which puts /c and /d
  // at indexes 2 and 3.
  ASSERT_EQ(requests.size(), 4u);  // two through the proxy, two direct
  EXPECT_EQ(requests[2].kind, requests[3].kind);
  EXPECT_EQ(requests[3].raw.find("Cookie"), std::string::npos);
}

// The out-arguments start with leftover values, so the checks show that a failure overwrites them
// rather than leaving them alone.
TEST(HttpObjectRequest, AFailedExchangeGivesEmptyValuesAndStatusZero) {
  Text cookies = "a=1", returned = "r", headers = "h";
  int status = -1;
  const Bytes body =
      HttpObjectRequest({.url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/",
                         .cookies = &cookies,
                         .returnedCookies = &returned,
                         .returnedHeaders = &headers,
                         .statusCode = &status});
  EXPECT_EQ(body, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(headers, "");
  // The merge still runs after a failure. With no new cookies it gives back the caller's own.
  EXPECT_EQ(returned, "a=1");
  // A URL that cannot be parsed ends the same way as a refused connection: empty body, status 0.
  EXPECT_EQ(HttpObjectRequest({.url = "not a url", .statusCode = &status}), "");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace xlpush
