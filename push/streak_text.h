// The failure streak in 告警状态.txt beside id.txt: how many push cycles in a row failed, since
// when, and whether the administrator was alerted. Three lines, each ending in CR LF:
//
//   streak=3
//   since=2026-12-24 09:30:00     empty while the streak is 0
//   alerted=1                     0 or 1; 1 only within a streak
//
// The reader takes exactly that (a byte order mark or LF line ends, as an editor's re-save leaves
// them, aside) and nothing else: a damaged file is not guessed at.
#pragma once

#include <optional>
#include <string_view>

#include "base/text.h"

namespace xlpush {

struct StreakState {
  int streak = 0;
  Text since;  // "YYYY-MM-DD HH:MM:SS" of the streak's first failure
  bool alerted = false;
};

Text StreakText(const StreakState& state);

// The state the bytes hold; nothing when they are not what StreakText writes.
std::optional<StreakState> ReadStreakText(std::string_view bytes);

}  // namespace xlpush
