/*
 * Turns the typed interval into a timer period in two separate steps, text to seconds and seconds
 * to milliseconds, keeping no state between calls.
 */
#include "push/listener_interval.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/text_utils.h"

namespace xlpush {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int32_t ParseIntervalSeconds(std::string_view gbk) {
  const std::string text = HalfWidthAscii(gbk);
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // One past the largest int32, so that a minus sign can still reach -2147483648; clamping at each
  // digit also keeps the multiplication from overflowing 64 bits.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

int32_t IntervalMilliseconds(int32_t seconds) {
  const double product = std::trunc(static_cast<double>(seconds) * 1000.0);
  // |product| < 2^42, so it fits in 64 bits; its low 32 bits are the interval.
  const auto wide = static_cast<int64_t>(product);
  // Up to 2147483 seconds the result stays positive; 2147484 gives 2147484000, which wraps to
  // -2147483296.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

}  // namespace xlpush
