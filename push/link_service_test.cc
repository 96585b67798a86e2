// The link service against answers as WeChat's server API writes them (errmsg with its request
// id), as recorded from the developer documentation's examples and the developer community's
// reports.
#include "push/link_service.h"

#include <gtest/gtest.h>

#include "formats/script_json.h"
#include "platform/gbk.h"
#include "push/failure_texts.h"
#include "tests/push_support/fake_push_services.h"

namespace xlpush {
namespace {

class LinkServiceTest : public ::testing::Test {
 protected:
  fakes::RecordedAnswers requests_;
  ScriptJson json_;
  WeChatLinkService links_{&requests_, &json_, "https://wx.test"};
};

TEST_F(LinkServiceTest, TheTokenBodyCarriesTheAppidAndSecretAndNothingElse) {
  const std::string head =
      "https://wx.test/cgi-bin/stable_token {\r\n"
      "    \"grant_type\": \"client_credential\",\r\n    \"appid\": \"";
  const std::string tail =
      "\",\r\n    \"secret\": \"SECRET\",\r\n    \"force_refresh\": false\r\n}\r\n";
  struct Case {
    Text appid, inBody;
  };
  const Case cases[] = {
      {"wx7a0b9e3f8d2c61e0", "wx7a0b9e3f8d2c61e0"},
      {"wx0123456789abcdef", "wx0123456789abcdef"},
      {"", ""},
      // Neither breaks the JSON nor takes the secret's place.
      {"wx\"appsecret\\", "wx\\\"appsecret\\\\"},
  };
  for (const Case& c : cases) {
    requests_.requests.clear();
    requests_.answers = {R"({"access_token":"86_TOKEN","expires_in":7200})"};
    EXPECT_EQ(links_.Token(c.appid, "SECRET").token, "86_TOKEN");
    ASSERT_EQ(requests_.requests.size(), 1u);
    EXPECT_EQ(requests_.requests[0], head + c.inBody + tail) << c.appid;
  }
}

TEST(KeptTokenServiceTest, OneRequestWhileTheTokenIsValidNoneKeptWithoutExpiresIn) {
  fakes::RecordedAnswers requests;
  ScriptJson json;
  int64_t now = 1000;
  WeChatLinkService links(&requests, &json, "https://wx.test", [&now] { return now; });
  requests.answers = {R"({"access_token":"T1","expires_in":7200})",
                      R"({"access_token":"T2","expires_in":"7200"})", R"({"access_token":"T3"})",
                      R"({"access_token":"T4"})", R"({"errcode":40125,"errmsg":"bad"})"};
  EXPECT_EQ(links.Token("wx1", "S").token, "T1");
  now += 7200 - 301;
  EXPECT_EQ(links.Token("wx1", "S").token, "T1");
  EXPECT_EQ(requests.requests.size(), 1u);
  now += 1;  // five minutes before it expires: WeChat hands out the next one
  EXPECT_EQ(links.Token("wx1", "S").token, "T2");
  // Dropped (refused by WeChat, or listening stopped): asked anew; kept no longer without
  // expires_in.
  links.DropToken();
  EXPECT_EQ(links.Token("wx1", "S").token, "T3");
  EXPECT_EQ(links.Token("wx1", "S").token, "T4");
  // A failed answer keeps nothing either, and the next call asks again.
  EXPECT_TRUE(links.Token("wx1", "S").failure.failed());
  EXPECT_EQ(requests.requests.size(), 5u);
  // Listening stopped and started again: a new run keeps no token of the one before.
  requests.answers = {R"({"access_token":"T5","expires_in":7200})",
                      R"({"access_token":"T6","expires_in":7200})"};
  links.ListeningRun(1);
  EXPECT_EQ(links.Token("wx1", "S").token, "T5");
  links.ListeningRun(1);
  EXPECT_EQ(links.Token("wx1", "S").token, "T5");
  links.ListeningRun(2);
  EXPECT_EQ(links.Token("wx1", "S").token, "T6");
}

TEST_F(LinkServiceTest, AShortLinkForAPostsPage) {
  requests_.answers = {
      R"({"errcode":0,"errmsg":"ok","link":"#\u5c0f\u7a0b\u5e8f://forum/tovaldrin/Cx9Yz"})"};
  const ShortLinkResult link = links_.ShortLink("86_T/K", "107");
  EXPECT_FALSE(link.failure.failed());
  EXPECT_EQ(link.code, "Cx9Yz");
  EXPECT_EQ(requests_.requests,
            std::vector<std::string>{
                "https://wx.test/wxa/genwxashortlink?access_token=86_T%2FK {\r\n"
                "    \"page_url\": \"mq_lintra/pages/packageA/article/index?id=107\",\r\n"
                "    \"page_title\": \"tovaldrin\", \r\n    \"is_permanent\":false\r\n}"});
}

TEST_F(LinkServiceTest, AnAnswerWithoutTheResultNamesTheCauseAndWhatToDo) {
  struct Case {
    const char* answer;
    const char16_t* expected;
  };
  const Case cases[] = {
      {R"({"errcode":40001,"errmsg":"invalid credential, access_token is invalid or not latest, could get access_token by getStableAccessToken, more details at https://mmbizurl.cn/s/JtxxFh33r rid: 6582b3c8-3b4e5a2f-1c2d3e4f"})",
       u"AppSecret 不正确（40001）：请从小程序管理后台重新复制 AppSecret"},
      {R"({"errcode":40125,"errmsg":"invalid appsecret rid: 6582b3c8-0d1e2f3a-4b5c6d7e"})",
       u"AppSecret 无效（40125）：请从小程序管理后台重新复制 AppSecret"},
      {R"({"errcode":40013,"errmsg":"invalid appid rid: 6582b3c8-11223344-55667788"})",
       u"APPID 不正确（40013）：请核对小程序的 APPID"},
      {R"({"errcode":40164,"errmsg":"invalid ip 203.0.113.7 ipv6 ::ffff:203.0.113.7, not in whitelist, rid: 6582b3c8-0a0b0c0d-0e0f1011"})",
       u"本机 IP 203.0.113.7 不在小程序的接口 IP "
       u"白名单中（40164）：请在小程序管理后台把它加入白名单"},
      {R"({"errcode":45009,"errmsg":"reach max api daily quota limit rid: 6582b3c8-1a2b3c4d-5e6f7a8b"})",
       u"今天的短链接调用次数已用完（45009）：请明天再试"},
      {R"({"errcode":40066,"errmsg":"invalid url rid: 6582b3c8-22334455-66778899"})",
       u"页面路径不是小程序已发布的页面（40066）：请确认小程序已发布帖子页面"},
      {R"({"errcode":85400,"errmsg":"long-term link count reach limit rid: 6582b3c8-3344-5566"})",
       u"永久短链接的数量已用完（85400）：请改用短期链接"},
      {R"({"errcode":48001,"errmsg":"api unauthorized rid: 6582b3c8-44556677-8899aabb"})",
       u"小程序没有这个接口的权限（48001）：请在小程序管理后台开通"},
      {R"({"errcode":-1,"errmsg":"system error rid: 6582b3c8-55667788-99aabbcc"})",
       u"微信服务器繁忙（-1）：下一轮会自动重试"},
      {R"({"errcode":"40001","errmsg":"code as a string"})",
       u"AppSecret 不正确（40001）：请从小程序管理后台重新复制 AppSecret"},
      // An unknown code: its number and errmsg.
      {R"({"errcode":47001,"errmsg":"data format error rid: 6582b3c8-66"})",
       u"微信返回错误 47001：data format error rid: 6582b3c8-66"},
      {R"({"errcode":40164,"errmsg":"not in whitelist"})",
       u"本机 IP ? 不在小程序的接口 IP 白名单中（40164）：请在小程序管理后台把它加入白名单"},
      // Nothing, something that is not JSON, or JSON without an error.
      {"", u"连不上微信服务器：请检查本机网络"},
      // The operator is told the kind and size of such an answer, never its text.
      {"<html><body>502 Bad Gateway</body></html>",
       u"微信服务器的回答无法识别：HTML 页面，41 字节"},
      {"Bad Gateway", u"微信服务器的回答无法识别：11 字节"},
      {R"({"errcode":0,"errmsg":"ok"})", u"微信服务器的回答里没有结果：JSON，27 字节"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The same answer means the same to both requests.
    requests_.answers = {c.answer, c.answer};
    const TokenResult token = links_.Token("wx7a0b9e3f8d2c61e0", "SECRET");
    EXPECT_EQ(token.token, "");
    EXPECT_EQ(GbkToUtf8(FailureText(token.failure)), GbkToUtf8(Gbk(c.expected)));
    const ShortLinkResult link = links_.ShortLink("86_TOKEN", "107");
    EXPECT_EQ(link.code, "");
    EXPECT_EQ(GbkToUtf8(FailureText(link.failure)), GbkToUtf8(Gbk(c.expected)));
  }
}

TEST_F(LinkServiceTest, AnAnswerEchoingTheRequestKeepsNoCredential) {
  const Text secret = "0123456789abcdef0123456789abcdef";
  requests_.answers = {"<html>bad request: {\"secret\": \"" + secret + "\"}</html>",
                       R"({"errcode":40999,"errmsg":"echo )" + secret + "\"}",
                       R"({"errcode":40001,"errmsg":"token 86_AbCdEfGhIjKlMnOp is invalid"})"};
  for (int k = 0; k < 2; ++k) {
    const TokenResult token = links_.Token("wx7a0b9e3f8d2c61e0", secret);
    EXPECT_EQ(token.failure.detail.find(secret.substr(0, 8)), Text::npos) << token.failure.detail;
    EXPECT_EQ(token.failure.errmsg.find(secret.substr(0, 8)), Text::npos);
    EXPECT_EQ(FailureText(token.failure).find(secret.substr(0, 8)), Text::npos);
  }
  const ShortLinkResult link = links_.ShortLink("86_AbCdEfGhIjKlMnOp", "1");
  EXPECT_EQ(link.failure.errmsg.find("86_AbCdEfGhIjKlMnOp"), Text::npos) << link.failure.errmsg;
  EXPECT_EQ(link.failure.detail.find("86_AbCdEfGhIjKlMnOp"), Text::npos) << link.failure.detail;
}

}  // namespace
}  // namespace xlpush
