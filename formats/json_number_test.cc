// Reading number literals: the exact readings taken while parsing must give, bit for bit, what
// the general reading gives the same literal.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "formats/json_number.h"

namespace xlpush {
namespace {

uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// The exact reading of the literal as bytes and as UTF-16 units, checked against ReadJsonReal
// whenever it answers; true when it answered.
bool CheckAgainstGeneral(const std::string& literal) {
  const std::u16string units(literal.begin(), literal.end());
  const double general = ReadJsonReal(units);
  double from_bytes = 0, from_units = 0;
  const bool bytes =
      ReadPlainJsonReal(literal.data(), literal.data() + literal.size(), &from_bytes);
  const bool wide = ReadPlainJsonReal(units.data(), units.data() + units.size(), &from_units);
  EXPECT_EQ(bytes, wide) << literal;
  if (bytes) {
    EXPECT_EQ(Bits(from_bytes), Bits(general)) << literal;
  }
  if (wide) {
    EXPECT_EQ(Bits(from_units), Bits(general)) << literal;
  }
  return bytes;
}

TEST(JsonNumber, PlainRealsReadExactlyOrNotAtAll) {
  // Halfway between two doubles (round to even), the ends of the normal range, the limits of the
  // one-operation path, significands past 2^53 and past 19 digits, zeros in every place.
  const char* const kAnswered[] = {"9007199254740993",
                                   "9007199254740995",
                                   "18014398509481987",
                                   "1.5",
                                   "-65.613616999999977",
                                   "43.420273000000009",
                                   "0.1",
                                   "-0.0",
                                   "0",
                                   "1e22",
                                   "1e23",
                                   "8.98846567431158e307",
                                   "1.7976931348623157e308",
                                   "2.2250738585072014e-308",
                                   "0001.50",
                                   "0.000123",
                                   "123.000",
                                   "7.0e-10",
                                   "1E+2",
                                   "9999999999999999999",
                                   "4.35e15",
                                   "0.30000000000000004"};
  for (const char* literal : kAnswered) {
    EXPECT_TRUE(CheckAgainstGeneral(literal)) << literal;
  }
  // Left to the general reading: other forms, subnormals, overflow, too many digits.
  const char* const kDeclined[] = {"+1.5",
                                   ".5",
                                   "1e",
                                   "1e+",
                                   "1-2",
                                   "--1",
                                   "4.9e-324",
                                   "1e309",
                                   "2.4703282292062327e-324",
                                   "12345678901234567890",
                                   "1e99999",
                                   "1.5 ",
                                   ""};
  for (const char* literal : kDeclined) {
    EXPECT_FALSE(CheckAgainstGeneral(literal)) << literal;
  }
}

TEST(JsonNumber, RandomLiteralsAgreeWithTheGeneralReading) {
  std::mt19937_64 random(20261231);
  int answered = 0;
  const int kRounds = 200000;
  char buf[64];
  for (int i = 0; i < kRounds; ++i) {
    std::string literal;
    switch (i % 4) {
      case 0: {  // any double, written with 17 digits
        double d;
        uint64_t b = random();
        std::memcpy(&d, &b, sizeof d);
        if (!std::isfinite(d)) continue;
        std::snprintf(buf, sizeof buf, "%.17g", d);
        literal = buf;
        break;
      }
      case 1: {  // a significand of 1 to 19 digits and an exponent that reaches both ends
        const int digits = 1 + static_cast<int>(random() % 19);
        for (int k = 0; k < digits; ++k) literal += static_cast<char>('0' + random() % 10);
        literal += "e" + std::to_string(static_cast<int>(random() % 660) - 345);
        break;
      }
      case 2: {  // coordinates: a few whole digits and up to 16 after the point
        std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(random() % 17),
                      (static_cast<double>(random() % 36000000) - 18000000) / 1e5);
        literal = buf;
        break;
      }
      default: {  // integers just past 2^53, where ties happen
        std::snprintf(buf, sizeof buf, "%" PRIu64 ".0",
                      (uint64_t{1} << 53) + random() % (uint64_t{1} << 60));
        literal = buf;
        break;
      }
    }
    answered += CheckAgainstGeneral(literal);
  }
  // Nearly all of them take the exact path (the rest are subnormal or out of range).
  EXPECT_GT(answered, kRounds * 8 / 10);
}

}  // namespace
}  // namespace xlpush
