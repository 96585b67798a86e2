#include "push/push_cycle.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "web/encodings.h"

namespace xlpush {
namespace {

TEST(ForumDecodeTest, Base64ThenRawPercentDecoding) {
  struct Case {
    const char* percent;  // what the forum's urlencode(json_encode(...)) writes
    const char* json;
  };
  // Encoded texts as PHP's urlencode writes them: "+" for blanks, %XX for the rest.
  const Case cases[] = {
      {"%7B%22info%22%3A%5B%7B%22id%22%3A123%7D%5D%7D", R"({"info":[{"id":123}]})"},
      {"%7B%22t%22%3A%22%5Cu4e2d+a%5C%2Fb%22%7D", R"({"t":"\u4e2d a\/b"})"},
      // Percent-encoded bytes are taken raw: no UTF-8 decoding, %D6%D0 is GBK 中.
      {"%D6%D0", "\xD6\xD0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForumDecode(Base64Encode(c.percent)), c.json) << c.json;
  EXPECT_EQ(ForumDecode("<html><body>500</body></html>"), "");
  EXPECT_EQ(ForumDecode(""), "");
}

TEST(PushCycleValuesTest, OutsideValuesCannotChangeTheRequests) {
  // Ids and tokens the services really give pass unchanged.
  EXPECT_EQ(QueryValue("1234"), "1234");
  EXPECT_EQ(QueryValue("86_aZ-09_x.y~"), "86_aZ-09_x.y~");
  EXPECT_EQ(QueryValue("1&much_id=2 #"), "1%26much_id%3D2%20%23");
  EXPECT_EQ(QueryValue("\"a\xD6\xD0\""), "%22a%D6%D0%22");
  EXPECT_EQ(JsonStringContent("mq_lintra/pages/packageA/article/index?id=12"),
            "mq_lintra/pages/packageA/article/index?id=12");
  EXPECT_EQ(JsonStringContent("1\",\"page_title\":\"x\\\r\n"),
            "1\\\",\\\"page_title\\\":\\\"x\\\\\\u000d\\u000a");
}

TEST(PushCycleValuesTest, WeChatApiBaseFromTheEnvironment) {
  {
    test_support::ScopedEnv unset("XLPUSH_WECHAT_API_BASE", std::nullopt);
    EXPECT_EQ(WeChatApiBase(), XL_WECHAT_API_BASE);
  }
  {
    test_support::ScopedEnv empty("XLPUSH_WECHAT_API_BASE", "");
    EXPECT_EQ(WeChatApiBase(), XL_WECHAT_API_BASE);
  }
  test_support::ScopedEnv set("XLPUSH_WECHAT_API_BASE", "https://127.0.0.1:8443");
  EXPECT_EQ(WeChatApiBase(), "https://127.0.0.1:8443");
}

}  // namespace
}  // namespace xlpush
