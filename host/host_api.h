// HostApi: the plug-in's client of the host's API library. One operation per host function,
// named after it without the "Api_" prefix, in the host library's table order.
//
// Every text argument goes to the host byte for byte (up to its first zero byte, since the host
// receives NUL-terminated strings); an empty text goes as an empty string, never as a null
// pointer. Numbers go as 32-bit ints.
//
// Envelope operations (all but OutPutLog, GetVer and Reload):
//  - return a copy of the host's reply text, taken at once (empty when the host returns a null
//    pointer or when the library or the function is missing);
//  - parse it as JSON; a reply that is no JSON object is not an error of its own, it simply
//    yields empty texts and zeros;
//  - write *success (when given) = the text of "code" is exactly "200" (the number 200 and the
//    string "200" both are; 0200, " 200", 200.0 or a missing code are not);
//  - write *message (when given) = the text of "msg" (backslash-u escapes stay as written);
//  - information operations write the fields of *info from "result" even when the call failed
//    (a field whose member is missing becomes empty or 0);
//  - list operations empty *list before the host is called, then append one record per element
//    of "result" (array elements, or the members of an object, in reply order).
// Out-arguments are pointers; nullptr leaves one out (for a record or list: the host is still
// called and the reply returned, nothing is decoded).
// No operation raises, retries or logs; the success flag is the only failure report.
//
// Arguments: the host gives a meaning only to those of SendTextMsg (the robot account that
// sends, the group or contact it sends to, the message) and to SendChatRecord's list, which goes
// as its JSON text. Every other text and number is the host's to interpret and is passed through
// unchanged, in order. The names text1, text2... give only the place; robot, wxid, path, xml and
// the like name what those places usually hold, which the client neither checks nor relies on.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "host/host_records.h"

namespace xlpush {

class HostLibrary;

class HostApi {
 public:
  // Calls the functions of `library`; nullptr means the process's SystemHostLibrary().
  explicit HostApi(HostLibrary* library = nullptr);

  void OutPutLog(std::string_view text, int32_t number1 = 0, int32_t number2 = 0) const;
  // The host's version text, copied; empty for a null pointer. Not an envelope.
  Text GetVer() const;
  void Reload(std::string_view text) const;

  Text SendTextMsg(std::string_view robot, std::string_view target, std::string_view message,
                   bool* success = nullptr, Text* msg = nullptr) const;
  Text GetSelfInfo(std::string_view robot, SelfInfo* info, bool* success = nullptr,
                   Text* msg = nullptr) const;
  // Leaves info.avatarMaxUrl as it was.
  Text GetObjInfo(std::string_view robot, std::string_view wxid, ContactInfo* info,
                  bool* success = nullptr, Text* msg = nullptr) const;
  Text GetFriendList(std::string_view robot, std::string_view text2, std::vector<ContactInfo>* list,
                     bool* success = nullptr, Text* msg = nullptr) const;
  Text GetGroupList(std::string_view robot, std::string_view text2, std::vector<ContactInfo>* list,
                    bool* success = nullptr, Text* msg = nullptr) const;
  Text GetAppList(std::string_view robot, std::string_view text2, std::vector<ContactInfo>* list,
                  bool* success = nullptr, Text* msg = nullptr) const;
  // The host's fourth argument is ChatRecordJson(items).
  Text SendChatRecord(std::string_view robot, std::string_view target, std::string_view title,
                      const std::vector<ChatRecordItem>& items, bool* success = nullptr,
                      Text* msg = nullptr) const;
  // Api_GetWeChatList takes no argument.
  Text GetWeChatList(std::vector<WeChatAccount>* list, bool* success = nullptr,
                     Text* msg = nullptr) const;
  Text SendImage(std::string_view robot, std::string_view target, std::string_view path,
                 bool* success = nullptr, Text* msg = nullptr) const;
  Text SendFile(std::string_view robot, std::string_view target, std::string_view path,
                bool* success = nullptr, Text* msg = nullptr) const;
  // The sixth text may be left out by passing an empty text.
  Text SendShareUrl(std::string_view text1, std::string_view text2, std::string_view text3,
                    std::string_view text4, std::string_view text5, std::string_view text6,
                    std::string_view text7, bool* success = nullptr, Text* msg = nullptr) const;
  Text SendSmallApp(std::string_view text1, std::string_view text2, std::string_view text3,
                    std::string_view text4, std::string_view text5, std::string_view text6,
                    std::string_view text7, bool* success = nullptr, Text* msg = nullptr) const;
  Text SendMusicShare(std::string_view text1, std::string_view text2, std::string_view text3,
                      std::string_view text4, std::string_view text5, std::string_view text6,
                      std::string_view text7, std::string_view text8, bool* success = nullptr,
                      Text* msg = nullptr) const;
  Text SendXml(std::string_view robot, std::string_view target, std::string_view xml,
               bool* success = nullptr, Text* msg = nullptr) const;
  Text ConfirmReceipt(std::string_view text1, std::string_view text2, std::string_view text3,
                      bool* success = nullptr, Text* msg = nullptr) const;
  Text AgreeFriend(std::string_view text1, std::string_view text2, std::string_view text3,
                   std::string_view text4, bool* success = nullptr, Text* msg = nullptr) const;
  Text AddFriendByV3(std::string_view text1, std::string_view text2, std::string_view text3,
                     std::string_view text4, int32_t number, bool* success = nullptr,
                     Text* msg = nullptr) const;
  Text AddFriendByWxid(std::string_view text1, std::string_view text2, std::string_view text3,
                       std::string_view text4, bool* success = nullptr, Text* msg = nullptr) const;
  Text GetStrangerInfo(std::string_view robot, std::string_view text2, StrangerInfo* info,
                       bool* success = nullptr, Text* msg = nullptr) const;
  Text InviteGroup(std::string_view text1, std::string_view text2, std::string_view text3,
                   int32_t number, bool* success = nullptr, Text* msg = nullptr) const;
  Text DelFriend(std::string_view robot, std::string_view wxid, bool* success = nullptr,
                 Text* msg = nullptr) const;
  Text SetObjRemark(std::string_view robot, std::string_view wxid, std::string_view remark,
                    bool* success = nullptr, Text* msg = nullptr) const;
  Text SetGroupNick(std::string_view robot, std::string_view group, std::string_view nick,
                    bool* success = nullptr, Text* msg = nullptr) const;
  Text SendCard(std::string_view robot, std::string_view target, std::string_view xml,
                bool* success = nullptr, Text* msg = nullptr) const;

  // True when the host's API library is loaded and exports that function ("Api_SendTextMsg").
  bool HasFunction(const char* exported_name) const { return Find(exported_name) != nullptr; }

 private:
  void* Find(const char* exported_name) const;

  HostLibrary* library_;
};

}  // namespace xlpush
