#include "push/admin_alert.h"

#include <optional>
#include <string>

#include "platform/gbk.h"
#include "push/failure_texts.h"
#include "push/set_aside.h"
#include "push/streak_text.h"

namespace xlpush {
namespace {

constexpr std::u16string_view kTitle = u"【溪岚汇社群推送】";

// "MM-DD HH:MM" of a "YYYY-MM-DD HH:MM:SS" text.
Text Short(const Text& dateTime) {
  return dateTime.size() >= 16 ? dateTime.substr(5, 11) : dateTime;
}

}  // namespace

AdminTarget ResolveAdmin(std::string_view box, std::string_view robot, const FriendLister& list) {
  if (box.empty()) return {};
  if (box.starts_with("wxid_") || box.find('@') != std::string_view::npos) return {Text(box), {}};
  std::vector<FriendEntry> friends;
  if (!list || !list(robot, &friends)) {
    return {{}, AdminFriendsUnreadableText(box)};
  }
  std::vector<const FriendEntry*> found;
  for (const FriendEntry& f : friends) {
    if (f.nick == box || f.remark == box) found.push_back(&f);
  }
  if (found.size() == 1) return {found.front()->wxid, {}};
  if (found.empty()) return {{}, AdminNotAFriendText(box)};
  return {{}, AdminAmbiguousText(found.size(), box)};
}

const AdminTarget& AdminContact::For(const Text& box, const Text& robot, int run, bool* fresh) {
  const bool again = !admin_ || box != box_ || robot != robot_ || run != run_;
  if (again) {
    admin_ = ResolveAdmin(box, robot, friends_);
    box_ = box;
    robot_ = robot;
    run_ = run;
  }
  if (fresh) *fresh = again;
  return *admin_;
}

Text AlertMessage(int streak, const Text& since, const Text& reason) {
  return Gbk(kTitle) + Gbk(u"自 ") + Short(since) + Gbk(u" 起连续 ") + std::to_string(streak) +
         Gbk(u" 轮推送失败。最近一次：") + reason;
}

Text RecoveryMessage(int streak, const Text& since, const LocalTime& now) {
  return Gbk(kTitle) + Gbk(u"推送已恢复正常（") + Short(DateTimeText(now)) + Gbk(u"）。此前自 ") +
         Short(since) + Gbk(u" 起连续 ") + std::to_string(streak) + Gbk(u" 轮失败。");
}

AdminAlert::AdminAlert(FileSystem& files, Text statePath, const LocalTime& now)
    : files_(&files), path_(std::move(statePath)) {
  Bytes text;
  if (!files_->ReadWholeFile(path_, &text)) return;
  const std::optional<StreakState> state = ReadStreakText(text);
  if (!state) {
    // Not guessed at: kept aside for the operator, and the streak starts anew.
    note_ = StreakDamagedText(FileName(SetAside(*files_, path_, text, now)));
    return;
  }
  streak_ = state->streak;
  since_ = state->since;
  alerted_ = state->alerted;
}

Text AdminAlert::TakeNote() {
  Text note = std::move(note_);
  note_.clear();
  return note;
}

void AdminAlert::Save() const {
  // A lost write only risks one repeated or missing message.
  files_->RewriteFile(path_, StreakText({streak_, since_, alerted_}));
}

Text AdminAlert::Notice(const Text& text, const Sender& send) const {
  if (!send) return Text();
  return send(Gbk(kTitle) + text) ? Gbk(u"已通知管理员") : Gbk(u"通知管理员失败");
}

Text AdminAlert::AfterCycle(bool failed, const Text& reason, const LocalTime& now, int alertAfter,
                            const Sender& send) {
  Text note;
  if (failed) {
    if (streak_++ == 0) since_ = DateTimeText(now);
    if (alertAfter > 0 && streak_ >= alertAfter && !alerted_ && send) {
      // A send that fails is tried again after the next failed cycle: the alert is owed.
      alerted_ = send(AlertMessage(streak_, since_, reason));
      note = alerted_ ? Gbk(u"已向管理员发送告警") : Gbk(u"向管理员发送告警失败，下一轮再试");
    }
    Save();
    return note;
  }
  if (streak_ == 0) return note;
  if (alerted_ && send) {
    note = send(RecoveryMessage(streak_, since_, now)) ? Gbk(u"已向管理员发送恢复通知")
                                                       : Gbk(u"向管理员发送恢复通知失败");
  }
  streak_ = 0;
  since_.clear();
  alerted_ = false;
  Save();
  return note;
}

}  // namespace xlpush
