#include "push/streak_text.h"

#include <string>
#include <vector>

namespace xlpush {
namespace {

constexpr int kLongestStreak = 1'000'000'000;

bool Digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "YYYY-MM-DD HH:MM:SS" with each field in its range (a day up to 31 in any month).
bool DateTime(std::string_view t) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
      t[16] != ':') {
    return false;
  }
  auto field = [&](size_t at, size_t size, int least, int most) {
    const std::string_view f = t.substr(at, size);
    if (!Digits(f)) return false;
    const int value = std::stoi(std::string(f));
    return value >= least && value <= most;
  };
  return field(0, 4, 1970, 9999) && field(5, 2, 1, 12) && field(8, 2, 1, 31) &&
         field(11, 2, 0, 23) && field(14, 2, 0, 59) && field(17, 2, 0, 59);
}

}  // namespace

Text StreakText(const StreakState& state) {
  return "streak=" + std::to_string(state.streak) + "\r\nsince=" + state.since +
         "\r\nalerted=" + (state.alerted ? "1" : "0") + "\r\n";
}

std::optional<StreakState> ReadStreakText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string_view end = bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t at = bytes.find(end);
    if (at == std::string_view::npos) return std::nullopt;  // cut short
    lines.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + end.size());
  }
  if (lines.size() != 3 || !lines[0].starts_with("streak=") || !lines[1].starts_with("since=") ||
      !lines[2].starts_with("alerted=")) {
    return std::nullopt;
  }
  const std::string_view streak = lines[0].substr(7), since = lines[1].substr(6),
                         alerted = lines[2].substr(8);
  if (!Digits(streak) || streak.size() > 10 || (streak.size() > 1 && streak[0] == '0')) {
    return std::nullopt;
  }
  const long long length = std::stoll(std::string(streak));
  if (length > kLongestStreak) return std::nullopt;
  if (alerted != "0" && alerted != "1") return std::nullopt;
  StreakState state{static_cast<int>(length), Text(since), alerted == "1"};
  // A streak has its start; no streak has none, nor an alert.
  if (state.streak == 0 ? !since.empty() || state.alerted : !DateTime(since)) return std::nullopt;
  for (const std::string_view line : lines) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return state;
}

}  // namespace xlpush
