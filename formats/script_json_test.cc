#include "formats/script_json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/script_json_read.h"
#include "formats/script_json_write.h"
#include "platform/charset.h"
#include "platform/gbk.h"

namespace xlpush {
namespace {

// Drops the result of Load, so a text that does not read yields an object holding null and the
// mistake shows only in the caller's later checks. Tests about success or failure call Load
// themselves.
ScriptJson Loaded(std::string_view text, bool direct = false) {
  ScriptJson j;
  j.Load(text, direct);
  return j;
}

// The value is an object before any Load, which is why later tests can call SetValue or Push on a
// fresh ScriptJson.
TEST(ScriptJsonTest, StartsAsAnEmptyObject) {
  ScriptJson j;
  EXPECT_EQ(j.ToJson(), "{}");
  EXPECT_EQ(j.TypeOf(), 4);
  ASSERT_NE(j.Engine(), nullptr);
  EXPECT_EQ(j.Engine()->kind(), scriptjson::Kind::kObject);
}

TEST(ScriptJsonTest, ReadsATokenResponse) {
  ScriptJson j;
  ASSERT_TRUE(j.Load(R"({"access_token":"ACCESS_TOKEN_abc","expires_in":7200})"));
  EXPECT_EQ(j.GetText("['access_token']"), "ACCESS_TOKEN_abc");
  EXPECT_EQ(j.GetText("expires_in"), "7200");
  // A missing member and a member of a missing parent both read as an empty text. GetText alone
  // therefore cannot tell absence from a stored empty string; TypeOf can.
  EXPECT_EQ(j.GetText("['errcode']"), "");
  EXPECT_EQ(j.GetText("info['chun_text']"), "");
  ASSERT_TRUE(j.Load(R"({"info":{"chun_text":"hi"}})"));
  EXPECT_EQ(j.GetText("info['chun_text']"), "hi");
}

// What the push cycle reads with Sub followed by ToJson.
TEST(ScriptJsonTest, SubThenToJson) {
  ScriptJson j;
  ASSERT_TRUE(
      j.Load(R"({"info":[{"id":12},{"id":"34"},{"id":"x"},{"id":""},{"id":true},{"id":false},)"
             R"({"id":null},{"id":{"a":[1,"2"]}},{"id":[]}]})"));
  // Sub treats a string as JSON text: "34" comes out as the number 34, "x" does not read and
  // leaves null, and "" leaves no value, written as an empty text. A null member gives null, while
  // a missing one gives no value. Has is false for both null and no value, yet true for false.
  const struct {
    const char* path;
    const char* json;
    bool loads;
  } cases[] = {
      {"info[0].id", "12", true},    {"info[1].id", "34", true},
      {"info[2].id", "null", false}, {"info[3].id", "", false},
      {"info[4].id", "true", true},  {"info[5].id", "false", true},
      {"info[6].id", "null", false}, {"info[7].id", R"({"a":[1,"2"]})", true},
      {"info[8].id", "[]", true},    {"info[9].id", "", false},
      {"info[9].id.x", "", false},   {"info[6].id.x", "", false},
      {"nothing.at.all", "", false}, {"info[0]['id']", "12", true},
  };
  for (const auto& c : cases) {
    const ScriptJson sub = j.Sub(c.path);
    EXPECT_EQ(sub.ToJson(), c.json) << c.path;
    EXPECT_EQ(sub.Has(), c.loads) << c.path;
  }
  // SubAt is Sub of the element.
  EXPECT_EQ(j.SubAt(7, "info").ToJson(), R"({"id":{"a":[1,"2"]}})");
  // Two steps reach what the single path info[1].id reaches, including the reading of the string
  // "34" as a number.
  EXPECT_EQ(j.SubAt(1, "info").Sub("id").ToJson(), "34");
}

// Sub builds a tree of its own, so b set to 2 there leaves j at 1. Copying the ScriptJson object
// shares the tree, so the 3 written through copy is seen through j.
TEST(ScriptJsonTest, SubIsIndependent) {
  ScriptJson j = Loaded(R"({"a":{"b":1}})");
  ScriptJson sub = j.Sub("a");
  sub.SetNumber("b", 2);
  EXPECT_EQ(j.ToJson(), R"({"a":{"b":1}})");
  ScriptJson copy = j;  // a copy shares
  copy.SetNumber("a.b", 3);
  EXPECT_EQ(j.ToJson(), R"({"a":{"b":3}})");
}

TEST(ScriptJsonTest, LoadResults) {
  const struct {
    std::string text;
    bool direct;
    bool result;
    const char* json;
  } cases[] = {
      {"<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>", false, false,
       "null"},
      {"<!DOCTYPE html>\r\n<html>", true, false, "null"},
      {"", false, false, ""},
      {"", true, false, "null"},
      {" \t\r\n ", false, false, ""},
      {" \t\r\n ", true, false, "null"},
      {std::string("\0{\"a\":1}", 8), false, false, ""},  // a text ends at its first zero
      {std::string("[1,\"\xb0\xa1\"]\0]", 10), true, true, "[1,\"\xb0\xa1\"]"},
      {std::string(" \0[1]", 5), true, false, "null"},
      {" {\"a\":1} \r\n", false, true, R"({"a":1})"},
      {"null", false, false, "null"},
      {"0", false, true, "0"},
      {"false", false, true, "false"},
      {R"("123")", false, true, "123"},
      {R"("123")", true, true, R"("123")"},
      {R"("abc")", false, false, "null"},
      {R"("abc")", true, true, R"("abc")"},
      {R"("")", false, false, ""},
      {R"(" \n ")", false, false, ""},
      {R"("")", true, true, R"("")"},
      {R"("{\"a\":[1,\"x\"]}")", false, true, R"({"a":[1,"x"]})"},
      {R"("\"{}\"")", false, true, R"("{}")"},  // re-read once only
      {R"({"a":"b"})", true, true, R"({"a":"b"})"},
  };
  for (const auto& c : cases) {
    ScriptJson j;
    EXPECT_EQ(j.Load(c.text, c.direct), c.result) << c.text;
    EXPECT_EQ(j.ToJson(), c.json) << c.text;
  }
}

TEST(ScriptJsonTest, RejectsWhatJsonParseRejects) {
  const char* texts[] = {
      "[1,2,]",      "{\"a\":1,}",
      "{'a':1}",     "{a:1}",
      "01",          "1.",
      ".5",          "+1",
      "-",           "1e",
      "1e+",         "NaN",
      "Infinity",    "undefined",
      "tru",         "nul",
      "\"\\x\"",     "\"\\u12\"",
      "\"\\u12g4\"", "\"a\tb\"",
      "\"a\nb\"",    "\"unterminated",
      "/*c*/1",      "1 2",
      "[1] x",       "{\"a\" 1}",
      "{\"a\":}",    "[",
      "{",           "]",
      "\xa1\xa1{}",  // an ideographic space is no JSON blank
      "alert(1)",    "{\"a\":1}}",
      "\"\\'\"",
  };
  // Direct mode keeps a string from being read a second time, so a failure here comes from the
  // text itself. A fresh object writes {}, so "null" also proves that the failed Load replaced the
  // old value.
  for (const char* text : texts) {
    ScriptJson j;
    EXPECT_FALSE(j.Load(text, true)) << text;
    EXPECT_EQ(j.ToJson(), "null") << text;
  }
}

TEST(ScriptJsonTest, ErrorRecordLocatesTheFault) {
  ScriptJson j;
  ScriptError e;
  EXPECT_FALSE(j.Load("{\"a\":1,\r\n  \"b\":x}", false, &e));
  EXPECT_EQ(e.Number, 1002);
  EXPECT_EQ(e.Source, "JSON.parse");
  EXPECT_EQ(e.Line, 2);
  EXPECT_EQ(e.Column, 7);
  EXPECT_EQ(e.Text_, "  \"b\":x}");
  EXPECT_NE(e.Description.find("Unexpected character"), std::string::npos) << e.Description;
  EXPECT_NE(e.Description.find("line 2, column 7"), std::string::npos) << e.Description;

  // The text has four units and reading fails at its end, so the column is 5, one past the last
  // unit.
  EXPECT_FALSE(j.Load("[1,2", false, &e));
  EXPECT_NE(e.Description.find("end of JSON text"), std::string::npos) << e.Description;
  EXPECT_EQ(e.Column, 5);

  // A string whose content does not read: the record describes the content.
  EXPECT_FALSE(j.Load("\"ab c\"", false, &e));
  EXPECT_EQ(e.Column, 1);
  EXPECT_EQ(e.Text_, "ab c");

  // Written only when reading fails.
  ScriptError untouched;
  // The 7 is a marker that must survive both a success and the empty text. Since the second also
  // returns false, a false from Load does not mean that the record was filled.
  untouched.Number = 7;
  EXPECT_TRUE(j.Load("[1]", false, &untouched));
  EXPECT_FALSE(j.Load("", false, &untouched));  // no value is no reading failure
  EXPECT_EQ(untouched.Number, 7);
}

TEST(ScriptJsonTest, RepeatedNamesKeepTheirPlaceAndTakeTheLastValue) {
  EXPECT_EQ(Loaded(R"({"b":1,"a":2,"b":3})").ToJson(), R"({"b":3,"a":2})");
  // Wide objects go through the hash index.
  std::string text = "{";
  std::string expected = "{";
  // The first pass writes k0 to k99 and the second repeats each tenth name with a negated value,
  // so 110 members are read and 100 remain. The expected text puts the negated value at the name's
  // first place: k90 holds -90 between k89 and k91.
  for (int i = 0; i < 100; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 10 == 0 ? -i : i) + ",";
  }
  for (int i = 0; i < 100; i += 10)
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(-i) + ",";
  // Both texts end in a comma after the last member; it is overwritten with the closing brace.
  text.back() = '}';
  expected.back() = '}';
  ScriptJson j = Loaded(text);
  EXPECT_EQ(j.ToJson(), expected);
  EXPECT_EQ(j.GetText("k90"), "-90");
  // Looking up k51 after k50 is gone checks that members behind a removed one are still found
  // under their own names. Setting k50 again must bring the count back to 100.
  EXPECT_TRUE(j.Delete("k50"));
  EXPECT_EQ(j.GetText("k51"), "51");
  EXPECT_EQ(j.TypeOf("k50"), 0);
  EXPECT_TRUE(j.SetNumber("k50", 5));
  EXPECT_EQ(j.MemberNames(nullptr), 100);
}

// Expected texts from Node.js v20: node -e 'console.log(JSON.stringify(JSON.parse(s)),
// String(...))'
TEST(ScriptJsonTest, ReadsNumbersAsTheScriptWorldDoes) {
  // The two texts differ where the number is not finite: 1e400 is Infinity as text and null as
  // JSON. Several literals sit at rounding borders. 2.4703282292062328e-324 is just above half the
  // smallest double and rounds up to 5e-324, while the one ending in 7 is just below and gives 0.
  // 9007199254740993 lies midway between two doubles and goes to the even one, ending in 2.
  const struct {
    const char* literal;
    const char* text;  // String(JSON.parse(literal))
    const char* json;  // JSON.stringify(JSON.parse(literal))
  } cases[] = {
      {"1e400", "Infinity", "null"},
      {"-1e400", "-Infinity", "null"},
      {"1e-400", "0", "0"},
      {"-1e-400", "0", "0"},
      {"2.4703282292062328e-324", "5e-324", "5e-324"},
      {"2.4703282292062327e-324", "0", "0"},
      {"5e-324", "5e-324", "5e-324"},
      {"0.1e1", "1", "1"},
      {"1E+2", "100", "100"},
      {"-0.0", "0", "0"},
      {"-0", "0", "0"},
      {"3.14159265358979323846264338327950288", "3.141592653589793", "3.141592653589793"},
      {"123456789012345678901234567890", "1.2345678901234568e+29", "1.2345678901234568e+29"},
      {"0.000000000000000000000000000001", "1e-30", "1e-30"},
      {"9007199254740993", "9007199254740992", "9007199254740992"},
      {"1.00000000000000011102230246251565404236316680908203125", "1", "1"},
      {"17976931348623158e292", "1.7976931348623157e+308", "1.7976931348623157e+308"},
      {"100e-9", "1e-7", "1e-7"},
      {"0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {"1e21", "1e+21", "1e+21"},
      {"999999999999999999999", "1e+21", "1e+21"},
      {"123456.789e3", "123456789", "123456789"},
  };
  for (const auto& c : cases) {
    ScriptJson j = Loaded(std::string("[") + c.literal + "]");
    EXPECT_EQ(j.GetText("[0]"), c.text) << c.literal;
    EXPECT_EQ(j.ToJson(), std::string("[") + c.json + "]") << c.literal;
  }
  // Both text forms print negative zero as 0, so the cases above cannot show whether the sign was
  // lost; the sign bit of the number can.
  EXPECT_TRUE(std::signbit(Loaded("[-0]").GetNumber("[0]")));
}

// Literals of up to 19 digits take the quick routes; each must give the correctly rounded double
// that from_chars gives, in both readers, whatever the x87 unit's precision: random digits with
// the point and the exponent anywhere, and midpoints between two doubles written exactly.
TEST(ScriptJsonTest, QuickNumberRoutesRoundCorrectly) {
  std::vector<std::string> literals;
  uint64_t state = 88172645463325252ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 19);
    std::string d;
    for (int k = 0; k < digits; ++k) d += static_cast<char>('0' + next() % 10);
    if (d.size() > 1 && d[0] == '0') d[0] = '1';
    const size_t point = next() % (d.size() + 1);
    std::string literal = d.substr(0, point == 0 ? d.size() : point);
    if (point != 0 && point < d.size()) literal += "." + d.substr(point);
    if (next() % 2 != 0) literal += "e" + std::to_string(static_cast<int>(next() % 61) - 30);
    literals.push_back(literal);
  }
  for (int i = 0; i < 2000; ++i) {
    // (2m + 1) * 2^s lies halfway between two doubles once it needs 54 bits.
    const uint64_t m = (next() >> 11) | (uint64_t{1} << 52);
    const int s = static_cast<int>(next() % 10);
    const uint64_t midpoint = (2 * m + 1) << s;
    if (midpoint >> s == 2 * m + 1) literals.push_back(std::to_string(midpoint));
  }
  std::string text = "[";
  for (const std::string& l : literals) text += l + ",";
  text.back() = ']';
  const std::u16string units(text.begin(), text.end());

