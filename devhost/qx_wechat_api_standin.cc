// Stand-in for the host's API library (libQxWeChatApi.so), for qxhost and the tests.
//
// Every call is appended as one JSON line to the file named by QXHOST_API_LOG (when set):
//   {"fn":"Api_SendTextMsg","t":1.250,"args":["wxid_robot","123@chatroom","你好"],
//    "hex":["77...",...],"reply":"{\"code\":200,...}"}
// "t" is the time of the call in seconds since the library was loaded. "args" holds each text
// argument decoded from GBK as UTF-8 and each number as a number; "hex" holds, in the same places,
// each text's raw bytes as lower-case hex (numbers again as numbers). A null text pointer shows as
// null in both. "reply" is the reply handed out (UTF-8; null for a null pointer); functions
// without a reply have none.
//
// Replies come from the JSON file named by QXHOST_API_REPLIES: an object mapping an exported name
// to a reply text, to null (the function returns a null pointer), or to a list of those used in
// turn (the last one repeats once the list is used up). Two more kinds of key script single calls:
// "NAME#N" answers the N-th call of NAME (counted from 1), and "NAME@TEXT" answers the calls of
// NAME whose second argument is TEXT (the target of a send), a list again used in turn. The first
// that applies wins: "#N", then "@TEXT", then NAME. Reply texts are written in UTF-8 in the
// file and handed out as GBK; a reply given as a JSON object or number is handed out as its JSON
// text. Without a reply, every envelope function answers {"code":200,"msg":"ok","result":{}} and
// Api_GetVer answers "qxhost-standin 1.0". A reply stays valid until the next call of the same
// function.
//
// What the host knows of its accounts comes from state files, read again at every call, so that a
// test (or `qxhost serve --login-at`) changes it while the plug-in runs. Without a scripted reply:
//   Api_GetWeChatList  QXHOST_WECHAT_ACCOUNTS names a file of logged-in account ids, one a line
//                      (UTF-8); the answer lists them: {"code":200,"msg":"ok","result":[{"wxid":
//                      "...","nick":"...","port":"0"},...]} (a missing file: an empty list).
//   Api_GetFriendList  QXHOST_FRIENDS names a file of the robot's friends, one a line: the wxid,
//                      then after a tab the nickname, then after a tab the remark (UTF-8); the
//                      answer lists them: {"code":200,"msg":"ok","result":[{"wxid":"...","nick":
//                      "...","remark":"..."},...]}.
//   Api_GetGroupList   QXHOST_GROUPS names a file of the robot's groups, one a line: the group id,
//                      then after a tab its name; the answer lists them with "wxid" and "nick".
// Each for any robot (the first argument is not looked at).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/api_functions.h"
#include "host/qx_export.h"
#include "platform/gbk.h"

namespace {

using Reply = std::optional<std::string>;  // GBK; nullopt = null pointer

// ---- A small JSON reader for the replies file. ----

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // The replies object; false when the text is no such object.
  bool ReadReplies(std::map<std::string, std::vector<Reply>>* out) {
    Blank();
    if (!Take('{')) return false;
    Blank();
    if (Take('}')) return AtEnd();
    for (;;) {
      Blank();
      std::string name;
      if (!String(&name)) return false;
      Blank();
      if (!Take(':')) return false;
      Blank();
      std::vector<Reply>& replies = (*out)[name];
      replies.clear();
      if (Peek() == '[') {
        ++i_;
        Blank();
        if (!Take(']')) {
          for (;;) {
            Blank();
            Reply r;
            if (!ReplyValue(&r)) return false;
            replies.push_back(std::move(r));
            Blank();
            if (Take(']')) break;
            if (!Take(',')) return false;
          }
        }
      } else {
        Reply r;
        if (!ReplyValue(&r)) return false;
        replies.push_back(std::move(r));
      }
      Blank();
      if (Take('}')) return AtEnd();
      if (!Take(',')) return false;
    }
  }

