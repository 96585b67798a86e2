#include "push/listener_interval.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace xlpush {
namespace {

// GBK full-width forms: digits 0..9 are A3 B0..A3 B9, "+" is A3 AB, "-" is A3 AD.
std::string HalfWidth(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  for (size_t i = 0; i < gbk.size(); ++i) {
    const auto c = static_cast<unsigned char>(gbk[i]);
    if (c < 0x81 || c == 0xFF || i + 1 >= gbk.size()) {
      out.push_back(gbk[i]);
      continue;
    }
    const auto t = static_cast<unsigned char>(gbk[i + 1]);
    if (c == 0xA3 && t >= 0xB0 && t <= 0xB9) {
      out.push_back(static_cast<char>('0' + (t - 0xB0)));
    } else if (c == 0xA3 && t == 0xAB) {
      out.push_back('+');
    } else if (c == 0xA3 && t == 0xAD) {
      out.push_back('-');
    } else {
      out.push_back(gbk[i]);
      out.push_back(gbk[i + 1]);
    }
    ++i;  // a double-byte character: its trail byte is never read as ASCII
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int32_t ParseIntervalSeconds(std::string_view gbk) {
  const std::string text = HalfWidth(gbk);
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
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
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

}  // namespace xlpush
