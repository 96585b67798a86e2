#include "push/push_cycle.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text_utils.h"
#include "push/compose.h"
#include "push/failure_texts.h"
#include "push/forum_client.h"
#include "push/keyword_rules.h"
#include "push/ledger.h"
#include "push/link_service.h"
#include "push/outbox.h"
#include "push/pacer.h"
#include "push/send_caps.h"
#include "push/set_aside.h"

namespace xlpush {
namespace {

constexpr int kListedPosts = 5;

// The cycle's work against its services. Lives for one run.
class Cycle {
 public:
  Cycle(const PushServices& services, const PushNumbers& numbers, Pacer& pacer)
      : s_(services), settings_(*services.settings), numbers_(numbers), pacer_(pacer) {}

  void Run();
  void Finish() {
    report_.waiting = outbox_.Waiting();
    report_.waitingPosts = static_cast<int>(outbox_.held.size());
  }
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

  // What became of one post this cycle: its part of a message, held for its link, or passed over
  // by the keyword rules.
  struct Fetched {
    PostPart part;
    bool linked = false;
    bool excluded = false;
  };

  bool OpenOutbox();
  void DropRemovedGroups();
  bool Retry();
  void GiveUpStaleHeld();
  std::optional<Text> Token();
  std::optional<Fetched> Fetch(const Text& id);
  std::optional<std::vector<PostPart>> TryHeld();
  std::optional<std::vector<Text>> NewIds();
  std::optional<std::vector<PostPart>> Parts(const std::vector<Text>& ids);
  void Hold(const Fetched& fetched);
  void BoundOutbox();
  bool Keep(std::vector<ComposedMessage> messages, const std::vector<Text>& groups);
  bool SendNew();
  bool Deliver(size_t message, bool retry);
  // `outcome`: the write keeps what a send did, which must survive a power loss before the next
  // send (PersistOutcome). Any write flushes every write before it (platform/file_system.h), so
  // an outcome saved earlier is safe once a later write succeeded.
  bool SaveOutbox(bool outcome = false) {
    if (s_.outbox == nullptr) return true;
    if (std::string error; !s_.outbox->Write(outbox_, &error)) {
      Fail(FailedStep::kOutbox, {.reason = FailureReason::kOutboxNotWritable,
                                 .detail = error,
                                 .subject = s_.outbox->Path()});
      return false;
    }
    outcomeUnflushed_ = outcome;
    return true;
  }
  // Before a send: the outcome of the send before it survives a power loss, so that a power loss
  // repeats at most the one send it interrupts. False (the cycle's sends end) when that cannot be
  // made sure of.
  bool PersistOutcome() {
    if (!outcomeUnflushed_ || s_.outbox == nullptr) return true;
    if (std::string error; !s_.outbox->Persist(&error)) {
      Fail(FailedStep::kOutbox, {.reason = FailureReason::kOutboxNotWritable,
                                 .detail = error,
                                 .subject = s_.outbox->Path()});
      return false;
    }
    outcomeUnflushed_ = false;
    return true;
  }
  bool RecordIds(const std::vector<Text>& ids) {
    if (ids.empty()) return true;
    if (std::string error; !s_.ledger->Record(ids, &ledger_, &error)) {
      Fail(FailedStep::kLedger, {.reason = FailureReason::kLedgerNotWritable,
                                 .detail = error,
                                 .subject = s_.ledger->Path()});
      return false;
    }
    return true;
  }
  bool Known(const Text& id) const {
    return std::find(known_.begin(), known_.end(), id) != known_.end();
  }

