// Sends the push cycle's messages through HostApi::SendTextMsg.
#pragma once

#include "host/host_api.h"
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

 private:
  const HostApi* host_;
};

}  // namespace xlpush
