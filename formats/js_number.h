// Numbers written the way the script world writes them (ECMAScript Number::toString): the
// shortest decimal digits that read back as the same double, laid out plainly for magnitudes from
// 1e-6 up to but not including 1e21 and in exponent form ("1e+21", "1.5e-7") outside.
#pragma once

#include <cstddef>
#include <string>

namespace xlpush::scriptjson {

// The text form of a number: "NaN", "Infinity", "-Infinity" for the non-finite values; -0 gives
// "0".
std::string NumberToString(double value);

// Appends NumberToString(value) to *out as UTF-16 units.
void AppendNumber(double value, std::u16string* out);

// As AppendNumber, but a value that is not finite is written as "null" (the JSON text form).
void AppendJsonNumber(double value, std::u16string* out);
// Room WriteJsonNumber needs.
inline constexpr size_t kJsonNumberRoom = 40;
// Writes what AppendJsonNumber appends, in ASCII bytes, at out (kJsonNumberRoom bytes there) and
// returns its length.
size_t WriteJsonNumber(double value, char* out);

}  // namespace xlpush::scriptjson
