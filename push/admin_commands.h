// The administrator's commands by private message: which received messages are commands, from
// whom they count, and how often the robot may answer. The listener acts on them; this file only
// decides.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "base/text.h"

namespace xlpush {

enum class AdminCommand {
  kNone,     // ordinary chat
  kStatus,   // 推送状态
  kPause,    // 暂停推送
  kResume,   // 恢复推送
  kPushNow,  // 立即推送
  kHelp,     // 推送帮助
};

// The command a message's GBK text is: its whole text after trimming ASCII blanks (space, tab,
// CR, LF) and the full-width blank at both ends; anything else is kNone.
AdminCommand ParseAdminCommand(std::string_view gbkText);

// The command word as the administrator types it (GBK); empty for kNone.
Text AdminCommandWord(AdminCommand command);

// Who wrote a received message when it came in a private chat: finalFromWxid when it is set,
// else fromWxid. Empty when the chat is a group (fromWxid ends in "@chatroom"), whoever wrote.
Text PrivateSender(std::string_view fromWxid, std::string_view finalFromWxid);

// The reply to 推送帮助 (GBK): the five commands and who may use them.
Text AdminHelpText();

// A command word from anyone but the administrator is noted in the log at most once an hour per
// sender, so that a stranger cannot flood the log.
class StrangerNotes {
 public:
  // True when the sender's command word should be logged now (and remembers it).
  bool ShouldLog(const Text& sender, int64_t now);

 private:
  std::map<Text, int64_t> lastLogged_;
};

}  // namespace xlpush
