#include "push/push_cycle.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text_utils.h"
#include "push/compose.h"
#include "push/forum_client.h"
#include "push/keyword_rules.h"
#include "push/ledger.h"
#include "push/link_service.h"
#include "push/outbox.h"
#include "push/pacer.h"

namespace xlpush {
namespace {

constexpr int kListedPosts = 5;

// The cycle's work against its services. Lives for one run.
class Cycle {
 public:
  Cycle(const PushServices& services, const PushNumbers& numbers, Pacer& pacer)
      : s_(services), settings_(*services.settings), numbers_(numbers), pacer_(pacer) {}

  void Run();
  void Finish() { report_.waiting = outbox_.Waiting(); }
  CycleReport& report() { return report_; }

 private:
  // The text of a setting, or nothing once the settings are gone.
  std::optional<Text> Get(Setting setting) {
    if (!settings_.Alive()) {
      report_.stopped = true;
      return std::nullopt;
    }
    return settings_.Get(setting);
  }

  std::optional<ForumSite> ReadSite() {
    auto domain = Get(Setting::kForumDomain);
    auto version = Get(Setting::kForumVersion);
    auto appId = Get(Setting::kForumAppId);
    if (!domain || !version || !appId) return std::nullopt;
    return ForumSite{std::move(*domain), std::move(*version), std::move(*appId)};
  }

  // Only the first failure of a cycle is reported.
  void Fail(FailedStep step, Failure failure) {
    if (report_.failedStep != FailedStep::kNone) return;
    report_.failedStep = step;
    report_.failure = std::move(failure);
  }

  void Progress(CycleProgress progress, int done = 0, int total = 0) {
    if (s_.observer) s_.observer->OnProgress(progress, done, total);
  }

  bool OpenOutbox();
  void DropRemovedGroups();
  bool Retry();
  std::optional<Text> Token();
  std::optional<std::vector<Text>> NewIds();
  std::optional<std::vector<PostPart>> Parts(const std::vector<Text>& ids, const Text& token);
  bool Keep(std::vector<ComposedMessage> messages, const std::vector<Text>& groups);
  bool SendNew();
  bool Deliver(size_t message, bool retry);
  void SaveOutbox() {
    if (s_.outbox == nullptr) return;
    if (std::string error; !s_.outbox->Write(outbox_, &error)) {
      Fail(FailedStep::kOutbox, {.reason = FailureReason::kOutboxNotWritable,
                                 .detail = error,
                                 .subject = s_.outbox->Path()});
    }
  }
  void RecordIds(const std::vector<Text>& ids) {
    if (std::string error; !s_.ledger->Record(ids, &ledger_, &error)) {
      Fail(FailedStep::kLedger, {.reason = FailureReason::kLedgerNotWritable,
                                 .detail = error,
                                 .subject = s_.ledger->Path()});
    }
  }

