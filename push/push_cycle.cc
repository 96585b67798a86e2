#include "push/push_cycle.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text_utils.h"
#include "formats/script_json.h"
#include "push/cycle_log.h"
#include "push/delivery_numbers.h"
#include "push/failure_texts.h"
#include "push/ledger.h"
#include "push/outbox.h"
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
      : s_(services),
        settings_(*services.settings),
        shared_(*services.json),
        numbers_(ReadDeliveryNumbers(*services.settings)) {}

  void Run();
  void Finish() { report_.waiting = outbox_.Waiting(); }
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
  Text TextRequest(Text url, int method, Text body, Text* status) {
    HttpTextArgs args;
    args.url = std::move(url);
    args.method = method;
    args.body = std::move(body);
    args.statusText = status;  // an out-argument only: the request is unchanged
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

  void Fail(CycleStep step, Text detail, Text reason) {
    if (report_.failedStep != CycleStep::kNone) return;
    report_.failedStep = step;
    report_.failureDetail = std::move(detail);
    report_.reason = std::move(reason);
  }

  void Stage(CycleStage stage, int done = 0, int total = 0) {
    if (s_.observer) s_.observer->OnStage(stage, done, total);
  }

  static Text ListForm(const Forum& forum, int page) {
    return "order_time=fatie&index_page=" + std::to_string(page) +
           "&account_info=release&version=" + forum.version + "&much_id=" + forum.appId +
           "&user_open_type=0";
  }

  static Text PostUrl(const Forum& forum, const Text& id) {
    return forum.domain + Text(kForumScript) + "get_article_info&id=" + QueryValue(id) +
           "&account_info=release&version=" + forum.version + "&much_id=" + forum.appId +
           "&user_open_type=0";
  }

  bool OpenOutbox();
  void DropRemovedGroups();
  bool Retry();
  std::optional<std::vector<Text>> NewIds();
  Text PostPart(const Forum& forum, const Text& token, const Text& id);
  bool SendNew(const std::vector<Text>& ids, const std::vector<Text>& parts);
  bool Deliver(size_t message, bool retry);
  void SaveOutbox() {
    if (s_.outbox == nullptr) return;
    if (std::string error; !s_.outbox->Write(outbox_, &error)) {
      Fail(CycleStep::kOutbox, s_.outbox->Path(), OutboxNotWritableText(error));
    }
  }

  const PushServices& s_;
  const SettingsReader& settings_;
  ScriptJson& shared_;
  const DeliveryNumbers numbers_;
  CycleReport report_;
  LedgerSnapshot ledger_;
  Outbox outbox_;
  // The ids of the messages the outbox held at the start: never new, even where the ledger could
  // not be written.
  std::vector<Text> held_;
  int attempts_ = 0;  // sends attempted by this cycle
  int sends_ = 0;     // deliveries this cycle has to make, for the status line
};

// Reads the outbox and makes sure the ids of its messages are in the ledger: they were written
// in this order (outbox, then ledger), and a cycle killed between the two left ids that must not
// count as new again.
bool Cycle::OpenOutbox() {
  if (s_.outbox != nullptr && !s_.outbox->Read(&outbox_)) {
    // Written over, it would lose what it holds; nothing new can be kept safe either.
    Fail(CycleStep::kOutbox, s_.outbox->Path(), OutboxNotWritableText("unreadable"));
    return false;
  }
  ledger_ = s_.ledger->Read();
  std::vector<Text> missing;
  for (const OutboxMessage& m : outbox_.messages) {
    for (const Text& id : m.ids) {
      held_.push_back(id);
      if (ledger_.IsNew(id)) missing.push_back(id);
    }
  }
  // A dry run records nothing; its posts still are not new (held_).
  if (std::string error;
      !missing.empty() && !report_.dryRun && !s_.ledger->Record(missing, &ledger_, &error)) {
    Fail(CycleStep::kLedger, s_.ledger->Path(), LedgerNotWritableText(error));
  }
  return true;
}

