// 免打扰: a daily range of local time in which nothing is sent to groups.
#pragma once

#include <optional>
#include <string_view>

#include "base/text.h"

namespace xlpush {

class QuietHours {
 public:
  // "HH:MM-HH:MM" (24-hour clock, blanks around the parts allowed, full-width digits, colon and
  // hyphen read as ASCII; GBK text): the start included, the end
  // excluded; a start after the end crosses midnight ("23:00-07:00"). Empty text: no quiet hours
  // (nullopt, not malformed). Equal times or any other text: nullopt and *malformed true.
  static std::optional<QuietHours> Parse(std::string_view text, bool* malformed);

  // Seconds since local midnight (0..86399).
  bool Contains(int secondOfDay) const;
  // Inside the range: seconds until it ends; outside: 0.
  int SecondsUntilEnd(int secondOfDay) const;
  // "07:00": the end of the range, for the operator.
  Text EndText() const;
  Text RangeText() const;  // "23:00-07:00"

 private:
  QuietHours(int start, int end) : startMinute_(start), endMinute_(end) {}
  int startMinute_, endMinute_;
};

}  // namespace xlpush
