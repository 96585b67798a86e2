// Fuzz targets of what the host hands the plug-in: event payloads and API replies.
#include <vector>

#include "formats/json_document.h"
#include "fuzz/fuzz_targets.h"
#include "host/fake_host_library.h"
#include "host/host_api.h"
#include "host/host_events.h"
#include "host/host_records.h"

namespace xlpush::fuzz {

void HostEventsTarget(std::string_view data) {
  (void)DecodeMsgEvent(data);
  (void)DecodeFriendReqEvent(data);
  (void)DecodeTransferEvent(data);
  (void)DecodeRecallEvent(data);
  (void)DecodeWeChatEvent(data);
}

// Every host function answers the input; every envelope operation reads it.
void HostReplyTarget(std::string_view data) {
  // One fake for the whole process: only one may be alive at a time.
  static FakeHostLibrary* const fake = new FakeHostLibrary();
  const std::string reply(data);
  for (const char* fn :
       {"Api_GetVer", "Api_SendTextMsg", "Api_GetSelfInfo", "Api_GetObjInfo", "Api_GetFriendList",
        "Api_GetGroupList", "Api_GetAppList", "Api_SendChatRecord", "Api_GetWeChatList",
        "Api_SendXml", "Api_GetStrangerInfo", "Api_DelFriend"}) {
    fake->Reply(fn, reply);
  }
  fake->ClearCalls();
  const HostApi api(fake);
  bool success = false;
  Text msg;
  (void)api.GetVer();
  (void)api.SendTextMsg("wxid_robot", "123@chatroom", "text", &success, &msg);
  SelfInfo self;
  (void)api.GetSelfInfo("wxid_robot", &self, &success, &msg);
  ContactInfo contact;
  (void)api.GetObjInfo("wxid_robot", "wxid_other", &contact, &success, &msg);
  std::vector<ContactInfo> contacts;
  (void)api.GetFriendList("wxid_robot", "1", &contacts, &success, &msg);
  (void)api.GetGroupList("wxid_robot", "1", &contacts, &success, &msg);
  (void)api.GetAppList("wxid_robot", "1", &contacts, &success, &msg);
  (void)api.SendChatRecord("wxid_robot", "wxid_other", "title",
                           {{"wxid_a", "nick", "1600000000", reply}}, &success, &msg);
  std::vector<WeChatAccount> accounts;
  (void)api.GetWeChatList(&accounts, &success, &msg);
  (void)api.SendXml("wxid_robot", "wxid_other", reply, &success, &msg);
  StrangerInfo stranger;
  (void)api.GetStrangerInfo("wxid_robot", "v3", &stranger, &success, &msg);
  (void)api.DelFriend("wxid_robot", "wxid_other", &success, &msg);
}

}  // namespace xlpush::fuzz
