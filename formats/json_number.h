// Reading decimal numbers out of JSON texts: number literals (converted on first read) and
// strings read as numbers. One reading for both, so that "12" as a literal and as a string give
// the same value.
#pragma once

#include <cstdint>
#include <string_view>

namespace xlpush {

// Optional blanks, optional sign, decimal digits up to the first other unit; saturates at the
// int64 limits. 0 when there are no digits.
int64_t ReadJsonInteger(std::u16string_view text);

// The C library's atof over the text's ASCII prefix (leading blanks, optional sign, the longest
// valid decimal prefix; 0 when there is none), without its locale dependence: the point is ".".
double ReadJsonReal(std::u16string_view text);

}  // namespace xlpush
