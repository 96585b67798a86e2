#include "push/status_text.h"

#include <cstdio>
#include <string>

#include "platform/gbk.h"
#include "push/failure_texts.h"

namespace xlpush {
namespace {

Text N(int n) { return std::to_string(n); }

bool Failed(const CycleReport& r) { return r.failedStep != FailedStep::kNone; }

// "，发件箱待发 1，超出追赶上限未推送 5 条，放弃投递 1 次": only the counts that are not zero.
Text DeliveryCounts(const CycleReport& r) {
  Text out;
  if (r.waiting > 0) out += Gbk(u"，发件箱待发 ") + N(r.waiting);
  if (r.skipped > 0) out += Gbk(u"，超出追赶上限未推送 ") + N(r.skipped) + Gbk(u" 条");
  if (r.dropped > 0) out += Gbk(u"，放弃投递 ") + N(r.dropped) + Gbk(u" 次");
  if (r.passedOver > 0) out += Gbk(u"，按规则跳过 ") + N(r.passedOver) + Gbk(u" 条");
  return out;
}

}  // namespace

Text StatusLine(const LocalTime& at, const CycleReport& r, const Text& reason) {
  Text line = ClockText(at) + " ";
  const Text failure = Gbk(u"失败（") + StepName(r.failedStep) + Gbk(u"）：") + reason;
  if (r.dryRun) {
    line += Gbk(u"试运行（不发送、不记录）：");
    if (Failed(r)) return line + failure;
    const Text rules =
        r.passedOver > 0 ? Gbk(u"（按规则跳过 ") + N(r.passedOver) + Gbk(u" 条）") : Text();
    if (r.newPosts == 0) return line + Gbk(u"没有新帖") + rules;
    return line + N(r.newPosts) + Gbk(u" 条新帖") + rules + Gbk(u"；第一条：") +
           MessageHint(r.firstMessage);
  }
  if (Failed(r)) return line + failure + DeliveryCounts(r);
  if (r.newPosts > 0) {
    line += Gbk(u"已推送 ") + N(r.newPosts) + Gbk(u" 条新帖到 ") + N(r.groups) + Gbk(u" 个群");
  } else {
    line += Gbk(u"没有新帖");
  }
  if (r.retried > 0) line += Gbk(u"，重发 ") + N(r.retried) + Gbk(u" 次");
  return line + DeliveryCounts(r);
}

Text OutcomeLogLine(const CycleReport& r, double seconds) {
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", seconds);
  Text line = r.dryRun ? Gbk(u"试运行结束") : Gbk(u"一轮结束");
  line += Failed(r) ? Gbk(u"：失败（") + StepName(r.failedStep) + Gbk(u"）") : Gbk(u"：成功");
  line += Gbk(u"，新帖 ") + N(r.newPosts) + Gbk(u"，群 ") + N(r.groups) + Gbk(u"，发送成功 ") +
          N(r.sent) + Gbk(u"，重发 ") + N(r.retried) + Gbk(u"，发件箱待发 ") + N(r.waiting) +
          Gbk(u"，超出追赶上限 ") + N(r.skipped) + Gbk(u"，放弃投递 ") + N(r.dropped) +
          Gbk(u"，用时 ") + took + Gbk(u" 秒");
  // Only where rules are in use, so that the line stays as it was for everyone else.
  if (r.passedOver > 0) line += Gbk(u"，按规则跳过 ") + N(r.passedOver);
  return line;
}

}  // namespace xlpush