  auto check = [&](const char* setting) {
    scriptjson::Value gbk;
    scriptjson::Value wide;
    ASSERT_TRUE(scriptjson::ReadGbkJson(text, &gbk));
    ASSERT_TRUE(scriptjson::ReadJson(units, &wide));
    for (size_t i = 0; i < literals.size(); ++i) {
      double expected = 0;
      std::from_chars(literals[i].data(), literals[i].data() + literals[i].size(), expected);
      ASSERT_EQ(gbk.array()[i].number(), expected) << literals[i] << " " << setting;
      ASSERT_EQ(wide.array()[i].number(), expected) << literals[i] << " " << setting;
    }
  };
  check("default precision");
#if defined(__i386__) || defined(__x86_64__)
  uint16_t saved;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  for (const uint16_t precision : {uint16_t{0x0200}, uint16_t{0x0300}}) {  // 53, then 64 bits
    const uint16_t control = static_cast<uint16_t>((saved & ~0x0F00) | precision);
    __asm__ volatile("fldcw %0" : : "m"(control));
    check(precision == 0x0200 ? "53-bit precision" : "64-bit precision");
    __asm__ volatile("fldcw %0" : : "m"(saved));
  }
#endif
}

// Every UTF-16 unit written as a one-unit string: backslash, quote and the five short escapes,
// \u plus lower-case hex for the listed units, everything else (slash included) unchanged.
TEST(ScriptJsonTest, EscapesStringsUnitByUnit) {
  // A second statement of the escaping rule, kept apart from the writer so that the two check each
  // other. The ends of the ranges matter: U+2028 is escaped, U+2027 is not.
  auto escaped = [](char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
           c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           c >= 0xFFF0;
  };
  scriptjson::Value* root = nullptr;
  ScriptJson j;
  root = j.Engine();
  // The counter is wider than char16_t on purpose: a 16-bit counter would wrap from 0xFFFF to 0
  // and the loop would not end. The string is built from a pointer and a length of 1, so unit 0 is
  // a one-unit string and not an empty one.
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const char16_t c = static_cast<char16_t>(u);
    if (c == 0x2400) continue;  // the backslash placeholder, below
    *root = scriptjson::Value::String(std::u16string_view(&c, 1));
    std::u16string expected = u"\"";
    switch (c) {
      case '"':
        expected += u"\\\"";
        break;
      case '\\':
        expected += u"\\\\";
        break;
      case '\b':
        expected += u"\\b";
        break;
      case '\t':
        expected += u"\\t";
        break;
      case '\n':
        expected += u"\\n";
        break;
      case '\f':
        expected += u"\\f";
        break;
      case '\r':
        expected += u"\\r";
        break;
      default:
        if (escaped(c)) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", u);
          expected.append(hex, hex + 6);
        } else {
          expected += c;
        }
    }
    expected += u"\"";
    // Compared as GBK: a unit GBK cannot hold is "?" when written unchanged, but ASCII when
    // escaped, so both kinds of mistake show.
    const Text got = j.ToJson();
    // A fatal check, so a broken rule stops at the first wrong unit instead of reporting thousands
    // of them.
    ASSERT_EQ(got, charset::Utf16ToGbk(expected)) << std::hex << u;
  }
  // Values from Node.js v20's JSON.stringify for the units both agree on.
  EXPECT_EQ(Loaded(R"(["a/b\u0001\u001f\u007f\""])").ToJson(), R"(["a/b\u0001\u001f\u007f\""])");
}

