// HostApi against the fake host library: the reply envelope, the records decoded from "result",
// list walking, and what reaches the host.
#include "host/host_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/fake_host_library.h"
#include "platform/gbk.h"

namespace xlpush {
namespace {

using ::testing::ElementsAre;

// The test framework builds a new fixture for each TEST_F, so canned replies and recorded calls do
// not leak from one test to the next.
class HostApiTest : public ::testing::Test {
 protected:
  // Declared before api_ because members are initialised in declaration order and destroyed in
  // reverse, so the fake exists for as long as the HostApi that was given its address.
  FakeHostLibrary fake_;
  HostApi api_{&fake_};
};

// One row of the envelope table. The reply also serves as the expected return value, with a null
// pointer expected to come back as the empty text.
struct EnvelopeCase {
  const char* name;
  std::optional<std::string> reply;  // nullopt: the host returns a null pointer
  bool success;
  const char* msg;
};

// Success depends on the text of the top-level "code" member, not on its numeric value. The number
// 200 and the string "200" both read as 200, while "0200", " 200" and 200.0 keep their own
// spelling and so fail the comparison. A "code" nested under "result" does not count.
TEST_F(HostApiTest, EnvelopeSuccessIsCodeTextExactly200) {
  const EnvelopeCase cases[] = {
      {"number 200", R"({"code":200,"msg":"ok"})", true, "ok"},
      {"string 200 alone", R"({"code":"200"})", true, ""},
      {"blanks around members", " { \"code\" : 200 , \"msg\" : \"done\" } ", true, "done"},
      {"string 0200", R"({"code":"0200","msg":"no"})", false, "no"},
      {"string with leading blank", R"({"code":" 200"})", false, ""},
      {"real 200.0", R"({"code":200.0})", false, ""},
      {"201", R"({"code":201,"msg":"busy"})", false, "busy"},
      {"missing code", R"({"msg":"who"})", false, "who"},
      {"empty code", R"({"code":""})", false, ""},
      {"code nested", R"({"result":{"code":200}})", false, ""},
      {"not JSON", "error", false, ""},
      {"array", "[200]", false, ""},
      {"empty text", "", false, ""},
      {"null pointer", std::nullopt, false, ""},
      {"escape stays", R"({"code":200,"msg":"\u4f60ok"})", true, R"(\u4f60ok)"},
  };
  // Both outputs start from values that the row does not expect, so an operation that leaves one
  // untouched fails the test instead of passing by luck.
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply) {
      fake_.Reply("Api_SendTextMsg", *c.reply);
    } else {
      // A null pointer takes a different path through the fake than an empty text, yet both rows
      // expect the same outcome: empty reply, no success, empty message.
      fake_.ReplyNull("Api_SendTextMsg");
    }
    bool success = !c.success;
    Text msg = "previous message";
    const Text reply = api_.SendTextMsg("r", "t", "m", &success, &msg);
    // The reply is returned whole even when it is not JSON or reports a failure, so a caller can
    // still look at the raw text.
    EXPECT_EQ(reply, c.reply.value_or(""));
    EXPECT_EQ(success, c.success);
    EXPECT_EQ(msg, c.msg);
  }
}

// Covers the four ways to pass the two outputs: neither, success alone, message alone, and (in the
// other tests) both. A null success pointer holds the place when just the message is wanted.
TEST_F(HostApiTest, OutParametersMayBeLeftOut) {
  fake_.Reply("Api_SendTextMsg", R"({"code":200})");
  EXPECT_EQ(api_.SendTextMsg("r", "t", "m"), R"({"code":200})");
  bool success = false;
  api_.SendTextMsg("r", "t", "m", &success);
  EXPECT_TRUE(success);
  Text msg = "x";
  api_.SendTextMsg("r", "t", "m", nullptr, &msg);
  // The old "x" must go: a reply without "msg" empties the message and does not keep the previous
  // one.
  EXPECT_EQ(msg, "");
}

