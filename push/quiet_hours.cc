#include "push/quiet_hours.h"

#include <cstdio>

namespace xlpush {
namespace {

constexpr int kDaySeconds = 24 * 3600;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "H:MM" or "HH:MM" → minute of the day; -1 when it is anything else.
int ParseClock(std::string_view s) {
  s = TrimBlanks(s);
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

// Full-width ASCII forms (row 3 of GB2312: "２３：００－０７：００" as a Chinese input method types
// it) as their ASCII characters; every other byte unchanged.
Text HalfWidth(std::string_view gbk) {
  Text out;
  for (size_t i = 0; i < gbk.size(); ++i) {
    const auto byte = static_cast<unsigned char>(gbk[i]);
    if (byte >= 0x80 && i + 1 < gbk.size()) {
      const auto trail = static_cast<unsigned char>(gbk[i + 1]);
      if (byte == 0xa3 && trail >= 0xa1 && trail <= 0xfe) {
        out += static_cast<char>(trail - 0x80);
      } else {
        out.append(gbk.substr(i, 2));
      }
      ++i;
    } else {
      out += gbk[i];
    }
  }
  return out;
}

}  // namespace

std::optional<QuietHours> QuietHours::Parse(std::string_view gbk, bool* malformed) {
  *malformed = false;
  const Text half = HalfWidth(gbk);
  std::string_view text = TrimBlanks(half);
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
