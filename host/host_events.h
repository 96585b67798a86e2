// The records of the host's chat and account events and the decoders that fill them from an
// event's JSON payload (GBK). A payload that is empty, no JSON or lacks members gives empty texts,
// zeros and an empty atWxidList; decoding never fails. Backslash-u escapes stay in texts as their
// six characters.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush {

// Group messages, sent messages and QR-code payments. Members under "data".
struct MsgEvent {
  Text timeStamp;
  int32_t fromType = 0, msgType = 0, msgSource = 0;
  Text fromWxid, finalFromWxid;
  std::vector<Text> atWxidList;
  int32_t silence = 0, membercount = 0;
  Text signature, msg;
};

// Friend requests. Members under "data".
struct FriendReqEvent {
  Text wxid, wxNum, nick, nickBrief, nickWhole, v3, v4, country, province, city, avatarMinUrl,
      avatarMaxUrl, sex, content, scene;
};

// Transfers. Members under "data".
struct TransferEvent {
  Text fromWxid;
  int32_t msgSource = 0, transType = 0;
  Text money, memo, transferid, invalidtime;
};

// Recalled messages. Members under "data".
struct RecallEvent {
  int32_t fromType = 0, msgSource = 0;
  Text fromWxid, finalFromWxid, msg;
};

// Account events. Members at the top level of the payload, not under "data".
struct WeChatEvent {
  int32_t type = 0;
  Text wxid;
  int32_t port = 0;
};

MsgEvent DecodeMsgEvent(std::string_view payload);
FriendReqEvent DecodeFriendReqEvent(std::string_view payload);
TransferEvent DecodeTransferEvent(std::string_view payload);
RecallEvent DecodeRecallEvent(std::string_view payload);
WeChatEvent DecodeWeChatEvent(std::string_view payload);

}  // namespace xlpush
