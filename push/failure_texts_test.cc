/*
 * Checks the operator's sentences word for word, from the raw answer or reason to the finished
 * text. Two tables pair inputs with expected sentences, and a separate test covers the shortening
 * of long details. The expected UTF-16 goes through Gbk and both sides are then compared as UTF-8,
 * so a mismatch prints readably. The sentences are spelled out here, so a change of wording in the
 * tested templates has to be repeated in these tables.
 */
#include "push/failure_texts.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "web/encodings.h"

namespace xlpush {
namespace {

// Answers as WeChat's server API writes them (errmsg with its request id), as recorded from the
// developer documentation's examples and the developer community's reports.
TEST(FailureTextsTest, WeChatAnswersNameTheCauseAndWhatToDo) {
  struct Case {
    const char* answer;
    const char16_t* expected;
  };
  // The known codes carry long errmsgs that must not show up in the result, apart from the IP of
  // 40164. The details that are quoted stay under 80 bytes, so they are expected whole. An errcode
  // sent as the string "40001" has to find the same row as the number, and a 40164 without an
  // address shows "?".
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
      {"<html><body>502 Bad Gateway</body></html>",
       u"微信服务器的回答无法识别：<html><body>502 Bad Gateway</body></html>"},
      {R"({"errcode":0,"errmsg":"ok"})",
       u"微信服务器的回答里没有结果：{\"errcode\":0,\"errmsg\":\"ok\"}"},
  };
  for (const Case& c : cases) {
    // The raw answer is printed on failure to tell which row it was.
    EXPECT_EQ(GbkToUtf8(WeChatAnswerText(c.answer)), GbkToUtf8(Gbk(c.expected))) << c.answer;
  }
}

TEST(FailureTextsTest, QuotedDetailsStayOnOneShortLine) {
  // The first 19 bytes leave room for 61 of the 200 x's. CR and LF become two blanks.
  const Text text = WeChatCodeText(12345, "line one\r\nline two " + std::string(200, 'x'));
  EXPECT_EQ(text.find('\r'), Text::npos);
  EXPECT_EQ(text.find('\n'), Text::npos);
  // The prefix takes 13 bytes, the number 5, the colon 2 and the cut detail 83, which makes 103.
  EXPECT_LT(text.size(), 120u);
  EXPECT_TRUE(text.ends_with("...")) << text;
  // A GBK character at the cut is kept whole or left out, never split.
  const Text hanzi = WeChatCodeText(1, Gbk(std::u16string(60, u'中')));
  // 60 characters are 120 bytes in GBK; 40 of them fill the 80 bytes, and the dots must follow a
  // whole character.
  EXPECT_TRUE(hanzi.ends_with(Gbk(u"中") + "...")) << GbkToUtf8(hanzi);
}

TEST(FailureTextsTest, ForumHostAndFileFailures) {
  struct Case {
    // Holds the finished GBK text, so all the calls run while the table is built, before the first
    // comparison.
    Text actual;
    const char16_t* expected;
  };
  // The ForumAnswerText rows reach its four exits in order: an empty answer, HTML that does not
  // decode, "%3Chtml%3E" that decodes to <html>, and an encoded {"info":[]}. The status "200 OK"
  // must not appear, since it is used only for an empty answer. The host's Chinese msg is passed
  // as GBK because details are inserted without conversion.
  const Case cases[] = {
      {ForumUnreachableText("711 Couldn't connect to server"),
       u"连不上论坛（711 Couldn't connect to server）：请检查溪岚汇域名和网络"},
      {ForumNotBase64Text(), u"论坛的回答不是 base64 编码：请检查溪岚汇域名是否指向论坛"},
      {ForumNotJsonText(), u"论坛的回答解码后不是 JSON：请检查版本号和应用ID"},
      {ForumEmptyListText(), u"论坛的帖子列表是空的：请检查版本号和应用ID"},
      {ForumAnswerText("", "712 Empty reply from server"),
       u"连不上论坛（712 Empty reply from server）：请检查溪岚汇域名和网络"},
      {ForumAnswerText("<html><body>404 Not Found</body></html>", "200 OK"),
       u"论坛的回答不是 base64 编码：请检查溪岚汇域名是否指向论坛"},
      {ForumAnswerText(Base64Encode("%3Chtml%3E"), "200 OK"),
       u"论坛的回答解码后不是 JSON：请检查版本号和应用ID"},
      {ForumAnswerText(Base64Encode("%7B%22info%22%3A%5B%5D%7D"), "200 OK"),
       u"论坛的帖子列表是空的：请检查版本号和应用ID"},
      {PostWithoutTextText("123"), u"帖子 123 的回答里没有正文：请在论坛里查看这个帖子"},
      {SendRefusedText(Gbk(u"发送消息过于频繁，可稍后再试")),
       u"主机拒绝发送（发送消息过于频繁，可稍后再试）：请检查机器人是否在线、机器人ID和群ID是否正"
       u"确"},
      {SendRefusedText(""), u"主机拒绝发送：请检查机器人是否在线、机器人ID和群ID是否正确"},
      {HostLibraryMissingText(), u"找不到主机的接口库 QxWeChatApi.DLL：请在主机程序里运行插件"},
      {LedgerNotWritableText("No space left on device"),
       u"无法写入 id.txt（No space left on device）：请检查磁盘空间和文件权限"},
      {OutboxNotWritableText("Permission denied"),
       u"无法写入发件箱（Permission denied）：请检查磁盘空间和文件权限"},
  };
  for (const Case& c : cases) EXPECT_EQ(GbkToUtf8(c.actual), GbkToUtf8(Gbk(c.expected)));
}

}  // namespace
}  // namespace xlpush
