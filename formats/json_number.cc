#include "formats/json_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace xlpush {
namespace {

bool IsCSpace(char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What from_chars leaves unsaid for a literal beyond the range of double ([p, end) is the part it
// matched): an infinity when the first significant digit stands above the units place, as the C
// library reads an overflow, and zero when it stands below, as an underflow. The decimal point is
// always ".", whatever the locale says.
double OutOfRangeReal(const char* p, const char* end) {
  int64_t whole_digits = 0, zeros_after_point = 0;
  bool point = false, found = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else if (!found && *p == '0') {
      zeros_after_point += point;
    } else {
      found = true;
      whole_digits += !point;
    }
  }
  if (!found) return 0;
  // The power of ten of the first significant digit, before the exponent.
  const int64_t place = whole_digits > 0 ? whole_digits - 1 : -1 - zeros_after_point;
  int64_t exponent = 0;
  if (p < end) {
    ++p;
    const bool minus = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    for (; p < end && exponent < (int64_t{1} << 40); ++p) exponent = exponent * 10 + (*p - '0');
    if (minus) exponent = -exponent;
  }
  return place + exponent > 0 ? HUGE_VAL : 0.0;
}

}  // namespace

int64_t ReadJsonInteger(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsCSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const unsigned d = static_cast<unsigned>(s[i] - '0');
    if (v > (limit - d) / 10) {
      v = limit;
      break;
    }
    v = v * 10 + d;
  }
  return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

double ReadJsonReal(std::u16string_view s) {
  // Literals are short: a stack buffer holds nearly all of them.
  char small[64];
  std::string large;
  char* buf = small;
  size_t n = 0;
  while (n < s.size() && s[n] < 0x80) ++n;
  if (n > sizeof small - 1) {
    large.resize(n);
    buf = large.data();
  }
  for (size_t k = 0; k < n; ++k) buf[k] = static_cast<char>(s[k]);
  buf[n] = '\0';
  const char* p = buf;
  const char* end = buf + n;
  while (p < end && IsCSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p < end && (*p == '+' || *p == '-')) return 0;
  double v = 0;
  const auto r = std::from_chars(p, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    v = OutOfRangeReal(p, r.ptr);
  } else if (r.ec != std::errc()) {
    v = 0;
  }
  return negative ? -v : v;
}

}  // namespace xlpush
