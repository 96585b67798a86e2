// Sends the push cycle's messages through HostApi::SendTextMsg.
#pragma once

#include <vector>

#include "host/host_api.h"
#include "host/host_records.h"
#include "push/admin_alert.h"
#include "push/push_services.h"

namespace xlpush {

class HostSender final : public MessageSender {
 public:
  explicit HostSender(const HostApi* host) : host_(host) {}
  // Succeeds when the reply's "code" reads "200"; a missing host library or function and a
  // null reply give an empty reply, which fails.
  bool SendText(std::string_view robot, std::string_view target, std::string_view message,
                Text* reply) override {
    bool success = false;
    host_->SendTextMsg(robot, target, message, &success, reply);
    return success;
  }
  bool Available() const override { return host_->HasFunction("Api_SendTextMsg"); }

 private:
  const HostApi* host_;
};

// The robot's friends as HostApi::GetFriendList gives them (its second text is passed empty).
inline FriendLister HostFriendLister(const HostApi* host) {
  return [host](std::string_view robot, std::vector<FriendEntry>* out) {
    std::vector<ContactInfo> contacts;
    bool success = false;
    host->GetFriendList(robot, "", &contacts, &success);
    out->clear();
    for (const ContactInfo& c : contacts) out->push_back({c.wxid, c.nick, c.remark});
    return success;
  };
}

}  // namespace xlpush
