// The event decoders on payloads shaped like the host's.
#include "host/host_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Mixes the JSON kinds on purpose, so that each conversion the decoder relies on is seen once:
// number to text, and string, boolean and fraction to integer.
TEST(MsgEventTest, ReadsEveryMemberUnderData) {
  const Text payload = Gbk(
      uR"({"event":"EventGroupMsg","data":{"timeStamp":1700000000123,"fromType":"1","msgType":1,)"
      uR"("msgSource":0,"fromWxid":"123@chatroom","finalFromWxid":"wxid_a",)"
      uR"("atWxidList":["wxid_b","wxid_c"],"silence":true,"membercount":12.9,)"
      uR"("signature":"sig","msg":"你好 \u4f60"}})");
  const MsgEvent e = DecodeMsgEvent(payload);
  // The value has 13 digits and would not fit in 32 bits, so it has to stay text.
  EXPECT_EQ(e.timeStamp, "1700000000123");  // a number gives its digits
  EXPECT_EQ(e.fromType, 1);                 // a string read as a decimal integer
  EXPECT_EQ(e.msgType, 1);
  EXPECT_EQ(e.msgSource, 0);
  EXPECT_EQ(e.fromWxid, "123@chatroom");
  EXPECT_EQ(e.finalFromWxid, "wxid_a");
  EXPECT_THAT(e.atWxidList, ElementsAre("wxid_b", "wxid_c"));
  EXPECT_EQ(e.silence, 1);  // a boolean gives 0 or 1
  // 12.9 is cut to 12, not rounded to 13.
  EXPECT_EQ(e.membercount, 12);
  EXPECT_EQ(e.signature, "sig");
  EXPECT_EQ(e.msg, Gbk(u"你好 ") + R"(\u4f60)");  // escapes stay as their six characters
}

// The list comes from "data" alone and only from a container: one at the top level is ignored, and
// a plain string does not become a list of one.
TEST(MsgEventTest, AtWxidListTakesOnlyWhatIsThere) {
  EXPECT_THAT(DecodeMsgEvent(R"({"data":{"msg":"x"}})").atWxidList, IsEmpty());
  EXPECT_THAT(DecodeMsgEvent(R"({"atWxidList":["top"],"data":{}})").atWxidList, IsEmpty());
  EXPECT_THAT(DecodeMsgEvent(R"({"data":{"atWxidList":[]}})").atWxidList, IsEmpty());
  EXPECT_THAT(DecodeMsgEvent(R"({"data":{"atWxidList":"wxid_a"}})").atWxidList, IsEmpty());
  // Elements that are not strings: numbers give their literal text, containers the empty text.
  EXPECT_THAT(DecodeMsgEvent(R"({"data":{"atWxidList":[7,{"a":1},"z"]}})").atWxidList,
              ElementsAre("7", "", "z"));
}

// Covers empty text, text that is no JSON, JSON cut off in the middle, and valid JSON of the wrong
// shape, including a "data" that is a number and so has no members to read.
TEST(EventDecodersTest, PayloadsThatAreNoEventGiveEmptyRecords) {
  for (const char* payload : {"", "not json", "[1,2]", "{\"data\":", "null", "{\"data\":7}"}) {
    SCOPED_TRACE(payload);
    const MsgEvent m = DecodeMsgEvent(payload);
    EXPECT_EQ(m.timeStamp, "");
    EXPECT_EQ(m.fromType, 0);
    EXPECT_EQ(m.msg, "");
    EXPECT_THAT(m.atWxidList, IsEmpty());
    // One field per remaining decoder is enough here, since they share the same parsing step.
    EXPECT_EQ(DecodeFriendReqEvent(payload).wxid, "");
    EXPECT_EQ(DecodeTransferEvent(payload).transType, 0);
    EXPECT_EQ(DecodeRecallEvent(payload).msg, "");
    EXPECT_EQ(DecodeWeChatEvent(payload).port, 0);
  }
}

// sex and scene come as numbers but are text fields, so they are expected as "1" and "30".
TEST(FriendReqEventTest, ReadsEveryMemberUnderData) {
  const FriendReqEvent e = DecodeFriendReqEvent(
      R"({"data":{"wxid":"w","wxNum":"n","nick":"k","nickBrief":"kb","nickWhole":"kw",)"
      R"("v3":"x3","v4":"x4","country":"CN","province":"p","city":"c","avatarMinUrl":"m",)"
      R"("avatarMaxUrl":"M","sex":1,"content":"hello","scene":30}})");
  EXPECT_EQ(e.wxid, "w");
  EXPECT_EQ(e.wxNum, "n");
  EXPECT_EQ(e.nick, "k");
  EXPECT_EQ(e.nickBrief, "kb");
  EXPECT_EQ(e.nickWhole, "kw");
  EXPECT_EQ(e.v3, "x3");
  EXPECT_EQ(e.v4, "x4");
  EXPECT_EQ(e.country, "CN");
  EXPECT_EQ(e.province, "p");
  EXPECT_EQ(e.city, "c");
  EXPECT_EQ(e.avatarMinUrl, "m");
  EXPECT_EQ(e.avatarMaxUrl, "M");
  EXPECT_EQ(e.sex, "1");
  EXPECT_EQ(e.content, "hello");
  EXPECT_EQ(e.scene, "30");
}

// The integer fields accept other kinds: the string "2" gives 2, and 3.99 is cut to 3. money and
// invalidtime are texts and keep the digits as written.
TEST(TransferEventTest, ReadsEveryMemberUnderData) {
  const TransferEvent e = DecodeTransferEvent(
      R"({"data":{"fromWxid":"w","msgSource":"2","transType":3.99,"money":0.01,)"
      R"("memo":"m","transferid":"t","invalidtime":1700086400}})");
  EXPECT_EQ(e.fromWxid, "w");
  EXPECT_EQ(e.msgSource, 2);
  EXPECT_EQ(e.transType, 3);
  EXPECT_EQ(e.money, "0.01");
  EXPECT_EQ(e.memo, "m");
  EXPECT_EQ(e.transferid, "t");
  EXPECT_EQ(e.invalidtime, "1700086400");
}

// msgSource is sent as false, which an integer field reads as 0.
TEST(RecallEventTest, ReadsEveryMemberUnderData) {
  const RecallEvent e =
      DecodeRecallEvent(R"({"data":{"fromType":2,"msgSource":false,"fromWxid":"g@chatroom",)"
                        R"("finalFromWxid":"w","msg":"gone"}})");
  EXPECT_EQ(e.fromType, 2);
  EXPECT_EQ(e.msgSource, 0);
  EXPECT_EQ(e.fromWxid, "g@chatroom");
  EXPECT_EQ(e.finalFromWxid, "w");
  EXPECT_EQ(e.msg, "gone");
}

TEST(WeChatEventTest, ReadsTheTopLevelOnly) {
  // port is sent as a string to show that it is still read as an integer.
  const WeChatEvent top = DecodeWeChatEvent(R"({"type":3,"wxid":"w","port":"8888"})");
  EXPECT_EQ(top.type, 3);
  EXPECT_EQ(top.wxid, "w");
  EXPECT_EQ(top.port, 8888);
  // The same members one level down must not be found, so a payload of the "data" kind gives an
  // empty account event.
  const WeChatEvent nested = DecodeWeChatEvent(R"({"data":{"type":3,"wxid":"w","port":8888}})");
  EXPECT_EQ(nested.type, 0);
  EXPECT_EQ(nested.wxid, "");
  EXPECT_EQ(nested.port, 0);
}

}  // namespace
}  // namespace xlpush
