/*
 * Turns the counts and failure texts of a finished cycle into one status line and one log line,
 * and supplies the progress texts shown while a cycle runs. The functions keep no state and join
 * GBK pieces, so literals outside ASCII must go through Gbk() before they are appended.
 */
#include "push/status_text.h"

#include <string>

#include "platform/gbk.h"

namespace xlpush {
namespace {

Text N(int n) { return std::to_string(n); }

// "，发件箱待发 1，超出追赶上限未推送 5 条，放弃投递 1 次": only the counts that are not zero.
Text DeliveryCounts(const CycleOutcome& o) {
  // Each piece brings its own leading comma, so the result can follow any sentence and is empty
  // when all three counts are zero. Waiting 1, skipped 0 and dropped 2 give "，发件箱待发 1，放弃投递 2 次".
  Text out;
  if (o.waiting > 0) out += Gbk(u"，发件箱待发 ") + N(o.waiting);
  if (o.skipped > 0) out += Gbk(u"，超出追赶上限未推送 ") + N(o.skipped) + Gbk(u" 条");
  if (o.dropped > 0) out += Gbk(u"，放弃投递 ") + N(o.dropped) + Gbk(u" 次");
  return out;
}

}  // namespace

Text StatusLine(const LocalTime& at, const CycleOutcome& o) {
  Text line = ClockText(at) + " ";
  // Dry runs are settled first and return without delivery counts, since they send and record
  // nothing.
  if (o.dryRun) {
    line += Gbk(u"试运行（不发送、不记录）：");
    if (o.failed) return line + Gbk(u"失败（") + o.failedStep + Gbk(u"）：") + o.reason;
    if (o.newPosts == 0) return line + Gbk(u"没有新帖");
    return line + N(o.newPosts) + Gbk(u" 条新帖；第一条：") + MessageHint(o.firstMessage);
  }
  // A failure takes precedence over the new-post count: a cycle that found 3 posts but failed
  // shows the step and the reason, not the 3.
  if (o.failed) {
    return line + Gbk(u"失败（") + o.failedStep + Gbk(u"）：") + o.reason + DeliveryCounts(o);
  }
  if (o.newPosts > 0) {
    line += Gbk(u"已推送 ") + N(o.newPosts) + Gbk(u" 条新帖到 ") + N(o.groups) + Gbk(u" 个群");
  } else {
    line += Gbk(u"没有新帖");
  }
  if (o.retried > 0) line += Gbk(u"，重发 ") + N(o.retried) + Gbk(u" 次");
  return line + DeliveryCounts(o);
}

Text OutcomeLogLine(const CycleOutcome& o, double seconds) {
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", seconds);
  Text line = o.dryRun ? Gbk(u"试运行结束") : Gbk(u"一轮结束");
  // Only the failed step is named here; the reason is left out of this line. Unlike in the status
  // line, zero counts are written too.
  line += o.failed ? Gbk(u"：失败（") + o.failedStep + Gbk(u"）") : Gbk(u"：成功");
  line += Gbk(u"，新帖 ") + N(o.newPosts) + Gbk(u"，群 ") + N(o.groups) + Gbk(u"，发送成功 ") +
          N(o.sent) + Gbk(u"，重发 ") + N(o.retried) + Gbk(u"，发件箱待发 ") + N(o.waiting) +
          Gbk(u"，超出追赶上限 ") + N(o.skipped) + Gbk(u"，放弃投递 ") + N(o.dropped) +
          Gbk(u"，用时 ") + took + Gbk(u" 秒");
  return line;
}

Text FetchingTokenText() { return Gbk(u"正在获取 access_token…"); }
Text FetchingPostsText() { return Gbk(u"正在获取新帖…"); }
Text FetchingPostText(int done, int total) {
  return Gbk(u"正在读取帖子 ") + N(done) + "/" + N(total) + Gbk(u"…");
}
Text SendingText(int done, int total) {
  return Gbk(u"正在发送 ") + N(done) + "/" + N(total) + Gbk(u"…");
}

}  // namespace xlpush
