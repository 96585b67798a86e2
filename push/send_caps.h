// What keeps the sends to groups bearable for members and for the robot account: a cap per minute
// and per calendar day, the back-off between retries of one delivery, and the host's "too often"
// answer. Alerts and command replies are not sends to groups and never count here.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

namespace xlpush {

// Counts the sends to groups. Times are seconds since 1970; `day` is the local calendar day the
// send falls on (days since 1970, as DayNumber gives), so the day cap follows the machine's clock.
class SendCaps {
 public:
  // 每分钟最多 and 每日最多; 0 or less means no cap of that kind.
  SendCaps(int perMinute, int perDay) : perMinute_(perMinute), perDay_(perDay) {}

  // True when one more send at `now` keeps every 60-second window within the minute cap and the
  // day within the day cap.
  bool Allows(int64_t now, int64_t day) const;
  // When Allows is false only because of the minute cap: seconds until it allows again; 0 when
  // the minute cap does not block; -1 when the day cap blocks (nothing more today).
  int64_t SecondsUntilAllowed(int64_t now, int64_t day) const;
  void Record(int64_t now, int64_t day);

  int SentToday(int64_t day) const { return day == day_ ? sentToday_ : 0; }

 private:
  // Drops the send times that no longer share a 60-second window with `now`.
  void Forget(int64_t now) const;

  int perMinute_, perDay_;
  mutable std::deque<int64_t> recent_;  // times of the last sends, oldest first
  int64_t day_ = -1;
  int sentToday_ = 0;
};

// The least time between attempt `attempts` (1 = the first) of one delivery and the next:
// 1, 2, 4, 8 … minutes, at most 60.
int64_t RetryDelaySeconds(int attempts);

// True when the host's reply to a send says the account sends too often (GBK text): it holds
// 频繁, "too frequent" or "too often" (letters without case).
bool IsTooOftenReply(std::string_view gbkReply);

}  // namespace xlpush