  const PushServices& s_;
  const SettingsReader& settings_;
  const PushNumbers& numbers_;
  const KeywordRules rules_{numbers_.excludedWords, numbers_.requiredWords};
  Pacer& pacer_;
  CycleReport report_;
  LedgerSnapshot ledger_;
  Outbox outbox_;
  // The ids of the messages and held posts the outbox held at the start, and of the posts this
  // cycle held: never new, even where the ledger could not be written.
  std::vector<Text> known_;
  // Posts read but not pushed (the first run's older posts, those beyond 追赶上限, those the
  // keyword rules exclude): recorded with the pushed ones, so that they are never new again.
  std::vector<Text> passedOver_;
  Text token_;
  bool firstRun_ = false;       // the ledger was empty when the cycle began
  bool tokenRenewed_ = false;   // the token was asked anew after WeChat refused the kept one
  bool outboxChanged_ = false;  // held posts changed since the outbox was last written
  // The outbox's last write keeps a send's outcome and has not been made to survive a power loss.
  bool outcomeUnflushed_ = false;
  size_t firstNew_ = 0;  // the first message of outbox_ composed by this cycle
  int attempts_ = 0;     // sends attempted by this cycle
  int sends_ = 0;        // deliveries this cycle has to make, for the status line
};

// Reads the outbox and makes sure the ids of its messages are in the ledger: they were written
// in this order (outbox, then ledger), and a cycle killed between the two left ids that must not
// count as new again. A damaged outbox is kept aside and read for what it still says: its
// well-formed messages are delivered, and every id it still shows stays recorded.
bool Cycle::OpenOutbox() {
  OutboxReading reading;
  if (s_.outbox != nullptr) {
    Text aside;
    std::string error;
    const LocalTime now = s_.localTime ? s_.localTime() : LocalTimeNow();
    if (!s_.outbox->Open(&reading, now, &aside, &error)) {
      // Written over, it would lose what it holds; nothing new can be kept safe either.
      Fail(FailedStep::kOutboxRead, {.reason = FailureReason::kOutboxUnreadable,
                                     .detail = error,
                                     .subject = s_.outbox->Path()});
      return false;
    }
    if (reading.damaged()) {
      Text lines;
      for (size_t k = 0; k < reading.damagedLines.size() && k < 5; ++k) {
        lines += (k == 0 ? "" : ",") + std::to_string(reading.damagedLines[k]);
      }
      if (reading.damagedLines.size() > 5) lines += ",...";
      Fail(FailedStep::kOutboxRead, {.reason = FailureReason::kOutboxDamaged,
                                     .detail = lines,
                                     .errcode = static_cast<int64_t>(reading.damagedLines.size()),
                                     .subject = aside.empty() ? Text() : FileName(aside)});
      // Not written over while its copy is missing: what it holds would be lost.
      if (aside.empty()) return false;
    }
  }
  outbox_ = std::move(reading.outbox);
  std::string error;
  ledger_ = s_.ledger->Read(&error);
  if (!ledger_.readable()) {
    // Every post would look new and be pushed again: the cycle stops until the ledger can be read.
    Fail(FailedStep::kLedger, {.reason = FailureReason::kLedgerUnreadable,
                               .detail = error,
                               .subject = s_.ledger->Path()});
    return false;
  }
  // Before the outbox's ids go in: a first run whose ledger could not be written is still the
  // first run when it can, and passes over the older posts of its page then.
  firstRun_ = LedgerIds(ledger_.text()).empty();
  std::vector<Text> missing;
  for (const Text& id : reading.ids) {
    known_.push_back(id);
    if (ledger_.IsNew(id)) missing.push_back(id);
  }
  for (const OutboxMessage& m : outbox_.messages) {
    for (const Text& id : m.ids) {
      known_.push_back(id);
      if (ledger_.IsNew(id)) missing.push_back(id);
    }
  }
  for (const HeldPost& h : outbox_.held) known_.push_back(h.id);
  // A dry run records nothing; its posts still are not new (known_).
  if (report_.dryRun) return true;
  // A message whose ids cannot be recorded must not be delivered: once delivered it would leave
  // the outbox, and its posts would be new again.
  if (!RecordIds(missing)) return false;
  // The damaged file is replaced by what could be read of it.
  if (reading.damaged() && !SaveOutbox()) return false;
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
// outcome saved at once, and made to survive a power loss before the next send. False when the
// cycle must end: the settings gone, listening stopped, or the outcome of a send could not be
// saved (the next cycle would repeat every later send once more, so there is none).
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
      if (!SaveOutbox()) return false;
      continue;
    }
    // A refused delivery waits out its back-off (1, 2, 4 … minutes, at most an hour).
    if (d.nextAttempt > s_.clock->NowSeconds()) {
      if (report_.nextRetry == 0 || d.nextAttempt < report_.nextRetry) {
        report_.nextRetry = d.nextAttempt;
      }
      ++i;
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
    if (!PersistOutcome()) return false;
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
        d.nextAttempt = s_.clock->NowSeconds() + RetryDelaySeconds(d.attempts);
        if (report_.nextRetry == 0 || d.nextAttempt < report_.nextRetry) {
          report_.nextRetry = d.nextAttempt;
        }
        ++i;
      }
    }
    const bool saved = SaveOutbox(/*outcome=*/true);
    if (s_.observer) s_.observer->OnSend(event);
    if (!saved) return false;
  }
  return true;
}

