// GBK <-> UTF-16 one character at a time, for the JSON engine's paths that read and write GBK
// directly. Exactly the conversions of charset::GbkToUtf16 and charset::Utf16ToGbk: a lead byte
// followed by a trail byte is one character (a trail byte may be any of 0x40..0xFE but 0x7F, so
// "\", "[", "]", "{" and "}" can be trail bytes); any other byte is one character of its own;
// bytes and pairs that are no character become "?". Every GBK character is one UTF-16 unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/charset_tables.h"

namespace xlpush::gbk {

inline const charset::GbkTables& Tables() { return charset::SystemGbkTables(); }

inline bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// The character starting with the non-ASCII byte p[0] (avail >= 1 bytes there): its unit in *unit,
// its length in bytes as the result.
inline size_t DecodeHigh(const charset::GbkTables& t, const unsigned char* p, size_t avail,
                         char16_t* unit) {
  const unsigned char b = p[0];
  if (b >= 0x81 && b <= 0xFE && avail >= 2 && IsTrail(p[1])) {
    const char16_t u = t.decode[(b - 0x81) * charset::GbkTables::kTrails + (p[1] - 0x40)];
    *unit = u ? u : u'?';
    return 2;
  }
  const char16_t u = (b == 0x80 || b == 0xFF) ? t.high_single[b - 0x80] : 0;
  *unit = u ? u : u'?';
  return 1;
}

// Writes the GBK bytes of the non-ASCII unit units[0] (avail >= 1 units there) at out (room for
// two bytes); returns the bytes written and sets *used to the units taken (a surrogate pair is one
// character, one "?").
inline size_t EncodeHigh(const charset::GbkTables& t, const char16_t* units, size_t avail,
                         char* out, size_t* used) {
  const char16_t u = units[0];
  *used = 1;
  if (u >= 0xD800 && u <= 0xDFFF) {
    if (u <= 0xDBFF && avail >= 2 && units[1] >= 0xDC00 && units[1] <= 0xDFFF) *used = 2;
    out[0] = '?';
    return 1;
  }
  const uint16_t code = t.encode[u];
  if (code == 0) {
    out[0] = '?';
    return 1;
  }
  if (code < 0x100) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code & 0xFF);
  return 2;
}

}  // namespace xlpush::gbk
