// Whether the robot account is logged in, as the host's GetWeChatList says; and a sender that
// sends nothing while it is known to be logged out.
#pragma once

#include <atomic>
#include <string_view>

#include "push/listener.h"
#include "push/push_services.h"

namespace xlpush {

class HostApi;

// Whether `robot` is among the accounts of a GetWeChatList reply. kUnknown when the call did not
// succeed, or when the reply's "result" is not a list (an old or confused host): the sends then
// go ahead as they always did.
RobotPresence RobotPresenceIn(std::string_view reply, bool success, std::string_view robot);

// Asks the host (HostApi::GetWeChatList) whether `robot` is logged in.
RobotPresence AskRobotPresence(const HostApi& host, std::string_view robot);

// Passes sends on, except while the robot is known to be logged out: then it fails them without
// asking the host, so that nothing goes out (the administrator's alert stays owed).
class RobotGatedSender final : public MessageSender {
 public:
  explicit RobotGatedSender(MessageSender* inner) : inner_(inner) {}
  void SetLoggedOut(bool loggedOut) { loggedOut_ = loggedOut; }
  bool SendText(std::string_view robot, std::string_view target, std::string_view message,
                Text* reply) override {
    if (loggedOut_ || inner_ == nullptr) return false;
    return inner_->SendText(robot, target, message, reply);
  }
  bool Available() const override { return inner_ != nullptr && inner_->Available(); }

 private:
  MessageSender* inner_;
  std::atomic<bool> loggedOut_{false};
};

}  // namespace xlpush
