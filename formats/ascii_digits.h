// ASCII digits eight at a time: the check and the value of a word of text bytes, read from
// memory as a little-endian uint64_t (the first byte lowest), which is how both builds run.
#pragma once

#include <cstdint>

namespace xlpush {

// Flags (the high bit of each byte) the bytes of w that are no ASCII digits. Only the lowest
// flag is exact (a carry or borrow may flag bytes above it), which is the one a scan for the end
// of a run of digits needs; a result of 0 means all eight bytes are digits.
inline uint64_t NonDigitBytes(uint64_t w) {
  return ((w + 0x4646464646464646ULL) | (w - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
}

// The number eight ASCII digits (the first the most significant) write: pairs, then quads,
// then all eight are combined by multiplication, all lanes at once.
inline uint64_t EightDigitsValue(uint64_t w) {
  w -= 0x3030303030303030ULL;
  w = w * 10 + (w >> 8);  // each even byte: two digits' value
  constexpr uint64_t kLow = 0x000000FF000000FFULL;
  const uint64_t pairs_0_2 = (w & kLow) * (100 + (uint64_t{1000000} << 32));
  const uint64_t pairs_1_3 = ((w >> 16) & kLow) * (1 + (uint64_t{10000} << 32));
  return (pairs_0_2 + pairs_1_3) >> 32;
}

}  // namespace xlpush
