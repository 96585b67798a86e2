#include "push/send_caps.h"

#include <algorithm>
#include <array>

#include "base/text_utils.h"

namespace xlpush {

void SendCaps::Forget(int64_t now) const {
  // A send at t shares a 60-second window with `now` when now - t < 60.
  while (!recent_.empty() && now - recent_.front() >= 60) recent_.pop_front();
}

bool SendCaps::Allows(int64_t now, int64_t day) const { return SecondsUntilAllowed(now, day) == 0; }

int64_t SendCaps::SecondsUntilAllowed(int64_t now, int64_t day) const {
  if (perDay_ > 0 && SentToday(day) >= perDay_) return -1;
  if (perMinute_ <= 0) return 0;
  Forget(now);
  if (static_cast<int>(recent_.size()) < perMinute_) return 0;
  // The oldest of the last `perMinute_` sends must leave the window first.
  const int64_t oldest = recent_[recent_.size() - static_cast<size_t>(perMinute_)];
  return std::max<int64_t>(1, oldest + 60 - now);
}

void SendCaps::Record(int64_t now, int64_t day) {
  if (day != day_) {
    day_ = day;
    sentToday_ = 0;
  }
  ++sentToday_;
  if (perMinute_ <= 0) return;
  recent_.push_back(now);
  while (static_cast<int>(recent_.size()) > perMinute_) recent_.pop_front();
}

int64_t RetryDelaySeconds(int attempts) {
  if (attempts < 1) return 0;
  const int shift = std::min(attempts - 1, 6);  // 2^6 = 64 > 60
  return std::min<int64_t>(int64_t{1} << shift, 60) * 60;
}

bool IsTooOftenReply(std::string_view reply) {
  // 频繁 in GBK, and the English forms (compared without letter case).
  static constexpr std::array<std::string_view, 3> kMarks = {"\xc6\xb5\xb7\xb1", "too frequent",
                                                             "too often"};
  return std::any_of(kMarks.begin(), kMarks.end(), [reply](std::string_view mark) {
    return FindSubtext(reply, mark, 1, /*ignoreCase=*/true) > 0;
  });
}

}  // namespace xlpush
