// The status line of the settings window: one short Chinese line (GBK) saying what the last push
// cycle came to, and the same outcome as one log line. Built from the cycle's report and from the
// operator texts (push/failure_texts.h) only, so it can hold no credential.
#pragma once

#include "base/text.h"
#include "push/cycle_log.h"
#include "push/cycle_report.h"

namespace xlpush {

// The line shown after a cycle: "HH:MM " and the outcome, e.g.
//   "09:30 已推送 3 条新帖到 2 个群，发件箱待发 1"
//   "09:30 没有新帖"
//   "09:30 失败（获取新帖）：连不上论坛（711 …）：请检查溪岚汇域名和网络"
//   "09:30 试运行（不发送、不记录）：3 条新帖；第一条：…"
// `reason` is the failure's text as it may be shown (the watch masks the AppSecret in it).
Text StatusLine(const LocalTime& at, const CycleReport& report, const Text& reason);

// The same outcome as one log line: the counts in full.
Text OutcomeLogLine(const CycleReport& report, double seconds);

}  // namespace xlpush
