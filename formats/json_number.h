// Reading decimal numbers out of JSON texts: number literals and strings read as numbers. One
// reading for both, so that "12" as a literal and as a string give the same value.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formats/ascii_digits.h"

namespace xlpush {

// Optional blanks, optional sign, decimal digits up to the first other unit; saturates at the
// int64 limits. 0 when there are no digits.
int64_t ReadJsonInteger(std::u16string_view text);

// The C library's atof over the text's ASCII prefix (leading blanks, optional sign, the longest
// valid decimal prefix; 0 when there is none), without its locale dependence: the point is ".".
double ReadJsonReal(std::u16string_view text);

// ReadJsonInteger of a literal token the parser has already checked to be an optional sign and
// digits (no blanks): its units (bytes or UTF-16) as they stand in the text.
template <typename Unit>
int64_t ReadJsonIntegerToken(const Unit* p, const Unit* end) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10u; ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (v > (limit - d) / 10) return negative ? INT64_MIN : INT64_MAX;
    v = v * 10 + d;
  }
  return negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// w * 10^q as the nearest double (ties to even), exactly, for w != 0 of at most 19 digits: from
// a 128-bit product with a table of powers of five. False in the rare cases that product cannot
// settle (too close to halfway between two doubles) and for results outside the normal range
// (subnormals, overflow); the caller then reads the literal with ReadJsonReal.
bool DecimalToDouble(uint64_t w, int q, bool negative, double* value);

// The value ReadJsonReal gives a literal token, when it can be had exactly without it: the token
// is [-]digits[.[digits]][(e|E)[+|-]digits] with at least one digit before the point and at
// most 19 significant digits. False for anything else (the caller reads it with ReadJsonReal).
template <typename Unit>
bool ReadPlainJsonReal(const Unit* p, const Unit* end, double* value) {
  auto digit = [](Unit u) { return static_cast<unsigned>(u - '0'); };
  // Digits eight at a time (bytes only): the check and the conversion of eight ASCII digits in a
  // word, least significant byte first.
  auto eight = [](const Unit* at, uint64_t* m) {
    if constexpr (sizeof(Unit) != 1) {
      return false;
    } else {
      uint64_t v;
      std::memcpy(&v, at, 8);
      if (NonDigitBytes(v) != 0) return false;
      v = EightDigitsValue(v);
      *m = *m * 100000000 + v;
      return true;
    }
  };
  const bool negative = p < end && *p == '-';
  p += negative;
  if (p == end || digit(*p) >= 10u) return false;
  while (p < end && *p == '0') ++p;  // leading zeros are no significant digits
  uint64_t m = 0;
  const Unit* first = p;
  while (end - p >= 8 && eight(p, &m)) p += 8;
  for (; p < end && digit(*p) < 10u; ++p) m = m * 10 + digit(*p);
  ptrdiff_t digits = p - first;
  int exponent = 0;
  if (p < end && *p == '.') {
    const Unit* fraction = ++p;
    if (m == 0) {
      while (p < end && *p == '0') ++p;  // 0.000123: these zeros only scale
    }
    const Unit* counted = p;
    while (end - p >= 8 && eight(p, &m)) p += 8;
    for (; p < end && digit(*p) < 10u; ++p) m = m * 10 + digit(*p);
    digits += p - counted;
    exponent = -static_cast<int>(p - fraction);
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool minus = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end || end - p > 4) return false;
    int e = 0;
    for (; p < end && digit(*p) < 10u; ++p) e = e * 10 + static_cast<int>(digit(*p));
    exponent += minus ? -e : e;
  }
  if (p != end || digits > 19) return false;
  if (m == 0) {
    *value = negative ? -0.0 : 0.0;
    return true;
  }
  // Up to 2^53 and 10^22 both factors are exact doubles, so one operation rounds once, which is
  // the correctly rounded result: but not where doubles are computed in a wider format (x87
  // without SSE2 math), which would round twice.
  if constexpr (FLT_EVAL_METHOD == 0) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (m <= (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
      double v = static_cast<double>(m);
      v = exponent < 0 ? v / kPowers[-exponent] : v * kPowers[exponent];
      *value = negative ? -v : v;
      return true;
    }
  }
  return DecimalToDouble(m, exponent, negative, value);
}

}  // namespace xlpush
