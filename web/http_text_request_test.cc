// HttpTextRequest against the loopback servers. Expected request bytes follow the operation's
// header rules; "{host}" stands for 127.0.0.1 and the listener's port.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/event_pump.h"
#include "platform/gbk.h"
#include "tests/servers/loopback_servers.h"
#include "tests/support/test_support.h"
#include "web/http_requests.h"
#include "web/http_test_util.h"

namespace xlpush {
namespace {

using http_test::WithHost;
using test_support::RefusedPort;
using testing::Hex;
using testing::LoopbackServers;

// The default lines every method gets, without the final Cache-Control line, because a POST has
// its Content-Type line between the two.
constexpr char kDefaults[] =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: identity\r\n"
    "Accept-Language: zh-cn\r\n";

std::string HostOf(const LoopbackServers& s) { return "127.0.0.1:" + std::to_string(s.httpPort); }

// One request and the exact bytes it must put on the wire. `expected` covers the request line, the
// header lines, the blank line and the body.
struct WireCase {
  const char* name;
  std::string path;  // after the server's base URL
  int method;
  Text body, cookies, headers;
  bool defaultHeaders, normalizeNames;
  std::string expected;
};

// Compares the complete request the server received, so the order of lines, a line too many and a
// missing blank line all fail the case. A change to the table of default lines or to the order of
// the header steps shows up here first.
TEST(HttpTextRequest, SendsExactlyTheBuiltRequest) {
  auto& s = LoopbackServers::Get();
  const std::string d = kDefaults;
  // In the normalising case the line "junk" has no colon and is not sent, and the caller's own
  // user agent keeps the default one out. In the POST case "a=1&b=2" is 7 bytes long, hence
  // Content-Length: 7. The last three cases pin down that keep-alive removal works on whole lines:
  // "X-Connection: keep-alive" merely contains the text, and "Connection: keep-alive, Upgrade"
  // goes on after it, so both must survive while the plain line beside them goes.
  const WireCase cases[] = {
      {"defaults of a GET", "/p?q=1", 0, "", "", "", true, true,
       "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\n" + d + "Cache-Control: no-cache\r\n\r\n"},
      {"method 9 is GET", "/m", 9, "", "", "", true, true,
       "GET /m HTTP/1.1\r\nHost: {host}\r\n" + d + "Cache-Control: no-cache\r\n\r\n"},
      {"query without path requests / and drops the query", "?x=1", 0, "", "", "", true, true,
       "GET / HTTP/1.1\r\nHost: {host}\r\n" + d + "Cache-Control: no-cache\r\n\r\n"},
      {"POST: form content type before Cache-Control, cookie line, body", "/form", 1, "a=1&b=2",
       "c=3", "", true, true,
       "POST /form HTTP/1.1\r\nHost: {host}\r\n" + d +
           "Content-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\n"
           "Cookie: c=3\r\nContent-Length: 7\r\n\r\na=1&b=2"},
      {"caller lines normalised; keep-alive removed; own user agent", "/h", 0, "", "",
       "user-agent: X\r\nconnection: keep-alive\r\nx-REQUESTED-with: y\r\njunk", true, true,
       "GET /h HTTP/1.1\r\nHost: {host}\r\nUser-Agent: X\r\nX-REQUESTED-With: y\r\n"
       "Accept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: identity\r\n"
       "Accept-Language: zh-cn\r\nCache-Control: no-cache\r\n\r\n"},
      {"a user agent without blank after the colon keeps the default one too", "/u", 0, "", "",
       "User-Agent:Z", true, true,
       "GET /u HTTP/1.1\r\nHost: {host}\r\nUser-Agent:Z\r\n" + d +
           "Cache-Control: no-cache\r\n\r\n"},
      {"cookies already starting with Cookie: go in as they are", "/c", 0, "", "Cookie: a=1; b=2",
       "", false, true, "GET /c HTTP/1.1\r\nHost: {host}\r\nCookie: a=1; b=2\r\n\r\n"},
      {"a caller Cookie line wins over cookies", "/c2", 0, "", "a=1", "Cookie: z=9", false, true,
       "GET /c2 HTTP/1.1\r\nHost: {host}\r\nCookie: z=9\r\n\r\n"},
      {"no defaults, no headers: nothing added", "/n", 0, "", "", "", false, true,
       "GET /n HTTP/1.1\r\nHost: {host}\r\n\r\n"},
      {"names left alone when not normalising", "/raw", 3, "up", "", "x-lower: 1", false, false,
       "PUT /raw HTTP/1.1\r\nHost: {host}\r\nx-lower: 1\r\nContent-Length: 2\r\n\r\nup"},
      {"DELETE with a body sends it", "/del", 5, "gone", "", "", false, true,
       "DELETE /del HTTP/1.1\r\nHost: {host}\r\nContent-Length: 4\r\n\r\ngone"},
      {"only whole Connection lines of keep-alive go, in any case, the last one too", "/k", 0, "",
       "",
       "X-Connection: keep-alive\r\nAccept: a\r\nCONNECTION: keep-alive\r\nX: 1\r\n"
       "connection:keep-alive",
       false, false,
       "GET /k HTTP/1.1\r\nHost: {host}\r\nX-Connection: keep-alive\r\nAccept: a\r\nX: 1\r\n"
       "\r\n"},
      {"a line named X-Connection and the line after it stay whole", "/k1", 0, "", "",
       "Connection: keep-alive\r\nX-Connection: keep-alive\r\nAccept: a", false, false,
       "GET /k1 HTTP/1.1\r\nHost: {host}\r\nX-Connection: keep-alive\r\nAccept: a\r\n\r\n"},
      {"a Connection line of another value stays", "/k2", 0, "", "",
       "Connection: keep-alive, Upgrade\r\nConnection: keep-alive", false, false,
       "GET /k2 HTTP/1.1\r\nHost: {host}\r\nConnection: keep-alive, Upgrade\r\n\r\n"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    s.Script(R"({"default": {"body": "ok"}})");
    // A copy, because the operation takes cookies by a pointer it may write merged cookies
    // through, and the cases are const.
    Text cookies = c.cookies, status;
    const Text text = HttpTextRequest({.url = s.Http() + c.path,
                                       .method = c.method,
                                       .body = c.body,
                                       .cookies = &cookies,
                                       .headers = c.headers,
                                       .statusText = &status,
                                       .defaultHeaders = c.defaultHeaders,
                                       .normalizeNames = c.normalizeNames});
    EXPECT_EQ(status, "200 OK");
    EXPECT_EQ(text, "ok");
    // The port is known only at run time, so the placeholder is filled in here and not in the
    // table.
    EXPECT_EQ(s.Last("http"), WithHost(c.expected, HostOf(s)));
  }
}

// A URL holding blanks: every operation sends them escaped, and an escape already there as it is,
// on every system. (The POSIX stack's whole set of escaped bytes is tested beside it.)
TEST(HttpTextRequest, BlanksOfTheUrlGoOutEscapedByEveryOperation) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"body": "ok"}})");
  // Holds a blank in the path and one in the query, as both parts must be escaped. The %41 must
  // neither be decoded to "A" nor escaped again to %2541.
  const std::string path = "/a b/c?q=x y&e=%41";
  const std::string target = "/a%20b/c?q=x%20y&e=%41";
  Text status;
  EXPECT_EQ(HttpTextRequest({.url = s.Http() + path, .statusText = &status}), "ok");
  EXPECT_EQ(status, "200 OK");
  std::string raw = s.Last("http");
  // Cut at the first CR LF: only the request line matters here, and the header lines after it are
  // left out of the comparison.
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET " + target + " HTTP/1.1");
  EXPECT_EQ(HttpObjectRequest({.url = s.Http() + path}), "ok");
  raw = s.Last("http");
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET " + target + " HTTP/1.1");
  EXPECT_EQ(HttpSimpleRequest({.url = s.Http() + path}), "ok");
  raw = s.Last("http");
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET " + target + " HTTP/1.1");
}

