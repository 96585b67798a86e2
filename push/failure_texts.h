// The operator's words: what the status line, the log and the administrator's alert say about a
// failure, the name of the step that failed, what a running cycle is at, and why the
// administrator cannot be reached. Every text is short Chinese (GBK); a failure text names the
// failing thing and says what to do about it. All the words live in failure_texts.cc, in one
// table; callers hand in typed reasons (push/failure.h), never answers to look at again.
//
// Texts quote what the services said (an errmsg, the host's msg, the system's reason) cut to a
// readable length on one line; none of them ever holds a credential, since none is passed in.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "push/cycle_report.h"
#include "push/failure.h"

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

// Why an administrator given by name (`box`) cannot be alerted.
Text AdminFriendsUnreadableText(std::string_view box);        // the host gave no friend list
Text AdminNotAFriendText(std::string_view box);               // no friend has that name
Text AdminAmbiguousText(size_t count, std::string_view box);  // several friends have it

// A number of 推送设置 not taken as written (`name`: its key, `text`: what the file says).
Text PushNumberNotANumberText(std::string_view name, std::string_view text, int defaultValue);
Text PushNumberOutOfRangeText(std::string_view name, std::string_view text, int least, int most,
                              int kept);
// 摘要字符 holds neither 汉字 nor 全部.
Text SnippetCharsUnknownText(std::string_view text);

// A post the keyword rules passed over, for the log: the word of 屏蔽词 it holds, or (an empty
// word) none of 必含词.
Text PassedOverText(std::string_view id, std::string_view excludedWord);

}  // namespace xlpush