 private:
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c || i_ >= s_.size()) return false;
    ++i_;
    return true;
  }
  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  bool AtEnd() {
    Blank();
    return i_ == s_.size();
  }

  // A string (as GBK), null, or any other value handed out as its own JSON text.
  bool ReplyValue(Reply* out) {
    if (Peek() == '"') {
      std::string utf8;
      if (!String(&utf8)) return false;
      *out = xlpush::Utf8ToGbk(utf8);
      return true;
    }
    const size_t start = i_;
    if (!SkipValue()) return false;
    const std::string_view raw = s_.substr(start, i_ - start);
    if (raw == "null") {
      *out = std::nullopt;
    } else {
      *out = xlpush::Utf8ToGbk(raw);
    }
    return true;
  }

  bool SkipValue() {
    const char c = Peek();
    if (c == '"') {
      std::string ignored;
      return String(&ignored);
    }
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++i_;
      Blank();
      if (Take(close)) return true;
      for (;;) {
        Blank();
        if (c == '{') {
          std::string ignored;
          if (!String(&ignored)) return false;
          Blank();
          if (!Take(':')) return false;
          Blank();
        }
        if (!SkipValue()) return false;
        Blank();
        if (Take(close)) return true;
        if (!Take(',')) return false;
      }
    }
    const size_t start = i_;
    while (i_ < s_.size() && std::string_view("{}[],: \t\r\n\"").find(s_[i_]) == std::string::npos)
      ++i_;
    return i_ > start;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool Unit(unsigned* out) {
    if (i_ + 4 > s_.size()) return false;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = Hex(s_[i_ + k]);
      if (h < 0) return false;
      v = v * 16 + static_cast<unsigned>(h);
    }
    i_ += 4;
    *out = v;
    return true;
  }

  static void AppendUtf8(unsigned cp, std::string* out) {
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  bool String(std::string* out) {
    if (!Take('"')) return false;
    for (;;) {
      if (i_ >= s_.size()) return false;
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
          out->push_back('"');
          break;
        case '\\':
          out->push_back('\\');
          break;
        case '/':
          out->push_back('/');
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          unsigned cp;
          if (!Unit(&cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && i_ + 1 < s_.size() && s_[i_] == '\\' &&
              s_[i_ + 1] == 'u') {
            i_ += 2;
            unsigned low;
            if (!Unit(&low)) return false;
            if (low >= 0xDC00 && low < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              AppendUtf8(0xFFFD, out);
              cp = low;
            }
          }
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
          AppendUtf8(cp, out);
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
};

// ---- Call log and replies. ----

struct Arg {
  enum Kind { kText, kNumber } kind;
  const char* text = nullptr;
  int number = 0;
};
Arg T(const char* text) { return Arg{Arg::kText, text, 0}; }
Arg N(int number) { return Arg{Arg::kNumber, nullptr, number}; }

void AppendJsonString(std::string_view utf8, std::string* out) {
  out->push_back('"');
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out->append(buf);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

std::string HexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    hex.push_back(kDigits[u >> 4]);
    hex.push_back(kDigits[u & 15]);
  }
  return hex;
}

// The whole file; false when it cannot be opened.
bool ReadFileText(const char* path, std::string* text) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  std::fclose(f);
  return true;
}

struct FunctionState {
  size_t calls = 0;  // calls made so far
  Reply current;     // the reply handed out last; its buffer is what the caller reads
};

// When the library was loaded: the "t" of the log counts from here.
const auto kLoaded = std::chrono::steady_clock::now();

class StandIn {
 public:
  const char* Answer(const char* fn, std::initializer_list<Arg> args, const char* fallback) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadReplies();
    FunctionState& state = states_[fn];
    ++state.calls;
    std::string target;
    if (args.size() >= 2 && args.begin()[1].kind == Arg::kText && args.begin()[1].text) {
      target = xlpush::GbkToUtf8(args.begin()[1].text);
    }
    const std::string keys[] = {std::string(fn) + "#" + std::to_string(state.calls),
                                std::string(fn) + "@" + target, fn};
    state.current = std::string(fallback);
    for (const std::string& key : keys) {
      const auto it = replies_.find(key);
      if (it == replies_.end() || it->second.empty()) continue;
      const std::vector<Reply>& list = it->second;
      size_t& next = next_[key];
      state.current = list[next < list.size() ? next : list.size() - 1];
      if (next < list.size()) ++next;
      break;
    }
    Log(fn, args, &state.current);
    return state.current ? state.current->c_str() : nullptr;
  }

  void Record(const char* fn, std::initializer_list<Arg> args) {
    std::lock_guard<std::mutex> lock(mutex_);
    Log(fn, args, nullptr);
  }

 private:
  // `reply` nullptr: the function has none.
  void Log(const char* fn, std::initializer_list<Arg> args, const Reply* reply) {
    const char* path = std::getenv("QXHOST_API_LOG");
    if (path == nullptr || *path == '\0') return;
    std::string line = "{\"fn\":";
    AppendJsonString(fn, &line);
    char t[32];
    std::snprintf(
        t, sizeof t, ",\"t\":%.3f",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - kLoaded).count());
    line += t;
    for (const bool hex : {false, true}) {
      line += hex ? ",\"hex\":[" : ",\"args\":[";
      bool first = true;
      for (const Arg& a : args) {
        if (!first) line.push_back(',');
        first = false;
        if (a.kind == Arg::kNumber) {
          line += std::to_string(a.number);
        } else if (a.text == nullptr) {
          line += "null";
        } else if (hex) {
          line += "\"" + HexOf(a.text) + "\"";
        } else {
          AppendJsonString(xlpush::GbkToUtf8(a.text), &line);
        }
      }
      line.push_back(']');
    }
    if (reply != nullptr) {
      line += ",\"reply\":";
      if (*reply) {
        AppendJsonString(xlpush::GbkToUtf8(**reply), &line);
      } else {
        line += "null";
      }
    }
    line += "}\n";
    if (FILE* f = std::fopen(path, "ab")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  }

  void LoadReplies() {
    if (replies_loaded_) return;
    replies_loaded_ = true;
    const char* path = std::getenv("QXHOST_API_REPLIES");
    if (path == nullptr || *path == '\0') return;
    std::string text;
    if (!ReadFileText(path, &text)) {
      std::fprintf(stderr, "QxWeChatApi stand-in: cannot read %s\n", path);
      return;
    }
    std::map<std::string, std::vector<Reply>> replies;
    if (Reader(text).ReadReplies(&replies)) {
      replies_ = std::move(replies);
    } else {
      std::fprintf(stderr, "QxWeChatApi stand-in: %s is no JSON object of replies\n", path);
    }
  }

  std::mutex mutex_;
  bool replies_loaded_ = false;
  std::map<std::string, std::vector<Reply>> replies_;
  std::map<std::string, size_t> next_;  // per key: the index of its next scripted reply
  std::map<std::string, FunctionState> states_;
};

