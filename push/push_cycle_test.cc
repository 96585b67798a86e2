/*
 * Exercises the push cycle against fakes for the forum, the settings and the sender, and checks
 * its three text helpers directly. A cycle test typically publishes a range of posts, arranges a
 * failure or a hook, calls Run(), and then compares the report, the attempted sends, the ledger
 * text and the recorded requests. The fakes and the files on disk belong to the fixture and
 * outlive one pass of a table loop, so the loops clear what they are about to compare. Messages
 * and requests are compared as whole strings, so a changed separator, blank or field order fails
 * here.
 */
#include "push/push_cycle.h"

#include <gtest/gtest.h>

#include "push/cycle_fixture.h"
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
  // "<" is outside the base64 alphabet, so an HTML error page yields empty text rather than stray
  // bytes.
  EXPECT_EQ(ForumDecode("<html><body>500</body></html>"), "");
  EXPECT_EQ(ForumDecode(""), "");
}

TEST(PushCycleValuesTest, OutsideValuesCannotChangeTheRequests) {
  // Ids and tokens the services really give pass unchanged.
  EXPECT_EQ(QueryValue("1234"), "1234");
  EXPECT_EQ(QueryValue("86_aZ-09_x.y~"), "86_aZ-09_x.y~");
  // "&" becomes %26, "=" %3D, the blank %20 (not "+") and "#" %23, so the value stays one
  // parameter and cannot add a second much_id or start a fragment.
  EXPECT_EQ(QueryValue("1&much_id=2 #"), "1%26much_id%3D2%20%23");
  // Escaping works byte by byte: the two bytes of one GBK character give two escapes, %D6%D0.
  EXPECT_EQ(QueryValue("\"a\xD6\xD0\""), "%22a%D6%D0%22");
  EXPECT_EQ(JsonStringContent("mq_lintra/pages/packageA/article/index?id=12"),
            "mq_lintra/pages/packageA/article/index?id=12");
  EXPECT_EQ(JsonStringContent("1\",\"page_title\":\"x\\\r\n"),
            "1\\\",\\\"page_title\\\":\\\"x\\\\\\u000d\\u000a");
}

using PushCycleTest = CycleFixture;