// What the outbox holds from earlier cycles, before any new work. Only while the outbox can be
// written: a send whose outcome is not saved is made once more by the next cycle, so a cycle that
// cannot save the outbox before its first retry makes none (one repeat per failed rewrite, never
// one per cycle).
bool Cycle::Retry() {
  const size_t held = outbox_.messages.size();
  sends_ = outbox_.Waiting();
  if (sends_ > 0 && !SaveOutbox()) return false;
  for (size_t k = 0; k < held; ++k) {
    if (!Deliver(k, /*retry=*/true)) return false;
  }
  outbox_.DropDelivered();
  return true;
}

// Held posts that waited 重试时限 hours for their link are given up, also while the token fails.
void Cycle::GiveUpStaleHeld() {
  const int64_t limitSeconds = int64_t{numbers_.retryHours} * 3600;
  const int64_t now = s_.clock->NowSeconds();
  const size_t before = outbox_.held.size();
  std::erase_if(outbox_.held, [&](const HeldPost& h) {
    if (now - h.firstHeld < limitSeconds) return false;
    report_.notes.push_back(HeldPostGivenUpText(h.id, h.snippet, numbers_.retryHours));
    ++report_.dropped;
    return true;
  });
  if (outbox_.held.size() != before) outboxChanged_ = true;
}

// The token for the short links, kept in token_; false in the optional when the service gave none
// (the cycle then reads no list: no post could be pushed). Nothing when the cycle ends first.
std::optional<Text> Cycle::Token() {
  const auto secret = Get(Setting::kSecret);
  const auto appid = Get(Setting::kAppid);
  if (!secret || !appid) return std::nullopt;
  Progress(CycleProgress::kToken);
  s_.links->ListeningRun(settings_.ListeningStarts());
  TokenResult result = s_.links->Token(*appid, *secret);
  if (result.failure.failed()) Fail(FailedStep::kToken, std::move(result.failure));
  token_ = std::move(result.token);
  return token_;
}

// One post and its short link. A post whose request got no readable answer, or whose link did not
// come, is not linked (it will be held). A refused token is asked anew once a cycle, and the link
// once more with the new one. Nothing when the cycle ends first.
std::optional<Cycle::Fetched> Cycle::Fetch(const Text& id) {
  const auto site = ReadSite();
  if (!site) return std::nullopt;
  Fetched fetched;
  fetched.part.id = id;
  if (token_.empty()) return fetched;  // refused earlier in this cycle: no link can come
  ForumPost post = s_.forum->Post(*site, id);
  if (post.failure.reason == FailureReason::kPostUnreadable) {
    Fail(FailedStep::kPost, std::move(post.failure));
    return fetched;
  }
  // A post that loads without text (a picture post) goes with its link alone.
  if (post.failure.failed()) Fail(FailedStep::kPost, std::move(post.failure));
  // Decided on the post's own text before its link is asked for: a passed-over post costs no
  // link of the day's quota.
  if (!post.failure.failed()) {
    const KeywordRules::Decision decision = rules_.Decide(post.text);
    if (decision.verdict != KeywordRules::Verdict::kPush) {
      fetched.excluded = true;
      passedOver_.push_back(id);
      ++report_.passedOver;
      if (s_.observer) s_.observer->OnPassedOver(id, decision.word);
      return fetched;
    }
  }
  fetched.part.snippet = MakeSnippet(post.text, numbers_.Snippet());
  ShortLinkResult link = s_.links->ShortLink(token_, id);
  if (TokenRefused(link.failure) && !tokenRenewed_) {
    tokenRenewed_ = true;
    s_.links->DropToken();
    if (!Token()) return std::nullopt;
    if (!token_.empty()) link = s_.links->ShortLink(token_, id);
  }
  if (link.code.empty()) {
    Fail(FailedStep::kShortLink, std::move(link.failure));
    return fetched;
  }
  fetched.part.code = std::move(link.code);
  fetched.linked = true;
  return fetched;
}

