// The cookie rules of the libcurl engine as the stack applies them to an exchange's own hops.
#include "platform/posix/curl_cookies.h"

#include <gtest/gtest.h>

namespace xlpush::http::curl_cookies {
namespace {

// A fixed clock, so expiry needs no real time: Max-Age=10 ends at 1800000010, while an Expires ten
// seconds into 1970 lies far in the past.
constexpr long long kNow = 1'800'000'000;

// The items a jar sends to `host` and `path` after the responses `set` (from host a.example.com,
// request path /dir/page) went in.
std::string Sent(const std::vector<std::string>& set, std::string_view host, std::string_view path,
                 bool secure = true) {
  std::vector<Cookie> jar;
  for (const std::string& value : set) {
    Cookie c;
    // A value that sets no cookie is skipped rather than failing the test, so a refused Domain
    // shows up as an empty result.
    if (FromSetCookie(value, "a.example.com", "/dir/page", kNow, &c)) Store(&jar, c, kNow);
  }
  return MergedValue("", ItemsFor(jar, host, path, secure, kNow));
}

TEST(CurlCookies, WhichRequestsACookieGoesTo) {
  // The responses in `set` go in from first to last, and their order matters. In the replacement
  // case a=2 takes the place of a=1 ahead of b=1, so b=1 counts as newer and is sent first. A
  // value without Path takes /dir from the request path /dir/page, which matches /dir/x but not
  // /other.
  const struct {
    const char* name;
    std::vector<std::string> set;
    const char* host;
    const char* path;
    bool secure;
    const char* sent;
  } cases[] = {
      {"host-only: not to a subdomain", {"h=1; Path=/"}, "b.a.example.com", "/", true, ""},
      {"host-only: to the host", {"h=1; Path=/"}, "A.example.com", "/", true, "h=1"},
      {"a Domain reaches its subdomains",
       {"d=1; Domain=.example.com; Path=/"},
       "x.example.com",
       "/",
       true,
       "d=1"},
      {"a Domain the host is not in sets nothing",
       {"d=1; Domain=other.com"},
       "other.com",
       "/",
       true,
       ""},
      {"the default path is the request's directory",
       {"p=1"},
       "a.example.com",
       "/dir/x",
       true,
       "p=1"},
      {"... and no other", {"p=1"}, "a.example.com", "/other", true, ""},
      {"a path matches at a slash only", {"p=1; Path=/d"}, "a.example.com", "/dir", true, ""},
      {"Secure only over a secure request",
       {"s=1; Path=/; Secure"},
       "a.example.com",
       "/",
       false,
       ""},
      {"Max-Age=0 removes",
       {"m=1; Path=/", "m=2; Path=/; Max-Age=0"},
       "a.example.com",
       "/",
       true,
       ""},
      {"an Expires in the past removes",
       {"e=1; Path=/",
        "e=; Path=/; Expires=Thu, 01 Jan 1970 "
        "00:00:10 GMT"},
       "a.example.com",
       "/",
       true,
       ""},
      {"Max-Age wins over Expires",
       {"k=1; Path=/; Expires=Thu, 01 Jan 1970 00:00:10 GMT; "
        "Max-Age=60"},
       "a.example.com",
       "/",
       true,
       "k=1"},
      {"a cookie of the same name, domain and path is replaced, keeping its age",
       {"a=1; Path=/", "b=1; Path=/", "a=2; Path=/"},
       "a.example.com",
       "/",
       true,
       "b=1; a=2"},
      {"longer paths first, then the newer cookie",
       {"x=1; Path=/", "y=1; Path=/dir", "z=1; Path=/"},
       "a.example.com",
       "/dir/q",
       true,
       "y=1; z=1; x=1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sent(c.set, c.host, c.path, c.secure), c.sent) << c.name;
  }
}

TEST(CurlCookies, ListLinesRoundTripAndOwnCookiesComeFirst) {
  Cookie c;
  ASSERT_TRUE(FromSetCookie("sid=7; Domain=example.com; Path=/x/; Secure; HttpOnly; Max-Age=10",
                            "www.example.com", "/", kNow, &c));
  // The leading dot and the first TRUE mark a domain cookie, the second TRUE is Secure, and
  // HttpOnly becomes the prefix. Path=/x/ is kept as /x, and the expiry is 1800000000 + 10.
  EXPECT_EQ(ListLine(c), "#HttpOnly_.example.com\tTRUE\t/x\tTRUE\t1800000010\tsid\t7");
  Cookie back;
  ASSERT_TRUE(FromListLine(ListLine(c), &back));
  // Cookie has no equality operator, so the fields are compared through their lines.
  EXPECT_EQ(ListLine(back), ListLine(c));
  // A plain comment line is no cookie, although the #HttpOnly_ line above starts with the same
  // character.
  EXPECT_FALSE(FromListLine("# Netscape HTTP Cookie File", &back));

  // The store's a=7 is dropped because the exchange's own a=1 carries that name.
  EXPECT_EQ(MergedValue("a=1; z=0", {"r=1", "a=7"}), "a=1; z=0; r=1");
  EXPECT_EQ(MergedValue("a=1;", {"r=1"}), "a=1; r=1");
  EXPECT_EQ(MergedValue("a=1", {}), "a=1");
  EXPECT_EQ(MergedValue("", {"r=1", "s=2"}), "r=1; s=2");
}

}  // namespace
}  // namespace xlpush::http::curl_cookies