// The body text "ignored" would give Content-Length: 7, so the expected 3 shows that the bytes
// were sent in its place.
TEST(HttpTextRequest, BodyBytesWinAndCredentialsGoOutAsBasic) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"body": "ok"}})");
  HttpTextRequest({.url = s.Http() + "/b",
                   .method = 1,
                   .body = "ignored",
                   .serverUser = "user",
                   .serverPassword = "pa:ss",
                   .defaultHeaders = false,
                   .bodyBytes = std::string("a\0b", 3)});
  // Basic credentials are user, colon and password in Base64, so the colon inside the password
  // travels along unescaped. The body is appended as a string with an explicit length, because a
  // plain literal would end at its zero byte.
  EXPECT_EQ(s.Last("http"), WithHost("POST /b HTTP/1.1\r\nHost: {host}\r\n"
                                     "Authorization: Basic dXNlcjpwYTpzcw==\r\n"
                                     "Content-Length: 3\r\n\r\n",
                                     HostOf(s)) +
                                std::string("a\0b", 3));
  // A user without a password sends no credentials.
  HttpTextRequest({.url = s.Http() + "/b", .serverUser = "user", .defaultHeaders = false});
  EXPECT_EQ(s.Last("http"), WithHost("GET /b HTTP/1.1\r\nHost: {host}\r\n\r\n", HostOf(s)));
}

