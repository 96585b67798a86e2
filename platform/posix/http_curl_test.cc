// The libcurl stack against the loopback servers: connections kept for the process, what happens
// when the server closes them, and request targets holding bytes that cannot stand in one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_stack.h"
#include "tests/servers/loopback_servers.h"

namespace xlpush::http {
namespace {

using testing::LoopbackServers;
using testing::RecordedRequest;

Exchange Get(const std::string& url, CookieStore cookies = CookieStore::kOff) {
  Exchange x;
  x.url = url;
  x.cookies = cookies;
  return x;
}

// The connection a recorded request came on ("c7" of "https-c7").
std::string ConnectionOf(const RecordedRequest& r) { return r.kind.substr(r.kind.find('-') + 1); }

TEST(CurlStack, ConsecutiveExchangesWithOneServerShareOneConnectionWhateverTheirStores) {
  auto& s = LoopbackServers::Get();
  for (const std::string& base : {s.Http(), s.Https()}) {
    SCOPED_TRACE(base);
    s.Script(R"({"routes": {"/set": {"headers": [["Set-Cookie", "p=1"]], "body": "set"}},
        "default": {"body": "ok"}})");
    // The process store (the simple request's), then every other store, on pooled handles and on
    // a Connection, one after the other.
    EXPECT_EQ(Perform(Get(base + "/set", CookieStore::kProcess)).body, "set");
    EXPECT_EQ(Perform(Get(base + "/1")).body, "ok");
    EXPECT_EQ(Perform(Get(base + "/2", CookieStore::kExchange)).body, "ok");
    Exchange post = Get(base + "/3");
    post.method = "POST";
    post.body = "a=1";
    EXPECT_EQ(Perform(post).body, "ok");
    Connection connection;
    EXPECT_EQ(connection.Perform(Get(base + "/4", CookieStore::kConnection)).body, "ok");
    EXPECT_EQ(connection.Perform(Get(base + "/5")).body, "ok");
    EXPECT_EQ(Perform(Get(base + "/6", CookieStore::kProcess)).body, "ok");
    const std::vector<RecordedRequest> requests = s.Requests();
    ASSERT_EQ(requests.size(), 7u);
    for (const RecordedRequest& r : requests) {
      EXPECT_EQ(ConnectionOf(r), ConnectionOf(requests[0])) << r.raw;
    }
    // On the connection they share, only the process store's exchanges carry its cookie.
    for (std::size_t i = 1; i < 6; ++i) {
      EXPECT_EQ(requests[i].raw.find("Cookie"), std::string::npos) << requests[i].raw;
    }
    EXPECT_NE(requests[6].raw.find("\r\nCookie: p=1\r\n"), std::string::npos);
  }
}

TEST(CurlStack, AConnectionTheServerClosedWhileIdleIsOpenedAgain) {
  auto& s = LoopbackServers::Get();
  for (const std::string& base : {s.Http(), s.Https()}) {
    SCOPED_TRACE(base);
    s.Script(R"({"default": {"body": "ok", "idle_close": 0.1}})");
    Exchange post = Get(base + "/first");
    post.method = "POST";
    post.body = "n=1";
    EXPECT_EQ(Perform(post).body, "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    post.url = base + "/second";
    post.body = "n=2";
    const Response r = Perform(post);
    EXPECT_EQ(r.failed, Stage::kNone) << r.error;
    EXPECT_EQ(r.body, "ok");
    // Each request reached the server once, the second on a new connection.
    const std::vector<RecordedRequest> requests = s.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].raw.find("n=1"), std::string::npos);
    EXPECT_NE(requests[1].raw.find("n=2"), std::string::npos);
    EXPECT_NE(ConnectionOf(requests[0]), ConnectionOf(requests[1]));
  }
}

TEST(CurlStack, ARequestWithoutAnswerOnAKeptConnectionIsNotSentAgain) {
  auto& s = LoopbackServers::Get();
  for (const std::string& base : {s.Http(), s.Https()}) {
    SCOPED_TRACE(base);
    // The server reads the request and drops the connection without answering: it may have
    // acted on it, so the request must not go out a second time on a fresh connection.
    s.Script(R"({"routes": {"/drop": {"reset": true}}, "default": {"body": "ok"}})");
    EXPECT_EQ(Perform(Get(base + "/warm")).body, "ok");
    Exchange post = Get(base + "/drop");
    post.method = "POST";
    post.body = "pay=1";
    const Response r = Perform(post);
    EXPECT_EQ(r.failed, Stage::kReceive);
    std::size_t drops = 0;
    for (const RecordedRequest& request : s.Requests()) {
      drops += request.raw.find("pay=1") != std::string::npos;
    }
    EXPECT_EQ(drops, 1u);
    // The next exchange goes out normally.
    EXPECT_EQ(Perform(Get(base + "/after")).body, "ok");
  }
}

