/*
 * Turns the host's account list into a three-way answer. AskRobotPresence first makes sure the
 * library has the function, so that a missing one counts as unknown rather than logged out.
 */
#include "host/robot_presence.h"

#include "formats/json_document.h"
#include "formats/json_node.h"
#include "host/host_api.h"
#include "host/host_records.h"

namespace xlpush {

RobotPresence RobotPresenceIn(std::string_view reply, bool success, std::string_view robot) {
  if (!success) return RobotPresence::kUnknown;
  JsonDocument doc;
  if (!doc.Load(reply)) return RobotPresence::kUnknown;
  if (doc.TypeOf("result") != kJsonArray) return RobotPresence::kUnknown;
  for (int k = 0; k < doc.Count("result"); ++k) {
    WeChatAccount account;
    ReadWeChatAccount(doc.Child("result", k), "", &account);
    // An empty robot matches nothing, not even an entry whose wxid came out empty, so a readable
    // list yields kLoggedOut for it.
    if (!robot.empty() && account.wxid == robot) return RobotPresence::kLoggedIn;
  }
  return RobotPresence::kLoggedOut;
}

RobotPresence AskRobotPresence(const HostApi& host, std::string_view robot) {
  if (!host.HasFunction("Api_GetWeChatList")) return RobotPresence::kUnknown;
  bool success = false;
  const Text reply = host.GetWeChatList(nullptr, &success);
  return RobotPresenceIn(reply, success, robot);
}

}  // namespace xlpush
