// What one push cycle did, for the operator's status line, log and alerts. The cycle returns it
// and hands it to the observer of its services; the observer also hears of its progress and of
// each send as it happens.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text.h"
#include "push/failure.h"
#include "push/hold_reason.h"

namespace xlpush {

struct CycleReport {
  // False when the cycle did not run at all (another one was running).
  bool ran = false;
  // True when the cycle ended early: the settings went away or listening was stopped.
  bool stopped = false;
  int newPosts = 0;  // new posts put into messages by this cycle
  int messages = 0;  // messages composed by this cycle
  int groups = 0;    // groups of the group box
  int sent = 0;      // sends that succeeded, retries included
  int sendFailures = 0;
  int retried = 0;  // sends of deliveries an earlier cycle left in the outbox
  int waiting = 0;  // deliveries (one message to one group) left in the outbox at the end
  int skipped = 0;  // new posts read beyond the catch-up limit, not pushed
  // Deliveries given up by this cycle (attempts, age, group removed, the outbox full), and posts
  // given up after waiting 重试时限 hours for their link.
  int dropped = 0;
  int waitingPosts = 0;  // posts waiting for their link at the end (held in the outbox)
  int passedOver = 0;    // new posts the keyword rules (屏蔽词, 必含词) passed over, recorded
  // Why the sends to groups stopped before the outbox was empty, though nothing failed (quiet
  // hours, a cap, a "too often" pause), and until when (seconds since 1970; 0: the next cycle).
  HoldReason held = HoldReason::kNone;
  int64_t heldUntil = 0;
  Text heldUntilClock{};  // the same as local "HH:MM"; empty when only a later cycle can tell
  int perDayCap = 0;      // 每日最多, for the status line of a day cap
  // The earliest time a delivery refused before may be tried again (seconds since 1970; 0: none
  // waits for its back-off), and the same as local "HH:MM" (the runner fills it in).
  int64_t nextRetry = 0;
  Text nextRetryClock{};
  // The first step that failed, and why (push/failure_texts.h gives the operator's words).
  FailedStep failedStep = FailedStep::kNone;
  Failure failure{};
  // A dry run (setting 试运行): composed, but nothing sent, recorded or put in the outbox.
  bool dryRun = false;
  Text firstMessage{};  // dry run: the first composed message, whole
  // Lines for the log (GBK): what was given up, and why.
  std::vector<Text> notes{};
};

// What a running cycle is at, for the status line.
enum class CycleProgress {
  kToken,  // asking for the access token
  kList,   // asking for the newest posts
  kPost,   // reading post `done` of `total`
  kSend,   // send `done` of `total`
};

// One send as it happened.
struct SendEvent {
  Text robot, group;  // GBK
  bool ok = false;
  bool retry = false;  // a delivery an earlier cycle left in the outbox
  Text reply;          // the host's message
};

// Hears what a cycle does, as it happens; it decides nothing and sends nothing.
class CycleObserver {
 public:
  virtual ~CycleObserver() = default;
  virtual void OnSend(const SendEvent& /*event*/) {}
  virtual void OnCycleEnd(const CycleReport& /*report*/) {}
  virtual void OnProgress(CycleProgress /*progress*/, int /*done*/, int /*total*/) {}
  // A dry run composed this message (it is not sent).
  virtual void OnDryRunMessage(const Text& /*message*/) {}
  // The keyword rules passed post `id` over: it holds `excludedWord` of 屏蔽词, or (empty) none
  // of 必含词.
  virtual void OnPassedOver(const Text& /*id*/, const Text& /*excludedWord*/) {}
};

}  // namespace xlpush
