#include "push/admin_commands.h"

#include <array>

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

constexpr std::string_view kFullWidthBlank = "\xa1\xa1";

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimCommand(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  for (bool more = true; more;) {
    more = false;
    if (!text.empty() && IsAsciiBlank(text.front())) {
      text.remove_prefix(1);
      more = true;
    } else if (text.starts_with(kFullWidthBlank)) {
      text.remove_prefix(2);
      more = true;
    }
  }
  // From the end a full-width blank is only taken off when it is a whole character: walk the
  // text from its start to know where the characters begin.
  size_t end = 0;  // end of the last character that is not a blank
  for (size_t i = 0; i < text.size();) {
    const size_t width = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
    const std::string_view ch = text.substr(i, width);
    if (!(width == 1 && IsAsciiBlank(ch[0])) && ch != kFullWidthBlank) end = i + width;
    i += width;
  }
  return text.substr(0, end);
}

}  // namespace

AdminCommand ParseAdminCommand(std::string_view gbkText) {
  const std::string_view text = TrimCommand(gbkText);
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
