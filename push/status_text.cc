#include "push/status_text.h"

#include <cstdio>
#include <string>

#include "platform/gbk.h"
#include "push/failure_texts.h"

namespace xlpush {
namespace {

Text N(int n) { return std::to_string(n); }

bool Failed(const CycleReport& r) { return r.failedStep != FailedStep::kNone; }

// "，发件箱待发 1，待链接 2，略过较早的帖子 5 条，放弃投递 1 次": only the counts that are not
// zero. Held posts wait for their short link; the earlier posts are those a first run or the
// catch-up limit passed over.
Text DeliveryCounts(const CycleReport& r) {
  Text out;
  // A hold names the waiting deliveries itself.
  if (r.waiting > 0 && r.held == HoldReason::kNone) {
    out += Say(Words::kWaitingCount, {N(r.waiting)});
  }
  if (r.waitingPosts > 0) out += Say(Words::kHeldCount, {N(r.waitingPosts)});
  if (r.skipped > 0) out += Say(Words::kSkippedCount, {N(r.skipped)});
  if (r.dropped > 0) out += Say(Words::kDroppedCount, {N(r.dropped)});
  if (r.passedOver > 0) out += Say(Words::kPassedOverCount, {N(r.passedOver)});
  if (r.waiting > 0 && !r.nextRetryClock.empty()) out += NextRetryText(r.nextRetryClock);
  return out;
}

}  // namespace

Text StatusLine(const LocalTime& at, const CycleReport& r, const Text& reason) {
  Text line = ClockText(at) + " ";
  const Text failure = Say(Words::kFailedAt, {StepName(r.failedStep), reason});
  if (r.dryRun) {
    line += Say(Words::kDryRunHead);
    if (Failed(r)) return line + failure;
    const Text rules = r.passedOver > 0 ? Say(Words::kDryRunPassedOver, {N(r.passedOver)}) : Text();
    if (r.newPosts == 0) return line + Say(Words::kNothingNew) + rules;
    return line + Say(Words::kDryRunFound, {N(r.newPosts), rules, MessageHint(r.firstMessage)});
  }
  if (Failed(r)) return line + failure + DeliveryCounts(r);
  const Text held = HeldText(r.held, r.waiting, r.heldUntilClock, r.perDayCap);
  if (!held.empty() && r.sent == 0) return line + held + DeliveryCounts(r);
  line +=
      r.newPosts > 0 ? Say(Words::kPushed, {N(r.newPosts), N(r.groups)}) : Say(Words::kNothingNew);
  if (r.retried > 0) line += Say(Words::kRetriedCount, {N(r.retried)});
  if (!held.empty()) line += Gbk(u"，") + held;
  return line + DeliveryCounts(r);
}

Text OutcomeLogLine(const CycleReport& r, double seconds) {
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", seconds);
  Text line =
      Say(r.dryRun ? Words::kDryRunEnd : Words::kCycleEnd) +
      (Failed(r) ? Say(Words::kEndFailed, {StepName(r.failedStep)}) : Say(Words::kEndOk)) +
      Say(Words::kEndCounts, {N(r.newPosts), N(r.groups), N(r.sent), N(r.retried), N(r.waiting),
                              N(r.waitingPosts), N(r.skipped), N(r.dropped), took});
  // Only where rules are in use, so that the line stays as it was for everyone else.
  if (r.passedOver > 0) line += Say(Words::kEndPassedOver, {N(r.passedOver)});
  if (r.waiting > 0 && !r.nextRetryClock.empty()) line += NextRetryText(r.nextRetryClock);
  return line;
}

}  // namespace xlpush
