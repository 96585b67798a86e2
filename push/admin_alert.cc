#include "push/admin_alert.h"

#include <optional>
#include <string>

#include "push/failure_texts.h"
#include "push/set_aside.h"
#include "push/streak_text.h"

namespace xlpush {
namespace {

// "MM-DD HH:MM" of a "YYYY-MM-DD HH:MM:SS" text.
Text Short(const Text& dateTime) {
  // "2026-12-24 09:01:00" gives "12-24 09:01". A shorter text, such as the empty one left by a
  // state file without "since", is returned unchanged.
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
  return Say(Words::kAlertMessage, {Short(since), std::to_string(streak), reason});
}

Text RecoveryMessage(int streak, const Text& since, const LocalTime& now) {
  return Say(Words::kRecoveryMessage,
             {Short(DateTimeText(now)), Short(since), std::to_string(streak)});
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
  return Say(send(Say(Words::kNoticeMessage, {text})) ? Words::kNoticeSent : Words::kNoticeNotSent);
}

Text AdminAlert::AfterCycle(bool failed, const Text& reason, const LocalTime& now, int alertAfter,
                            const Sender& send) {
  Text note;
  if (failed) {
    lastReason_ = reason;
    if (streak_++ == 0) since_ = DateTimeText(now);
    if (alertAfter > 0 && streak_ >= alertAfter && !alerted_ && send) {
      // A send that fails is tried again after the next failed cycle: the alert is owed.
      alerted_ = send(AlertMessage(streak_, since_, reason));
      note = Say(alerted_ ? Words::kAlertSent : Words::kAlertNotSent);
    }
    Save();
    return note;
  }
  if (streak_ == 0) return note;
  // An alert that was due but could not go out (the robot was logged out, say) still goes out,
  // now that sending works again, followed by the recovery.
  if (!alerted_ && alertAfter > 0 && streak_ >= alertAfter && send) {
    alerted_ = send(AlertMessage(streak_, since_,
                                 lastReason_.empty() ? Say(Words::kReasonInLog) : lastReason_));
    note = Say(alerted_ ? Words::kLateAlertSent : Words::kLateAlertNotSent);
  }
  if (alerted_ && send) {
    note += Say(send(RecoveryMessage(streak_, since_, now)) ? Words::kRecoverySent
                                                            : Words::kRecoveryNotSent);
  }
  streak_ = 0;
  since_.clear();
  alerted_ = false;
  Save();
  return note;
}

}  // namespace xlpush