StandIn& TheStandIn() {
  static StandIn stand_in;
  return stand_in;
}

constexpr char kEnvelope[] = "{\"code\":200,\"msg\":\"ok\",\"result\":{}}";

const char* Envelope(const char* fn, std::initializer_list<Arg> args) {
  return TheStandIn().Answer(fn, args, kEnvelope);
}

// The lines of the state file named by `variable`; nullopt when the variable is not set.
std::optional<std::vector<std::string>> StateLines(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return std::nullopt;
  std::vector<std::string> lines;
  std::string text;
  ReadFileText(path, &text);  // a missing file: no line
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Api_GetWeChatList's answer from the accounts file (GBK); the plain envelope without one.
std::string AccountsAnswer() {
  const auto accounts = StateLines("QXHOST_WECHAT_ACCOUNTS");
  if (!accounts) return kEnvelope;
  std::string json = "{\"code\":200,\"msg\":\"ok\",\"result\":[";
  for (size_t i = 0; i < accounts->size(); ++i) {
    if (i > 0) json += ",";
    std::string wxid;
    AppendJsonString((*accounts)[i], &wxid);
    json += "{\"wxid\":" + wxid + ",\"nick\":" + wxid + ",\"port\":\"0\"}";
  }
  json += "]}";
  return xlpush::Utf8ToGbk(json);
}

// A contact list's answer (GBK) from the tab-separated lines of the file named by `variable`:
// each line's fields in turn as the members `names`; the plain envelope without a file.
std::string ContactsAnswer(const char* variable, std::initializer_list<const char*> names) {
  const auto lines = StateLines(variable);
  if (!lines) return kEnvelope;
  std::string json = "{\"code\":200,\"msg\":\"ok\",\"result\":[";
  for (size_t i = 0; i < lines->size(); ++i) {
    if (i > 0) json += ",";
    const std::string& line = (*lines)[i];
    json += "{";
    size_t at = 0;
    bool first = true;
    for (const char* name : names) {
      const size_t tab = at <= line.size() ? line.find('\t', at) : std::string::npos;
      const std::string field =
          at <= line.size()
              ? line.substr(at, tab == std::string::npos ? std::string::npos : tab - at)
              : std::string();
      at = tab == std::string::npos ? line.size() + 1 : tab + 1;
      if (!first) json += ",";
      first = false;
      AppendJsonString(name, &json);
      json += ":";
      AppendJsonString(field, &json);
    }
    json += "}";
  }
  json += "]}";
  return xlpush::Utf8ToGbk(json);
}

const char* ContactsCall(const char* fn, std::initializer_list<Arg> args, const char* variable,
                         std::initializer_list<const char*> names) {
  const std::string answer = ContactsAnswer(variable, names);
  return TheStandIn().Answer(fn, args, answer.c_str());
}

}  // namespace

#define QX_API QX_EXPORT const char* QX_STDCALL
using S = const char*;

