// The part of the charset adapters that is the same on every system: the names of the built-in
// families (GBK, UTF-8, UTF-16 in either byte order), the table-driven GBK <-> UTF-16 conversion
// (GbkToUtf16 and Utf16ToGbk are defined here), UTF-8 and the UTF-16 byte conversion. An adapter
// fills the GBK tables once from its system's code page 936 converter (SystemGbkTables) and
// defines IsKnownCharset, DecodeCharset and EncodeCharset, converting the other named charsets
// itself. No system header here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xlpush::charset {

// Code page 936 as lookup tables. Lead bytes 0x81..0xFE, trail bytes 0x40..0xFE without 0x7F.
struct GbkTables {
  static constexpr int kTrails = 191;  // 0x40..0xFE, 0x7F included so that the index stays simple
  // decode[(lead - 0x81) * kTrails + (trail - 0x40)]: the unit, or 0 when the pair is unmapped.
  std::vector<char16_t> decode;
  std::array<char16_t, 128> high_single{};  // bytes 0x80..0xFF on their own, 0 = no character
  // encode[unit]: 0 = unmappable; below 0x100 a single byte; otherwise lead << 8 | trail.
  std::vector<uint16_t> encode;
};

// Builds the tables from a system converter, asked one character at a time:
// decode_one(const char* bytes, int len) gives the one unit those bytes decode to, or 0 when they
// are no character (or more than one unit); encode_one(char16_t unit, char out[8]) writes the
// unit's bytes and gives their count, 0 or less when the unit is unmappable. Surrogates are not
// asked; results of other than one or two bytes are left out.
template <typename DecodeOne, typename EncodeOne>
GbkTables BuildGbkTables(DecodeOne decode_one, EncodeOne encode_one) {
  GbkTables t;
  t.decode.assign(126 * GbkTables::kTrails, 0);
  t.encode.assign(0x10000, 0);
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    t.high_single[b - 0x80] = decode_one(&c, 1);
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      t.decode[(lead - 0x81) * GbkTables::kTrails + (trail - 0x40)] = decode_one(pair, 2);
    }
  }
  for (uint32_t u = 0x80; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    char out[8];
    const int n = encode_one(static_cast<char16_t>(u), out);
    if (n == 1) {
      t.encode[u] = static_cast<unsigned char>(out[0]);
    } else if (n == 2) {
      t.encode[u] = static_cast<uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                          static_cast<unsigned char>(out[1]));
    }
  }
  return t;
}

// Defined by each adapter: the tables of its system's code page 936, built once on first use,
// through which GbkToUtf16 and Utf16ToGbk (defined with the shared code) convert.
const GbkTables& SystemGbkTables();

// UTF-16 bytes to units and back, no byte-order mark read or written. An odd last byte decodes
// to U+FFFD.
std::u16string DecodeUtf16Bytes(std::string_view bytes, bool big_endian);
std::string EncodeUtf16Bytes(std::u16string_view units, bool big_endian);

// A charset name with the blanks and tabs around it removed and ASCII letters in lower case.
std::string NormalizeCharsetName(std::string_view name);

// kOther: a non-empty name outside the built-in families, which the adapter may know;
// kUnknown: no charset.
enum class CharsetFamily { kGbk, kUtf8, kUtf16Le, kUtf16Be, kOther, kUnknown };

// The built-in family of a normalized name; kUnknown for the empty name.
CharsetFamily BuiltInFamily(std::string_view normalized);

// Conversions of the built-in families (GBK through the adapter's GbkToUtf16 / Utf16ToGbk).
// False (and *out untouched) for kOther and kUnknown.
bool DecodeBuiltIn(CharsetFamily family, std::string_view bytes, std::u16string* out);
bool EncodeBuiltIn(CharsetFamily family, std::u16string_view units, std::string* out);

}  // namespace xlpush::charset