TEST_F(HostApiTest, TextsReachTheHostByteForByteAndInOrder) {
  // GBK bytes (including 0x80, the euro sign), quotes and backslashes go unchanged; a text ends
  // at its first zero byte because the host receives C strings.
  const Text robot = Gbk(u"机器人") + "\x80";
  // The explicit lengths put zero bytes inside the string, which a plain literal would cut off.
  // The first literal has 12 visible bytes, so length 13 takes in its terminator; the second adds
  // another zero and "tail". The host should therefore see the first 12 bytes and nothing after
  // them.
  const Text message = std::string("say \"hi\"\\n\r\n", 13) + std::string("\0tail", 5);
  api_.SendTextMsg(robot, "123@chatroom", message);
  ASSERT_EQ(fake_.calls().size(), 1u);
  EXPECT_EQ(fake_.calls()[0].fn, "Api_SendTextMsg");
  EXPECT_THAT(fake_.calls()[0].args, ElementsAre(robot, "123@chatroom", "say \"hi\"\\n\r\n"));
}

// Runs the operations once in a fixed order and compares the recorded calls with a table by
// position. A call added here needs its row at the same place in the table. No replies are set up,
// since just the outgoing side matters.
TEST_F(HostApiTest, EveryOperationCallsItsHostFunctionWithItsArguments) {
  std::vector<ContactInfo> contacts;
  std::vector<WeChatAccount> accounts;
  SelfInfo self;
  ContactInfo contact;
  StrangerInfo stranger;
  // Called once with the text alone and once with both numbers, to pin the defaults (0 and 0) and
  // to show that a negative number keeps its sign.
  api_.OutPutLog("log");
  api_.OutPutLog("log2", 3, -4);
  api_.GetVer();
  api_.Reload("reload");
  api_.GetSelfInfo("a", &self);
  api_.GetObjInfo("a", "b", &contact);
  api_.GetFriendList("a", "b", &contacts);
  api_.GetGroupList("a", "b", &contacts);
  api_.GetAppList("a", "b", &contacts);
  // The empty item list still fills the fourth argument: the host gets the text "[]", not an empty
  // string.
  api_.SendChatRecord("a", "b", "c", {});
  api_.GetWeChatList(&accounts);
  api_.SendImage("a", "b", "c");
  api_.SendFile("a", "b", "c");
  // The empty sixth text must keep its place; if it were dropped, "7" would move up one position.
  // The distinct digits here and in the next two calls likewise expose any swapped arguments.
  api_.SendShareUrl("1", "2", "3", "4", "5", "", "7");
  api_.SendSmallApp("1", "2", "3", "4", "5", "6", "7");
  api_.SendMusicShare("1", "2", "3", "4", "5", "6", "7", "8");
  api_.SendXml("a", "b", "c");
  api_.ConfirmReceipt("a", "b", "c");
  api_.AgreeFriend("a", "b", "c", "d");
  api_.AddFriendByV3("a", "b", "c", "d", 15);
  api_.AddFriendByWxid("a", "b", "c", "d");
  api_.GetStrangerInfo("a", "b", &stranger);
  api_.InviteGroup("a", "b", "c", -7);
  api_.DelFriend("a", "b");
  api_.SetObjRemark("a", "b", "c");
  api_.SetGroupNick("a", "b", "c");
  api_.SendCard("a", "b", "c");

  using Args = std::vector<std::string>;
  // The fake records arguments as text, so numbers appear here in decimal, such as "15" and "-7".
  const std::vector<std::pair<std::string, Args>> expected = {
      {"Api_OutPutLog", {"log", "0", "0"}},
      {"Api_OutPutLog", {"log2", "3", "-4"}},
      {"Api_GetVer", {}},
      {"Api_Reload", {"reload"}},
      {"Api_GetSelfInfo", {"a"}},
      {"Api_GetObjInfo", {"a", "b"}},
      {"Api_GetFriendList", {"a", "b"}},
      {"Api_GetGroupList", {"a", "b"}},
      {"Api_GetAppList", {"a", "b"}},
      {"Api_SendChatRecord", {"a", "b", "c", "[]"}},
      {"Api_GetWeChatList", {}},
      {"Api_SendImage", {"a", "b", "c"}},
      {"Api_SendFile", {"a", "b", "c"}},
      {"Api_SendShareUrl", {"1", "2", "3", "4", "5", "", "7"}},
      {"Api_SendSmallApp", {"1", "2", "3", "4", "5", "6", "7"}},
      {"Api_SendMusicShare", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"Api_SendXml", {"a", "b", "c"}},
      {"Api_ConfirmReceipt", {"a", "b", "c"}},
      {"Api_AgreeFriend", {"a", "b", "c", "d"}},
      {"Api_AddFriendByV3", {"a", "b", "c", "d", "15"}},
      {"Api_AddFriendByWxid", {"a", "b", "c", "d"}},
      {"Api_GetStrangerInfo", {"a", "b"}},
      {"Api_InviteGroup", {"a", "b", "c", "-7"}},
      {"Api_DelFriend", {"a", "b"}},
      {"Api_SetObjRemark", {"a", "b", "c"}},
      {"Api_SetGroupNick", {"a", "b", "c"}},
      {"Api_SendCard", {"a", "b", "c"}},
  };
  // An assertion rather than an expectation, because the loop below indexes the recorded calls by
  // the table's size and would run past their end if calls were missing.
  ASSERT_EQ(fake_.calls().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fake_.calls()[i].fn, expected[i].first);
    EXPECT_EQ(fake_.calls()[i].args, expected[i].second) << expected[i].first;
  }
}

