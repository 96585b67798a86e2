#include "push/command_desk.h"

#include <string>

#include "platform/gbk.h"
#include "push/secret_mask.h"

namespace xlpush {
namespace {

Text Number(int64_t n) { return Text(std::to_string(n)); }

}  // namespace

Text StatusReply(const StatusFacts& f) {
  const Text line = "\r";
  Text out = Gbk(u"推送状态") + line;
  out += Gbk(f.listening ? u"监听：监听中" : u"监听：未在监听");
  if (!f.since.empty()) out += Gbk(u"（自 ") + f.since + Gbk(u" 起）");
  out += line;
  out += Gbk(u"上次推送：");
  out += f.lastCycle.empty() ? Gbk(u"还没有") : f.lastCycle + " " + f.lastStatus;
  out += line;
  out += Gbk(u"下次推送：");
  if (!f.listening) {
    out += Gbk(u"无（未在监听）");
  } else if (!f.nextCycleIn) {
    out += Gbk(u"无（没有设定间隔）");
  } else {
    out += Gbk(u"约 ") + Number(*f.nextCycleIn) + Gbk(u" 秒后");
  }
  out += line + Gbk(u"今天推送：") + Number(f.pushedToday) + Gbk(u" 条帖子");
  out += line + Gbk(u"发件箱等待：") + Number(f.waiting) + Gbk(u" 条");
  if (f.held) out += line + Gbk(u"暂缓的帖子：") + Number(*f.held) + Gbk(u" 条");
  out += line + Gbk(u"连续失败：") + Number(f.streak) + Gbk(u" 次");
  out += line + Gbk(u"机器人账号：");
  out += !f.robotLoggedIn ? Gbk(u"不明") : Gbk(*f.robotLoggedIn ? u"已登录" : u"未登录");
  if (!f.groups.empty()) out += line + Gbk(u"推送群：") + f.groups;
  if (!f.missingGroups.empty()) out += line + f.missingGroups;
  return out;
}

bool CommandDesk::Offer(std::string_view fromWxid, std::string_view finalFromWxid,
                        std::string_view msg) {
  const AdminCommand command = ParseAdminCommand(msg);
  if (command == AdminCommand::kNone) return false;
  const Text sender = PrivateSender(fromWxid, finalFromWxid);
  if (sender.empty()) return false;  // a group chat never commands, whoever writes
  if (!services_.post) return false;
  return services_.post([this, command, sender] { Handle(command, sender); });
}

void CommandDesk::Handle(AdminCommand command, const Text& sender) {
  if (services_.enabled && !services_.enabled()) return;
  const Text admin = services_.administrator ? services_.administrator() : Text{};
  if (admin.empty() || sender != admin) {
    bool note = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      note = strangers_.ShouldLog(sender, services_.now ? services_.now() : 0);
    }
    if (note && services_.log) {
      services_.log(Gbk(u"命令“") + AdminCommandWord(command) + Gbk(u"”来自非管理员 ") + sender +
                    Gbk(u"，不予理会"));
    }
    return;
  }
  Text reply;
  switch (command) {
    case AdminCommand::kStatus:
      reply = StatusReply(services_.status ? services_.status() : StatusFacts{});
      break;
    case AdminCommand::kPause:
      reply = services_.pause ? services_.pause() : Text{};
      break;
    case AdminCommand::kResume:
      reply = services_.resume ? services_.resume() : Text{};
      break;
    case AdminCommand::kPushNow:
      reply = services_.pushNow ? services_.pushNow() : Text{};
      break;
    case AdminCommand::kHelp:
      reply = AdminHelpText();
      break;
    case AdminCommand::kNone:
      return;
  }
  Reply(sender, reply);
  // After the reply: the log may wait for a cycle that is still ending.
  if (services_.log) services_.log(Gbk(u"管理员命令：") + AdminCommandWord(command));
}

void CommandDesk::Reply(const Text& target, const Text& text) {
  if (text.empty() || !services_.send) return;
  Text masked = text;
  if (services_.secrets) {
    for (const Text& secret : services_.secrets()) masked = RedactSecrets(masked, {secret});
  }
  if (services_.pacer != nullptr) {
    const auto keepWaiting = services_.keepWaiting ? services_.keepWaiting : [] { return true; };
    const PaceVerdict verdict = services_.pacer->AdmitReply(target, keepWaiting);
    if (verdict == PaceVerdict::kCapped) {
      if (services_.log) services_.log(Gbk(u"回复过多（每分钟最多 10 条），这条未发"));
      return;
    }
    if (verdict != PaceVerdict::kGo) return;
  }
  if (!services_.send(target, masked) && services_.log) {
    services_.log(Gbk(u"回复管理员失败"));
  }
}

}  // namespace xlpush
