// The interval box's seconds between two push cycles, read the way the window's timer always read
// them.
#pragma once

#include <cstdint>
#include <string_view>

namespace xlpush {

// The interval box's text as an integer: full-width digits and signs become ASCII, leading blanks
// are skipped, an optional sign and the digits after it are read, anything else ends the number;
// no digits give 0. Values beyond a signed 32-bit number saturate at its limits.
int32_t ParseIntervalSeconds(std::string_view gbk);

// seconds * 1000 in floating point, cut toward zero, taken as a signed 32-bit number (the low
// 32 bits of the product): large intervals come out negative, which stops the timer.
int32_t IntervalMilliseconds(int32_t seconds);

}  // namespace xlpush