// The version text is no JSON, so it must come back unchanged. The null reply that follows shows
// that the earlier text is not kept for the next call.
TEST_F(HostApiTest, GetVerCopiesTheTextWithoutParsing) {
  fake_.Reply("Api_GetVer", "not json 1.2");
  EXPECT_EQ(api_.GetVer(), "not json 1.2");
  fake_.ReplyNull("Api_GetVer");
  EXPECT_EQ(api_.GetVer(), "");
}

// A function that the library lacks acts like a null reply: outputs are still reset, not left
// alone. The removed functions cover an operation with an envelope, one with a list, one returning
// plain text and one returning nothing.
TEST_F(HostApiTest, MissingFunctionsGiveEmptyResults) {
  fake_.Remove("Api_SendTextMsg");
  fake_.Remove("Api_GetFriendList");
  fake_.Remove("Api_GetVer");
  fake_.Remove("Api_OutPutLog");
  bool success = true;
  Text msg = "old";
  EXPECT_EQ(api_.SendTextMsg("r", "t", "m", &success, &msg), "");
  EXPECT_FALSE(success);
  EXPECT_EQ(msg, "");
  // Starts with two records so that the empty list afterwards proves it was cleared.
  std::vector<ContactInfo> list(2);
  api_.GetFriendList("r", "", &list, &success);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(api_.GetVer(), "");
  api_.OutPutLog("x");
  // With the functions gone there is nothing to call, so the fake must have recorded no calls.
  EXPECT_TRUE(fake_.calls().empty());
}

// Uses TEST instead of the fixture because the HostApi here is built without a fake and has to
// look for the real library itself. The result depends on where the binary runs: a host library
// within the loader's reach would change it.
TEST(HostApiSystemLibrary, MissingLibraryGivesEmptyResults) {
  // This test binary has no stand-in library beside it and none on the loader's path.
  HostApi api;
  bool success = true;
  Text msg = "old";
  std::vector<WeChatAccount> list(1);
  EXPECT_EQ(api.SendTextMsg("r", "t", "m", &success, &msg), "");
  EXPECT_FALSE(success);
  EXPECT_EQ(msg, "");
  EXPECT_EQ(api.GetWeChatList(&list, &success), "");
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(api.GetVer(), "");
  // There is no result to check; the call just has to return without a library to log to.
  api.OutPutLog("nothing to log to");
}

