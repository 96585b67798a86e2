// The records through which HostApi hands the "result" of a host reply to its caller, and the
// input record of SendChatRecord. Each field bears the name of the host's JSON member it is read
// from. Texts are GBK; numbers 32-bit.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text.h"

namespace xlpush {

class JsonDocument;

struct SelfInfo {
  Text wxid, wxNum, nick, device, phone, avatarUrl, country, province, city, email, qq;
};

struct ContactInfo {
  Text wxid, wxNum, nick, remark, nickBrief, nickWhole, remarkBrief, remarkWhole, enBrief, enWhole,
      v3, v4, sign, country, province, city, momentsBackgroudImgUrl, avatarMinUrl, avatarMaxUrl,
      sex;
  int32_t memberNum = 0;
};

struct StrangerInfo {
  Text pq, v3, v4, province, city, avatarMaxUrl, avatarMinUrl, nick, sex;
  Text isFriend;  // as the host wrote it: a JSON boolean gives "true" or "false"
};

struct WeChatAccount {
  Text nick, wxNum, wxid, port, pid, startTimeStamp, startTime, runTime;
  int32_t recv = 0, send = 0;
};

struct ChatRecordItem {
  Text wxid, nickName, timestamp, msg;
};

// Field readers. `prefix` is prepended to every member name ("result." for the information
// operations, empty for a list element that is a document of its own). A member that is missing
// or of the wrong kind gives the empty text or 0. Every field is written.
void ReadSelfInfo(const JsonDocument& doc, std::string_view prefix, SelfInfo* out);
// Writes every field of ContactInfo except avatarMaxUrl when `with_avatar_max` is false (the
// single-contact operation leaves that field as the caller had it).
void ReadContactInfo(const JsonDocument& doc, std::string_view prefix, bool with_avatar_max,
                     ContactInfo* out);
void ReadStrangerInfo(const JsonDocument& doc, std::string_view prefix, StrangerInfo* out);
void ReadWeChatAccount(const JsonDocument& doc, std::string_view prefix, WeChatAccount* out);

// The JSON array SendChatRecord hands the host: one object per item with the string members
// "wxid", "nickName", "timestamp" and "msg" in that order; compact, GBK. An empty list gives "[]".
Text ChatRecordJson(const std::vector<ChatRecordItem>& items);

}  // namespace xlpush