// A group taken out of the group box gets nothing more.
void Cycle::DropRemovedGroups() {
  const auto groups = Get(Setting::kGroups);
  if (!groups || outbox_.messages.empty()) return;
  const std::vector<Text> current = SplitText(*groups, "|");
  int dropped = 0;
  for (OutboxMessage& m : outbox_.messages) {
    dropped += static_cast<int>(std::erase_if(m.pending, [&](const Delivery& d) {
      return std::find(current.begin(), current.end(), d.group) == current.end();
    }));
  }
  if (dropped == 0) return;
  report_.dropped += dropped;
  outbox_.DropDelivered();
  SaveOutbox();
}

// Sends the deliveries of message `message` still pending, in order: paced, each attempt and its
// outcome saved at once. False when the cycle must end (the settings gone, listening stopped).
bool Cycle::Deliver(size_t message, bool retry) {
  const int64_t limitSeconds = int64_t{numbers_.retryHours} * 3600;
  for (size_t i = 0; i < outbox_.messages[message].pending.size();) {
    OutboxMessage& m = outbox_.messages[message];
    Delivery& d = m.pending[i];
    const auto tooOld = [&] {
      return d.firstAttempt != 0 && s_.clock->NowSeconds() - d.firstAttempt >= limitSeconds;
    };
    if (tooOld()) {
      m.pending.erase(m.pending.begin() + static_cast<ptrdiff_t>(i));
      ++report_.dropped;
      SaveOutbox();
      continue;
    }
    // The pause comes between two sends; the first of a cycle goes at once.
    if (attempts_ > 0) {
      const int64_t extra = numbers_.randomInterval > 0 && s_.randomBelow
                                ? s_.randomBelow(int64_t{numbers_.randomInterval} * 1000 + 1)
                                : 0;
      const auto pause = std::chrono::milliseconds(int64_t{numbers_.sendInterval} * 1000 + extra);
      if (!s_.clock->Wait(pause, [this] { return settings_.Alive() && settings_.Listening(); })) {
        report_.stopped = true;
        return false;
      }
    }
    const auto robot = Get(Setting::kRobot);
    if (!robot) return false;
    ++attempts_;
    Stage(CycleStage::kSend, attempts_, std::max(sends_, attempts_));
    SendEvent event;
    event.robot = *robot;
    event.group = d.group;
    event.retry = retry;
    event.ok = s_.sender != nullptr && s_.sender->SendText(*robot, d.group, m.text, &event.reply);
    ++d.attempts;
    if (d.firstAttempt == 0) d.firstAttempt = s_.clock->NowSeconds();
    if (retry) ++report_.retried;
    if (event.ok) {
      ++report_.sent;
      m.pending.erase(m.pending.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++report_.sendFailures;
      const bool present = s_.sender != nullptr && s_.sender->Available();
      Fail(CycleStep::kSend, event.reply,
           present ? SendRefusedText(event.reply) : HostLibraryMissingText());
      if (d.attempts >= numbers_.retryAttempts || tooOld()) {
        m.pending.erase(m.pending.begin() + static_cast<ptrdiff_t>(i));
        ++report_.dropped;
      } else {
        ++i;
      }
    }
    SaveOutbox();
    if (s_.observer) s_.observer->OnSend(event);
  }
  return true;
}

// What the outbox holds from earlier cycles, before any new work.
bool Cycle::Retry() {
  const size_t held = outbox_.messages.size();
  sends_ = outbox_.Waiting();
  for (size_t k = 0; k < held; ++k) {
    if (!Deliver(k, /*retry=*/true)) return false;
  }
  outbox_.DropDelivered();
  return true;
}

// The new posts of the forum's list, in list order, across pages; nothing when the cycle ends
// before the list was read.
std::optional<std::vector<Text>> Cycle::NewIds() {
  std::vector<Text> fresh, seen;
  const int limit = numbers_.catchUpLimit;
  int read = 0;
  for (int page = 1;; ++page) {
    const auto forum = ReadForum();
    if (!forum) return std::nullopt;
    // This request lets pending window events through: the window may be gone afterwards.
    if (page == 1) Stage(CycleStage::kList);
    Text status;
    const Text list = TextRequest(forum->domain + Text(kForumScript) + "get_index_list", 1,
                                  ListForm(*forum, page), &status);
    const bool loaded = LoadAnswer(ForumDecode(list));
    // A first page without posts (not JSON, or an empty list) is a failure of the forum; a later
    // one only ends the paging.
    if (page == 1 && (!loaded || shared_.Sub("info[0]").ToJson().empty())) {
      Fail(CycleStep::kList, status, ForumAnswerText(list, status));
    }
    if (!loaded) break;
    bool allNew = true;
    int entries = 0;
    for (int k = 0;; ++k) {
      const Text entry = "info[" + std::to_string(k) + "]";
      if (shared_.Sub(entry).ToJson().empty()) break;
      ++entries;
      const Text id = shared_.Sub(entry + ".id").ToJson();
      const int index = read++;
      // New: not recorded, not listed before in this cycle, and among the first five of the
      // list or a number above every recorded one.
      const bool isNew = ledger_.IsNew(id) &&
                         std::find(seen.begin(), seen.end(), id) == seen.end() &&
                         std::find(held_.begin(), held_.end(), id) == held_.end() &&
                         (index < kListedPosts || NumberAbove(id, ledger_.GreatestNumber()));
      if (!id.empty()) seen.push_back(id);
      if (!isNew) {
        allNew = false;
      } else if (index < limit) {
        fresh.push_back(id);
      } else {
        ++report_.skipped;
      }
    }
    if (entries == 0 || !allNew || read > limit) break;
  }
  return fresh;
}

// Snippet, CR, link of one post.
Text Cycle::PostPart(const Forum& forum, const Text& token, const Text& id) {
  const Bytes post = ObjectRequest(PostUrl(forum, id));
  Text text;
  if (LoadAnswer(ForumDecode(TextOf(post)))) text = shared_.GetText("info['chun_text']");
  if (text.empty()) Fail(CycleStep::kPost, id, PostWithoutTextText(id));
  const Text snippet = LeftBytes(KeepHanzi(text), kSnippetBytes);

  const Text pagePath = JsonStringContent(Text(kPagePath) + id);
  const Text body = ReplacePairs(kShortLinkTemplate, {},
                                 {{"/pages/publishHomework/publishHomework?query1=q1", pagePath},
                                  {"Homework title", "tovaldrin"}});
  const Bytes answer = SimpleRequest(
      s_.weChatApiBase + "/wxa/genwxashortlink?access_token=" + QueryValue(token), 1, body);
  const Text answerText = UnescapeText(TextOf(TranscodeBytes(answer)));
  const Text code = TextBetween(answerText, "tovaldrin/", "\"");
  if (code.empty()) {
    const Text answer = MaskSecrets(answerText, Text(), token);  // in case it echoes the URL
    Fail(CycleStep::kShortLink, LeftBytes(answer, 200), WeChatAnswerText(answer));
  }
  return snippet + "\r" + "mp://" + code;
}

// The new posts as messages of at most 每条最多 posts each, kept in the outbox, recorded, sent.
bool Cycle::SendNew(const std::vector<Text>& ids, const std::vector<Text>& parts) {
  const auto tail = Get(Setting::kTail);
  if (!tail) return false;
  const Text tailText = tail->empty() ? Text() : "\r\r" + ReplacePairs(*tail, {}, {{"\\n", "\r"}});
  const auto groups = Get(Setting::kGroups);
  if (!groups) return false;
  if (!settings_.Alive()) {
    report_.stopped = true;
    return false;
  }
  const std::vector<Text> targets = SplitText(*groups, "|");
  report_.groups = static_cast<int>(targets.size());

  const size_t first = outbox_.messages.size();
  const size_t per = static_cast<size_t>(std::max(1, numbers_.postsPerMessage));
  for (size_t begin = 0; begin < ids.size(); begin += per) {
    OutboxMessage m;
    m.composed = s_.clock->NowSeconds();
    for (size_t i = begin; i < ids.size() && i < begin + per; ++i) {
      m.ids.push_back(ids[i]);
      m.text += (m.text.empty() ? "" : "\r\r") + parts[i];
    }
    m.text += tailText;
    for (const Text& group : targets) m.pending.push_back({group, 0, 0});
    outbox_.messages.push_back(std::move(m));
    ++report_.messages;
  }
  report_.newPosts = static_cast<int>(ids.size());
  if (report_.dryRun) {
    // Shown and logged only: nothing is kept, recorded or sent.
    if (s_.observer) {
      for (size_t k = first; k < outbox_.messages.size(); ++k) {
        s_.observer->OnDryRunMessage(outbox_.messages[k].text);
      }
    }
    outbox_.messages.resize(first);
    return true;
  }
  // Kept before they are recorded, and recorded before anything is sent: killed at any moment,
  // the next start finds every post either new again or in the outbox.
  if (!targets.empty()) SaveOutbox();
  // A failed write lets the posts count as new next time.
  if (std::string error; !s_.ledger->Record(ids, &ledger_, &error)) {
    Fail(CycleStep::kLedger, s_.ledger->Path(), LedgerNotWritableText(error));
  }
  sends_ = attempts_ + outbox_.Waiting();
  for (size_t k = first; k < outbox_.messages.size(); ++k) {
    if (!Deliver(k, /*retry=*/false)) return false;
  }
  return true;
}

void Cycle::Run() {
  const auto dryRun = Get(Setting::kDryRun);
  if (!dryRun) return;
  report_.dryRun = *dryRun == "1";
  if (!OpenOutbox()) return;
  // A dry run sends nothing, so the outbox waits for a real one.
  if (!report_.dryRun) {
    DropRemovedGroups();
    if (!Retry()) return;
  }

  const auto secret = Get(Setting::kSecret);
  const auto appid = Get(Setting::kAppid);
  if (!secret || !appid) return;
  Text tokenBody = ReplacePairs(kTokenTemplate, {}, {{"APPSECRET", *secret}});
  // The APPID comes before the secret in the template, so its place is the template's.
  tokenBody.replace(kTokenTemplate.find(kTemplateAppid), kTemplateAppid.size(),
                    JsonStringContent(*appid));
  Stage(CycleStage::kToken);
  const Bytes tokenAnswer = ObjectRequest(s_.weChatApiBase + "/cgi-bin/stable_token", 1, tokenBody);
  Text token;
  if (LoadAnswer(TextOf(tokenAnswer))) token = shared_.GetText("['access_token']");
  if (token.empty()) {
    // An answer may echo the request body, secret and all (an error page of a proxy, say): it
    // is masked before any piece of it is kept.
    const Text answer = MaskSecrets(TextOf(tokenAnswer), *secret, Text());
    Fail(CycleStep::kToken, LeftBytes(answer, 200), WeChatAnswerText(answer));
  }

  // All pages are read before the first post is fetched.
  const auto ids = NewIds();
  if (!ids || ids->empty()) return;

  std::vector<Text> parts;
  for (const Text& id : *ids) {
    const auto forum = ReadForum();
    if (!forum) return;
    Stage(CycleStage::kPost, static_cast<int>(parts.size()) + 1, static_cast<int>(ids->size()));
    parts.push_back(PostPart(*forum, token, id));
  }
  SendNew(*ids, parts);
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
  cycle.Finish();
  if (services.observer) services.observer->OnCycleEnd(cycle.report());
  return cycle.report();
}

}  // namespace xlpush