// The held posts, in the order in which they were first held: those whose link comes now, as
// parts of this cycle's messages; the others stay held with one attempt more.
std::optional<std::vector<PostPart>> Cycle::TryHeld() {
  std::vector<PostPart> linked;
  for (size_t k = 0; k < outbox_.held.size();) {
    Progress(CycleProgress::kPost, static_cast<int>(k) + 1, static_cast<int>(outbox_.held.size()));
    const auto fetched = Fetch(outbox_.held[k].id);
    if (!fetched) return std::nullopt;
    outboxChanged_ = true;
    if (fetched->excluded) {
      // A rule set since it was held: passed over for good, like a new post.
      outbox_.held.erase(outbox_.held.begin() + static_cast<ptrdiff_t>(k));
      continue;
    }
    if (fetched->linked) {
      linked.push_back(fetched->part);
      ++k;
      continue;
    }
    HeldPost& h = outbox_.held[k];
    ++h.attempts;
    if (!fetched->part.snippet.empty()) h.snippet = fetched->part.snippet;
    ++k;
  }
  return linked;
}

// The new posts of the forum's list, in list order, across pages; nothing when the cycle ends
// before the list was read. Posts read and not pushed go to passedOver_.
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
      const bool unseen = !id.empty() && ledger_.IsNew(id) && !Known(id) &&
                          std::find(seen.begin(), seen.end(), id) == seen.end();
      // New: not recorded, not kept, not listed before in this cycle, and among the first five
      // of the list or a number above every recorded one.
      const bool isNew =
          unseen && (index < kListedPosts || NumberAbove(id, ledger_.GreatestNumber()));
      if (!id.empty()) seen.push_back(id);
      if (!isNew) {
        allNew = false;
        // The first run pushes the five newest; the rest of its first page is passed over.
        if (unseen && firstRun_ && page == 1) {
          passedOver_.push_back(id);
          ++report_.skipped;
        }
      } else if (index < limit) {
        fresh.push_back(id);
      } else {
        passedOver_.push_back(id);
        ++report_.skipped;
      }
    }
    if (!allNew || read > limit) break;
  }
  return fresh;
}

// A post without its link waits in the outbox, never composed with "mp://" alone.
void Cycle::Hold(const Fetched& fetched) {
  outbox_.held.push_back({fetched.part.id, s_.clock->NowSeconds(), 1, fetched.part.snippet});
  known_.push_back(fetched.part.id);
  outboxChanged_ = true;
}

// Text and short link of each new post, in list order; posts without their link are held (not in
// a dry run, which keeps nothing). Nothing when the cycle ends first.
std::optional<std::vector<PostPart>> Cycle::Parts(const std::vector<Text>& ids) {
  std::vector<PostPart> parts;
  for (size_t k = 0; k < ids.size(); ++k) {
    Progress(CycleProgress::kPost, static_cast<int>(k) + 1, static_cast<int>(ids.size()));
    const auto fetched = Fetch(ids[k]);
    if (!fetched) return std::nullopt;
    if (fetched->linked) {
      parts.push_back(fetched->part);
    } else if (!fetched->excluded && !report_.dryRun) {
      Hold(*fetched);
    }
  }
  return parts;
}

