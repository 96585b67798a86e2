/*
 * Copies members of a parsed host reply into plain records, and builds the JSON array for outgoing
 * chat records. Each reading function wraps the document and a path prefix in a short-lived
 * FieldReader, then lists its fields as pairs of member name and target. Thus the same list serves
 * a record inside a reply and a list element that is a document by itself. The listed names are
 * the host's spelling and must stay as they are.
 */
#include "host/host_records.h"

#include <string>

#include "formats/json_document.h"

namespace xlpush {
namespace {

// Reads fields at prefix + member name; a small helper keeps the field tables below readable.
class FieldReader {
 public:
  // Keeps a reference and a view, not copies, so the document and the prefix text must outlive the
  // reader.
  FieldReader(const JsonDocument& doc, std::string_view prefix) : doc_(doc), prefix_(prefix) {}

  // Assigns whether or not the member exists, so a reused record keeps no old value in this field.
  void Str(std::string_view member, Text* field) { *field = doc_.GetText(Path(member)); }
  void Int(std::string_view member, int32_t* field) { *field = doc_.GetInt(Path(member)); }

 private:
  // Joins prefix and name as they stand, so the prefix must bring its own dot: "result." and
  // "wxid" give "result.wxid", and an empty prefix gives "wxid". The returned reference points at
  // a shared buffer that the next call overwrites.
  const std::string& Path(std::string_view member) {
    path_.assign(prefix_);
    path_.append(member);
    return path_;
  }

  const JsonDocument& doc_;
  std::string_view prefix_;
  std::string path_;
};

}  // namespace

void ReadSelfInfo(const JsonDocument& doc, std::string_view prefix, SelfInfo* out) {
  FieldReader r(doc, prefix);
  r.Str("wxid", &out->wxid);
  r.Str("wxNum", &out->wxNum);
  r.Str("nick", &out->nick);
  r.Str("device", &out->device);
  r.Str("phone", &out->phone);
  r.Str("avatarUrl", &out->avatarUrl);
  r.Str("country", &out->country);
  r.Str("province", &out->province);
  r.Str("city", &out->city);
  r.Str("email", &out->email);
  r.Str("qq", &out->qq);
}

void ReadContactInfo(const JsonDocument& doc, std::string_view prefix, bool with_avatar_max,
                     ContactInfo* out) {
  FieldReader r(doc, prefix);
  r.Str("wxid", &out->wxid);
  r.Str("wxNum", &out->wxNum);
  r.Str("nick", &out->nick);
  r.Str("remark", &out->remark);
  r.Str("nickBrief", &out->nickBrief);
  r.Str("nickWhole", &out->nickWhole);
  r.Str("remarkBrief", &out->remarkBrief);
  r.Str("remarkWhole", &out->remarkWhole);
  r.Str("enBrief", &out->enBrief);
  r.Str("enWhole", &out->enWhole);
  r.Str("v3", &out->v3);
  r.Str("v4", &out->v4);
  r.Str("sign", &out->sign);
  r.Str("country", &out->country);
  r.Str("province", &out->province);
  r.Str("city", &out->city);
  r.Str("momentsBackgroudImgUrl", &out->momentsBackgroudImgUrl);
  r.Str("avatarMinUrl", &out->avatarMinUrl);
  // Skipping the read, rather than writing an empty text, is what preserves the caller's value.
  if (with_avatar_max) r.Str("avatarMaxUrl", &out->avatarMaxUrl);
  r.Str("sex", &out->sex);
  r.Int("memberNum", &out->memberNum);
}

void ReadStrangerInfo(const JsonDocument& doc, std::string_view prefix, StrangerInfo* out) {
  FieldReader r(doc, prefix);
  r.Str("pq", &out->pq);
  r.Str("v3", &out->v3);
  r.Str("v4", &out->v4);
  r.Str("province", &out->province);
  r.Str("city", &out->city);
  r.Str("avatarMaxUrl", &out->avatarMaxUrl);
  r.Str("avatarMinUrl", &out->avatarMinUrl);
  r.Str("nick", &out->nick);
  r.Str("sex", &out->sex);
  r.Str("isFriend", &out->isFriend);
}

void ReadWeChatAccount(const JsonDocument& doc, std::string_view prefix, WeChatAccount* out) {
  FieldReader r(doc, prefix);
  r.Str("nick", &out->nick);
  r.Str("wxNum", &out->wxNum);
  r.Str("wxid", &out->wxid);
  r.Str("port", &out->port);
  r.Str("pid", &out->pid);
  r.Str("startTimeStamp", &out->startTimeStamp);
  r.Str("startTime", &out->startTime);
  r.Str("runTime", &out->runTime);
  // recv and send go through the integer read, which drops fractions; port and pid above stay
  // text.
  r.Int("recv", &out->recv);
  r.Int("send", &out->send);
}

Text ChatRecordJson(const std::vector<ChatRecordItem>& items) {
  JsonDocument array;
  array.Load();
  // Made an array before the loop, since with no items nothing later would give the document that
  // shape.
  array.MakeArray();
  JsonDocument item;
  for (const ChatRecordItem& record : items) {
    // One document serves for all items, so it is loaded anew at each turn before its members are
    // set.
    item.Load();
    // The order of these four calls is the order of the members in the text sent to the host.
    item.SetText("wxid", record.wxid);
    item.SetText("nickName", record.nickName);
    item.SetText("timestamp", record.timestamp);
    item.SetText("msg", record.msg);
    array.Append("", item);
  }
  return array.ToText();
}

}  // namespace xlpush