// Each field gets a different value, so two fields read from each other's member would show up.
TEST_F(HostApiTest, GetSelfInfoReadsEveryFieldFromResult) {
  fake_.Reply("Api_GetSelfInfo",
              R"({"code":200,"result":{"wxid":"w","wxNum":"n","nick":"k","device":"d",)"
              R"("phone":13800,"avatarUrl":"a","country":"CN","province":"p","city":"c",)"
              R"("email":"e","qq":true}})");
  // The same record is passed to both calls on purpose: the second one has to overwrite the values
  // left by the first.
  SelfInfo info;
  bool success = false;
  api_.GetSelfInfo("r", &info, &success);
  EXPECT_TRUE(success);
  EXPECT_EQ(info.wxid, "w");
  EXPECT_EQ(info.wxNum, "n");
  EXPECT_EQ(info.nick, "k");
  EXPECT_EQ(info.device, "d");
  EXPECT_EQ(info.phone, "13800");  // a number gives its literal text
  EXPECT_EQ(info.avatarUrl, "a");
  EXPECT_EQ(info.country, "CN");
  EXPECT_EQ(info.province, "p");
  EXPECT_EQ(info.city, "c");
  EXPECT_EQ(info.email, "e");
  EXPECT_EQ(info.qq, "true");

  // Without "result" every field is emptied, and a failed call still decodes.
  fake_.Reply("Api_GetSelfInfo", R"({"code":500})");
  api_.GetSelfInfo("r", &info, &success);
  EXPECT_FALSE(success);
  // Walks the fields by pointer so that one check serves them all. A field added to SelfInfo has
  // to be added to this list and to the reply above.
  for (const Text* field :
       {&info.wxid, &info.wxNum, &info.nick, &info.device, &info.phone, &info.avatarUrl,
        &info.country, &info.province, &info.city, &info.email, &info.qq}) {
    EXPECT_EQ(*field, "");
  }
}

// A null record or list skips the decoding but not the call: the reply is returned, and the
// envelope outputs are filled if asked for. One reply can serve all five functions since its
// "result" is not decoded here.
TEST_F(HostApiTest, LeftOutRecordsAndListsStillCallTheHost) {
  const Text reply = R"({"code":200,"msg":"ok","result":[{"wxid":"w"}]})";
  for (const char* fn : {"Api_GetSelfInfo", "Api_GetFriendList", "Api_GetWeChatList",
                         "Api_GetStrangerInfo", "Api_GetObjInfo"}) {
    fake_.Reply(fn, reply);
  }
  bool success = false;
  Text msg;
  EXPECT_EQ(api_.GetSelfInfo("r", nullptr, &success, &msg), reply);
  EXPECT_TRUE(success);
  EXPECT_EQ(msg, "ok");
  EXPECT_EQ(api_.GetObjInfo("r", "w", nullptr), reply);
  EXPECT_EQ(api_.GetFriendList("r", "", nullptr), reply);
  EXPECT_EQ(api_.GetWeChatList(nullptr), reply);
  EXPECT_EQ(api_.GetStrangerInfo("r", "v3", nullptr), reply);
  // Five operations, five recorded calls: leaving out the output never saves the trip to the host.
  EXPECT_EQ(fake_.calls().size(), 5u);
}