QX_EXPORT void QX_STDCALL Api_OutPutLog(S text, int n1, int n2) {
  TheStandIn().Record("Api_OutPutLog", {T(text), N(n1), N(n2)});
}
QX_API Api_GetVer() { return TheStandIn().Answer("Api_GetVer", {}, "qxhost-standin 1.0"); }
QX_EXPORT void QX_STDCALL Api_Reload(S text) { TheStandIn().Record("Api_Reload", {T(text)}); }
QX_API Api_SendTextMsg(S a, S b, S c) { return Envelope("Api_SendTextMsg", {T(a), T(b), T(c)}); }
QX_API Api_GetSelfInfo(S a) { return Envelope("Api_GetSelfInfo", {T(a)}); }
QX_API Api_GetObjInfo(S a, S b) { return Envelope("Api_GetObjInfo", {T(a), T(b)}); }
QX_API Api_GetFriendList(S a, S b) {
  return ContactsCall("Api_GetFriendList", {T(a), T(b)}, "QXHOST_FRIENDS",
                      {"wxid", "nick", "remark"});
}
QX_API Api_GetGroupList(S a, S b) {
  return ContactsCall("Api_GetGroupList", {T(a), T(b)}, "QXHOST_GROUPS", {"wxid", "nick"});
}
QX_API Api_GetAppList(S a, S b) { return Envelope("Api_GetAppList", {T(a), T(b)}); }
QX_API Api_SendChatRecord(S a, S b, S c, S d) {
  return Envelope("Api_SendChatRecord", {T(a), T(b), T(c), T(d)});
}
QX_API Api_GetWeChatList() {
  const std::string answer = AccountsAnswer();
  return TheStandIn().Answer("Api_GetWeChatList", {}, answer.c_str());
}
QX_API Api_SendImage(S a, S b, S c) { return Envelope("Api_SendImage", {T(a), T(b), T(c)}); }
QX_API Api_SendFile(S a, S b, S c) { return Envelope("Api_SendFile", {T(a), T(b), T(c)}); }
QX_API Api_SendShareUrl(S a, S b, S c, S d, S e, S f, S g) {
  return Envelope("Api_SendShareUrl", {T(a), T(b), T(c), T(d), T(e), T(f), T(g)});
}
QX_API Api_SendSmallApp(S a, S b, S c, S d, S e, S f, S g) {
  return Envelope("Api_SendSmallApp", {T(a), T(b), T(c), T(d), T(e), T(f), T(g)});
}
QX_API Api_SendMusicShare(S a, S b, S c, S d, S e, S f, S g, S h) {
  return Envelope("Api_SendMusicShare", {T(a), T(b), T(c), T(d), T(e), T(f), T(g), T(h)});
}
QX_API Api_SendXml(S a, S b, S c) { return Envelope("Api_SendXml", {T(a), T(b), T(c)}); }
QX_API Api_ConfirmReceipt(S a, S b, S c) {
  return Envelope("Api_ConfirmReceipt", {T(a), T(b), T(c)});
}
QX_API Api_AgreeFriend(S a, S b, S c, S d) {
  return Envelope("Api_AgreeFriend", {T(a), T(b), T(c), T(d)});
}
QX_API Api_AddFriendByV3(S a, S b, S c, S d, int n) {
  return Envelope("Api_AddFriendByV3", {T(a), T(b), T(c), T(d), N(n)});
}
QX_API Api_AddFriendByWxid(S a, S b, S c, S d) {
  return Envelope("Api_AddFriendByWxid", {T(a), T(b), T(c), T(d)});
}
QX_API Api_GetStrangerInfo(S a, S b) { return Envelope("Api_GetStrangerInfo", {T(a), T(b)}); }
QX_API Api_InviteGroup(S a, S b, S c, int n) {
  return Envelope("Api_InviteGroup", {T(a), T(b), T(c), N(n)});
}
QX_API Api_DelFriend(S a, S b) { return Envelope("Api_DelFriend", {T(a), T(b)}); }
QX_API Api_SetObjRemark(S a, S b, S c) { return Envelope("Api_SetObjRemark", {T(a), T(b), T(c)}); }
QX_API Api_SetGroupNick(S a, S b, S c) { return Envelope("Api_SetGroupNick", {T(a), T(b), T(c)}); }
QX_API Api_SendCard(S a, S b, S c) { return Envelope("Api_SendCard", {T(a), T(b), T(c)}); }

// Every function has exactly the type through which the plug-in calls it.
#define XL_CHECK_SIGNATURE(name, result, ...)                                            \
  static_assert(std::is_same_v<decltype(&Api_##name), xlpush::host_api::Api_##name##Fn>, \
                "Api_" #name " differs from the plug-in's view of it");
XL_HOST_API_FUNCTIONS(XL_CHECK_SIGNATURE)
#undef XL_CHECK_SIGNATURE
