/*
 * Checks the number writer against a fixed table of doubles and their expected texts. One test
 * walks the table, compares NumberToString with the text of the row, then lets AppendJsonNumber
 * fill an empty UTF-16 string and compares that too, with "null" expected for the rows that are
 * not finite. A new case needs only a new row.
 */
#include "formats/js_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace xlpush::scriptjson {
namespace {

// Expected texts were printed by Node.js v20 with
//   node -e 'for (const x of [...]) console.log(String(x), JSON.stringify(x))'
struct NumberCase {
  double value;
  const char* text;  // String(x)
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// Many rows sit where the form changes: 1e20 is written out while 1e21 takes an exponent, and 1e-6
// is plain while 1e-7 is not. 9223372036854775808.0 ends in 6000 because zeros fill the places
// after the shortest digits.
const NumberCase kNumbers[] = {
    {0, "0"},
    {-0.0, "0"},
    {1, "1"},
    {-1, "-1"},
    {7200, "7200"},
    {0.1, "0.1"},
    {0.1 + 0.2, "0.30000000000000004"},
    {1.0 / 3, "0.3333333333333333"},
    {-2.5, "-2.5"},
    {1e20, "100000000000000000000"},
    {1e21, "1e+21"},
    {1.5e21, "1.5e+21"},
    {123456789012345680000.0, "123456789012345680000"},
    {9007199254740991.0, "9007199254740991"},
    {9007199254740992.0, "9007199254740992"},
    {-9007199254740991.0, "-9007199254740991"},
    {9007199254740994.0, "9007199254740994"},
    {9223372036854775808.0, "9223372036854776000"},
    {1e-6, "0.000001"},
    {1e-7, "1e-7"},
    {1.5e-7, "1.5e-7"},
    {0.000001234, "0.000001234"},
    {0.0000001234, "1.234e-7"},
    {5e-324, "5e-324"},
    {2.2250738585072014e-308, "2.2250738585072014e-308"},
    {2.225073858507201e-308, "2.225073858507201e-308"},
    {4.9406564584124654e-322, "4.94e-322"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
    {1e100, "1e+100"},
    {123e-20, "1.23e-18"},
    {1.2345678901234567, "1.2345678901234567"},
    {12345.6789, "12345.6789"},
    {1e15, "1000000000000000"},
    {1e17, "100000000000000000"},
    {4294967296.0, "4294967296"},
    {kInf, "Infinity"},
    {-kInf, "-Infinity"},
    {std::numeric_limits<double>::quiet_NaN(), "NaN"},
};

TEST(JsNumberTest, WritesTheTextsOfTheScriptWorld) {
  for (const NumberCase& c : kNumbers) {
    EXPECT_EQ(NumberToString(c.value), c.text) << c.text;
    std::u16string json;
    AppendJsonNumber(c.value, &json);
    // The table texts are ASCII, so widening them char by char gives the right UTF-16 units.
    const std::string expected = std::isfinite(c.value) ? c.text : "null";
    EXPECT_EQ(json, std::u16string(expected.begin(), expected.end())) << c.text;
  }
}

}  // namespace
}  // namespace xlpush::scriptjson