TEST_F(HostApiTest, GetObjInfoNumbersAndTheUntouchedAvatarMaxUrl) {
  struct Case {
    // Raw JSON pasted into the reply, so quotes belong to the value: R"("12")" is a JSON string,
    // while 12.9 is a number.
    const char* member_num;
    int32_t expected;
  };
  // Fractions are cut toward zero, so -12.9 gives -12 and not -13. Text that is no number gives 0.
  // 4294967297 is 2^32 + 1, and its low 32 bits leave 1.
  const Case cases[] = {{R"("12")", 12}, {"12.9", 12},  {"-12.9", -12},   {"true", 1},
                        {"null", 0},     {R"("x")", 0}, {"4294967297", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member_num);
    fake_.Reply("Api_GetObjInfo",
                std::string(R"({"code":200,"result":{"wxid":"w","remark":"r","sex":2,)") +
                    R"("avatarMinUrl":"min","avatarMaxUrl":"max","memberNum":)" + c.member_num +
                    "}}");
    ContactInfo info;
    // Two old values with opposite fates: avatarMaxUrl survives although the reply carries "max",
    // whereas nickWhole is emptied because the reply has no such member.
    info.avatarMaxUrl = "kept";
    info.nickWhole = "stale";
    api_.GetObjInfo("r", "w", &info);
    EXPECT_EQ(info.memberNum, c.expected);
    EXPECT_EQ(info.wxid, "w");
    EXPECT_EQ(info.remark, "r");
    EXPECT_EQ(info.sex, "2");
    EXPECT_EQ(info.avatarMinUrl, "min");
    EXPECT_EQ(info.avatarMaxUrl, "kept");
    EXPECT_EQ(info.nickWhole, "");
  }
  fake_.Reply("Api_GetObjInfo", R"({"code":200,"result":{}})");
  ContactInfo info;
  // Starts from 5 because a new record already holds 0, which would hide a number that was not
  // written.
  info.memberNum = 5;
  api_.GetObjInfo("r", "w", &info);
  EXPECT_EQ(info.memberNum, 0);
}

// isFriend is a text field, so true arrives as "true" and not as the 1 that an integer field would
// give; sex likewise turns the number 1 into "1".
TEST_F(HostApiTest, GetStrangerInfoKeepsBooleansAsText) {
  fake_.Reply("Api_GetStrangerInfo",
              R"({"code":200,"result":{"pq":"q","v3":"x3","v4":"x4","province":"p","city":"c",)"
              R"("avatarMaxUrl":"M","avatarMinUrl":"m","nick":"n","sex":1,"isFriend":true}})");
  StrangerInfo info;
  api_.GetStrangerInfo("r", "v3", &info);
  EXPECT_EQ(info.pq, "q");
  EXPECT_EQ(info.v3, "x3");
  EXPECT_EQ(info.v4, "x4");
  EXPECT_EQ(info.province, "p");
  EXPECT_EQ(info.city, "c");
  EXPECT_EQ(info.avatarMaxUrl, "M");
  EXPECT_EQ(info.avatarMinUrl, "m");
  EXPECT_EQ(info.nick, "n");
  EXPECT_EQ(info.sex, "1");
  EXPECT_EQ(info.isFriend, "true");
}

// Covers "result" when it is absent, null, a scalar or an empty container, and a reply that is no
// JSON. A scalar does not count as a list of one: "two" and 7 give no record.
TEST_F(HostApiTest, ListResultsThatHoldNoElementsLeaveTheListEmpty) {
  const char* replies[] = {
      R"({"code":200})",
      R"({"code":200,"result":null})",
      R"({"code":200,"result":"two"})",
      R"({"code":200,"result":[]})",
      R"({"code":200,"result":{}})",
      R"({"code":200,"result":7})",
      "garbage",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    fake_.Reply("Api_GetGroupList", reply);
    // Filled beforehand so that an untouched list would fail the check.
    std::vector<ContactInfo> list(3);
    list[0].wxid = "before";
    api_.GetGroupList("r", "", &list);
    EXPECT_TRUE(list.empty());
  }
}

