#include "push/push_cycle.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "formats/script_json.h"
#include "host/host_api.h"
#include "host/process_objects.h"
#include "push/ledger.h"
#include "push/text_utils.h"
#include "settings/control_names.h"
#include "web/encodings.h"
#include "web/http_requests.h"

#ifndef XL_WECHAT_API_BASE
#define XL_WECHAT_API_BASE "https://api.weixin.qq.com"
#endif

namespace xlpush {
namespace {

// Six lines, each ending in CR LF; the mini-program's APPID is part of the template.
constexpr std::string_view kTokenTemplate =
    "{\r\n"
    "    \"grant_type\": \"client_credential\",\r\n"
    "    \"appid\": \"wx7a0b9e3f8d2c61e0\",\r\n"
    "    \"secret\": \"APPSECRET\",\r\n"
    "    \"force_refresh\": false\r\n"
    "}\r\n";

// Five lines joined by CR LF, none after the last; the page_title line ends in ", ".
constexpr std::string_view kShortLinkTemplate =
    "{\r\n"
    "    \"page_url\": \"/pages/publishHomework/publishHomework?query1=q1\",\r\n"
    "    \"page_title\": \"Homework title\", \r\n"
    "    \"is_permanent\":false\r\n"
    "}";

constexpr std::string_view kForumScript = "/addons/mq_lintra/web/index.php?s=/api/User/";
constexpr std::string_view kPagePath = "mq_lintra/pages/packageA/article/index?id=";
constexpr int kListedPosts = 5;
constexpr int kSnippetBytes = 20;  // ten Chinese characters

// The requests of the cycle give url, method and body only; everything else keeps its default.
Bytes ObjectRequest(Text url, int method = 0, Text body = {}) {
  HttpObjectArgs args;
  args.url = std::move(url);
  args.method = method;
  args.body = std::move(body);
  return HttpObjectRequest(args);
}

Text TextRequest(Text url, int method, Text body) {
  HttpTextArgs args;
  args.url = std::move(url);
  args.method = method;
  args.body = std::move(body);
  return HttpTextRequest(args);
}

Bytes SimpleRequest(Text url, int method, Text body) {
  HttpSimpleArgs args;
  args.url = std::move(url);
  args.method = method;
  args.body = std::move(body);
  return HttpSimpleRequest(args);
}

// The text of a box, or nothing once the window is gone.
std::optional<Text> Box(const BoxTexts& boxes, const Text& name) {
  if (!boxes.Alive()) return std::nullopt;
  return boxes.Get(name);
}

struct ForumBoxes {
  Text domain, version, appId;
};

std::optional<ForumBoxes> ReadForumBoxes(const BoxTexts& boxes) {
  auto domain = Box(boxes, controls::DomainBox());
  auto version = Box(boxes, controls::VersionBox());
  auto appId = Box(boxes, controls::AppIdBox());
  if (!domain || !version || !appId) return std::nullopt;
  return ForumBoxes{std::move(*domain), std::move(*version), std::move(*appId)};
}

// Loads an answer into the shared object. A failed load empties it, so that nothing of an
// earlier answer (the previous post's text, say) is read as part of this one.
bool LoadAnswer(ScriptJson& shared, std::string_view text) {
  if (shared.Load(text)) return true;
  shared.Clear();
  return false;
}

Text ListForm(const ForumBoxes& forum) {
  return "order_time=fatie&index_page=1&account_info=release&version=" + forum.version +
         "&much_id=" + forum.appId + "&user_open_type=0";
}

Text PostUrl(const ForumBoxes& forum, const Text& id) {
  return forum.domain + Text(kForumScript) + "get_article_info&id=" + QueryValue(id) +
         "&account_info=release&version=" + forum.version + "&much_id=" + forum.appId +
         "&user_open_type=0";
}

// The first five ids of the loaded list that the ledger does not hold, each once.
std::vector<Text> NewIds(const ScriptJson& shared, const IdLedger& ledger) {
  std::vector<Text> ids;
  for (int k = 0; k < kListedPosts; ++k) {
    const Text id = shared.Sub("info[" + std::to_string(k) + "].id").ToJson();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    if (ledger.IsNew(id)) ids.push_back(id);
  }
  return ids;
}

// Snippet, CR, link of one post.
Text PostPart(ScriptJson& shared, const ForumBoxes& forum, const Text& base, const Text& token,
              const Text& id) {
  const Bytes post = ObjectRequest(PostUrl(forum, id));
  Text text;
  if (LoadAnswer(shared, ForumDecode(TextOf(post)))) text = shared.GetText("info['chun_text']");
  const Text snippet = LeftBytes(KeepHanzi(text), kSnippetBytes);

  const Text pagePath = JsonStringContent(Text(kPagePath) + id);
  const Text body = ReplacePairs(kShortLinkTemplate, {},
                                 {{"/pages/publishHomework/publishHomework?query1=q1", pagePath},
                                  {"Homework title", "tovaldrin"}});
  const Bytes answer =
      SimpleRequest(base + "/wxa/genwxashortlink?access_token=" + QueryValue(token), 1, body);
  const Text code = TextBetween(UnescapeText(TextOf(TranscodeBytes(answer))), "tovaldrin/", "\"");
  return snippet + "\r" + "mp://" + code;
}

void RunCycle(const BoxTexts& boxes) {
  ScriptJson& shared = SharedScriptJson();
  const Text base = WeChatApiBase();

  const auto secret = Box(boxes, controls::SecretBox());
  if (!secret) return;
  const Text tokenBody = ReplacePairs(kTokenTemplate, {}, {{"APPSECRET", *secret}});
  const Bytes tokenAnswer = ObjectRequest(base + "/cgi-bin/stable_token", 1, tokenBody);
  Text token;
  if (LoadAnswer(shared, TextOf(tokenAnswer))) token = shared.GetText("['access_token']");

  auto forum = ReadForumBoxes(boxes);
  if (!forum) return;
  // This request lets pending window events through: the window may be gone afterwards.
  const Text list =
      TextRequest(forum->domain + Text(kForumScript) + "get_index_list", 1, ListForm(*forum));
  if (!LoadAnswer(shared, ForumDecode(list))) return;

  const IdLedger ledger;
  const std::vector<Text> ids = NewIds(shared, ledger);
  if (ids.empty()) return;

  Text message;
  for (const Text& id : ids) {
    forum = ReadForumBoxes(boxes);
    if (!forum) return;
    const Text part = PostPart(shared, *forum, base, token, id);
    message = message.empty() ? part : message + "\r\r" + part;
  }

  const auto tail = Box(boxes, controls::TailBox());
  if (!tail) return;
  if (!tail->empty()) message += "\r\r" + ReplacePairs(*tail, {}, {{"\\n", "\r"}});

  const auto groups = Box(boxes, controls::GroupBox());
  if (!groups || !boxes.Alive()) return;
  // Recorded before anything is sent; a failed write lets the posts count as new next time.
  ledger.Record(ids);

  for (const Text& group : SplitText(*groups, "|")) {
    const auto robot = Box(boxes, controls::RobotBox());
    if (!robot) return;
    Host().SendTextMsg(*robot, group, message);
  }
}

}  // namespace

Text WeChatApiBase() {
  if (const char* env = std::getenv("XLPUSH_WECHAT_API_BASE"); env != nullptr && *env != '\0') {
    return Text(env);
  }
  return Text(XL_WECHAT_API_BASE);
}

Text ForumDecode(std::string_view answer) { return PercentDecode(TextOf(Base64Decode(answer))); }

Text QueryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

Text JsonStringContent(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  Text out;
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

void PushCycle(const BoxTexts& boxes) {
  // Runs never overlap: the ledger is read, tested and rewritten by one run at a time. Everything
  // runs on the window's thread, so a flag is enough.
  static bool running = false;
  if (running) return;
  running = true;
  struct Reset {
    ~Reset() { running = false; }
  } reset;
  RunCycle(boxes);
}

}  // namespace xlpush
