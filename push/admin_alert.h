// The administrator's alert: after a number of failed push cycles in a row, one private text
// message to the administrator saying what fails and since when; when a cycle succeeds again, one
// message that it works again, but only when an alert went out for that streak. An alert that was
// due and could not go out (the robot logged out) is sent when the streak ends, before the
// recovery. A cycle that
// finds nothing new succeeds.
//
// The streak (its length, when it began, whether the alert went out) is kept in a small file, so
// that a host restarting while the forum is down neither alerts again nor forgets to recover.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/file_system.h"
#include "push/cycle_log.h"

namespace xlpush {

// One friend of the robot account as the host lists it (GBK).
struct FriendEntry {
  Text wxid, nick, remark;
};

// Lists the robot's friends; false when the host could not answer.
using FriendLister = std::function<bool(std::string_view robot, std::vector<FriendEntry>* out)>;

// Whom the alerts go to.
struct AdminTarget {
  Text id;       // the account id to send to; empty: no alert can go out
  Text problem;  // why there is no id (GBK, for the status line and the log); empty when none
};

// The administrator box's text: an id when it begins with "wxid_" or contains "@" (sent to as it
// is); otherwise a WeChat name, looked up among the robot's friends by nickname or remark (exact
// match). An empty box means nobody is to be alerted (no problem either).
AdminTarget ResolveAdmin(std::string_view box, std::string_view robot, const FriendLister& list);

// Whom the alerts go to, looked up once per listening run (and again when the box or the robot
// changed, which needs a stop anyway): a friend added after "not found" is found after the next
// start.
class AdminContact {
 public:
  explicit AdminContact(FriendLister friends) : friends_(std::move(friends)) {}
  // The administrator for the box's text, the robot and the listening run (a number that changes
  // with each start). *fresh (when given) tells whether it was looked up just now.
  const AdminTarget& For(const Text& box, const Text& robot, int run, bool* fresh = nullptr);

 private:
  FriendLister friends_;
  std::optional<AdminTarget> admin_;
  Text box_, robot_;
  int run_ = 0;
};

class AdminAlert {
 public:
  // Sends a private text; true when the host accepted it.
  using Sender = std::function<bool(const Text& message)>;

  // The streak kept in the file at `statePath` (GBK path) of `files`, which must outlive it; a
  // missing or unreadable file is no streak. A damaged one (push/streak_text.h) is no streak
  // either: it is kept aside (named after `now`) and TakeNote says so, once.
  AdminAlert(FileSystem& files, Text statePath, const LocalTime& now = LocalTimeNow());

  // What the operator is to be told of the streak file (it was damaged), once; then empty.
  Text TakeNote();

  // Sends `text` to the administrator at once, whatever the streak (a damaged outbox, say).
  // Returns a note for the log; empty when `send` is empty.
  Text Notice(const Text& text, const Sender& send) const;

  // After each cycle that ran (dry runs are not counted). `reason` describes the failure
  // (failed only); `alertAfter` is the setting 告警次数 (0: never alert); `send` is empty when no
  // administrator can be reached. Returns a note for the log when a message was sent or failed to
  // go out, else the empty text.
  Text AfterCycle(bool failed, const Text& reason, const LocalTime& now, int alertAfter,
                  const Sender& send);

  int Streak() const { return streak_; }
  bool Alerted() const { return alerted_; }

 private:
  void Save() const;

  FileSystem* files_;
  Text path_;
  int streak_ = 0;
  Text since_;  // "YYYY-MM-DD HH:MM:SS" of the streak's first failure
  bool alerted_ = false;
  Text
      lastReason_;  // of the streak's latest failure, for an alert sent late (not kept in the file)
  Text note_;
};

// The messages (GBK).
Text AlertMessage(int streak, const Text& since, const Text& reason);
Text RecoveryMessage(int streak, const Text& since, const LocalTime& now);

}  // namespace xlpush