TEST(HttpTextRequest, HandsBackHeadersStatusCookiesAndBody) {
  auto& s = LoopbackServers::Get();
  // The body is scripted in hex because it holds a zero byte. The chunked answer must come back
  // joined, without its chunk sizes, while the Transfer-Encoding line stays visible in the
  // headers.
  s.Script(R"({"default": {"status": 404, "reason": "Not Here", "chunked": true,
      "headers": [["Set-Cookie", "b=3; Path=/; HttpOnly"], ["Set-Cookie", "c=4"],
                  ["set-cookie", "lower=1"], ["X-Other", "v"]],
      "body_hex": ")" +
           Hex(std::string("missing\0tail", 12)) + R"("}})");
  Text cookies = "a=1; b=2", returned = "stale", headers, status, location = "untouched";
  Bytes bytes;
  const Text text = HttpTextRequest({.url = s.Http() + "/x",
                                     .cookies = &cookies,
                                     .returnedCookies = &returned,
                                     .returnedHeaders = &headers,
                                     .location = &location,
                                     .statusText = &status,
                                     .responseBytes = &bytes});
  // The text ends at the zero byte; the bytes keep all 12.
  EXPECT_EQ(text, "missing");
  EXPECT_EQ(bytes, std::string("missing\0tail", 12));
  EXPECT_EQ(status, "404 Not Here");
  EXPECT_EQ(headers,
            "HTTP/1.1 404 Not Here\r\nSet-Cookie: b=3; Path=/; HttpOnly\r\nSet-Cookie: c=4\r\n"
            "set-cookie: lower=1\r\nX-Other: v\r\nTransfer-Encoding: chunked\r\n\r\n");
  // The response's cookies come first and replace the caller's of the same name, so b=2 gives way
  // to b=3; then follow the caller's remaining ones, here a=1. Attributes such as Path are
  // dropped. The lower-case set-cookie line appears in the headers but is not collected.
  EXPECT_EQ(cookies, "b=3; c=4; a=1");
  EXPECT_EQ(returned, "b=3; c=4; a=1");
  // The response has no Location line, so the caller's value is not even cleared.
  EXPECT_EQ(location, "untouched");

  // Without a merge returnedCookies holds the response's own; without Set-Cookie lines it is
  // emptied.
  Text kept = "a=1";
  HttpTextRequest({.url = s.Http() + "/x",
                   .cookies = &kept,
                   .returnedCookies = &returned,
                   .mergeCookies = false});
  EXPECT_EQ(returned, "b=3; c=4");
  EXPECT_EQ(kept, "a=1");
  s.Script(R"({"default": {"body": "plain"}})");
  // Merging is on by default. The response sets no cookies, so the merged result is just the
  // caller's a=1.
  HttpTextRequest({.url = s.Http() + "/x", .cookies = &kept, .returnedCookies = &returned});
  EXPECT_EQ(returned, "a=1");
  // With neither caller cookies nor Set-Cookie lines the output is overwritten with empty text, so
  // the a=1 of the call before must not linger.
  HttpTextRequest({.url = s.Http() + "/x", .returnedCookies = &returned});
  EXPECT_EQ(returned, "");
}