TEST_F(HostApiTest, ListElementsBecomeRecordsInReplyOrder) {
  // An array: each element read on its own, so nothing carries over from the one before; a plain
  // string element gives an empty record.
  fake_.Reply("Api_GetFriendList",
              R"({"code":200,"result":[{"wxid":"a","nick":"A","memberNum":"3",)"
              R"("avatarMaxUrl":"big"},"plain",{"wxid":"c","memberNum":2.7}]})");
  // Holds one record at the start; ending with exactly three shows that results replace the old
  // content and are not appended to it.
  std::vector<ContactInfo> list(1);
  api_.GetFriendList("r", "", &list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].wxid, "a");
  EXPECT_EQ(list[0].nick, "A");
  EXPECT_EQ(list[0].memberNum, 3);
  // List operations do fill avatarMaxUrl, unlike GetObjInfo, which leaves that field to the
  // caller.
  EXPECT_EQ(list[0].avatarMaxUrl, "big");
  EXPECT_EQ(list[1].wxid, "");
  // The plain string still takes up a place in the list, so record positions keep matching element
  // positions in the reply.
  EXPECT_EQ(list[1].memberNum, 0);
  EXPECT_EQ(list[2].wxid, "c");
  EXPECT_EQ(list[2].nick, "");
  EXPECT_EQ(list[2].avatarMaxUrl, "");
  EXPECT_EQ(list[2].memberNum, 2);

  // An object: one record per member, in the members' order.
  fake_.Reply("Api_GetAppList",
              R"({"code":200,"result":{"z":{"wxid":"first"},"a":{"wxid":"second"}}})");
  // Reuses the list of three, which must shrink to two. "z" comes before "a" in the reply, so
  // sorting by member name would swap the records.
  api_.GetAppList("r", "", &list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].wxid, "first");
  EXPECT_EQ(list[1].wxid, "second");
}

// port, pid and startTimeStamp are texts even when the host sends numbers; recv and send are
// integers, so the string "5" gives 5 and 6.5 is cut to 6.
TEST_F(HostApiTest, GetWeChatListReadsAccounts) {
  fake_.Reply("Api_GetWeChatList",
              R"({"code":200,"msg":"ok","result":[{"nick":"n","wxNum":"num","wxid":"id",)"
              R"("port":8080,"pid":"77","startTimeStamp":1700000000,"startTime":"t0",)"
              R"("runTime":"1h","recv":"5","send":6.5}]})");
  std::vector<WeChatAccount> list;
  bool success = false;
  Text msg;
  api_.GetWeChatList(&list, &success, &msg);
  EXPECT_TRUE(success);
  EXPECT_EQ(msg, "ok");
  ASSERT_EQ(list.size(), 1u);
  const WeChatAccount& a = list[0];
  EXPECT_EQ(a.nick, "n");
  EXPECT_EQ(a.wxNum, "num");
  EXPECT_EQ(a.wxid, "id");
  EXPECT_EQ(a.port, "8080");
  EXPECT_EQ(a.pid, "77");
  EXPECT_EQ(a.startTimeStamp, "1700000000");
  EXPECT_EQ(a.startTime, "t0");
  EXPECT_EQ(a.runTime, "1h");
  EXPECT_EQ(a.recv, 5);
  EXPECT_EQ(a.send, 6);
}

// Looks at args[3], the fourth argument, where the items arrive as one JSON text after the three
// plain texts.
TEST_F(HostApiTest, SendChatRecordSendsACompactArrayOfItems) {
  api_.SendChatRecord("r", "t", "title", {{"a", "b", "c", "d"}});
  api_.SendChatRecord("r", "t", "title", {});
  const Text nick = Gbk(u"张三");
  // Two items with different gaps: the second has empty members, which must be written as "" and
  // not left out or filled from the first.
  api_.SendChatRecord("r", "t", "title",
                      {{"w1", nick, "1700000000", "say \"x\"/y"}, {"w2", "", "", "\r\n"}});
  ASSERT_EQ(fake_.calls().size(), 3u);
  EXPECT_EQ(fake_.calls()[0].args[3], R"([{"wxid":"a","nickName":"b","timestamp":"c","msg":"d"}])");
  EXPECT_EQ(fake_.calls()[1].args[3], "[]");
  // Non-ASCII GBK stays as it is; quotes, slashes and line breaks are escaped.
  EXPECT_EQ(fake_.calls()[2].args[3],
            R"([{"wxid":"w1","nickName":")" + nick +
                R"(","timestamp":"1700000000","msg":"say \"x\"\/y"},)"
                R"({"wxid":"w2","nickName":"","timestamp":"","msg":"\r\n"}])");
}

}  // namespace
}  // namespace xlpush
