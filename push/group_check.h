// The group box checked against the groups the robot account is in, as the host lists them: on
// 保存 and when listening starts. The check is advice only: the cycle still sends to every id of
// the box (a group the host does not list may still take messages, and a list that cannot be read
// says nothing).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush {

// One group of the robot as the host lists it (GBK).
struct GroupEntry {
  Text wxid, name;
};

// Lists the robot's groups; false when the host's answer cannot be read (no list, a failed call,
// no such host function): then nothing is concluded.
using GroupLister = std::function<bool(std::string_view robot, std::vector<GroupEntry>* out)>;

struct GroupCheck {
  bool known = false;  // the list was read; otherwise the fields below are empty
  // Every id of the box in box order, with the group's name from the list (empty when the robot
  // is not in it or the list gives no name).
  std::vector<GroupEntry> groups;
  std::vector<Text> missing;  // the ids of the box the list does not hold, in box order
};

// The ids of `groupsBox` ("|"-separated, as the cycle splits them; empty pieces skipped) against
// the list `list` gives for `robot`.
GroupCheck CheckGroups(std::string_view groupsBox, std::string_view robot, const GroupLister& list);

// "机器人不在群：a、b" (GBK), for the status line and the log; empty when nothing is missing or
// the list was not read.
Text MissingGroupsText(const GroupCheck& check);

// Every group of the box with its name beside its id: "a（name）、b、c（name）" (GBK); empty
// when the list was not read.
Text NamedGroupsText(const GroupCheck& check);

}  // namespace xlpush
