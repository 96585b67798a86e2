// The pacer: every send of the plug-in asks it first whether and when it may go (the cycle's
// deliveries and retries, the administrator's alert, replies). It keeps the pause between two
// sends of one run (a cycle and what follows it): the first send of a run goes at once, each
// further one waits 发送间隔 seconds and up to 随机间隔 seconds more, at random.
//
// It is the one place for rules of when a send may go: quiet hours, caps per minute or day, a
// pause after the host said "too often" belong in Admit, deciding from the kind and target of the
// send and what went before (an outcome hook beside it is where the host's replies would come in).
//
// Driven by calls only, on the thread that runs the cycle; the clock and its wait are injected.
#pragma once

#include <cstdint>
#include <functional>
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
};

class Pacer {
 public:
  // `randomBelow(bound)` gives a number in [0, bound); empty: no random extra.
  Pacer(Clock* clock, std::function<int64_t(int64_t bound)> randomBelow)
      : clock_(clock), randomBelow_(std::move(randomBelow)) {}

  // A run of sends begins, with the numbers it reads; its waits go on while `keepWaiting` says
  // so (asked between slices of a wait).
  void BeginRun(const PushNumbers& numbers, std::function<bool()> keepWaiting);

  // Before one send to `target` (a group, a person); waits what the send must wait. kGo: the
  // send goes now and counts as made.
  PaceVerdict Admit(SendKind kind, std::string_view target);

  // Sends Admit let go in this run.
  int SentInRun() const { return sentInRun_; }

 private:
  Clock* clock_;
  std::function<int64_t(int64_t)> randomBelow_;
  std::function<bool()> keepWaiting_ = [] { return true; };
  int sendInterval_ = 3;
  int randomInterval_ = 2;
  int sentInRun_ = 0;
};

}  // namespace xlpush
