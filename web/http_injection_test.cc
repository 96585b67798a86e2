// The request operations against texts that would break their request head: a line break or a
// zero byte in the URL, the header block, a User-Agent line or the cookies. Each such request is
// refused before it is sent, on every stack, and the default Referer holds the URL as it is sent.
#include <gtest/gtest.h>

#include <string>

#include "tests/servers/loopback_servers.h"
#include "web/http_requests.h"

namespace xlpush {
namespace {

using testing::LoopbackServers;

enum class Operation { kText, kObject, kSimple };
enum class Argument { kUrl, kHeaders, kCookies };

const char* NameOf(Operation o) {
  return o == Operation::kText ? "text" : o == Operation::kObject ? "object" : "simple";
}

// Runs the operation with `url`, `headers` and `cookies`; true when it reported a failure in its
// own way (the text request with the numbered message `message`).
bool Failed(Operation operation, const Text& url, const Text& headers, const Text& cookies,
            const std::string& message) {
  Text given = cookies;
  switch (operation) {
    case Operation::kText: {
      Text status;
      const Text body = HttpTextRequest(
          {.url = url, .cookies = &given, .headers = headers, .statusText = &status});
      return body.empty() && status.substr(0, 4) == message + " ";
    }
    case Operation::kObject: {
      int code = -1;
      const Bytes body = HttpObjectRequest(
          {.url = url, .cookies = &given, .headers = headers, .statusCode = &code});
      return body.empty() && code == 0;
    }
    case Operation::kSimple:
      return HttpSimpleRequest({.url = url, .cookies = &given, .headers = headers}).empty();
  }
  return false;
}

TEST(RequestHead, TextsWithALineBreakOrAZeroByteAreRefusedBeforeSending) {
  auto& s = LoopbackServers::Get();
  const std::string base = s.Http();
  const std::string injected = "X-Injected: 1";
  const std::string nul(1, '\0');
  struct Case {
    Argument argument;
    std::string text;
  } cases[] = {
      {Argument::kUrl, base + "/x\r\n" + injected},
      {Argument::kUrl, base + "/x\n" + injected},
      {Argument::kUrl, base + "/x\r" + injected},
      {Argument::kUrl, base + "/x" + nul + "\r\n" + injected},
      {Argument::kUrl, base + "\r\n" + injected + "\r\n/x"},  // in the authority
      {Argument::kUrl, base + "/x?q=1#f\r\n" + injected},     // in the fragment
      // CR LF separates the block's lines; alone, CR or LF would start a line of its own
      {Argument::kHeaders, "X-A: 1\n" + injected},
      {Argument::kHeaders, "X-A: 1\r" + injected},
      {Argument::kHeaders, "X-A: 1\r\nX-B: 2\n" + injected},
      {Argument::kHeaders, "X-A: 1" + nul + "\r\n" + injected},
      {Argument::kHeaders, "User-Agent: a\n" + injected},
      {Argument::kHeaders, "User-Agent: a\r" + injected},
      {Argument::kHeaders, "Referer: r\n" + injected},
      {Argument::kCookies, "a=1\r\n" + injected},
      {Argument::kCookies, "a=1; b=2\n" + injected},
      {Argument::kCookies, "a=1\r" + injected},
      {Argument::kCookies, "a=1" + nul + "; b=2"},
      {Argument::kCookies, "Cookie: a=1\r\n" + injected},
  };
  for (const Operation operation : {Operation::kText, Operation::kObject, Operation::kSimple}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(operation)) + ": " + c.text);
      s.Script(R"({"default": {"body": "ok"}})");
      const bool url = c.argument == Argument::kUrl;
      EXPECT_TRUE(Failed(operation, url ? c.text : base + "/x",
                         c.argument == Argument::kHeaders ? c.text : "X-A: 1",
                         c.argument == Argument::kCookies ? c.text : "a=1", url ? "701" : "710"));
      EXPECT_TRUE(s.Requests().empty());
    }
    // The same arguments without the break go out.
    s.Script(R"({"default": {"body": "ok"}})");
    EXPECT_FALSE(Failed(operation, base + "/x", "X-A: 1\r\nX-B: 2", "a=1; b=2", "710"));
    ASSERT_EQ(s.Requests().size(), 1u);
  }
}

TEST(RequestHead, TheDefaultRefererIsTheUrlAsSentWithoutItsFragment) {
  auto& s = LoopbackServers::Get();
  const std::string url = s.Http() + "/r\ty\"?q=a b#part";
  const std::string target = "GET /r%09y%22?q=a%20b HTTP/1.1\r\n";
  const std::string referer = "\r\nReferer: " + s.Http() + "/r%09y%22?q=a%20b\r\n";
  s.Script(R"({"default": {"body": "ok"}})");
  HttpObjectRequest({.url = url});
  EXPECT_EQ(s.Last("http").rfind(target, 0), 0u) << s.Last("http");
  EXPECT_NE(s.Last("http").find(referer), std::string::npos) << s.Last("http");
  s.Script(R"({"default": {"body": "ok"}})");
  HttpSimpleRequest({.url = url});
  EXPECT_EQ(s.Last("http").rfind(target, 0), 0u) << s.Last("http");
  EXPECT_NE(s.Last("http").find(referer), std::string::npos) << s.Last("http");
}

}  // namespace
}  // namespace xlpush
