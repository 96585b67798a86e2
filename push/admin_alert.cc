#include "push/admin_alert.h"

#include <cstdlib>
#include <string>

#include "push/failure_texts.h"

namespace xlpush {
namespace {

// "MM-DD HH:MM" of a "YYYY-MM-DD HH:MM:SS" text.
Text Short(const Text& dateTime) {
  return dateTime.size() >= 16 ? dateTime.substr(5, 11) : dateTime;
}

// The value of "key=" in the state text; empty when missing.
Text Value(std::string_view text, std::string_view key) {
  const std::string prefix = std::string(key) + "=";
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(prefix)) return Text(line.substr(prefix.size()));
    at = end + 1;
  }
  return Text();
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

AdminAlert::AdminAlert(FileSystem& files, Text statePath)
    : files_(&files), path_(std::move(statePath)) {
  Bytes text;
  if (!files_->ReadWholeFile(path_, &text)) return;
  streak_ = std::atoi(Value(text, "streak").c_str());
  if (streak_ < 0) streak_ = 0;
  since_ = Value(text, "since");
  alerted_ = Value(text, "alerted") == "1";
}

void AdminAlert::Save() const {
  const Text text = "streak=" + std::to_string(streak_) + "\r\nsince=" + since_ +
                    "\r\nalerted=" + (alerted_ ? "1" : "0") + "\r\n";
  files_->RewriteFile(path_, text);  // a lost write only risks one repeated or missing message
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
