#include "push/push_cycle.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "formats/script_json.h"
#include "push/ledger.h"
#include "push/text_utils.h"
#include "web/encodings.h"
#include "web/http_requests.h"

namespace xlpush {
namespace {

// Six lines, each ending in CR LF. The APPID of the template is replaced by the setting's.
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

constexpr std::string_view kTemplateAppid = "wx7a0b9e3f8d2c61e0";
constexpr std::string_view kForumScript = "/addons/mq_lintra/web/index.php?s=/api/User/";
constexpr std::string_view kPagePath = "mq_lintra/pages/packageA/article/index?id=";
constexpr int kListedPosts = 5;
constexpr int kSnippetBytes = 20;  // ten Chinese characters

// The cycle's work against its services. Lives for one run.
class Cycle {
 public:
  explicit Cycle(const PushServices& services)
      : s_(services), settings_(*services.settings), shared_(*services.json) {}

  void Run();
  CycleReport& report() { return report_; }

 private:
  struct Forum {
    Text domain, version, appId;
  };

  // The requests of the cycle give url, method and body only; everything else keeps its default.
  Bytes ObjectRequest(Text url, int method = 0, Text body = {}) {
    HttpObjectArgs args;
    args.url = std::move(url);
    args.method = method;
    args.body = std::move(body);
    return s_.requests->ObjectRequest(args);
  }
  Text TextRequest(Text url, int method, Text body) {
    HttpTextArgs args;
    args.url = std::move(url);
    args.method = method;
    args.body = std::move(body);
    return s_.requests->TextRequest(args);
  }
  Bytes SimpleRequest(Text url, int method, Text body) {
    HttpSimpleArgs args;
    args.url = std::move(url);
    args.method = method;
    args.body = std::move(body);
    return s_.requests->SimpleRequest(args);
  }

  // The text of a setting, or nothing once the settings are gone.
  std::optional<Text> Get(Setting setting) {
    if (!settings_.Alive()) {
      report_.stopped = true;
      return std::nullopt;
    }
    return settings_.Get(setting);
  }

  std::optional<Forum> ReadForum() {
    auto domain = Get(Setting::kForumDomain);
    auto version = Get(Setting::kForumVersion);
    auto appId = Get(Setting::kForumAppId);
    if (!domain || !version || !appId) return std::nullopt;
    return Forum{std::move(*domain), std::move(*version), std::move(*appId)};
  }

  // Loads an answer into the shared object. A failed load empties it, so that nothing of an
  // earlier answer (the previous post's text, say) is read as part of this one.
  bool LoadAnswer(std::string_view text) {
    if (shared_.Load(text)) return true;
    shared_.Clear();
    return false;
  }

  void Fail(CycleStep step, Text detail = {}) {
    if (report_.failedStep != CycleStep::kNone) return;
    report_.failedStep = step;
    report_.failureDetail = std::move(detail);
  }

  static Text ListForm(const Forum& forum) {
    return "order_time=fatie&index_page=1&account_info=release&version=" + forum.version +
           "&much_id=" + forum.appId + "&user_open_type=0";
  }

  static Text PostUrl(const Forum& forum, const Text& id) {
    return forum.domain + Text(kForumScript) + "get_article_info&id=" + QueryValue(id) +
           "&account_info=release&version=" + forum.version + "&much_id=" + forum.appId +
           "&user_open_type=0";
  }

  std::vector<Text> NewIds(const LedgerSnapshot& ledger);
  Text PostPart(const Forum& forum, const Text& token, const Text& id);
  bool Send(const Text& message, const Text& groups);

