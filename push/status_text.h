// The status line of the settings window: one short Chinese line (GBK) saying what the push
// cycle is doing or what its last run came to. It is built from counts and from failure texts
// (push/failure_texts.h) only, so it can hold no credential.
#pragma once

#include <string_view>

#include "base/text.h"
#include "push/cycle_log.h"

namespace xlpush {

// What one cycle came to, as the operator is told.
struct CycleOutcome {
  bool failed = false;
  Text failedStep{};  // what the cycle was doing, e.g. "获取新帖" (failed only)
  Text reason{};      // the failure text (failed only)
  bool dryRun = false;
  int newPosts = 0;
  int groups = 0;       // groups the new messages went to
  int sent = 0;         // sends that succeeded, retries included
  int retried = 0;      // sends of deliveries left in the outbox by earlier cycles
  int waiting = 0;      // deliveries still in the outbox
  int skipped = 0;      // new posts beyond the catch-up limit, not pushed
  int dropped = 0;      // deliveries given up
  Text firstMessage{};  // dry run: the first composed message, whole
};

// The line shown after a cycle: "HH:MM " and the outcome, e.g.
//   "09:30 已推送 3 条新帖到 2 个群，发件箱待发 1"
//   "09:30 没有新帖"
//   "09:30 失败（获取新帖）：连不上论坛（711 …）：请检查溪岚汇域名和网络"
//   "09:30 试运行（不发送、不记录）：3 条新帖；第一条：…"
Text StatusLine(const LocalTime& at, const CycleOutcome& outcome);

// The same outcome as one log line: the counts in full.
Text OutcomeLogLine(const CycleOutcome& outcome, double seconds);

// What a running cycle is at.
Text FetchingTokenText();                    // "正在获取 access_token…"
Text FetchingPostsText();                    // "正在获取新帖…"
Text FetchingPostText(int done, int total);  // "正在读取帖子 2/5…"
Text SendingText(int done, int total);       // "正在发送 2/5…"

}  // namespace xlpush
