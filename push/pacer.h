// The pacer: every send of the plug-in asks it first whether and when it may go (the cycle's
// deliveries and retries, the administrator's alert, replies). It keeps the pause between two
// sends of one run (a cycle and what follows it): the first send of a run goes at once, each
// further one waits 发送间隔 seconds and up to 随机间隔 seconds more, at random.
//
// It is the one place for rules of when a send may go: quiet hours, caps per minute or day, a
// pause after the host said "too often" belong in Admit, deciding from the kind and target of the
// send and what went before (an outcome hook beside it is where the host's replies would come in).
//
// Driven by calls: a run's calls (BeginRun, Admit) come from the thread that runs the cycle;
// AdmitReply may come from any other thread at the same time (the administrator's commands are
// answered outside the cycles). The clock and its wait are injected.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

#include "push/push_numbers.h"
#include "push/push_services.h"

namespace xlpush {

enum class SendKind {
  kDelivery,  // a message of the cycle to a group (a retry included)
  kAlert,     // the administrator's alert or recovery note
  kReply,     // a reply to a person who wrote to the robot
};

enum class PaceVerdict {
  kGo,       // send now
  kStopped,  // the wait was cut short (listening stopped, the settings gone): send nothing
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
  Pacer(Clock* clock, std::function<int64_t(int64_t bound)> randomBelow)
      : clock_(clock), randomBelow_(std::move(randomBelow)) {}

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
  // (a cycle's, an alert, another reply) that went through this pacer. `keepWaiting` as above.
  PaceVerdict AdmitReply(std::string_view target, const std::function<bool()>& keepWaiting);

  // Sends Admit let go in this run.
  int SentInRun() const { return sentInRun_; }

  static constexpr int kRepliesPerMinute = 10;

 private:
  Clock* clock_;
  std::function<int64_t(int64_t)> randomBelow_;
  std::function<bool()> keepWaiting_ = [] { return true; };
  int sendInterval_ = 3;
  int randomInterval_ = 2;
  int sentInRun_ = 0;

  // Shared with AdmitReply's thread.
  std::mutex mutex_;
  int64_t lastSendAt_ = INT64_MIN;   // clock seconds of the last admitted send (or its slot)
  int64_t lastReplyAt_ = INT64_MIN;  // the same for the last reply
  int sharedInterval_ = 3;           // 发送间隔 of the last run, for the replies
  ReplyLimiter replies_{kRepliesPerMinute};
};

}  // namespace xlpush