TEST(ScriptJsonTest, BackslashesOfPlainValuesComeOutSingle) {
  ScriptJson j;
  // Without the JSON flag SetValue stores the text as a string. In the JSON text its backslashes
  // stay single, while the quote and the line feed get their usual escapes, so a backslash
  // followed by a quote comes out as two backslashes and a quote. Plain GetText and Values return
  // the text as it was given.
  const std::string value = "C:\\dir\\\"q\"\n";
  ASSERT_TRUE(j.SetValue("p", value));
  EXPECT_EQ(j.GetText("p"), value);
  EXPECT_EQ(j.ToJson(), "{\"p\":\"C:\\dir\\\\\"q\\\"\\n\"}");
  EXPECT_EQ(j.GetText("p", true), "\"C:\\dir\\\\\"q\\\"\\n\"");
  std::vector<Text> values;
  ASSERT_EQ(j.Values(&values), 1);
  EXPECT_EQ(values[0], value);
  // GBK trail bytes equal to a backslash ("誠" is D5 5C) are part of their character.
  const Text hanzi = Gbk(u"誠\\表");
  ASSERT_TRUE(j.SetValue("h", hanzi));
  EXPECT_EQ(j.GetText("h"), hanzi);
  const Text text = Gbk(u"{\"k\":\"誠\"}");
  ScriptJson loaded = Loaded(text);
  EXPECT_EQ(loaded.GetText("k"), Gbk(u"誠"));
  EXPECT_EQ(loaded.ToJson(), text);
  // Push and SetAt keep a text exactly as given.
  ASSERT_TRUE(j.Push("a\\b", "list"));
  EXPECT_EQ(j.GetText("list", true), R"(["a\\b"])");
  EXPECT_EQ(j.GetTextAt(0, "list"), "a\\b");
}