TEST(HttpTextRequest, RedirectsForbiddenOrFollowedAcrossSchemes) {
  auto& s = LoopbackServers::Get();
  // The redirect leads from the http listener to the https one, so following it changes both
  // scheme and port.
  s.Script(R"({"routes": {
      "/go": {"status": 302, "reason": "Found Elsewhere",
              "headers": [["Location", ")" +
           s.Https() + R"(/there"], ["Set-Cookie", "r=1"]]},
      "/there": {"body": "arrived", "headers": [["Set-Cookie", "t=2"]]}}})");
  Text status, location, returned;
  // With redirects forbidden the 302 answer is itself the result: its status, Location and cookie
  // are handed back, and the https listener must not have been asked.
  Text text = HttpTextRequest({.url = s.Http() + "/go",
                               .returnedCookies = &returned,
                               .forbidRedirect = true,
                               .location = &location,
                               .statusText = &status});
  EXPECT_EQ(status, "302 Found Elsewhere");
  EXPECT_EQ(location, s.Https() + "/there");
  EXPECT_EQ(returned, "r=1");
  EXPECT_EQ(text, "");
  EXPECT_EQ(s.Last("https"), "");

  text = HttpTextRequest({.url = s.Http() + "/go",
                          .returnedCookies = &returned,
                          .location = &location,
                          .statusText = &status});
  EXPECT_EQ(text, "arrived");
  EXPECT_EQ(status, "200 OK");
  // Only the last response's headers are read for cookies, so the r=1 set by the redirect is not
  // reported.
  EXPECT_EQ(returned, "t=2");
  // Without caller cookies, the redirect's cookie is not sent on to the target.
  EXPECT_EQ(s.Last("https").find("Cookie"), std::string::npos);

  // With caller cookies the stack's own cookie handling is on during the redirect chain.
  Text cookies = "a=1";
  HttpTextRequest({.url = s.Http() + "/go", .cookies = &cookies, .defaultHeaders = false});
  // Cookies belong to a host and not to a port, so one set by the http listener is also sent to
  // the https listener on the same address.
  EXPECT_NE(s.Last("https").find("r=1"), std::string::npos);
}