// At most 发件箱上限 messages stay; beyond, the oldest are given up, counted and logged.
void Cycle::BoundOutbox() {
  const size_t limit = static_cast<size_t>(std::max(1, numbers_.outboxLimit));
  while (outbox_.messages.size() > limit) {
    const OutboxMessage& oldest = outbox_.messages.front();
    Text ids;
    for (const Text& id : oldest.ids) ids += (ids.empty() ? "" : ",") + id;
    const int groups = static_cast<int>(oldest.pending.size());
    report_.notes.push_back(OutboxFullText(numbers_.outboxLimit, ids, groups));
    report_.dropped += groups;
    outbox_.messages.erase(outbox_.messages.begin());
    if (firstNew_ > 0) --firstNew_;
  }
}

// The composed messages, one delivery per group each, into the outbox with the held posts, and
// their ids with those passed over into the ledger; in a dry run only shown. Nothing is sent
// unless both were written. Kept first, then recorded: when the ledger cannot be written the
// messages wait in the outbox, and a later cycle records their ids before it delivers them (a
// ledger torn by a crash may then hold some of them already, and none is lost).
//
// Neither write is flushed on its own before the first send: the ledger's write flushes the
// outbox's before it, so a power loss never keeps the ids without the messages; one that undoes
// the ledger's write leaves the messages in the outbox, their ids recorded by the next cycle, and
// at most the one send it interrupted repeated.
bool Cycle::Keep(std::vector<ComposedMessage> messages, const std::vector<Text>& groups) {
  report_.groups = static_cast<int>(groups.size());
  const size_t heldBefore = outbox_.held.size();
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
  // Held posts whose link came leave the held list: they are in a message now.
  std::erase_if(outbox_.held, [&](const HeldPost& h) {
    return std::find(ids.begin(), ids.end(), h.id) != ids.end();
  });
  BoundOutbox();
  const bool composedForGroups = !messages.empty() && !groups.empty();
  if ((composedForGroups || outboxChanged_ || outbox_.held.size() != heldBefore) && !SaveOutbox()) {
    // Not kept: the posts stay new (held ones stay held), and nothing of this is sent.
    outbox_.messages.resize(std::min(outbox_.messages.size(), firstNew_));
    report_.newPosts = report_.messages = 0;
    return false;
  }
  std::vector<Text> recorded = ids;
  recorded.insert(recorded.end(), passedOver_.begin(), passedOver_.end());
  if (!RecordIds(recorded)) {
    report_.newPosts = report_.messages = 0;
    return false;
  }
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

// outbox -> retries -> token -> held posts -> list pages -> posts and links -> compose -> keep ->
// send.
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
    GiveUpStaleHeld();
  }
  // Without a group nothing could be sent, and posts recorded now would be lost for good once
  // groups are added: nothing is asked, composed or recorded (a dry run records nothing anyway).
  const auto groups = Get(Setting::kGroups);
  if (!groups) return;
  if (!report_.dryRun && !HasGroup(*groups)) {
    Fail(FailedStep::kSend, {.reason = FailureReason::kNoGroups});
    if (outboxChanged_) SaveOutbox();  // held posts given up above
    return;
  }
  const auto token = Token();
  if (!token) return;
  if (token->empty()) {
    // Nothing could be pushed: the list is not read, the held posts wait.
    if (outboxChanged_) SaveOutbox();
    return;
  }
  std::vector<PostPart> heldParts;
  if (!report_.dryRun) {
    auto linked = TryHeld();
    if (!linked) return;
    heldParts = std::move(*linked);
  }
  // All pages are read before the first post is fetched.
  const auto ids = NewIds();
  if (!ids) return;
  auto parts = Parts(*ids);
  if (!parts) return;
  // New posts first, in list order, then the held ones whose link came.
  parts->insert(parts->end(), heldParts.begin(), heldParts.end());
  if (parts->empty() && passedOver_.empty() && !outboxChanged_) return;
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