TEST_F(PushCycleTest, OneCycleWithEachServiceFailingInTurn) {
  const Text fiveWithoutLinks = [] {
    Text m;
    for (const int id : {107, 106, 105, 104, 103}) {
      m += (m.empty() ? "" : "\r\r") + Hanzi(id) + "\rmp://";
    }
    return m;
  }();
  // The three CRs before C105 are the two that separate posts plus the one that ends the empty
  // snippet of post 105.
  const Text withoutPost105 = Message({107, 106}) + "\r\r\rmp://C105\r\r" + Message({104, 103});
  struct Case {
    const char* name;
    const char* ledgerBefore;  // nullptr: no file
    const char* failing;       // one answer of the fakes that fails, or ""
    Text message;              // sent to both groups; empty: nothing sent
    // New ids go after the ones already there: 107 added to 103 to 106 ends up last, while a first
    // run writes its ids newest first.
    const char* ledgerAfter;   // nullptr: no file
    CycleStep failed;
    int requests;
  };
  // Requests add up as one for the token, one for the list page and two per new post (text and
  // link): 2 + 2 * 5 = 12, 2 + 2 * 1 = 4, and 2 when no post is taken. A failed token, post or
  // link does not lower the count, because the cycle carries on; a failed or empty list ends it.
  const Case cases[] = {
      {"first run", nullptr, "", Message({107, 106, 105, 104, 103}),
       "107\r\n106\r\n105\r\n104\r\n103", CycleStep::kNone, 12},
      {"nothing new", "103\r\n104\r\n105\r\n106\r\n107", "", "", "103\r\n104\r\n105\r\n106\r\n107",
       CycleStep::kNone, 2},
      {"one new post", "103\r\n104\r\n105\r\n106", "", Message({107}),
       "103\r\n104\r\n105\r\n106\r\n107", CycleStep::kNone, 4},
      {"no token", nullptr, "token", fiveWithoutLinks, "107\r\n106\r\n105\r\n104\r\n103",
       CycleStep::kToken, 12},
      {"no post list", nullptr, "list:1", "", nullptr, CycleStep::kList, 2},
      {"empty post list", nullptr, "empty:1", "", nullptr, CycleStep::kList, 2},
      {"a post without text", nullptr, "post:105", withoutPost105,
       "107\r\n106\r\n105\r\n104\r\n103", CycleStep::kPost, 12},
      {"no short links", nullptr, "link", fiveWithoutLinks, "107\r\n106\r\n105\r\n104\r\n103",
       CycleStep::kShortLink, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids or undelivered messages left by the previous case would change which posts count as new
    // and what gets sent.
    std::filesystem::remove(Sub("id.txt"));
    std::filesystem::remove(Sub("outbox.txt"));
    if (c.ledgerBefore) WriteLedger(c.ledgerBefore);
    Publish(107, 101);
    forum_.failing = {c.failing};
    forum_.requests.clear();
    sender_.sent.clear();

    const CycleReport report = Run();
    EXPECT_TRUE(report.ran);
    EXPECT_EQ(report.failedStep, c.failed);
    if (c.message.empty()) {
      EXPECT_EQ(Sends(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(Sends(), (std::vector<std::string>{"g1: " + c.message, "g2: " + c.message}));
    }
    // nullptr is mapped to empty text because a string cannot be compared with a null char
    // pointer; a missing ledger and an empty one therefore pass alike.
    EXPECT_EQ(LedgerText(), c.ledgerAfter ? c.ledgerAfter : "");
    EXPECT_EQ(static_cast<int>(forum_.requests.size()), c.requests);
  }
}

TEST_F(PushCycleTest, RequestsCarryTheSettings) {
  // One post, new: the whole first page was new, so the second is asked for (and is empty).
  Publish(107, 107);
  Run();
  const std::string script = "http://forum.test/addons/mq_lintra/web/index.php?s=/api/User/";
  const std::string form = "&account_info=release&version=1.2.9&much_id=3&user_open_type=0";
  // Order matters here: both list pages are fetched before any post is read, and the link comes
  // after its post. An entry is the address, a blank and the body, which is why the post request,
  // having no body, ends in a blank.
  EXPECT_EQ(forum_.requests,
            (std::vector<std::string>{
                "https://wx.test/cgi-bin/stable_token {\r\n"
                "    \"grant_type\": \"client_credential\",\r\n"
                "    \"appid\": \"wx7a0b9e3f8d2c61e0\",\r\n    \"secret\": \"SECRET\",\r\n"
                "    \"force_refresh\": false\r\n}\r\n",
                script + "get_index_list order_time=fatie&index_page=1" + form,
                script + "get_index_list order_time=fatie&index_page=2" + form,
                script + "get_article_info&id=107" + form + " ",
                "https://wx.test/wxa/genwxashortlink?access_token=TOKEN_1 {\r\n"
                "    \"page_url\": \"mq_lintra/pages/packageA/article/index?id=107\",\r\n"
                "    \"page_title\": \"tovaldrin\", \r\n    \"is_permanent\":false\r\n}"}));
  EXPECT_EQ(sender_.sent.at(0).robot, "wxid_robot");
}

TEST_F(PushCycleTest, AFailingSendIsReportedAndTheNextGroupFollows) {
  Publish(107, 107);
  sender_.failingGroups = {"g1"};
  const CycleReport report = Run();
  // Sends() lists attempts, so the failed one to g1 appears as well; only report.sent and
  // report.sendFailures tell the two apart.
  EXPECT_EQ(Sends(), (std::vector<std::string>{"g1: " + Message({107}), "g2: " + Message({107})}));
  EXPECT_EQ(report.failedStep, CycleStep::kSend);
  EXPECT_EQ(report.failureDetail, "robot offline");
  EXPECT_EQ(report.sent, 1);
  EXPECT_EQ(report.sendFailures, 1);
  // The id is recorded before the first send, so the failure at g1 does not make post 107 new
  // again.
  EXPECT_EQ(LedgerText(), "107");
}

TEST_F(PushCycleTest, SettingsGoneMidCycleEndIt) {
  // The window is destroyed while the newest-posts request lets its events through.
  Publish(107, 103);
  forum_.duringTextRequest = [this] { settings_.alive = false; };
  const CycleReport report = Run();
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(Sends(), std::vector<std::string>{});
  EXPECT_EQ(LedgerText(), "");
  // The token and the list page were requested before the stop took effect; no post text was asked
  // for after it.
  EXPECT_EQ(forum_.requests.size(), 2u);
}

TEST_F(PushCycleTest, ACycleAskedForDuringACycleDoesNotRun) {
  Publish(107, 107);
  CycleReport inner;
  // The hook runs inside the outer cycle's text request. The refused inner cycle makes no request
  // itself, so the hook does not call itself again.
  forum_.duringTextRequest = [&] { inner = Run(); };
  EXPECT_TRUE(Run().ran);
  EXPECT_FALSE(inner.ran);
  EXPECT_EQ(sender_.sent.size(), 2u);
}

TEST_F(PushCycleTest, TokenBodyCarriesTheAppidSetting) {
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
    settings_.values[Setting::kAppid] = c.appid;
    forum_.requests.clear();
    Run();
    // Stops the test before requests[0] is read from an empty list. The token request comes first,
    // so that entry is the one carrying the appid.
    ASSERT_FALSE(forum_.requests.empty());
    EXPECT_EQ(forum_.requests[0], head + c.inBody + tail) << c.appid;
  }
}

}  // namespace
}  // namespace xlpush
