#include "host/robot_groups.h"

#include "formats/json_document.h"
#include "formats/json_node.h"
#include "host/host_api.h"
#include "host/host_records.h"

namespace xlpush {

bool RobotGroupsIn(std::string_view reply, bool success, std::vector<GroupEntry>* out) {
  out->clear();
  if (!success) return false;
  JsonDocument doc;
  if (!doc.Load(reply) || doc.TypeOf("result") != kJsonArray) return false;
  for (int k = 0; k < doc.Count("result"); ++k) {
    ContactInfo group;
    ReadContactInfo(doc.Child("result", k), "", /*with_avatar_max=*/true, &group);
    out->push_back({group.wxid, group.nick});
  }
  return true;
}

GroupLister HostGroupLister(const HostApi* host) {
  return [host](std::string_view robot, std::vector<GroupEntry>* out) {
    out->clear();
    if (!host->HasFunction("Api_GetGroupList")) return false;
    std::vector<ContactInfo> ignored;
    bool success = false;
    const Text reply = host->GetGroupList(robot, "", &ignored, &success);
    return RobotGroupsIn(reply, success, out);
  };
}

}  // namespace xlpush
