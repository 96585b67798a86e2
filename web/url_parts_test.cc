/*
 * Checks the lenient functions against one table of URLs and the strict SplitUrl against accepted
 * and rejected ones, without any network access.
 */
#include "web/url_parts.h"

#include <gtest/gtest.h>

namespace xlpush {
namespace {

TEST(UrlParts, HostPortAndPath) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"HTTPS://Api.Example.COM:8443/Some/Path?Q=Mixed", "api.example.com", 8443,
       "/Some/Path?Q=Mixed"},
      {"example.com/a", "example.com", 80, "/a"},  // no scheme: http
      {"https://example.com", "example.com", 443, "/"},
      {"http://example.com?x=1", "example.com", 80, "/"},  // query without path: dropped
      {"http://example.com:abc/", "example.com", 0, "/"},  // no number after the colon
      {"http://h:1:2/p", "h", 2, "/p"},                    // the number after the last colon
      {"", "", 80, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlPort(c.url), c.port);
    EXPECT_EQ(UrlPath(c.url), c.path);
  }
}

TEST(UrlParts, SplitUrl) {
  UrlPieces p;
  ASSERT_TRUE(SplitUrl("HTTPS://user:pw@Host.example:8443/a/b?c=d#frag", &p));
  EXPECT_TRUE(p.secure);
  EXPECT_EQ(p.host, "Host.example");
  EXPECT_EQ(p.port, 8443);
  EXPECT_EQ(p.path, "/a/b");
  EXPECT_EQ(p.extra, "?c=d");
  // Reuses `p`, so the default port and the empty path also show that nothing is left over from
  // the URL before.
  ASSERT_TRUE(SplitUrl("http://[::1]?q", &p));
  EXPECT_EQ(p.host, "[::1]");
  EXPECT_EQ(p.port, 80);
  EXPECT_EQ(p.path, "");
  EXPECT_EQ(p.extra, "?q");
  // In order: empty text, no scheme, another scheme, no host, port zero, a port one above the
  // range, a letter in the port, and a bracket that is not closed.
  for (const char* bad : {"", "example.com/", "ftp://h/", "http:///p", "http://h:0/",
                          "http://h:65536/", "http://h:8x/", "http://[::1/"}) {
    EXPECT_FALSE(SplitUrl(bad, &p)) << bad;
  }
}

}  // namespace
}  // namespace xlpush
