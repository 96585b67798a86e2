/*
 * Each operation looks its host function up by exported name, passes its texts as NUL-terminated
 * copies and calls through the function pointer type of the API table. Envelope operations then
 * end in Finish, which copies the reply, parses it, lets a decoder fill the caller's record or
 * list, and sets the message and success flag last. The argument copies are temporaries that live
 * to the end of the full call expression, so their pointers hold while the host runs but not
 * afterwards. Apart from the library pointer no state is kept, and addresses are looked up anew
 * for every operation.
 */
#include "host/host_api.h"

#include "formats/json_document.h"
#include "host/api_functions.h"
#include "platform/host_library.h"

namespace xlpush {
namespace {

using namespace host_api;

// A host text argument: the caller's bytes up to the first zero, NUL-terminated for the host.
Text Arg(std::string_view text) { return TextOf(text); }

// Looks the function up and calls it; a missing function behaves like a null reply.
template <typename Fn, typename... Args>
const char* Call(void* address, Args... args) {
  // Returning null here lets a missing function take the same path through Finish as a null reply.
  // Fn has to be the type generated for the very function that was looked up: the cast checks
  // nothing, and under 32-bit stdcall the callee removes the arguments, so a wrong parameter list
  // would unbalance the stack.
  if (address == nullptr) return nullptr;
  return reinterpret_cast<Fn>(address)(args...);
}

// The common tail of every envelope operation. `decode` reads "result" into the caller's record
// or list.
template <typename Decode>
Text Finish(const char* reply_pointer, bool* success, Text* msg, Decode decode) {
  Text reply = TextOf(reply_pointer);  // the host's buffer is not ours: copy it at once
  JsonDocument doc;
  doc.Parse(reply);
  // The decoder runs before the two outputs below are written. If it throws, *msg and *success
  // keep the values they had before the call.
  decode(doc);
  if (msg != nullptr) *msg = doc.GetText("msg");
  // A null reply is copied as the empty text, "code" then reads as empty, and since that differs
  // from "200" the flag is written as false rather than left untouched.
  if (success != nullptr) *success = doc.GetText("code") == "200";
  return reply;
}

// For operations that fill no record or list: the empty decoder keeps them on the same tail, so
// message and success follow one rule everywhere.
Text Finish(const char* reply_pointer, bool* success, Text* msg) {
  return Finish(reply_pointer, success, msg, [](const JsonDocument&) {});
}

// Walks the members of "result" (array elements or object members, in reply order).
// Nothing is read when `list` is nullptr.
template <typename Record, typename Read>
void DecodeList(const JsonDocument& doc, std::vector<Record>* list, Read read) {
  if (list == nullptr) return;
  const JsonDocument result = doc.Member("", "result");
  const int n = result.Count();
  // With a count of 0 the loop does not run and the list stays as the operation left it, which is
  // empty. A "result" of three elements gives k = 0, 1, 2 and three records in that order.
  for (int k = 0; k < n; ++k) {
    const JsonDocument child = result.Child("", k);
    // A new record for each element, so a field the reader leaves alone cannot carry over a value
    // from the element before.
    Record record;
    read(child, &record);
    list->push_back(std::move(record));
  }
}

// Gives the contact reader the two-argument form DecodeList calls. The prefix is empty because the
// child already is the element, while the single-record operations read from the whole reply and
// need "result." in front.
void ReadListContact(const JsonDocument& child, ContactInfo* out) {
  ReadContactInfo(child, "", /*with_avatar_max=*/true, out);
}
void ReadListAccount(const JsonDocument& child, WeChatAccount* out) {
  ReadWeChatAccount(child, "", out);
}

}  // namespace

// Joins the prefix and the name into one literal: XL_FIND(SendImage) becomes
// Find("Api_SendImage"). A misspelled name still compiles and behaves at run time like a function
// the library lacks.
#define XL_FIND(name) Find("Api_" #name)

// The library is borrowed, not owned: a library passed in must outlive this object.
HostApi::HostApi(HostLibrary* library) : library_(library) {}

void* HostApi::Find(const char* exported_name) const {
  // The default library is resolved here and not in the constructor, so creating a HostApi without
  // a library does not touch the system one; the first lookup does.
  HostLibrary& library = library_ != nullptr ? *library_ : SystemHostLibrary();
  return library.Find(exported_name);
}

void HostApi::OutPutLog(std::string_view text, int32_t number1, int32_t number2) const {
  // The function returns void, so it cannot go through Call, which hands back a reply pointer.
  // When it is missing, the text is dropped without any sign to the caller.
  if (void* address = XL_FIND(OutPutLog)) {
    reinterpret_cast<Api_OutPutLogFn>(address)(Arg(text).c_str(), number1, number2);
  }
}

// The reply is plain text and skips the JSON tail. A missing function and an empty version both
// give the empty text; HasFunction tells them apart.
Text HostApi::GetVer() const { return TextOf(Call<Api_GetVerFn>(XL_FIND(GetVer))); }

void HostApi::Reload(std::string_view text) const {
  if (void* address = XL_FIND(Reload)) {
    reinterpret_cast<Api_ReloadFn>(address)(Arg(text).c_str());
  }
}

// The pattern of the sending operations: the Arg copies stay alive until Finish has returned, and
// each argument is cut at its first zero byte, so a message of "ab", a zero byte and "cd" reaches
// the host as "ab".
Text HostApi::SendTextMsg(std::string_view robot, std::string_view target, std::string_view message,
                          bool* success, Text* msg) const {
  return Finish(Call<Api_SendTextMsgFn>(XL_FIND(SendTextMsg), Arg(robot).c_str(),
                                        Arg(target).c_str(), Arg(message).c_str()),
                success, msg);
}

Text HostApi::GetSelfInfo(std::string_view robot, SelfInfo* info, bool* success, Text* msg) const {
  return Finish(Call<Api_GetSelfInfoFn>(XL_FIND(GetSelfInfo), Arg(robot).c_str()), success, msg,
                [&](const JsonDocument& doc) {
                  // The null test sits inside the decoder and not around the call, so a caller
                  // that wants only the success flag or the raw reply can leave the record out.
                  if (info != nullptr) ReadSelfInfo(doc, "result.", info);
                });
}

Text HostApi::GetObjInfo(std::string_view robot, std::string_view wxid, ContactInfo* info,
                         bool* success, Text* msg) const {
  return Finish(Call<Api_GetObjInfoFn>(XL_FIND(GetObjInfo), Arg(robot).c_str(), Arg(wxid).c_str()),
                success, msg, [&](const JsonDocument& doc) {
                  // A single contact is read without the large avatar field, unlike the list
                  // elements. A record used for several calls therefore keeps whatever that field
                  // held before.
                  if (info != nullptr)
                    ReadContactInfo(doc, "result.", /*with_avatar_max=*/false, info);
                });
}

Text HostApi::GetFriendList(std::string_view robot, std::string_view text2,
                            std::vector<ContactInfo>* list, bool* success, Text* msg) const {
  // Clearing comes first, so a missing function or an unreadable reply leaves an empty list and
  // not old contacts. The text arguments must not point into texts held by *list, because they are
  // copied only after this line.
  if (list != nullptr) list->clear();
  return Finish(
      Call<Api_GetFriendListFn>(XL_FIND(GetFriendList), Arg(robot).c_str(), Arg(text2).c_str()),
      success, msg, [&](const JsonDocument& doc) { DecodeList(doc, list, ReadListContact); });
}

Text HostApi::GetGroupList(std::string_view robot, std::string_view text2,
                           std::vector<ContactInfo>* list, bool* success, Text* msg) const {
  if (list != nullptr) list->clear();
  return Finish(
      Call<Api_GetGroupListFn>(XL_FIND(GetGroupList), Arg(robot).c_str(), Arg(text2).c_str()),
      success, msg, [&](const JsonDocument& doc) { DecodeList(doc, list, ReadListContact); });
}

Text HostApi::GetAppList(std::string_view robot, std::string_view text2,
                         std::vector<ContactInfo>* list, bool* success, Text* msg) const {
  if (list != nullptr) list->clear();
  return Finish(Call<Api_GetAppListFn>(XL_FIND(GetAppList), Arg(robot).c_str(), Arg(text2).c_str()),
                success, msg,
                [&](const JsonDocument& doc) { DecodeList(doc, list, ReadListContact); });
}

Text HostApi::SendChatRecord(std::string_view robot, std::string_view target,
                             std::string_view title, const std::vector<ChatRecordItem>& items,
                             bool* success, Text* msg) const {
  // Built before the lookup and kept in a local that outlives the host call. It is already an
  // owned text, so its pointer is passed directly without another copy through Arg.
  const Text records = ChatRecordJson(items);
  return Finish(
      Call<Api_SendChatRecordFn>(XL_FIND(SendChatRecord), Arg(robot).c_str(), Arg(target).c_str(),
                                 Arg(title).c_str(), records.c_str()),
      success, msg);
}

Text HostApi::GetWeChatList(std::vector<WeChatAccount>* list, bool* success, Text* msg) const {
  if (list != nullptr) list->clear();
  // Accounts have a record type of their own, hence the other reader; DecodeList deduces the
  // record type from the list, and the reader has to match it.
  return Finish(Call<Api_GetWeChatListFn>(XL_FIND(GetWeChatList)), success, msg,
                [&](const JsonDocument& doc) { DecodeList(doc, list, ReadListAccount); });
}

Text HostApi::SendImage(std::string_view robot, std::string_view target, std::string_view path,
                        bool* success, Text* msg) const {
  return Finish(Call<Api_SendImageFn>(XL_FIND(SendImage), Arg(robot).c_str(), Arg(target).c_str(),
                                      Arg(path).c_str()),
                success, msg);
}

Text HostApi::SendFile(std::string_view robot, std::string_view target, std::string_view path,
                       bool* success, Text* msg) const {
  return Finish(Call<Api_SendFileFn>(XL_FIND(SendFile), Arg(robot).c_str(), Arg(target).c_str(),
                                     Arg(path).c_str()),
                success, msg);
}

Text HostApi::SendShareUrl(std::string_view text1, std::string_view text2, std::string_view text3,
                           std::string_view text4, std::string_view text5, std::string_view text6,
                           std::string_view text7, bool* success, Text* msg) const {
  return Finish(
      Call<Api_SendShareUrlFn>(XL_FIND(SendShareUrl), Arg(text1).c_str(), Arg(text2).c_str(),
                               Arg(text3).c_str(), Arg(text4).c_str(), Arg(text5).c_str(),
                               Arg(text6).c_str(), Arg(text7).c_str()),
      success, msg);
}

// SendShareUrl takes the same seven texts, so the compiler would accept either function's pointer
// type here. The name given to XL_FIND alone decides which host function runs.
Text HostApi::SendSmallApp(std::string_view text1, std::string_view text2, std::string_view text3,
                           std::string_view text4, std::string_view text5, std::string_view text6,
                           std::string_view text7, bool* success, Text* msg) const {
  return Finish(
      Call<Api_SendSmallAppFn>(XL_FIND(SendSmallApp), Arg(text1).c_str(), Arg(text2).c_str(),
                               Arg(text3).c_str(), Arg(text4).c_str(), Arg(text5).c_str(),
                               Arg(text6).c_str(), Arg(text7).c_str()),
      success, msg);
}

// In the API table the first type after the name is the result, which leaves eight text
// parameters. A dropped argument fails to compile, but two swapped ones do not, so the order must
// be kept by hand.
Text HostApi::SendMusicShare(std::string_view text1, std::string_view text2, std::string_view text3,
                             std::string_view text4, std::string_view text5, std::string_view text6,
                             std::string_view text7, std::string_view text8, bool* success,
                             Text* msg) const {
  return Finish(
      Call<Api_SendMusicShareFn>(XL_FIND(SendMusicShare), Arg(text1).c_str(), Arg(text2).c_str(),
                                 Arg(text3).c_str(), Arg(text4).c_str(), Arg(text5).c_str(),
                                 Arg(text6).c_str(), Arg(text7).c_str(), Arg(text8).c_str()),
      success, msg);
}

Text HostApi::SendXml(std::string_view robot, std::string_view target, std::string_view xml,
                      bool* success, Text* msg) const {
  return Finish(Call<Api_SendXmlFn>(XL_FIND(SendXml), Arg(robot).c_str(), Arg(target).c_str(),
                                    Arg(xml).c_str()),
                success, msg);
}

Text HostApi::ConfirmReceipt(std::string_view text1, std::string_view text2, std::string_view text3,
                             bool* success, Text* msg) const {
  return Finish(Call<Api_ConfirmReceiptFn>(XL_FIND(ConfirmReceipt), Arg(text1).c_str(),
                                           Arg(text2).c_str(), Arg(text3).c_str()),
                success, msg);
}

Text HostApi::AgreeFriend(std::string_view text1, std::string_view text2, std::string_view text3,
                          std::string_view text4, bool* success, Text* msg) const {
  return Finish(Call<Api_AgreeFriendFn>(XL_FIND(AgreeFriend), Arg(text1).c_str(),
                                        Arg(text2).c_str(), Arg(text3).c_str(), Arg(text4).c_str()),
                success, msg);
}

// The number is passed by value after the four texts and matches the int that ends this function's
// table entry.
Text HostApi::AddFriendByV3(std::string_view text1, std::string_view text2, std::string_view text3,
                            std::string_view text4, int32_t number, bool* success,
                            Text* msg) const {
  return Finish(
      Call<Api_AddFriendByV3Fn>(XL_FIND(AddFriendByV3), Arg(text1).c_str(), Arg(text2).c_str(),
                                Arg(text3).c_str(), Arg(text4).c_str(), number),
      success, msg);
}

Text HostApi::AddFriendByWxid(std::string_view text1, std::string_view text2,
                              std::string_view text3, std::string_view text4, bool* success,
                              Text* msg) const {
  return Finish(
      Call<Api_AddFriendByWxidFn>(XL_FIND(AddFriendByWxid), Arg(text1).c_str(), Arg(text2).c_str(),
                                  Arg(text3).c_str(), Arg(text4).c_str()),
      success, msg);
}

Text HostApi::GetStrangerInfo(std::string_view robot, std::string_view text2, StrangerInfo* info,
                              bool* success, Text* msg) const {
  return Finish(
      Call<Api_GetStrangerInfoFn>(XL_FIND(GetStrangerInfo), Arg(robot).c_str(), Arg(text2).c_str()),
      success, msg, [&](const JsonDocument& doc) {
        // As in GetSelfInfo, the fields are read from the members under "result", whatever the
        // code says.
        if (info != nullptr) ReadStrangerInfo(doc, "result.", info);
      });
}

Text HostApi::InviteGroup(std::string_view text1, std::string_view text2, std::string_view text3,
                          int32_t number, bool* success, Text* msg) const {
  return Finish(Call<Api_InviteGroupFn>(XL_FIND(InviteGroup), Arg(text1).c_str(),
                                        Arg(text2).c_str(), Arg(text3).c_str(), number),
                success, msg);
}

// When the function is missing, the return is empty and *success is false, exactly as for a null
// reply.
Text HostApi::DelFriend(std::string_view robot, std::string_view wxid, bool* success,
                        Text* msg) const {
  return Finish(Call<Api_DelFriendFn>(XL_FIND(DelFriend), Arg(robot).c_str(), Arg(wxid).c_str()),
                success, msg);
}

Text HostApi::SetObjRemark(std::string_view robot, std::string_view wxid, std::string_view remark,
                           bool* success, Text* msg) const {
  return Finish(Call<Api_SetObjRemarkFn>(XL_FIND(SetObjRemark), Arg(robot).c_str(),
                                         Arg(wxid).c_str(), Arg(remark).c_str()),
                success, msg);
}

Text HostApi::SetGroupNick(std::string_view robot, std::string_view group, std::string_view nick,
                           bool* success, Text* msg) const {
  return Finish(Call<Api_SetGroupNickFn>(XL_FIND(SetGroupNick), Arg(robot).c_str(),
                                         Arg(group).c_str(), Arg(nick).c_str()),
                success, msg);
}

// Same shape as SendXml but a separate host function, so the two can be present or missing
// independently.
Text HostApi::SendCard(std::string_view robot, std::string_view target, std::string_view xml,
                       bool* success, Text* msg) const {
  return Finish(Call<Api_SendCardFn>(XL_FIND(SendCard), Arg(robot).c_str(), Arg(target).c_str(),
                                     Arg(xml).c_str()),
                success, msg);
}

#undef XL_FIND

}  // namespace xlpush