TEST(HttpTextRequest, RecodesTheCharsetAPageDeclaresInItsFirst1024Bytes) {
  auto& s = LoopbackServers::Get();
  // Two characters, three bytes each in UTF-8 and two bytes each in GBK, so a recoded body differs
  // from the original in length as well.
  const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";  // 中文
  const std::string meta =
      "<html><head><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=utf-8\"></head><body>";
  // The 1100 blanks push the declaration past the searched 1024 bytes, so those UTF-8 bytes must
  // come back unchanged, as must JSON, which declares nothing. The gb2312 body already holds GBK
  // bytes, and recoding it would be pointless. The first case is the only one whose text differs
  // from its body.
  struct Case {
    const char* name;
    std::string body;
    Text expected;
  } cases[] = {
      {"declared utf-8", meta + utf8,
       Gbk(u"<html><head><meta http-equiv=\"Content-Type\" "
           u"content=\"text/html; charset=utf-8\"></head><body>"
           u"中文")},
      {"declaration beyond byte 1024", std::string(1100, ' ') + meta + utf8,
       std::string(1100, ' ') + meta + utf8},
      {"JSON stays as it is", "{\"a\":\"" + utf8 + "\"}", "{\"a\":\"" + utf8 + "\"}"},
      {"declared gb2312 stays", "<meta charset=\"gb2312\">\xd6\xd0",
       "<meta charset=\"gb2312\">\xd6\xd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hex keeps bytes that are not valid UTF-8, such as those of the gb2312 page, out of the JSON
    // script.
    s.Script(R"({"default": {"body_hex": ")" + Hex(c.body) + R"("}})");
    Bytes bytes;
    EXPECT_EQ(HttpTextRequest({.url = s.Http() + "/page", .responseBytes = &bytes}), c.expected);
    // Recoding touches only the returned text; the bytes stay as the server sent them.
    EXPECT_EQ(bytes, c.body);
  }
}

TEST(HttpTextRequest, GoesThroughAnHttpProxyForBothSchemes) {
  auto& s = LoopbackServers::Get();
  const std::string proxy = "127.0.0.1:" + std::to_string(s.proxyPort);
  s.Script(R"({"default": {"body": "via proxy"}})");
  Text status;
  EXPECT_EQ(HttpTextRequest({.url = s.Http() + "/p",
                             .proxy = proxy,
                             .proxyUser = "pu",
                             .proxyPassword = "pp",
                             .statusText = &status,
                             .defaultHeaders = false}),
            "via proxy");
  // For http the proxy gets the absolute URL in the request line together with its own
  // credentials, while Host still names the target server.
  EXPECT_EQ(s.Last("proxy"), WithHost("GET http://{host}/p HTTP/1.1\r\nHost: {host}\r\n"
                                      "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n",
                                      HostOf(s)));
  EXPECT_EQ(HttpTextRequest({.url = s.Https() + "/s", .proxy = proxy, .defaultHeaders = false}),
            "via proxy");
  const std::string https = "127.0.0.1:" + std::to_string(s.httpsPort);
  // For https the proxy sees only a CONNECT to host and port. This call passes no proxy user, so
  // there is no Proxy-Authorization line.
  EXPECT_EQ(s.Last("proxy"), "CONNECT " + https + " HTTP/1.1\r\nHost: " + https + "\r\n\r\n");
  // Inside the tunnel the server gets an ordinary request with just the path, as if there were no
  // proxy.
  EXPECT_EQ(s.Last("https"), "GET /s HTTP/1.1\r\nHost: " + https + "\r\n\r\n");
}

TEST(HttpTextRequest, FailuresPlaceTheirNumberedMessageAndWriteNothingElse) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"routes": {"/hang": {"hang": true}, "/reset": {"reset": true},
      "/junk": {"raw_hex": ")" +
           Hex("SSH-2.0-OpenSSH_9.2\r\n") + R"("},
      "/slow": {"delay": 3, "body": "late"}}, "default": {"body": "ok"}})");
  // A port on which nothing listens, so the connection attempt itself fails.
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  const std::string badHost = "https://127.0.0.1:" + std::to_string(s.badhostPort) + "/";
  // The number tells how far the request got. 701 comes from splitting the URL, before any network
  // use: a missing scheme, a scheme other than http and https, or port 70000, above the limit of
  // 65535. 711 covers everything up to sending, including name lookup and the certificate check.
  // 712 means that the request went out but no usable answer came back. A timeout of 0 selects the
  // default of 30 seconds.
  struct Case {
    const char* name;
    std::string url;
    int timeout;
    Text message;
  } cases[] = {
      {"not a URL", "no url at all", 0, Gbk(u"701 解析URL地址失败!")},
      {"another scheme", "ftp://127.0.0.1/", 0, Gbk(u"701 解析URL地址失败!")},
      {"port out of range", "http://127.0.0.1:70000/", 0, Gbk(u"701 解析URL地址失败!")},
      {"connection refused", refused, 0, Gbk(u"711 发送请求失败!")},
      {"unknown host", "http://no-such-host.invalid/", 2, Gbk(u"711 发送请求失败!")},
      {"certificate for another host", badHost, 0, Gbk(u"711 发送请求失败!")},
      {"no answer within the timeout", s.Http() + "/hang", 1, Gbk(u"712 服务器未响应!")},
      {"answer slower than the timeout", s.Http() + "/slow", 1, Gbk(u"712 服务器未响应!")},
      {"connection reset", s.Http() + "/reset", 0, Gbk(u"712 服务器未响应!")},
      {"not HTTP", s.Http() + "/junk", 0, Gbk(u"712 服务器未响应!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each output starts with a marker of its own, so that any write to it shows.
    Text cookies = "a=1", returned = "r", headers = "h", location = "l", status;
    Bytes bytes = "b";
    const auto start = std::chrono::steady_clock::now();
    const Text text = HttpTextRequest({.url = c.url,
                                       .cookies = &cookies,
                                       .returnedCookies = &returned,
                                       .returnedHeaders = &headers,
                                       .timeoutSeconds = c.timeout,
                                       .location = &location,
                                       .statusText = &status,
                                       .responseBytes = &bytes});
    // Below the 3 seconds after which /slow answers, so a pass proves that the 1 second timeout
    // ended the wait. It still leaves room for the 2 seconds allowed to the unknown host.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    // Both sides are turned from GBK into UTF-8 so that a mismatch prints legibly.
    EXPECT_EQ(GbkToUtf8(status), GbkToUtf8(c.message));
    EXPECT_EQ(text, "");
    // The markers joined in order: "a=1", "r", "h", "l" and "b". Any output touched by a failing
    // request breaks the string.
    EXPECT_EQ(cookies + returned + headers + location + bytes, "a=1rhlb");
  }
}

TEST(HttpTextRequest, CertificateFromAnotherAuthorityIsRefused) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"body": "secret"}})");
  Text status;
  // Stacks keep verified connections for reuse, so the refusal goes to a host name no other case
  // connects to.
  const std::string fresh = "https://localhost:" + std::to_string(s.httpsPort) + "/";
  // The variable belongs to the whole process, so the right bundle is put back straight after the
  // one request and before any expectation. Otherwise the later https requests would be checked
  // against the wrong authority.
  test_support::SetEnv("XLPUSH_CA_BUNDLE", s.otherCaFile);
  const Text refused = HttpTextRequest({.url = fresh, .statusText = &status});
  test_support::SetEnv("XLPUSH_CA_BUNDLE", s.caFile);
  EXPECT_EQ(refused, "");
  EXPECT_EQ(GbkToUtf8(status), "711 发送请求失败!");
  // The same listener is accepted under the right bundle, so the refusal above came from the
  // authority and not from a broken server.
  EXPECT_EQ(HttpTextRequest({.url = s.Https() + "/", .statusText = &status}), "secret");
  EXPECT_EQ(status, "200 OK");
}