  const PushServices& s_;
  const SettingsReader& settings_;
  const PushNumbers& numbers_;
  const KeywordRules rules_{numbers_.excludedWords, numbers_.requiredWords};
  std::vector<Text> passedOver_;  // new posts the keyword rules passed over
  Pacer& pacer_;
  CycleReport report_;
  LedgerSnapshot ledger_;
  Outbox outbox_;
  // The ids of the messages the outbox held at the start: never new, even where the ledger could
  // not be written.
  std::vector<Text> held_;
  size_t firstNew_ = 0;  // the first message of outbox_ composed by this cycle
  int attempts_ = 0;     // sends attempted by this cycle
  int sends_ = 0;        // deliveries this cycle has to make, for the status line
};

// Reads the outbox and makes sure the ids of its messages are in the ledger: they were written
// in this order (outbox, then ledger), and a cycle killed between the two left ids that must not
// count as new again.
bool Cycle::OpenOutbox() {
  if (std::string error; s_.outbox != nullptr && !s_.outbox->Read(&outbox_, &error)) {
    // Written over, it would lose what it holds; nothing new can be kept safe either.
    Fail(FailedStep::kOutbox, {.reason = FailureReason::kOutboxUnreadable,
                               .detail = error,
                               .subject = s_.outbox->Path()});
    return false;
  }
  std::string error;
  ledger_ = s_.ledger->Read(&error);
  if (!ledger_.readable()) {
    // Every post would look new and be pushed again: the cycle stops until the ledger can be read.
    Fail(FailedStep::kLedger, {.reason = FailureReason::kLedgerUnreadable,
                               .detail = error,
                               .subject = s_.ledger->Path()});
    return false;
  }
  std::vector<Text> missing;
  for (const OutboxMessage& m : outbox_.messages) {
    for (const Text& id : m.ids) {
      held_.push_back(id);
      if (ledger_.IsNew(id)) missing.push_back(id);
    }
  }
  // A dry run records nothing; its posts still are not new (held_).
  if (!missing.empty() && !report_.dryRun) RecordIds(missing);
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
  if (report_.held != HoldReason::kNone) return true;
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
    const PaceVerdict verdict = pacer_.Admit(SendKind::kDelivery, d.group);
    if (verdict == PaceVerdict::kStopped) {
      report_.stopped = true;
      return false;
    }
    if (verdict == PaceVerdict::kHeld) {
      // Quiet hours, a cap or a "too often" pause: this delivery and every later one of the cycle
      // wait in the outbox as they are, no attempt spent; the cycle's other work goes on.
      report_.held = pacer_.Held();
      report_.heldUntil = pacer_.HeldUntil();
      report_.heldUntilClock = pacer_.HeldUntilClock();
      report_.perDayCap = numbers_.perDay;
      return true;
    }
    const auto robot = Get(Setting::kRobot);
    if (!robot) return false;
    ++attempts_;
    Progress(CycleProgress::kSend, attempts_, std::max(sends_, attempts_));
    SendEvent event;
    event.robot = *robot;
    event.group = d.group;
    event.retry = retry;
    event.ok = s_.sender != nullptr && s_.sender->SendText(*robot, d.group, m.text, &event.reply);
    if (pacer_.Outcome(SendKind::kDelivery, event.ok, event.reply)) {
      // The host refused it for the pace, not for the message: no attempt is spent, and the
      // deliveries wait out the pause.
      report_.held = pacer_.Held();
      report_.heldUntil = pacer_.HeldUntil();
      report_.heldUntilClock = pacer_.HeldUntilClock();
      if (s_.observer) s_.observer->OnSend(event);
      return true;
    }
    ++d.attempts;
    if (d.firstAttempt == 0) d.firstAttempt = s_.clock->NowSeconds();
    if (retry) ++report_.retried;
    if (event.ok) {
      ++report_.sent;
      m.pending.erase(m.pending.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++report_.sendFailures;
      const bool present = s_.sender != nullptr && s_.sender->Available();
      Fail(FailedStep::kSend,
           {.reason = present ? FailureReason::kSendRefused : FailureReason::kHostLibraryMissing,
            .detail = event.reply});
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

// The token for the short links; an empty one when the service gave none (the links then read
// "mp://"). Nothing when the cycle ends before asking.
std::optional<Text> Cycle::Token() {
  const auto secret = Get(Setting::kSecret);
  const auto appid = Get(Setting::kAppid);
  if (!secret || !appid) return std::nullopt;
  Progress(CycleProgress::kToken);
  TokenResult result = s_.links->Token(*appid, *secret);
  if (result.failure.failed()) Fail(FailedStep::kToken, std::move(result.failure));
  return std::move(result.token);
}

// The new posts of the forum's list, in list order, across pages; nothing when the cycle ends
// before the list was read.
std::optional<std::vector<Text>> Cycle::NewIds() {
  std::vector<Text> fresh, seen;
  const int limit = numbers_.catchUpLimit;
  int read = 0;
  for (int page = 1;; ++page) {
    const auto site = ReadSite();
    if (!site) return std::nullopt;
    // This request lets pending window events through: the window may be gone afterwards.
    if (page == 1) Progress(CycleProgress::kList);
    ForumPage listed = s_.forum->ListPage(*site, page);
    // A first page without posts is a failure of the forum; a later one only ends the paging.
    if (listed.failure.failed()) {
      if (page == 1) Fail(FailedStep::kList, std::move(listed.failure));
      break;
    }
    bool allNew = true;
    for (const Text& id : listed.ids) {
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
    if (!allNew || read > limit) break;
  }
  return fresh;
}

// Text and short link of each new post, in list order; nothing when the cycle ends first.
std::optional<std::vector<PostPart>> Cycle::Parts(const std::vector<Text>& ids, const Text& token) {
  std::vector<PostPart> parts;
  for (const Text& id : ids) {
    const auto site = ReadSite();
    if (!site) return std::nullopt;
    Progress(CycleProgress::kPost, static_cast<int>(parts.size()) + 1,
             static_cast<int>(ids.size()));
    ForumPost post = s_.forum->Post(*site, id);
    if (post.failure.failed()) Fail(FailedStep::kPost, std::move(post.failure));
    // Decided on the post's own text before its link is asked for: a passed-over post costs no
    // link of the day's quota.
    if (!post.failure.failed()) {
      const KeywordRules::Decision decision = rules_.Decide(post.text);
      if (decision.verdict != KeywordRules::Verdict::kPush) {
        passedOver_.push_back(id);
        ++report_.passedOver;
        if (s_.observer) s_.observer->OnPassedOver(id, decision.word);
        continue;
      }
    }
    ShortLinkResult link = s_.links->ShortLink(token, id);
    if (link.failure.failed()) Fail(FailedStep::kShortLink, std::move(link.failure));
    parts.push_back({id, MakeSnippet(post.text, numbers_.Snippet()), std::move(link.code)});
  }
  // Passed over is final: recorded now, so that the post is never new again, whatever the rest
  // of the cycle does. A dry run records nothing.
  if (!passedOver_.empty() && !report_.dryRun) RecordIds(passedOver_);
  return parts;
}

// The composed messages, one delivery per group each, into the outbox; in a dry run only shown.
// Kept before they are recorded, and recorded before anything is sent: killed at any moment, the
// next start finds every post either new again or in the outbox.
bool Cycle::Keep(std::vector<ComposedMessage> messages, const std::vector<Text>& groups) {
  report_.groups = static_cast<int>(groups.size());
  firstNew_ = outbox_.messages.size();
  std::vector<Text> ids;
  for (ComposedMessage& composed : messages) {
    ids.insert(ids.end(), composed.ids.begin(), composed.ids.end());
    OutboxMessage m;
    m.composed = s_.clock->NowSeconds();
    m.ids = std::move(composed.ids);
    m.text = std::move(composed.text);
    for (const Text& group : groups) m.pending.push_back({group, 0, 0});
    outbox_.messages.push_back(std::move(m));
  }
  report_.messages = static_cast<int>(messages.size());
  report_.newPosts = static_cast<int>(ids.size());
  if (report_.dryRun) {
    // Shown and logged only: nothing is kept, recorded or sent.
    for (size_t k = firstNew_; k < outbox_.messages.size(); ++k) {
      if (report_.firstMessage.empty()) report_.firstMessage = outbox_.messages[k].text;
      if (s_.observer) s_.observer->OnDryRunMessage(outbox_.messages[k].text);
    }
    outbox_.messages.resize(firstNew_);
    return false;
  }
  if (!groups.empty()) SaveOutbox();
  // A failed write lets the posts count as new next time.
  RecordIds(ids);
  return true;
}

// The messages this cycle composed, to every group.
bool Cycle::SendNew() {
  sends_ = attempts_ + outbox_.Waiting();
  for (size_t k = firstNew_; k < outbox_.messages.size(); ++k) {
    if (!Deliver(k, /*retry=*/false)) return false;
  }
  return true;
}

// Whether the group box names at least one group (a piece that is not only blanks).
bool HasGroup(std::string_view groups) {
  for (const Text& piece : SplitText(groups, "|")) {
    if (piece.find_first_not_of(" \t") != Text::npos) return true;
  }
  return false;
}

// outbox -> retries -> token -> list pages -> posts and links -> compose -> keep -> send.
void Cycle::Run() {
  if (!settings_.Alive()) {
    report_.stopped = true;
    return;
  }
  report_.dryRun = numbers_.DryRun();
  if (!OpenOutbox()) return;
  // A dry run sends nothing, so the outbox waits for a real one.
  if (!report_.dryRun) {
    DropRemovedGroups();
    if (!Retry()) return;
  }
  // Without a group nothing could be sent, and posts recorded now would be lost for good once
  // groups are added: nothing is asked, composed or recorded (a dry run records nothing anyway).
  const auto groups = Get(Setting::kGroups);
  if (!groups) return;
  if (!report_.dryRun && !HasGroup(*groups)) {
    Fail(FailedStep::kSend, {.reason = FailureReason::kNoGroups});
    return;
  }
  const auto token = Token();
  if (!token) return;
  // All pages are read before the first post is fetched.
  const auto ids = NewIds();
  if (!ids || ids->empty()) return;
  auto parts = Parts(*ids, *token);
  if (!parts || parts->empty()) return;
  const auto tail = Get(Setting::kTail);
  if (!tail) return;
  if (!settings_.Alive()) {
    report_.stopped = true;
    return;
  }
  if (!Keep(ComposeMessages(*parts, *tail, numbers_.postsPerMessage), SplitText(*groups, "|"))) {
    return;
  }
  SendNew();
}

}  // namespace

CycleReport PushCycle(const PushServices& services, const PushNumbers& numbers, Pacer& pacer) {
  Cycle cycle(services, numbers, pacer);
  cycle.report().ran = true;
  cycle.Run();
  cycle.Finish();
  return cycle.report();
}

}  // namespace xlpush
