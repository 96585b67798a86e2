/*
 * Reads the delivery settings as decimal texts over a table that pairs each setting with its
 * member and least value; an unusable text leaves the member's default in place.
 */
#include "push/delivery_numbers.h"

#include <string_view>

namespace xlpush {
namespace {

// A decimal number of at most seven digits between blanks; -1 for anything else.
int DecimalOrNone(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Seven digits reach 9999999 at most, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 7) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

DeliveryNumbers ReadDeliveryNumbers(const SettingsReader& settings) {
  DeliveryNumbers numbers;
  const struct {
    Setting setting;
    int DeliveryNumbers::*member;
    int least;
  } keys[] = {
      {Setting::kCatchUpLimit, &DeliveryNumbers::catchUpLimit, 0},
      {Setting::kPostsPerMessage, &DeliveryNumbers::postsPerMessage, 1},
      {Setting::kSendInterval, &DeliveryNumbers::sendInterval, 0},
      {Setting::kRandomInterval, &DeliveryNumbers::randomInterval, 0},
      {Setting::kRetryAttempts, &DeliveryNumbers::retryAttempts, 1},
      {Setting::kRetryHours, &DeliveryNumbers::retryHours, 0},
      {Setting::kOutboxLimit, &DeliveryNumbers::outboxLimit, 1},
  };
  for (const auto& k : keys) {
    const int value = DecimalOrNone(settings.Get(k.setting));
    // The -1 of an unreadable text lies below every least value, so one comparison covers both
    // cases: "0" keeps the default 10 for postsPerMessage but is taken for sendInterval.
    if (value >= k.least) numbers.*k.member = value;
  }
  return numbers;
}

}  // namespace xlpush
