// The robot's groups as the host's GetGroupList lists them, for the check of the group box
// (push/group_check.h).
#pragma once

#include <string_view>
#include <vector>

#include "push/group_check.h"

namespace xlpush {

class HostApi;

// The groups of a GetGroupList reply; false when the call did not succeed or the reply's
// "result" is not a list (an old or confused host): then nothing is concluded.
bool RobotGroupsIn(std::string_view reply, bool success, std::vector<GroupEntry>* out);

// Asks the host (HostApi::GetGroupList, its second text empty); false when there is no answer to
// go by, a host library without the function included.
GroupLister HostGroupLister(const HostApi* host);

}  // namespace xlpush
