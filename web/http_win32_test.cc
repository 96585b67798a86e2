// The Windows HTTP stacks' certificate checks, against the loopback servers: without extra roots
// only the system's roots count, and with them the adapter's own check still refuses a
// certificate for another host name (the stacks' own name check is off in that mode).
#include <gtest/gtest.h>

#include <string>

#include "platform/gbk.h"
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

TEST(WindowsHttpStacks, CertificatesAreCheckedWithAndWithoutExtraRoots) {
  auto& s = LoopbackServers::Get();
  ASSERT_NE(s.httpsPort, 0);
  s.Script(R"({"default": {"body": "secret"}})");
  const std::string good = s.Https() + "/";
  const std::string badHost = "https://127.0.0.1:" + std::to_string(s.badhostPort) + "/";

  const Outcome trusted = AllThree(good);
  EXPECT_EQ(trusted.text, "secret");
  EXPECT_EQ(trusted.object, "secret");
  EXPECT_EQ(trusted.simple, "secret");

  const Outcome wrongName = AllThree(badHost);
  EXPECT_EQ(GbkToUtf8(wrongName.status), "711 发送请求失败!");
  EXPECT_EQ(wrongName.object, "");
  EXPECT_EQ(wrongName.simple, "");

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

}  // namespace
}  // namespace xlpush
