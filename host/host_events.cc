/*
 * Turns the JSON text of a host event into a plain record. Each decoder parses its payload into a
 * document of its own, reads the fields by path and returns the record by value, so no state is
 * shared between calls and they may come in any order. Four decoders look under "data", while the
 * account event is read from the top level. Text fields keep a number's literal spelling; integer
 * fields convert it.
 */
#include "host/host_events.h"

#include <string>

#include "formats/json_document.h"

namespace xlpush {
namespace {

// The parse result is dropped on purpose, so callers cannot tell a broken payload from one without
// members.
JsonDocument ParsePayload(std::string_view payload) {
  JsonDocument doc;
  doc.Parse(payload);  // a failed parse leaves an empty document: every read gives empty or 0
  return doc;
}

}  // namespace

MsgEvent DecodeMsgEvent(std::string_view payload) {
  const JsonDocument doc = ParsePayload(payload);
  MsgEvent e;
  e.timeStamp = doc.GetText("data.timeStamp");
  e.fromType = doc.GetInt("data.fromType");
  e.msgType = doc.GetInt("data.msgType");
  e.msgSource = doc.GetInt("data.msgSource");
  e.fromWxid = doc.GetText("data.fromWxid");
  e.finalFromWxid = doc.GetText("data.finalFromWxid");
  // Cuts the list out as a document of its own, so that its elements can be addressed from the
  // root as "[0]", "[1]" and so on.
  const JsonDocument at = doc.Member("", "data").Member("", "atWxidList");
  // A list that is missing or is a plain string counts 0, and the loop does not run.
  const int n = at.Count();
  for (int k = 0; k < n; ++k) {
    // Pushes an entry even for an element without text of its own: [7,{"a":1},"z"] gives "7", ""
    // and "z".
    e.atWxidList.push_back(at.GetText("[" + std::to_string(k) + "]"));
  }
  e.silence = doc.GetInt("data.silence");
  e.membercount = doc.GetInt("data.membercount");
  e.signature = doc.GetText("data.signature");
  e.msg = doc.GetText("data.msg");
  return e;
}

FriendReqEvent DecodeFriendReqEvent(std::string_view payload) {
  const JsonDocument doc = ParsePayload(payload);
  FriendReqEvent e;
  e.wxid = doc.GetText("data.wxid");
  e.wxNum = doc.GetText("data.wxNum");
  e.nick = doc.GetText("data.nick");
  e.nickBrief = doc.GetText("data.nickBrief");
  e.nickWhole = doc.GetText("data.nickWhole");
  e.v3 = doc.GetText("data.v3");
  e.v4 = doc.GetText("data.v4");
  e.country = doc.GetText("data.country");
  e.province = doc.GetText("data.province");
  e.city = doc.GetText("data.city");
  e.avatarMinUrl = doc.GetText("data.avatarMinUrl");
  e.avatarMaxUrl = doc.GetText("data.avatarMaxUrl");
  e.sex = doc.GetText("data.sex");
  e.content = doc.GetText("data.content");
  e.scene = doc.GetText("data.scene");
  return e;
}

TransferEvent DecodeTransferEvent(std::string_view payload) {
  const JsonDocument doc = ParsePayload(payload);
  TransferEvent e;
  e.fromWxid = doc.GetText("data.fromWxid");
  e.msgSource = doc.GetInt("data.msgSource");
  e.transType = doc.GetInt("data.transType");
  // Read as text to keep the fraction: 0.01 stays "0.01", where an integer read would cut it to 0.
  e.money = doc.GetText("data.money");
  e.memo = doc.GetText("data.memo");
  e.transferid = doc.GetText("data.transferid");
  e.invalidtime = doc.GetText("data.invalidtime");
  return e;
}

RecallEvent DecodeRecallEvent(std::string_view payload) {
  const JsonDocument doc = ParsePayload(payload);
  RecallEvent e;
  e.fromType = doc.GetInt("data.fromType");
  e.msgSource = doc.GetInt("data.msgSource");
  e.fromWxid = doc.GetText("data.fromWxid");
  e.finalFromWxid = doc.GetText("data.finalFromWxid");
  e.msg = doc.GetText("data.msg");
  return e;
}

WeChatEvent DecodeWeChatEvent(std::string_view payload) {
  const JsonDocument doc = ParsePayload(payload);
  WeChatEvent e;
  // The paths have no "data." in front, so the same members nested under "data" are not found and
  // give 0 or the empty text.
  e.type = doc.GetInt("type");
  e.wxid = doc.GetText("wxid");
  e.port = doc.GetInt("port");
  return e;
}

}  // namespace xlpush
