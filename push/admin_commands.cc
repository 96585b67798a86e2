#include "push/admin_commands.h"

#include <array>

#include "base/text_utils.h"
#include "platform/gbk.h"

namespace xlpush {
namespace {

struct Word {
  AdminCommand command;
  std::u16string_view text;
};

constexpr std::array<Word, 5> kWords = {{
    {AdminCommand::kStatus, u"推送状态"},
    {AdminCommand::kPause, u"暂停推送"},
    {AdminCommand::kResume, u"恢复推送"},
    {AdminCommand::kPushNow, u"立即推送"},
    {AdminCommand::kHelp, u"推送帮助"},
}};

}  // namespace

AdminCommand ParseAdminCommand(std::string_view gbkText) {
  const std::string_view text = TrimGbkBlanks(gbkText.substr(0, gbkText.find('\0')));
  for (const Word& word : kWords) {
    if (text == Gbk(word.text)) return word.command;
  }
  return AdminCommand::kNone;
}

Text AdminCommandWord(AdminCommand command) {
  for (const Word& word : kWords) {
    if (word.command == command) return Gbk(word.text);
  }
  return {};
}

Text PrivateSender(std::string_view fromWxid, std::string_view finalFromWxid) {
  if (fromWxid.ends_with("@chatroom")) return {};
  return Text(finalFromWxid.empty() ? fromWxid : finalFromWxid);
}

Text AdminHelpText() {
  return Gbk(
      u"推送命令（只接受管理员的私聊）：\r"
      u"推送状态：监听、上次推送、发件箱和告警的情况\r"
      u"暂停推送：停止监听（重启后也不恢复）\r"
      u"恢复推送：按保存的设置开始监听\r"
      u"立即推送：马上推送一次\r"
      u"推送帮助：这份说明");
}

bool StrangerNotes::ShouldLog(const Text& sender, int64_t now) {
  const auto [it, fresh] = lastLogged_.try_emplace(sender, now);
  if (fresh) return true;
  if (now - it->second < 3600) return false;
  it->second = now;
  return true;
}

}  // namespace xlpush