  const PushServices& s_;
  const SettingsReader& settings_;
  ScriptJson& shared_;
  CycleReport report_;
};

// The first five ids of the loaded list that the ledger does not hold, each once.
std::vector<Text> Cycle::NewIds(const LedgerSnapshot& ledger) {
  std::vector<Text> ids;
  for (int k = 0; k < kListedPosts; ++k) {
    const Text id = shared_.Sub("info[" + std::to_string(k) + "].id").ToJson();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    if (ledger.IsNew(id)) ids.push_back(id);
  }
  return ids;
}

// Snippet, CR, link of one post.
Text Cycle::PostPart(const Forum& forum, const Text& token, const Text& id) {
  const Bytes post = ObjectRequest(PostUrl(forum, id));
  Text text;
  if (LoadAnswer(ForumDecode(TextOf(post)))) text = shared_.GetText("info['chun_text']");
  if (text.empty()) Fail(CycleStep::kPost, id);
  const Text snippet = LeftBytes(KeepHanzi(text), kSnippetBytes);

  const Text pagePath = JsonStringContent(Text(kPagePath) + id);
  const Text body = ReplacePairs(kShortLinkTemplate, {},
                                 {{"/pages/publishHomework/publishHomework?query1=q1", pagePath},
                                  {"Homework title", "tovaldrin"}});
  const Bytes answer = SimpleRequest(
      s_.weChatApiBase + "/wxa/genwxashortlink?access_token=" + QueryValue(token), 1, body);
  const Text answerText = UnescapeText(TextOf(TranscodeBytes(answer)));
  const Text code = TextBetween(answerText, "tovaldrin/", "\"");
  if (code.empty()) Fail(CycleStep::kShortLink, LeftBytes(answerText, 200));
  return snippet + "\r" + "mp://" + code;
}

bool Cycle::Send(const Text& message, const Text& groups) {
  for (const Text& group : SplitText(groups, "|")) {
    const auto robot = Get(Setting::kRobot);
    if (!robot) return false;
    SendEvent event;
    event.robot = *robot;
    event.group = group;
    event.ok = s_.sender != nullptr && s_.sender->SendText(*robot, group, message, &event.reply);
    if (event.ok) {
      ++report_.sent;
    } else {
      ++report_.sendFailures;
      Fail(CycleStep::kSend, event.reply);
    }
    if (s_.observer) s_.observer->OnSend(event);
  }
  return true;
}

void Cycle::Run() {
  const auto secret = Get(Setting::kSecret);
  const auto appid = Get(Setting::kAppid);
  if (!secret || !appid) return;
  Text tokenBody = ReplacePairs(kTokenTemplate, {}, {{"APPSECRET", *secret}});
  // The APPID comes before the secret in the template, so its place is the template's.
  tokenBody.replace(kTokenTemplate.find(kTemplateAppid), kTemplateAppid.size(),
                    JsonStringContent(*appid));
  const Bytes tokenAnswer = ObjectRequest(s_.weChatApiBase + "/cgi-bin/stable_token", 1, tokenBody);
  Text token;
  if (LoadAnswer(TextOf(tokenAnswer))) token = shared_.GetText("['access_token']");
  if (token.empty()) Fail(CycleStep::kToken, LeftBytes(TextOf(tokenAnswer), 200));

  auto forum = ReadForum();
  if (!forum) return;
  // This request lets pending window events through: the window may be gone afterwards.
  const Text list =
      TextRequest(forum->domain + Text(kForumScript) + "get_index_list", 1, ListForm(*forum));
  const bool loaded = LoadAnswer(ForumDecode(list));
  // An answer without posts (not JSON, or an empty list) is a failure of the forum.
  if (!loaded || shared_.Sub("info[0]").ToJson().empty()) Fail(CycleStep::kList);
  if (!loaded) return;

  // One reading of the ledger serves every lookup and the recording of this cycle.
  LedgerSnapshot ledger = s_.ledger->Read();
  const std::vector<Text> ids = NewIds(ledger);
  if (ids.empty()) return;

  Text message;
  for (const Text& id : ids) {
    forum = ReadForum();
    if (!forum) return;
    const Text part = PostPart(*forum, token, id);
    message = message.empty() ? part : message + "\r\r" + part;
  }

  const auto tail = Get(Setting::kTail);
  if (!tail) return;
  if (!tail->empty()) message += "\r\r" + ReplacePairs(*tail, {}, {{"\\n", "\r"}});

  const auto groups = Get(Setting::kGroups);
  if (!groups) return;
  if (!settings_.Alive()) {
    report_.stopped = true;
    return;
  }
  report_.groups = static_cast<int>(SplitText(*groups, "|").size());
  // Recorded before anything is sent; a failed write lets the posts count as new next time.
  if (!s_.ledger->Record(ids, &ledger)) Fail(CycleStep::kLedger, s_.ledger->Path());
  report_.newPosts = static_cast<int>(ids.size());
  report_.messages = 1;
  Send(message, *groups);
}

}  // namespace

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

CycleReport PushCycle(const PushServices& services) {
  // Runs never overlap: the ledger is read, tested and rewritten by one run at a time. Everything
  // runs on the window's thread, so a flag is enough.
  static bool running = false;
  if (running) return CycleReport{};
  running = true;
  struct Reset {
    ~Reset() { running = false; }
  } reset;
  Cycle cycle(services);
  cycle.report().ran = true;
  cycle.Run();
  if (services.observer) services.observer->OnCycleEnd(cycle.report());
  return cycle.report();
}

}  // namespace xlpush
