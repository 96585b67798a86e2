#include "formats/js_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace xlpush::scriptjson {
namespace {

// Writes the number into buf (at least 32 bytes) and returns its length. std::to_chars gives the
// shortest round-trip digits, but lays them out its own way ("1e-07"), so only its digits and
// exponent are taken from the scientific form and the layout is done here.
size_t Format(double value, char* buf) {
  if (std::isnan(value)) {
    std::memcpy(buf, "NaN", 3);
    return 3;
  }
  char* o = buf;
  if (value == 0) {  // both zeros
    *o = '0';
    return 1;
  }
  if (value < 0) {
    *o++ = '-';
    value = -value;
  }
  if (std::isinf(value)) {
    std::memcpy(o, "Infinity", 8);
    return static_cast<size_t>(o - buf) + 8;
  }
  // Whole numbers below 2^53 are their own shortest digits, laid out plainly.
  if (value < 9007199254740992.0) {
    const auto whole = static_cast<uint64_t>(value);
    if (static_cast<double>(whole) == value)
      return static_cast<size_t>(std::to_chars(o, o + 20, whole).ptr - buf);
  }
  char sci[48];
  const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* end = result.ptr;
  *result.ptr = '\0';
  // sci is "d[.ddd]e[+-]xx".
  char digits[20];
  int k = 0;
  const char* p = sci;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  const int exponent = std::atoi(p + 1);  // p points at 'e'
  const int n = exponent + 1;             // value = 0.digits * 10^n
  if (k <= n && n <= 21) {
    std::memcpy(o, digits, k);
    o += k;
    for (int i = k; i < n; ++i) *o++ = '0';
  } else if (0 < n && n <= 21) {
    std::memcpy(o, digits, n);
    o += n;
    *o++ = '.';
    std::memcpy(o, digits + n, k - n);
    o += k - n;
  } else if (-6 < n && n <= 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -n; ++i) *o++ = '0';
    std::memcpy(o, digits, k);
    o += k;
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, k - 1);
      o += k - 1;
    }
    *o++ = 'e';
    *o++ = n - 1 < 0 ? '-' : '+';
    const auto r = std::to_chars(o, o + 8, std::abs(n - 1));
    o = r.ptr;
  }
  return static_cast<size_t>(o - buf);
}

}  // namespace

std::string NumberToString(double value) {
  char buf[40];
  return std::string(buf, Format(value, buf));
}

void AppendNumber(double value, std::u16string* out) {
  char buf[40];
  const size_t n = Format(value, buf);
  const size_t at = out->size();
  out->resize(at + n);
  for (size_t i = 0; i < n; ++i) (*out)[at + i] = static_cast<char16_t>(buf[i]);
}

void AppendJsonNumber(double value, std::u16string* out) {
  if (std::isfinite(value)) {
    AppendNumber(value, out);
  } else {
    out->append(u"null");
  }
}

size_t WriteJsonNumber(double value, char* out) {
  if (std::isfinite(value)) return Format(value, out);
  std::memcpy(out, "null", 4);
  return 4;
}

}  // namespace xlpush::scriptjson
