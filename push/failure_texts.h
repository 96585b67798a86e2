// The operator's words: what the status line, the log and the administrator's alert say about a
// failure, the name of the step that failed, what a running cycle is at, why the administrator
// cannot be reached, a 推送设置 number not taken as written, and the fixed words of the status
// line, the log and the administrator's messages (Say). Every text is short Chinese (GBK); a
// failure text names the failing thing and says what to do about it. All the words live in
// failure_texts.cc, in one table; callers hand in typed reasons (push/failure.h), never answers to
// look at again.
//
// Texts quote what the services said (an errmsg, the host's msg, the system's reason) cut to a
// readable length on one line; none of them ever holds a credential, since none is passed in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "push/cycle_report.h"
#include "push/failure.h"
#include "push/hold_reason.h"

namespace xlpush {

// The failure in the operator's words; the empty text for kNone.
Text FailureText(const Failure& failure);

// WeChat's server API answered with errcode `code` and `errmsg` (as sent, ASCII in practice).
// Known codes get their own text (40164 quotes the IP that errmsg names); an unknown code is
// shown with its number and errmsg.
Text WeChatCodeText(int64_t code, std::string_view errmsg);

// The errcodes that WeChatCodeText has a text of its own for, in table order (the operators'
// guide lists each).
std::vector<int64_t> KnownWeChatCodes();

// The step as the status line names it ("获取新帖"); empty for kNone.
Text StepName(FailedStep step);

// What a running cycle is at: "正在获取 access_token…", "正在获取新帖…", "正在读取帖子 2/5…",
// "正在发送 2/5…".
Text ProgressText(CycleProgress progress, int done, int total);

// Log lines of what the delivery gave up or set aside (they come with the status line's counts):
// a post that waited longer than 重试时限 hours for its link, the oldest message left out once the
// outbox holds 发件箱上限 messages, and a damaged streak file.
Text HeldPostGivenUpText(std::string_view id, std::string_view snippet, int hours);
Text OutboxFullText(int limit, std::string_view ids, int groups);
Text StreakDamagedText(std::string_view copyName);

// Why an administrator given by name (`box`) cannot be alerted.
Text AdminFriendsUnreadableText(std::string_view box);        // the host gave no friend list
Text AdminNotAFriendText(std::string_view box);               // no friend has that name
Text AdminAmbiguousText(size_t count, std::string_view box);  // several friends have it

// The fixed words of the status line, the log and the administrator's messages; "{1}", "{2}", ...
// are the values handed to Say, in order.
enum class Words {
  kPushed,        // "已推送 {1} 条新帖到 {2} 个群"
  kNothingNew,    // "没有新帖"
  kRetriedCount,  // "，重发 {1} 次"
  kWaitingCount,  // "，发件箱待发 {1}"
  kHeldCount,     // "，待链接 {1}": posts waiting for their short link
  kSkippedCount,  // "，略过较早的帖子 {1} 条": passed over by a first run or 追赶上限
  kDroppedCount,  // "，放弃投递 {1} 次"
  kPassedOverCount,   // "，按规则跳过 {1} 条"
  kFailedAt,          // "失败（{1}）：{2}": step, reason
  kDryRunHead,        // "试运行（不发送、不记录）："
  kDryRunFound,       // "{1} 条新帖{2}；第一条：{3}": {2} is kDryRunPassedOver or nothing
  kDryRunPassedOver,  // "（按规则跳过 {1} 条）"
  kAlso,              // "；{1}": a note after the status line
  kCycleStart,        // "一轮开始"
  kDryRunStart,       // "试运行开始"
  kCycleEnd,          // "一轮结束"
  kDryRunEnd,         // "试运行结束"
  kEndFailed,         // "：失败（{1}）"
  kEndOk,             // "：成功"
  kEndPassedOver,     // "，按规则跳过 {1}"
  kEndCounts,  // "，新帖 {1}，群 {2}，发送成功 {3}，重发 {4}，发件箱待发 {5}，待链接 {6}，略过
               // {7}，
               //  放弃投递 {8}，用时 {9} 秒"
  kSentOk,     // "发送到 {1} 成功"
  kResentOk,   // "重发到 {1} 成功"
  kSendFailed,        // "发送到 {1} 失败：{2}"
  kResendFailed,      // "重发到 {1} 失败：{2}"
  kHostSilent,        // "主机没有回答"
  kDryRunMessage,     // "试运行消息（未发送）：{1}"
  kAlertSent,         // "已向管理员发送告警"
  kAlertNotSent,      // "向管理员发送告警失败，下一轮再试"
  kRecoverySent,      // "已向管理员发送恢复通知"
  kRecoveryNotSent,   // "向管理员发送恢复通知失败"
  kLateAlertSent,     // "已向管理员补发告警；": an alert owed, sent when the streak ended
  kLateAlertNotSent,  // "向管理员补发告警失败；"
  kReasonInLog,       // "（见插件日志）": the reason of a late alert not known any more
  kStartedSaved,      // "设置已保存，开始监听"
  kStartedUnsaved,    // "设置未保存（{1}），重启后不会自动恢复监听": the reason
  kResumed,           // "自动恢复监听"
  kNotResumed,        // "未自动恢复监听：{1}": the checks' findings
  kStopNotRecorded,  // "已停止监听，但没能记下（{1}），重启后会自动恢复监听": the reason
  kNoThread,  // "无法开始监听：系统不能创建线程"
  kNoticeMessage,     // "【溪岚汇社群推送】{1}": a notice at once (a damaged outbox)
  kNoticeSent,        // "已通知管理员"
  kNoticeNotSent,     // "通知管理员失败"
  kAlertMessage,  // "【溪岚汇社群推送】自 {1} 起连续 {2} 轮推送失败。最近一次：{3}"
  kRecoveryMessage,  // "【溪岚汇社群推送】推送已恢复正常（{1}）。此前自 {2} 起连续 {3} 轮失败。"
  kPreviewHead,      // "预览（不发送、不记录）："
  kPreviewCounts,    // "看了最新 {1} 条帖子，按规则跳过 {2} 条"
  kPreviewNoMessage,  // "。没有可组成消息的帖子"
  kPreviewRunning,    // "正在预览…"
};

// The words with the values put in as they are.
Text Say(Words words, std::initializer_list<std::string_view> values = {});

// A number of 推送设置 not taken as written (`name`: its key, `text`: what the file says).
Text PushNumberNotANumberText(std::string_view name, std::string_view text, int defaultValue);
Text PushNumberOutOfRangeText(std::string_view name, std::string_view text, int least, int most,
                              int kept);
// 免打扰 is neither empty nor a range "HH:MM-HH:MM".
Text QuietHoursMalformedText(std::string_view text);

// Why the sends to groups wait (the status line's clause): `waiting` deliveries wait in the outbox,
// `until` ("HH:MM") is when they may go again (quiet hours, a "too often" pause), `dayCap`
// 每日最多.
Text HeldText(HoldReason reason, int waiting, std::string_view until, int dayCap);
// "，下次重发 HH:MM": when the first delivery waiting for its back-off may be tried again.
Text NextRetryText(std::string_view clock);
// The administrator's note when the host said "too often": sends to groups wait until `until`.
Text TooOftenAlertText(std::string_view until);

// 摘要字符 holds neither 汉字 nor 全部.
Text SnippetCharsUnknownText(std::string_view text);

// A post the keyword rules passed over, for the log: the word of 屏蔽词 it holds, or (an empty
// word) none of 必含词.
Text PassedOverText(std::string_view id, std::string_view excludedWord);

}  // namespace xlpush