// A body that breaks off is reported as stage kBody, which does not fail the operation. Message
// 713 is written first and then replaced by the text of the status line, so callers see "200 OK"
// along with a short body.
TEST(HttpTextRequest, BodyCutShortKeepsWhatArrivedAndTheStatusText) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"close_mid_body": true, "body": "0123456789"}})");
  Text status, headers;
  Bytes bytes;
  const Text text = HttpTextRequest({.url = s.Http() + "/cut",
                                     .returnedHeaders = &headers,
                                     .statusText = &status,
                                     .responseBytes = &bytes});
  // Five of the ten announced bytes arrive before the connection closes.
  EXPECT_EQ(text, "01234");
  EXPECT_EQ(bytes, "01234");
  EXPECT_EQ(status, "200 OK");
  // Content-Length still says 10, so comparing it with the size of the bytes is how a caller can
  // notice the cut.
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
}

TEST(HttpTextRequest, DefaultTimeoutIsLongerThanAShortDelay) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"delay": 1.2, "body": "patient"}})");
  // Zero and a negative number both select 30 seconds, well above the 1.2 seconds the server
  // waits. Neither may be taken as a limit that has already run out.
  for (int timeout : {0, -5}) {
    EXPECT_EQ(HttpTextRequest({.url = s.Http() + "/", .timeoutSeconds = timeout}), "patient");
  }
}

int g_pumped = 0;

TEST(HttpTextRequest, PumpsPendingEventsPerHeaderLineAndBeforeReturning) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"headers": [["A", "1"], ["B", "2"]], "body": "x"}})");
  // The pump is shared by the whole process, so it is removed again below; otherwise requests in
  // later tests would go on counting.
  SetPendingEventPump([] { ++g_pumped; });
  g_pumped = 0;
  HttpTextRequest({.url = s.Http() + "/"});
  // Saved before the counter is reset for the second request.
  const int onSuccess = g_pumped;
  g_pumped = 0;
  HttpTextRequest({.url = "bad"});
  const int onFailure = g_pumped;
  SetPendingEventPump(nullptr);
  EXPECT_EQ(onSuccess, 5);  // status line, A, B, Content-Length, and once before returning
  // "bad" fails when the URL is split, before anything is sent, so no header line arrives and only
  // the pump on the way out counts.
  EXPECT_EQ(onFailure, 1);
}

}  // namespace
}  // namespace xlpush
