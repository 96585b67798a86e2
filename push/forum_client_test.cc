// The forum client against answers as the forum writes them (base64 of PHP's urlencode of its
// JSON), over request operations that record each request and give back the next answer.
#include "push/forum_client.h"

#include <gtest/gtest.h>

#include "formats/script_json.h"
#include "platform/gbk.h"
#include "push/failure_texts.h"
#include "tests/push_support/fake_push_services.h"
#include "web/encodings.h"

namespace xlpush {
namespace {

// The forum's answer for a JSON text: every byte percent-encoded, then base64.
Text ForumAnswer(std::string_view json) { return Base64Encode(PercentEncodeEveryByte(json)); }

class ForumClientTest : public ::testing::Test {
 protected:
  fakes::RecordedAnswers requests_;
  ScriptJson json_;
  WebForumClient forum_{&requests_, &json_};
  const ForumSite site_{"http://forum.test", "1.2.9", "3"};
};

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

TEST_F(ForumClientTest, AListPageAndAPostAsTheForumAnswersThem) {
  requests_.answers = {
      ForumAnswer(R"({"status":"success","info":[{"id":108,"title":"a"},{"id":"107"},{"x":1}]})"),
      ForumAnswer(R"({"status":"success","info":{"chun_text":"\u4e2d\u6587 text"}})")};
  const ForumPage page = forum_.ListPage(site_, 2);
  EXPECT_FALSE(page.failure.failed());
  // An entry without an id still counts as one.
  EXPECT_EQ(page.ids, (std::vector<Text>{"108", "107", ""}));
  const ForumPost post = forum_.Post(site_, "1&x=2");
  EXPECT_FALSE(post.failure.failed());
  EXPECT_EQ(post.text, Gbk(u"中文 text"));

  const std::string script = "http://forum.test/addons/mq_lintra/web/index.php?s=/api/User/";
  const std::string form = "&account_info=release&version=1.2.9&much_id=3&user_open_type=0";
  EXPECT_EQ(requests_.requests, (std::vector<std::string>{
                                    script + "get_index_list order_time=fatie&index_page=2" + form,
                                    script + "get_article_info&id=1%26x%3D2" + form + " "}));
}

TEST_F(ForumClientTest, AListPageThatGivesNoPostsSaysWhyOnce) {
  struct Case {
    Text answer;
    FailureReason reason;
    const char16_t* text;
  };
  const Case cases[] = {
      {"", FailureReason::kForumUnreachable, u"连不上论坛（200 OK）：请检查溪岚汇域名和网络"},
      {"<html><body>404 Not Found</body></html>", FailureReason::kForumNotBase64,
       u"论坛的回答不是 base64 编码：请检查溪岚汇域名是否指向论坛"},
      {Base64Encode("%3Chtml%3E"), FailureReason::kForumNotJson,
       u"论坛的回答解码后不是 JSON：请检查版本号和应用ID"},
      // Lenient readers take these; the forum never writes them, so they are no answer of it.
      {ForumAnswer(R"({"info":[{"id":1},]})"), FailureReason::kForumNotJson,
       u"论坛的回答解码后不是 JSON：请检查版本号和应用ID"},
      {ForumAnswer(R"({'info':[{'id':1}]})"), FailureReason::kForumNotJson,
       u"论坛的回答解码后不是 JSON：请检查版本号和应用ID"},
      {ForumAnswer(R"({"status":"success","info":[]})"), FailureReason::kForumEmptyList,
       u"论坛的帖子列表是空的：请检查版本号和应用ID"},
      {ForumAnswer(R"({"status":"error","msg":"much_id"})"), FailureReason::kForumEmptyList,
       u"论坛的帖子列表是空的：请检查版本号和应用ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    requests_.answers = {c.answer};
    const ForumPage page = forum_.ListPage(site_, 1);
    EXPECT_EQ(page.ids, std::vector<Text>{});
    EXPECT_EQ(page.failure.reason, c.reason);
    EXPECT_EQ(GbkToUtf8(FailureText(page.failure)), GbkToUtf8(Gbk(c.text)));
  }
}

TEST_F(ForumClientTest, APostWithoutTextNamesItsIdAndLeavesNothingOfTheLastAnswer) {
  // An error page or no answer is a post that could not be read (it waits for the next cycle); a
  // decoded answer without text is a post without text (a picture post goes with its link).
  requests_.answers = {ForumAnswer(R"({"info":{"chun_text":"old"}})"), "<html>500</html>", "",
                       ForumAnswer(R"({"status":"error","msg":"gone"})")};
  EXPECT_EQ(forum_.Post(site_, "1").text, "old");
  const struct {
    const char* id;
    FailureReason reason;
    const char* text;
  } cases[] = {
      {"2", FailureReason::kPostUnreadable,
       "帖子 2 读不到（论坛没有回答或回答无法解码）：先不推送，下一轮再试"},
      {"3", FailureReason::kPostUnreadable,
       "帖子 3 读不到（论坛没有回答或回答无法解码）：先不推送，下一轮再试"},
      {"4", FailureReason::kPostWithoutText, "帖子 4 的回答里没有正文：请在论坛里查看这个帖子"},
  };
  for (const auto& c : cases) {
    const ForumPost post = forum_.Post(site_, c.id);
    EXPECT_EQ(post.text, "");
    EXPECT_EQ(post.failure.reason, c.reason);
    EXPECT_EQ(GbkToUtf8(FailureText(post.failure)), c.text);
  }
  EXPECT_EQ(json_.GetText("info['chun_text']"), "");
}

}  // namespace
}  // namespace xlpush