TEST(ScriptJsonTest, TextForms) {
  ScriptJson j =
      Loaded(R"({"o":{"a":1},"arr":[1,"a",null],"nest":[1,[2,[3,[]]],{},true,null,[]],"t":true,)"
             R"("big":1e21,"small":1.5e-7,"s":"x/y","n":null})");
  // The plain text follows the script's string conversion: arrays are joined with commas at every
  // depth, and null or an empty array adds nothing between them. In nest, [3,[]] gives "3,", so
  // [2,[3,[]]] gives "2,3,", and the comma before the object makes the double one. GetText with
  // the flag and ToJsonAt must agree, also in giving an empty text for a missing path.
  const struct {
    const char* path;
    const char* text;
    const char* json;
  } cases[] = {
      {"o", "[object Object]", R"({"a":1})"},
      {"arr", "1,a,", R"([1,"a",null])"},
      {"nest", "1,2,3,,[object Object],true,,", R"([1,[2,[3,[]]],{},true,null,[]])"},
      {"t", "true", "true"},
      {"big", "1e+21", "1e+21"},
      {"small", "1.5e-7", "1.5e-7"},
      {"s", "x/y", R"("x/y")"},
      {"n", "", "null"},
      {"missing", "", ""},
      {"n.x", "", ""},
      {"s.length", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(j.GetText(c.path), c.text) << c.path;
    EXPECT_EQ(j.GetText(c.path, true), c.json) << c.path;
    EXPECT_EQ(j.ToJsonAt(c.path), c.json) << c.path;
  }
}

TEST(ScriptJsonTest, PathsAndTypes) {
  ScriptJson j = Loaded(
      Gbk(uR"({"num":2,"s":"str","t":false,"n":null,"o":{"k A":"v","0":"zero","007":"bond"},)"
          uR"("arr":[10,[20,21],{"x":"y"}],"$_9":1,"名字":"值"})"));
  // Type codes seen here: 1 boolean, 2 number, 4 object, 5 array, 6 string. 0 means null or
  // nothing at the last step. 255 means the path is malformed or steps on from null or a missing
  // value: arr[3] is 0 but arr[3].x is 255. Unquoted digits index an array by value, so arr[01] is
  // arr[1], but name an object's member as written, so o[007] finds "007". Quoted, '01' is a name
  // and no index.
  const struct {
    const char* path;
    int type;
    const char* text;
  } cases[] = {
      {"", 4, "[object Object]"},
      {"num", 2, "2"},
      {"['num']", 2, "2"},
      {"[\"num\"]", 2, "2"},
      {"s", 6, "str"},
      {"t", 1, "false"},
      {"n", 0, ""},
      {"o", 4, "[object Object]"},
      {"o['k A']", 6, "v"},
      {"o[\"k\\u0020A\"]", 6, "v"},
      {"o['k\\x']", 255, ""},
      {"o[0]", 6, "zero"},
      {"o[007]", 6, "bond"},
      {"o['0']", 6, "zero"},
      {"arr", 5, "10,20,21,[object Object]"},
      {"arr[1][0]", 2, "20"},
      {"arr[01]", 5, "20,21"},
      {"arr['1']", 5, "20,21"},
      {"arr['01']", 0, ""},
      {"arr[2].x", 6, "y"},
      {"arr[3]", 0, ""},
      {"arr[3].x", 255, ""},
      {"arr[99999999999]", 0, ""},
      {"$_9", 2, "1"},
      {"missing", 0, ""},
      {"missing.x", 255, ""},
      {"n.x", 255, ""},
      {"s.x", 0, ""},
      {"s[0]", 0, ""},
      {"num.x.y", 255, ""},
      {"NUM", 0, ""},
      {"[num]", 255, ""},
      {"a..b", 255, ""},
      {".num", 255, ""},
      {"num.", 255, ""},
      {"arr[", 255, ""},
      {"arr[1", 255, ""},
      {"o['k A'", 255, ""},
      {"arr[-1]", 255, ""},
      {"num ", 255, ""},
  };
  // Has and ResolvePath say no to both 0 and 255, and GetText is empty for both, so TypeOf is the
  // call that separates a bad path from an absent value.
  for (const auto& c : cases) {
    EXPECT_EQ(j.TypeOf(c.path), c.type) << c.path;
    EXPECT_EQ(j.GetText(c.path), c.text) << c.path;
    EXPECT_EQ(j.Has(c.path), c.type != 0 && c.type != 255) << c.path;
    EXPECT_EQ(j.ResolvePath(c.path), j.Has(c.path)) << c.path;
  }
  // Non-ASCII names, as GBK in and out.
  EXPECT_EQ(j.GetText(Gbk(u"名字")), Gbk(u"值"));
  EXPECT_EQ(j.GetText(Gbk(u"['名字']")), Gbk(u"值"));
  // A path starting with "[" applies to the value itself.
  ScriptJson a = Loaded("[[1,2],3]");
  EXPECT_EQ(a.GetText("[0][1]"), "2");
  EXPECT_EQ(a.TypeOf("[0]"), 5);
}

TEST(ScriptJsonTest, CharactersOutsideGbkBecomeQuestionMarks) {
  // The escaped pair is two UTF-16 units but one character, so it leaves a single question mark
  // between a and b.
  ScriptJson j = Loaded(R"({"e":"a\ud83d\ude00b","c":"\u4e2d"})");
  EXPECT_EQ(j.GetText("e"), "a?b");
  EXPECT_EQ(j.GetText("c"), Gbk(u"中"));
  EXPECT_EQ(j.ToJson(), Gbk(u"{\"e\":\"a?b\",\"c\":\"中\"}"));
}

// Load reads GBK bytes and ToJson writes them without going through UTF-16 first: both must
// give what converting the whole text does, trail bytes that look like structure included.
TEST(ScriptJsonTest, GbkIsReadAndWrittenAsTheConvertedTextIs) {
  const char* const texts[] = {
      "[\"\x95\x5c\"]",                                      // a trail byte that is a backslash
      "[\"a\xc4\\u4e2d\"]",                                  // so "\u" here is no escape
      "{\"\xd6\xd0\xce\xc4\":\"\xba\xba\xd7\xd6\\n\xd7\"}",  // escape after text, lead before quote
      "[\"\x80\xff\x81\x7f\"]",                              // bytes of their own
      "[\"\xd6\xd0\",{\"\xd6\xd0\":1,\"\xd6\xd0\":2}]",      // a repeated non-ASCII name
      "\"[\\\"\xd6\xd0\\\"]\"",                              // a string read once more
      "[\"\\ud83d\\ude00\",\"\\ud83d\",\"\\u0e01\",\"\\u0085\\u2028\",\"\xa1\xa4\"]",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ScriptJson j;
    ASSERT_TRUE(j.Load(text));
    std::u16string direct;
    scriptjson::WriteJson(*j.Engine(), &direct);
    scriptjson::Value converted;
    ASSERT_TRUE(scriptjson::ReadJson(charset::GbkToUtf16(text), &converted));
    // Load reads the content of a string once more and ReadJson does not, so the reference has to
    // take that step itself. The content is copied first because the second read overwrites the
    // value that holds it.
    if (converted.kind() == scriptjson::Kind::kString) {
      const std::u16string content(converted.string());
      ASSERT_TRUE(scriptjson::ReadJson(content, &converted));
    }
    std::u16string expected;
    scriptjson::WriteJson(converted, &expected);
    // Compared in UTF-16 first, since two different units that GBK lacks would both turn into "?"
    // and look equal in the GBK comparison after it.
    EXPECT_EQ(direct, expected);
    EXPECT_EQ(j.ToJson(), charset::Utf16ToGbk(expected));
  }
  EXPECT_EQ(Loaded("[\"\\ud83d\\ude00\",\"\\ud83d\"]").ToJson(), "[\"?\",\"?\"]");
  EXPECT_EQ(Loaded("[\"\xd6\xd0\\\\\"]").ToJson(), "[\"\xd6\xd0\\\\\"]");

  // Errors count UTF-16 units, one for each GBK character.
  ScriptJson j;
  ScriptError e;
  // Counted in units the brace, quote, two characters, quote and colon take columns 1 to 6 and x
  // is at 7; counted in bytes it would be at 9. The three checks below land on column 4 in the
  // same way, for a control character, the end of the text and a character outside a string.
  EXPECT_FALSE(j.Load("{\"\xd6\xd0\xce\xc4\":x}", false, &e));
  EXPECT_EQ(e.Column, 7);
  EXPECT_EQ(e.Text_, "{\"\xd6\xd0\xce\xc4\":x}");
  EXPECT_FALSE(j.Load("[\"\xd6\xd0\x01\"]", false, &e));
  EXPECT_EQ(e.Column, 4);
  EXPECT_FALSE(j.Load("[\"\xd6\xd0", false, &e));
  EXPECT_EQ(e.Column, 4);
  EXPECT_FALSE(j.Load("[1,\xd6\xd0]", false, &e));
  EXPECT_EQ(e.Column, 4);
}

TEST(ScriptJsonTest, MemberNamesCountAndValues) {
  ScriptJson j = Loaded(R"({"b":1,"a":2,"arr":[1,2,3],"s":"x"})");
  // The stale entry shows that the list is replaced, not added to. Names keep the order of the
  // text, and an array has no names, which empties the list.
  std::vector<Text> names{"stale"};
  EXPECT_EQ(j.MemberNames(&names), 4);
  EXPECT_EQ(names, (std::vector<Text>{"b", "a", "arr", "s"}));
  EXPECT_EQ(j.MemberNames(&names, "arr"), 0);
  EXPECT_TRUE(names.empty());
  // Count gives the length of arrays and 0 for the other kinds tried here: the root object, a
  // string and a path that cannot be followed.
  EXPECT_EQ(j.Count(), 0);
  EXPECT_EQ(j.Count("arr"), 3);
  EXPECT_EQ(j.Count("s"), 0);
  EXPECT_EQ(j.Count("missing.x"), 0);

  ScriptJson v = Loaded(R"({"a":1,"b":{"c":"x","d":[2.5,false]},"d":null,"e":true})");
  std::vector<Text> values;
  // With the flag the values of nested containers are gathered too, in text order; without it b is
  // skipped whole and 1 and true remain. Null is left out both times. A path that leads to a plain
  // value or to null gives no entries and empties the list.
  EXPECT_EQ(v.Values(&values, "", true), 5);
  EXPECT_EQ(values, (std::vector<Text>{"1", "x", "2.5", "false", "true"}));
  EXPECT_EQ(v.Values(&values), 2);
  EXPECT_EQ(values, (std::vector<Text>{"1", "true"}));
  EXPECT_EQ(v.Values(&values, "b.d"), 2);
  EXPECT_EQ(v.Values(&values, "a"), 0);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(v.Values(&values, "d"), 0);

  // The separator inside a value splits it; an all-empty list gives no entries.
  const Text sep = Gbk(u"[2020年7月20日20时0分0秒]");
  ScriptJson s;
  // Two elements give three values, as if they were joined with the separator and split again: a,
  // b and the empty last element. A single empty element joins to an empty text, hence 0 below.
  s.Push("a" + sep + "b", "list");
  s.Push("", "list");
  EXPECT_EQ(s.Values(&values, "list"), 3);
  EXPECT_EQ(values, (std::vector<Text>{"a", "b", ""}));
  ScriptJson empty = Loaded(R"([""])");
  EXPECT_EQ(empty.Values(&values), 0);
}

TEST(ScriptJsonTest, SetValueMergesIntoObjects) {
  ScriptJson j =
      Loaded(R"({"a":"x","b":{"c":1,"d":[1],"k":"keep"},"e":[1],"n":5,"z":null,"o":{"p":1}})");
  // Merge rules by member: two objects merge in depth (b keeps k and gains new), two arrays are
  // appended (e becomes 1,2,3), and a plain or null target is replaced (n, z). An object facing a
  // plain value stays, so 7 does not displace o. New names such as f go to the end.
  ASSERT_TRUE(j.SetValue(
      "",
      R"({"a":"y","b":{"c":2,"d":[2,{"q":1}],"new":true},"e":[2,3],"f":null,"n":6,"z":[0],)"
      R"("o":7})",
      true));
  EXPECT_EQ(j.ToJson(),
            R"({"a":"y","b":{"c":2,"d":[1,2,{"q":1}],"k":"keep","new":true},"e":[1,2,3],"n":6,)"
            R"("z":[0],"o":{"p":1},"f":null})");
  // Into a nested object, from a string holding JSON (read as Load reads it).
  ASSERT_TRUE(j.SetValue("o", R"("{\"r\":2}")", true));
  EXPECT_EQ(j.ToJsonAt("o"), R"({"p":1,"r":2})");
  // An array source names its elements by index.
  ASSERT_TRUE(j.SetValue("o", "[9]", true));
  EXPECT_EQ(j.ToJsonAt("o"), R"({"p":1,"r":2,"0":9})");
  // Not an object at the path: set, not merged; an empty text means {}.
  ASSERT_TRUE(j.SetValue("e", R"({"x":1})", true));
  EXPECT_EQ(j.ToJsonAt("e"), R"({"x":1})");
  ASSERT_TRUE(j.SetValue("fresh", "", true));
  EXPECT_EQ(j.ToJsonAt("fresh"), "{}");
  // Text that does not read is stored as null and the call still returns true, so the result says
  // that the path could be set, not that the text was JSON. Push and SetAt refuse such a text
  // instead.
  ASSERT_TRUE(j.SetValue("a", "not json", true));
  EXPECT_EQ(j.ToJsonAt("a"), "null");
  // Paths that cannot be set change nothing.
  const Text before = j.ToJson();
  EXPECT_FALSE(j.SetValue("missing.x", "1", true));
  EXPECT_FALSE(j.SetValue("n.x", "1"));
  EXPECT_FALSE(j.SetValue("a..b", "1"));
  EXPECT_EQ(j.ToJson(), before);
  // The whole value.
  ASSERT_TRUE(j.SetValue("", "[1]", true));
  EXPECT_EQ(j.ToJson(), R"({"a":null,"b":{"c":2,"d":[1,2,{"q":1}],"k":"keep","new":true},)"
                        R"("e":{"x":1},"n":6,"z":[0],"o":{"p":1,"r":2,"0":9},"f":null,)"
                        R"("fresh":{},"0":1})");
  ScriptJson s;
  ASSERT_TRUE(s.SetValue("", "text"));
  EXPECT_EQ(s.ToJson(), R"("text")");
}

TEST(ScriptJsonTest, AssignSetsWithoutMerging) {
  ScriptJson j = Loaded(R"({"o":{"p":1}})");
  // SetValue with the JSON flag would have kept p beside q; Assign replaces the whole object.
  ASSERT_TRUE(j.Assign("o", R"({"q":2})"));
  EXPECT_EQ(j.ToJson(), R"({"o":{"q":2}})");
  ASSERT_TRUE(j.Assign("o.r", "\"5\""));  // a string holding a number reads as the number
  EXPECT_EQ(j.TypeOf("o.r"), 2);
  // A blank text assigns no value: the member stays in the names and leaves the JSON text.
  ASSERT_TRUE(j.Assign("o.u", " "));
  EXPECT_EQ(j.ToJson(), R"({"o":{"q":2,"r":5}})");
  EXPECT_EQ(j.MemberNames(nullptr, "o"), 3);
  EXPECT_EQ(j.TypeOf("o.u"), 0);
  // o.u exists as a name but has no value, so nothing can be set below it.
  EXPECT_FALSE(j.Assign("o.u.v", "1"));
}

TEST(ScriptJsonTest, ArrayOperations) {
  ScriptJson j = Loaded(R"({"a":[1,2,3],"o":{"x":1},"s":"str"})");
  // The third argument reads the text as JSON, so 4 is stored as a number. The fourth puts the
  // element at the front.
  ASSERT_TRUE(j.Push("4", "a", true));
  ASSERT_TRUE(j.Push("first", "a", false, true));
  ASSERT_TRUE(j.Push("{\"k\":[true]}", "a", true));
  EXPECT_EQ(j.ToJsonAt("a"), R"(["first",1,2,3,4,{"k":[true]}])");
  EXPECT_FALSE(j.Push("{bad", "a", true));
  EXPECT_EQ(j.Count("a"), 6);
  // A value that is not an array is replaced by one; a missing member is created.
  ASSERT_TRUE(j.Push("x", "s"));
  ASSERT_TRUE(j.Push("y", "o"));
  ASSERT_TRUE(j.Push("z", "new"));
  EXPECT_EQ(j.ToJsonAt("s") + j.ToJsonAt("o") + j.ToJsonAt("new"), R"(["x"]["y"]["z"])");
  EXPECT_FALSE(j.Push("z", "missing.deeper"));

  EXPECT_EQ(j.GetTextAt(1, "a"), "1");
  EXPECT_EQ(j.GetTextAt(0, "a"), "first");
  EXPECT_EQ(j.GetTextAt(5, "a", true), R"({"k":[true]})");
  EXPECT_EQ(j.GetTextAt(6, "a", true), "");

  // RemoveAt closes the gap and later elements move down by one, whereas Delete further down keeps
  // every index in place. Five elements remain, so index 5 is already out of range.
  ASSERT_TRUE(j.RemoveAt(0, "a"));
  EXPECT_EQ(j.ToJsonAt("a"), R"([1,2,3,4,{"k":[true]}])");
  EXPECT_FALSE(j.RemoveAt(5, "a"));
  EXPECT_FALSE(j.RemoveAt(-1, "a"));
  EXPECT_FALSE(j.RemoveAt(0, "a[4]"));  // an object

  // Delete leaves a hole, written as null, counted, and of no value.
  ASSERT_TRUE(j.Delete("a[1]"));
  EXPECT_EQ(j.ToJsonAt("a"), R"([1,null,3,4,{"k":[true]}])");
  EXPECT_EQ(j.Count("a"), 5);
  EXPECT_EQ(j.TypeOf("a[1]"), 0);
  EXPECT_EQ(j.GetText("a"), "1,,3,4,[object Object]");
  EXPECT_EQ(j.Sub("a").ToJson(), R"([1,null,3,4,{"k":[true]}])");
  EXPECT_FALSE(j.Delete("a[9]"));
  ASSERT_TRUE(j.Delete("a[4].k"));
  EXPECT_EQ(j.GetTextAt(4, "a", true), "{}");
  EXPECT_FALSE(j.Delete("nothing"));
  // The empty path names the whole value, which Delete refuses; Clear is the call that resets it.
  EXPECT_FALSE(j.Delete(""));

  // SetAt past the end extends with holes; on an object the index names a member.
  ASSERT_TRUE(j.SetAt(7, "a", "[0]", true));
  EXPECT_EQ(j.ToJsonAt("a"), R"([1,null,3,4,{},null,null,[0]])");
  ASSERT_TRUE(j.SetAt(2, "a", "text"));
  EXPECT_EQ(j.GetTextAt(2, "a"), "text");
  ASSERT_TRUE(j.SetAt(3, "", "three"));
  EXPECT_EQ(j.GetText("[3]"), "three");
  // Text that does not read and a negative index are both refused.
  EXPECT_FALSE(j.SetAt(0, "a", "{", true));
  EXPECT_FALSE(j.SetAt(-1, "a", "x"));
  EXPECT_FALSE(j.SetAt(0x7FFFFFFF, "a", "x"));  // no room for two billion holes
  EXPECT_FALSE(j.SetAt(0, "missing.x", "x"));
}

TEST(ScriptJsonTest, Numbers) {
  ScriptJson j;
  ASSERT_TRUE(j.SetNumber("a", 0.1 + 0.2));
  // NaN and the infinities are kept as numbers: JSON text writes them as null, but GetText still
  // names them.
  ASSERT_TRUE(j.SetNumber("b", std::nan("")));
  ASSERT_TRUE(j.SetNumber("c", -INFINITY));
  EXPECT_EQ(j.ToJson(), R"({"a":0.30000000000000004,"b":null,"c":null})");
  EXPECT_EQ(j.GetText("b"), "NaN");
  EXPECT_EQ(j.GetText("c"), "-Infinity");
  EXPECT_DOUBLE_EQ(j.GetNumber("a"), 0.1 + 0.2);
  // A missing member, a broken path and a string all give 0, the same as a stored zero, so callers
  // that must tell them apart need TypeOf.
  EXPECT_EQ(j.GetNumber("missing"), 0);
  EXPECT_EQ(j.GetNumber("missing.x"), 0);
  ASSERT_TRUE(j.SetValue("s", "12"));
  EXPECT_EQ(j.GetNumber("s"), 0);  // a string is no number
  EXPECT_FALSE(j.SetNumber("s.x", 1));
}

TEST(ScriptJsonTest, ClearAndEngine) {
  ScriptJson j = Loaded("[1]");
  // The pointer is held across Clear on purpose: the root is reset in place, so its address stays
  // the same and its kind turns from array to object.
  scriptjson::Value* engine = j.Engine();
  EXPECT_EQ(engine->kind(), scriptjson::Kind::kArray);
  j.Clear();
  EXPECT_EQ(j.ToJson(), "{}");
  EXPECT_EQ(j.Engine(), engine);
  EXPECT_EQ(engine->kind(), scriptjson::Kind::kObject);
  // After the failed read the root is null, and paths below it give an empty text or no value
  // rather than an error. Init then brings back the empty object.
  j.Load("abc");
  EXPECT_FALSE(j.Has());
  EXPECT_EQ(j.GetText("x"), "");
  EXPECT_EQ(j.Sub("x").ToJson(), "");
  j.Init();
  EXPECT_EQ(j.ToJson(), "{}");
}

// A million levels must load, write, copy through Sub, merge and be released without
// exhausting the stack.
TEST(ScriptJsonTest, DeepNesting) {
  // At this depth one stack frame per level would be likely to overflow, so reading, writing,
  // copying, merging and releasing must not recurse. The blocks below free each tree before the
  // next is built, which also puts the release to the test.
  constexpr size_t kDepth = 1000000;
  {
    std::string text(kDepth, '[');
    text += "1";
    text.append(kDepth, ']');
    ScriptJson j;
    ASSERT_TRUE(j.Load(text));
    EXPECT_EQ(j.ToJson(), text);
    // Joining arrays of one element adds no comma at any level, so a million brackets shrink to
    // the innermost 1.
    EXPECT_EQ(j.GetText(), "1");
    std::vector<Text> values;
    EXPECT_EQ(j.Values(&values, "", true), 1);
    ScriptJson sub = j.Sub("[0][0]");
    // Two steps down leave out two opening and two closing brackets, four characters of the text.
    EXPECT_EQ(sub.ToJson().size(), text.size() - 4);
  }
  {
    std::string text;
    for (size_t i = 0; i < kDepth; ++i) text += "{\"a\":";
    text += "{}";
    text.append(kDepth, '}');
    ScriptJson j;
    ASSERT_TRUE(j.Load(text));
    EXPECT_EQ(j.ToJson(), text);
    // Merging the same depth into itself walks every level.
    std::string addition;
    // The same chain of objects with one member at the bottom. The merge has to go down through
    // each a to the innermost empty object and add b there, so the result equals the addition
    // itself.
    for (size_t i = 0; i < kDepth; ++i) addition += "{\"a\":";
    addition += "{\"b\":1}";
    addition.append(kDepth, '}');
    ASSERT_TRUE(j.SetValue("", addition, true));
    EXPECT_EQ(j.ToJson(), addition);
  }
  {
    // Unclosed containers: the failed read releases its partial tree.
    ScriptJson j;
    // The end of the text is reached with a million arrays still open.
    EXPECT_FALSE(j.Load(std::string(kDepth, '[')));
  }
}

}  // namespace
}  // namespace xlpush
