// What must hold before listening can start: the boxes the push cycle cannot do without, checked
// from their texts alone. Starting refuses while a finding blocks; saving keeps the file as typed
// and shows the findings as warnings; the resume after a restart refuses as a start does. Without
// these checks an empty group box "succeeds" and records the posts for nobody, and an interval
// that is no number runs one cycle and never another while the button reads 停止监听.
#pragma once

#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush::settings {

// The texts of the boxes the checks look at, as the boxes hold them (GBK).
struct ListeningTexts {
  Text forumDomain;  // 编辑框_域名
  Text groups;       // 编辑框_群名
  Text robot;        // 编辑框_机器人ID
  Text secret;       // 编辑框_scret
  Text interval;     // 编辑框_时间
};

struct Finding {
  Text box;       // the control name of the box concerned
  Text text;      // GBK, names the box as its label does and says what is wrong
  bool blocking;  // false: listening may start, the text is advice
};

// The interval's limits in seconds; below kBriskIntervalSeconds the forum is asked very often.
inline constexpr int kMinIntervalSeconds = 1;
inline constexpr int kMaxIntervalSeconds = 86400;
inline constexpr int kBriskIntervalSeconds = 30;

// The interval box as a whole number of seconds: blanks around it are ignored and full-width
// digits count as digits; anything else (a sign, a point, letters, nothing) gives -1, and so does
// a number outside kMinIntervalSeconds..kMaxIntervalSeconds.
int IntervalSeconds(std::string_view gbk);

// The findings in box order (domain, groups, robot, AppSecret, interval); empty when all is well.
std::vector<Finding> CheckListening(const ListeningTexts& texts);

bool AnyBlocking(const std::vector<Finding>& findings);

// The findings joined by "；", blocking ones first.
Text JoinFindings(const std::vector<Finding>& findings);

// The status line of a refused start: "未开始监听：" and every finding.
Text RefusedStartText(const std::vector<Finding>& findings);

// Every text a finding can carry, for the operator's guide.
std::vector<Text> AllFindingTexts();

}  // namespace xlpush::settings
