#include "push/quiet_hours.h"

#include <cstdio>

#include "base/text_utils.h"

namespace xlpush {
namespace {

constexpr int kDaySeconds = 24 * 3600;

// "H:MM" or "HH:MM" → minute of the day; -1 when it is anything else.
int ParseClock(std::string_view s) {
  s = TrimGbkBlanks(s);
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || s.size() != colon + 3)
    return -1;
  int value[2] = {0, 0};
  const std::string_view parts[2] = {s.substr(0, colon), s.substr(colon + 1)};
  for (int k = 0; k < 2; ++k) {
    for (const char ch : parts[k]) {
      if (ch < '0' || ch > '9') return -1;
      value[k] = value[k] * 10 + (ch - '0');
    }
  }
  if (value[0] > 23 || value[1] > 59) return -1;
  return value[0] * 60 + value[1];
}

Text ClockOf(int minute) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minute / 60, minute % 60);
  return buffer;
}

}  // namespace

std::optional<QuietHours> QuietHours::Parse(std::string_view gbk, bool* malformed) {
  *malformed = false;
  const Text half = HalfWidthAscii(gbk);
  std::string_view text = TrimGbkBlanks(half);
  if (text.empty()) return std::nullopt;
  const size_t dash = text.find('-');
  const int start = dash == std::string_view::npos ? -1 : ParseClock(text.substr(0, dash));
  const int end = dash == std::string_view::npos ? -1 : ParseClock(text.substr(dash + 1));
  if (start < 0 || end < 0 || start == end) {
    *malformed = true;
    return std::nullopt;
  }
  return QuietHours(start, end);
}

bool QuietHours::Contains(int secondOfDay) const {
  const int start = startMinute_ * 60, end = endMinute_ * 60;
  if (start < end) return secondOfDay >= start && secondOfDay < end;
  return secondOfDay >= start || secondOfDay < end;
}

int QuietHours::SecondsUntilEnd(int secondOfDay) const {
  if (!Contains(secondOfDay)) return 0;
  const int end = endMinute_ * 60;
  return (end - secondOfDay + kDaySeconds) % kDaySeconds;
}

Text QuietHours::EndText() const { return ClockOf(endMinute_); }

Text QuietHours::RangeText() const { return ClockOf(startMinute_) + "-" + ClockOf(endMinute_); }

}  // namespace xlpush
