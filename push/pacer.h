// The pacer: every send of the plug-in asks it first whether and when it may go (the cycle's
// deliveries and retries, the administrator's alert, replies). It keeps the pause between two
// sends of one run (a cycle and what follows it): the first send of a run goes at once, each
// further one waits 发送间隔 seconds and up to 随机间隔 seconds more, at random.
//
// It is the one place for rules of when a send may go. Sends to groups (deliveries, retries
// included) are held, without waiting and without counting, inside the quiet hours (免打扰), when
// a cap would be passed (每分钟最多 in any 60 seconds, 每日最多 in a calendar day), and for
// 频繁暂停 minutes after the host answered a send that the robot sends too often. Alerts and
// replies are never held by these: the administrator is told at once. The caps and the pause
// live as long as the pacer (the listener's), across cycles.
//
// Driven by calls: a run's calls (BeginRun, Admit, Outcome) come from the thread that runs the
// cycle; AdmitReply may come from any other thread at the same time (the administrator's commands
// are answered outside the cycles). The clock and its wait are injected.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "push/cycle_log.h"
#include "push/hold_reason.h"
#include "push/push_numbers.h"
#include "push/push_services.h"
#include "push/send_caps.h"

namespace xlpush {

enum class SendKind {
  kDelivery,  // a message of the cycle to a group (a retry included)
  kAlert,     // the administrator's alert or recovery note
  kReply,     // a reply to a person who wrote to the robot
};

enum class PaceVerdict {
  kGo,       // send now
  kStopped,  // the wait was cut short (listening stopped, the settings gone): send nothing
  kHeld,     // not now (HeldReason, HeldUntil say why and until when): send nothing, count nothing
  kCapped,   // a reply over the cap of replies per minute: send nothing
};

// At most `perMinute` replies in any 60 seconds, whatever the commands. Times in seconds (any
// monotonic or wall clock).
class ReplyLimiter {
 public:
  explicit ReplyLimiter(int perMinute = 10) : perMinute_(perMinute) {}
  // True (and counted) when a reply may go out at `now`.
  bool TryReply(int64_t now);

 private:
  int perMinute_;
  std::deque<int64_t> recent_;
};

class Pacer {
 public:
  // `randomBelow(bound)` gives a number in [0, bound); empty: no random extra.
  // `localTime` gives the machine's local time now, for the quiet hours and the day of the cap.
  Pacer(Clock* clock, std::function<int64_t(int64_t bound)> randomBelow,
        std::function<LocalTime()> localTime = LocalTimeNow)
      : clock_(clock), randomBelow_(std::move(randomBelow)), localTime_(std::move(localTime)) {}

  // A run of sends begins, with the numbers it reads; its waits go on while `keepWaiting` says
  // so (asked between slices of a wait). It must stay callable until EndRun.
  void BeginRun(const PushNumbers& numbers, std::function<bool()> keepWaiting);
  // The run is over: what BeginRun was given is let go.
  void EndRun();

  // Before one send to `target` (a group, a person); waits what the send must wait (also the
  // send interval after a reply). kGo: the send goes now and counts as made.
  PaceVerdict Admit(SendKind kind, std::string_view target);

  // Before one reply to `target`, from any thread: at most kRepliesPerMinute replies in any 60
  // seconds (kCapped beyond), and a reply keeps the send interval after the last send of anyone
  // (a cycle's, an alert, another reply) that went through this pacer. Never held by the quiet
  // hours or the caps of the sends to groups. `keepWaiting` as for BeginRun.
  PaceVerdict AdmitReply(std::string_view target, const std::function<bool()>& keepWaiting);
  static constexpr int kRepliesPerMinute = 10;
  // After a send Admit let go: whether the host took it and its reply. True when the reply says
  // the robot sends too often: the sends to groups are held from now on for 频繁暂停 minutes, and
  // the send is not to count as an attempt.
  bool Outcome(SendKind kind, bool ok, std::string_view reply);

  // Why the last kHeld, and until when sends to groups may go again (seconds since 1970; 0 when
  // only a later cycle can tell: a minute cap).
  HoldReason Held() const { return held_; }
  int64_t HeldUntil() const { return heldUntil_; }
  // HeldUntil as the local time of day "HH:MM"; empty when HeldUntil is 0.
  Text HeldUntilClock() const { return ClockAt(heldUntil_); }
  // A moment (seconds since 1970) as the local time of day "HH:MM"; empty for 0.
  Text ClockAt(int64_t at) const;
  // When the pause after the last "too often" answer ends (seconds since 1970; 0: none yet).
  int64_t TooOftenUntil() const { return tooOftenUntil_; }
  // True once after a "too often" answer started a pause (for the administrator's one note).
  bool TakeNewTooOftenPause() {
    const bool fresh = newTooOften_;
    newTooOften_ = false;
    return fresh;
  }

  // Sends Admit let go in this run.
  int SentInRun() const { return sentInRun_; }

 private:
  Clock* clock_;
  std::function<int64_t(int64_t)> randomBelow_;
  std::function<bool()> keepWaiting_ = [] { return true; };
  // Whether a send to a group may go at `now` (seconds since 1970); sets held_ when not.
  bool MayGoToGroup(int64_t now);

  std::function<LocalTime()> localTime_;
  int sendInterval_ = 3;
  int randomInterval_ = 2;
  int sentInRun_ = 0;
  std::optional<QuietHours> quiet_;
  int tooOftenMinutes_ = 10;
  SendCaps caps_{20, 0};
  int perMinute_ = 20, perDay_ = 0;
  int64_t tooOftenUntil_ = 0;
  bool newTooOften_ = false;
  HoldReason held_ = HoldReason::kNone;
  int64_t heldUntil_ = 0;

  // Shared with AdmitReply's thread.
  std::mutex mutex_;
  int64_t lastSendAt_ = INT64_MIN;   // clock seconds of the last admitted send (or its slot)
  int64_t lastReplyAt_ = INT64_MIN;  // the same for the last reply
  int sharedInterval_ = 3;           // 发送间隔 of the last run, for the replies
  ReplyLimiter replies_{kRepliesPerMinute};
};

}  // namespace xlpush
