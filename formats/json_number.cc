#include "formats/json_number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/json_pow5_table.h"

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
  return ReadJsonIntegerToken(s.data() + i, s.data() + s.size());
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

namespace {

struct Wide {
  uint64_t high, low;
};

Wide Multiply(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
#endif
}

}  // namespace

bool DecimalToDouble(uint64_t w, int q, bool negative, double* value) {
  if (w == 0 || q < json_pow5::kLowest || q > json_pow5::kHighest) return false;
  // w normalised to its top bit, times 5^q: its top 64 bits from one multiplication unless they
  // end in the nine ones where the bits below could carry into them.
  const int lz = std::countl_zero(w);
  w <<= lz;
  const uint64_t* power = json_pow5::kTable[q - json_pow5::kLowest];
  Wide product = Multiply(w, power[0]);
  if ((product.high & 0x1FF) == 0x1FF) {
    const Wide second = Multiply(w, power[1]);
    product.low += second.high;
    if (product.low < second.high) ++product.high;
  }
  // Only powers that the table holds exactly can leave the result unsettled like this.
  if (product.low == UINT64_MAX && (q < -27 || q > 55)) return false;
  // 54 bits: the 53 of the double and one for rounding.
  const int upper = static_cast<int>(product.high >> 63);
  uint64_t mantissa = product.high >> (upper + 9);
  // floor(q * log2(10)) + 63 from the normalisation, with the double's exponent bias of 1023.
  int exponent2 = ((q * (152170 + 65536)) >> 16) + 63 + upper - lz + 1023;
  if (exponent2 <= 0) return false;  // subnormal or zero
  // Exactly halfway (only possible for small powers, held exactly): round to even, down here.
  if (product.low <= 1 && q >= -4 && q <= 23 && (mantissa & 3) == 1 &&
      (mantissa << (upper + 9)) == product.high) {
    mantissa &= ~uint64_t{1};
  }
  mantissa += mantissa & 1;
  mantissa >>= 1;
  if (mantissa >= (uint64_t{2} << 52)) {
    mantissa = uint64_t{1} << 52;
    ++exponent2;
  }
  if (exponent2 >= 0x7FF) return false;  // overflow: the C library's reading gives infinity
  const uint64_t bits = (negative ? uint64_t{1} << 63 : 0) |
                        static_cast<uint64_t>(exponent2) << 52 |
                        (mantissa & ((uint64_t{1} << 52) - 1));
  std::memcpy(value, &bits, sizeof bits);
  return true;
}

}  // namespace xlpush