TEST(CurlStack, BytesThatCannotStandInARequestTargetArePercentEncoded) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"default": {"body": "ok"}})");
  const struct {
    std::string path, target;
  } cases[] = {
      {"/a b/c?q=x y", "/a%20b/c?q=x%20y"},
      {"/p?v=\"<>\\^`{|}", "/p?v=%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"/tab\there", "/tab%09here"},
      {"/gbk\xB0\xA1", "/gbk%B0%A1"},
      // An escape already there stays as it is; so do the characters a target may hold.
      {"/x%20y?a=1&b=%41;c=d/e:f@g!$'()*+,~", "/x%20y?a=1&b=%41;c=d/e:f@g!$'()*+,~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Response r = Perform(Get(s.Http() + c.path));
    EXPECT_EQ(r.failed, Stage::kNone) << r.error;
    const std::string raw = s.Last("http");
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET " + c.target + " HTTP/1.1");
  }
}

// The Cookie lines of a recorded request.
std::vector<std::string> CookieLines(const std::string& raw) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; (at = raw.find("\r\nCookie:", at)) != std::string::npos; at += 2) {
    lines.push_back(raw.substr(at + 2, raw.find("\r\n", at + 2) - at - 2));
  }
  return lines;
}

TEST(CurlStack, OneCookieLineHoldsTheExchangesOwnCookiesThenTheStoresOthers) {
  auto& s = LoopbackServers::Get();
  s.Script(R"({"routes": {
      "/r": {"status": 302, "reason": "Found", "headers": [["Location", "/t"],
             ["Set-Cookie", "r=1; Path=/"], ["Set-Cookie", "a=7; Path=/"]]},
      "/set": {"headers": [["Set-Cookie", "t=2"], ["Set-Cookie", "a=1"]], "body": "set"}},
      "default": {"body": "ok"}})");
  // A redirect sets cookies during an exchange that carries its own: the next hop sends ours,
  // then the redirect's names that ours lacks (a=7 loses to our a=1).
  Exchange x = Get(s.Http() + "/r", CookieStore::kExchange);
  x.headerLines = {"X-A: 1", "Cookie: a=1; z=0"};
  EXPECT_EQ(Perform(x).body, "ok");
  const std::string hop = s.Last("http");
  EXPECT_EQ(hop.substr(0, hop.find("\r\n")), "GET /t HTTP/1.1");
  EXPECT_EQ(CookieLines(hop), std::vector<std::string>{"Cookie: a=1; z=0; r=1"});
  EXPECT_NE(hop.find("\r\nX-A: 1\r\n"), std::string::npos);
  // The store of the exchange is its own: the next exchange starts without r.
  EXPECT_EQ(Perform(Get(s.Http() + "/n", CookieStore::kExchange)).body, "ok");
  EXPECT_TRUE(CookieLines(s.Last("http")).empty());

  // A Connection's store from an earlier exchange, and the exchange's own cookies.
  Connection connection;
  EXPECT_EQ(connection.Perform(Get(s.Http() + "/set", CookieStore::kConnection)).body, "set");
  Exchange again = Get(s.Http() + "/next", CookieStore::kConnection);
  again.headerLines = {"Cookie: lc=9; t=2"};
  EXPECT_EQ(connection.Perform(again).body, "ok");
  EXPECT_EQ(CookieLines(s.Last("http")), std::vector<std::string>{"Cookie: lc=9; t=2; a=1"});
  // The store goes on as before: the cookies of the responses, nothing of ours.
  EXPECT_EQ(connection.Perform(Get(s.Http() + "/last", CookieStore::kConnection)).body, "ok");
  EXPECT_EQ(CookieLines(s.Last("http")), std::vector<std::string>{"Cookie: a=1; t=2"});

  // The process store too ("localhost": its cookies stay away from the other tests' host).
  const std::string local = "http://localhost:" + std::to_string(s.httpPort);
  EXPECT_EQ(Perform(Get(local + "/set", CookieStore::kProcess)).body, "set");
  Exchange process = Get(local + "/next", CookieStore::kProcess);
  process.headerLines = {"Cookie: t=own"};
  EXPECT_EQ(Perform(process).body, "ok");
  EXPECT_EQ(CookieLines(s.Last("http")), std::vector<std::string>{"Cookie: t=own; a=1"});
}

TEST(CurlStack, RedirectsOfAnExchangeWithItsOwnCookiesFollowTheUsualRules) {
  auto& s = LoopbackServers::Get();
  const std::string other = "http://localhost:" + std::to_string(s.httpPort);
  s.Script(R"({"routes": {
      "/see": {"status": 303, "reason": "See Other", "headers": [["Location", "/got"]]},
      "/keep": {"status": 307, "reason": "Temporary Redirect", "headers": [["Location", "/kept"]]},
      "/away": {"status": 302, "reason": "Found", "headers": [["Location", ")" +
           other + R"(/there"], ["Set-Cookie", "h=1"]]},
      "/loop": {"status": 302, "reason": "Found", "headers": [["Location", "/loop"]]}},
      "default": {"body": "ok"}})");
  Exchange x = Get(s.Http() + "/see", CookieStore::kExchange);
  x.method = "POST";
  x.body = "b=1";
  x.headerLines = {"Cookie: a=1"};
  x.serverUser = "u";
  x.serverPassword = "p";
  EXPECT_EQ(Perform(x).body, "ok");
  std::string raw = s.Last("http");
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET /got HTTP/1.1");
  EXPECT_EQ(raw.find("b=1"), std::string::npos);
  EXPECT_NE(raw.find("\r\nAuthorization: Basic "), std::string::npos);

  x.url = s.Http() + "/keep";
  EXPECT_EQ(Perform(x).body, "ok");
  raw = s.Last("http");
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "POST /kept HTTP/1.1");
  EXPECT_NE(raw.find("b=1"), std::string::npos);
  EXPECT_EQ(CookieLines(raw), std::vector<std::string>{"Cookie: a=1"});

  // Another host gets neither our cookies nor the credentials; a cookie of the first host's
  // does not go there either.
  x.url = s.Http() + "/away";
  EXPECT_EQ(Perform(x).body, "ok");
  raw = s.Last("http");
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET /there HTTP/1.1");
  EXPECT_TRUE(CookieLines(raw).empty());
  EXPECT_EQ(raw.find("Authorization"), std::string::npos);

  // Forbidden redirects are not followed; endless ones end after ten.
  x.url = s.Http() + "/see";
  x.followRedirects = false;
  EXPECT_EQ(Perform(x).status, 303);
  x.followRedirects = true;
  x.url = s.Http() + "/loop";
  s.Script(R"({"routes": {
      "/loop": {"status": 302, "reason": "Found", "headers": [["Location", "/loop"]]}}})");
  const Response r = Perform(x);
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.failed, Stage::kBody);
  EXPECT_EQ(s.Requests().size(), 11u);
}

TEST(CurlStack, AnExchangeWhoseTextsWouldBreakTheHeadIsRefusedBeforeSending) {
  auto& s = LoopbackServers::Get();
  const struct {
    std::string url, line, agent;
    Stage failed;
  } cases[] = {
      {s.Http() + "/a\r\nX-Injected: 1", "X-A: 1", "", Stage::kRequest},
      {s.Http() + "/a", "X-A: 1\nX-Injected: 1", "", Stage::kHeaders},
      {s.Http() + "/a", "X-A: 1\rX-Injected: 1", "", Stage::kHeaders},
      {s.Http() + "/a", std::string("X-A: 1\0X", 9), "", Stage::kHeaders},
      {s.Http() + "/a", "X-A: 1", "agent\r\nX-Injected: 1", Stage::kHeaders},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + c.line + " " + c.agent);
    s.Script(R"({"default": {"body": "ok"}})");
    Exchange x = Get(c.url);
    x.headerLines = {c.line};
    x.agent = c.agent;
    EXPECT_EQ(Perform(x).failed, c.failed);
    x.cookies = CookieStore::kConnection;
    Connection connection;
    EXPECT_EQ(connection.Perform(x).failed, c.failed);
    EXPECT_TRUE(s.Requests().empty());
  }
}

TEST(CurlStack, StatusOfAStatusLine) {
  const struct {
    const char* line;
    int status;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200}, {"HTTP/1.0 404", 404}, {"HTTP/1.1 20 short", 0},
      {"HTTP/1.1 2x0 OK", 0},   {"ICY 200 OK", 0},     {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusOf(c.line), c.status) << c.line;
}

}  // namespace
}  // namespace xlpush::http
