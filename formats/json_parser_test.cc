// Parsing and serialising: the lenient grammar, every error code with its position, escapes,
// literal texts, pretty output and trees nested a million levels deep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/json_document.h"
#include "formats/json_parser.h"
#include "platform/charset.h"

#include <vector>

namespace xlpush {
namespace {

struct ParseCase {
  const char* text;
  int code;
  int position;        // expected on failure
  const char* output;  // compact ToText of the root afterwards
};

// Positions count UTF-16 units from 1; -5 reports the length plus one, a bad token outside all
// containers 0.
const ParseCase kParseCases[] = {
    {R"({"a":1,"a":2})", 0, 0, R"({"a":2})"},
    {R"({"a":1,"b":2,"a":3})", 0, 0, R"({"a":3,"b":2})"},
    {R"({a:'x'})", 0, 0, R"({"a":"x"})"},
    {R"({ a b : "x" })", 0, 0, R"({"ab":"x"})"},
    {"[1,,2]", 0, 0, "[1,2]"},
    {"[,]", 0, 0, "[]"},
    {"[]", 0, 0, "[]"},
    {"{}", 0, 0, "{}"},
    {R"({"a":1,})", 0, 0, R"({"a":1})"},
    {R"({"":1})", 0, 0, R"({"":1})"},
    {R"({"n":1.50,"e":1E3,"m":-0,"p":+7})", 0, 0, R"({"n":1.50,"e":1E3,"m":-0,"p":+7})"},
    {R"([true,false,null,"s"])", 0, 0, R"([true,false,null,"s"])"},
    {R"({"a":[1,{"b":[]}],"c":{}})", 0, 0, R"({"a":[1,{"b":[]}],"c":{}})"},
    {R"({"a":{}"b":1})", 0, 0, R"({"a":{},"b":1})"},
    {"[[1],[2]]", 0, 0, "[[1],[2]]"},
    {"[{} 1]", 0, 0, "[{},1]"},
    {R"({"a":1}{"b":2})", 0, 0, R"({"a":1,"b":2})"},
    {"[1][2]", 0, 0, "[1,2]"},
    {" \r\n\t{ } \r\n", 0, 0, "{}"},
    {"", 0, 0, "{}"},
    {"123", 0, 0, "123"},
    {"-1.5e3", 0, 0, "-1.5e3"},
    {R"("abc")", 0, 0, R"("abc")"},
    {"true", 0, 0, "true"},
    {"null", 0, 0, "null"},
    // Structure errors (-4): where parsing stopped.
    {"[{}{}]", -4, 4, "[]"},
    {"[[1][2]]", -4, 5, "[]"},
    {"{{}}", -4, 2, "{}"},
    {R"({"a":1,[]})", -4, 8, "{}"},
    {R"({"a" "b":1})", -4, 6, "{}"},
    {R"({a"b":1})", -4, 3, "{}"},
    {R"({"a"x:1})", -4, 5, "{}"},
    {"{:1}", -4, 2, "{}"},
    {R"({"a":{}{}})", -4, 8, "{}"},
    // Text ending inside a container (-5): length plus one.
    {R"({"a":1)", -5, 7, "{}"},
    {"[", -5, 2, "[]"},
    {"[[1,2]", -5, 7, "[]"},
    {R"({"a":[1,2)", -5, 10, "{}"},
    // Bad values (-6): the token's first unit, 0 outside all containers.
    {"{,}", -6, 2, "{}"},
    {R"({"a":1,,"b":2})", -6, 8, "{}"},
    {R"({"a"})", -6, 2, "{}"},
    {R"({"a":})", -6, 6, "{}"},
    {R"({"a":,"b":1})", -6, 6, "{}"},
    {"[nul]", -6, 2, "[]"},
    {"[1.2.3]", -6, 2, "[]"},
    {"[1e5e]", -6, 2, "[]"},
    {"[e5]", -6, 2, "[]"},
    {"[1}]", -6, 2, "[]"},
    {"[ \"abc]", -6, 3, "[]"},
    {R"({"a":"x)", -6, 6, "{}"},
    {R"({"a)", -6, 2, "{}"},
    {"[1 x{]", -6, 2, "[]"},
    {"{} x", -6, 0, "{}"},
    {"[1] ,", -6, 0, "[]"},
    {"\xEF\xBB\xBF{}", -6, 0, "{}"},  // a UTF-8 byte-order mark read as GBK is no blank either
    {"tru", -6, 0, "{}"},
};

TEST(JsonParse, GrammarErrorsAndPositions) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    JsonDocument doc;
    int code = 99, position = -99;
    const bool ok = doc.Load(c.text, {.errorCode = &code, .position = &position});
    EXPECT_EQ(ok, c.code == 0);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(position, c.code == 0 ? -99 : c.position);  // success leaves position alone
    EXPECT_EQ(doc.ToText(), c.output);
  }
}

TEST(JsonParse, ByteOrderMarkAndTrailingTextWithContainersOnly) {
  const std::u16string bom = u"\uFEFF{\"a\":1}";
  JsonDocument doc;
  int code = 0, position = -1;
  EXPECT_FALSE(doc.ParseW(bom, {.errorCode = &code, .position = &position}));
  EXPECT_EQ(code, -6);
  EXPECT_EQ(position, 0);
  EXPECT_TRUE(doc.LoadW(bom, {.containersOnly = true}));
  EXPECT_EQ(doc.ToText(), R"({"a":1})");
  EXPECT_TRUE(doc.Load(R"({"a":1} trailing)", {.containersOnly = true}));
  EXPECT_EQ(doc.ToText(), R"({"a":1})");
  // A scalar outside all containers is ignored too.
  EXPECT_TRUE(doc.Load("123", {.containersOnly = true}));
  EXPECT_EQ(doc.ToText(), "{}");
}

// Plain texts are read by the fast road; every tree must equal what the lenient reader alone
// makes of the same text: kinds, names, texts, numbers, order.
void ExpectSameTree(const JsonNode* a, const JsonNode* b) {
  std::vector<std::pair<const JsonNode*, const JsonNode*>> work = {{a, b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    ASSERT_EQ(x->kind, y->kind);
    EXPECT_EQ(x->name.view(), y->name.view());
    EXPECT_EQ(x->text().view(), y->text().view());
    if (x->kind == kJsonReal) {
      EXPECT_EQ(x->real, y->real);
    } else if (!x->IsContainer()) {
      EXPECT_EQ(x->integer, y->integer);
    }
    ASSERT_EQ(x->children().size(), y->children().size());
    for (size_t k = 0; k < x->children().size(); ++k) {
      EXPECT_EQ(x->children()[k]->parent, x);
      work.push_back({x->children()[k], y->children()[k]});
    }
  }
}

void ExpectAsLenientReader(const std::string& gbk) {
  for (const bool decode : {false, true}) {
    SCOPED_TRACE(decode);
    JsonDocument doc;
    int code = 99;
    doc.Load(gbk, {.decodeUnicode = decode, .errorCode = &code});
    JsonNode* alone = NewJsonNode(kJsonObject);
    const int alone_code = ParseJsonInto(charset::GbkToUtf16(gbk), alone, decode, false, nullptr);
    EXPECT_EQ(code, alone_code);
    ExpectSameTree(doc.Root(), alone);
    ReleaseJsonNode(alone);
    // The UTF-16 entry reads the same units the same way.
    JsonDocument units;
    EXPECT_EQ(units.LoadW(charset::GbkToUtf16(gbk), {.decodeUnicode = decode}), code == 0);
    EXPECT_EQ(units.ToTextW(), doc.ToTextW());
  }
}

TEST(JsonParse, PlainTextsReadAsTheLenientReaderReadsThem) {
  const char* const kTexts[] = {
      R"({"a":1,"b":{"c":[1,2,{}]},"a":{"d":2},"e":[],"a":3})",
      "{\"k\":\"\x81\\x\",\"\x81\\\":1}",         // a backslash as trail byte, in text and name
      "[\"\x81[\x81]\x81{\x81}\",\"\x81\"]",      // trail bytes that look like brackets
      "[\"\xB0\xA1\xD6\xD0\xCE\xC4 \x80\xFF\"]",  // Chinese, the euro sign, 0xFF
      R"(["\n", "a\nb", "\r\n", "\u0041\u00e9\uD83D", "\/\"\\\b\f\t", "\x\q", "\u12G4"])",
      R"({"\nkey":1, "\u0041":2})",
      R"([-0, 1.5e+3, +7, .5, 1E5, 12345678901234567890, -, 1.0, 0.1e-2, -1e308, 1e999])",
      "{\r\n\t\"a\" : [ 1 , 2 ] ,\r\n        \"b\":\tnull, \"c\": true,\"d\":false }",
      R"({"a":1,}  )",
      "[1,]",
      R"([[[[]]],{"":{"":""}}])",
      // Records whose names repeat, and names that begin alike: a name is only taken over from
      // an earlier one when its text is the same up to its closing quote.
      R"([{"id":1,"":2,"idx":3},{"id":4,"":5,"id\"":6},{"id\u0041":7,"idA":8,"id":9}])",
      "[{\"\x81\"\":1,\"\x81\"x\":2},{\"\x81\"\":3,\"\x81\"x\":4}]",  // a quote as trail byte
      R"([{"a long name of many words":1},{"a long name of many words!":2,"a long":3}])",
      // Texts the fast road leaves to the lenient reader, which they must reach unchanged.
      R"({a:1})",
      "[1 2]",
      "[1,,2]",
      "['x']",
      R"({"a":1}{"b":2})",
      "[1]x",
      R"({"a" "b"})",
      "[nul]",
      "[1}]",
      R"({"a":1)",
      "\"x\"",
      "[\"\x81\\\"]",
      R"(["\u00")",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    ExpectAsLenientReader(text);
  }
  // Objects wide enough for the duplicate check's bit table, with and without repeats.
  std::string wide = "{", repeated = "{";
  for (int k = 0; k < 300; ++k) {
    wide += (k ? ",\"" : "\"") + std::to_string(k) + "\":" + std::to_string(k);
    repeated += (k ? ",\"" : "\"") + std::to_string(k % 97) + "\":" + std::to_string(k);
  }
  ExpectAsLenientReader(wide + "}");
  ExpectAsLenientReader(repeated + "}");
  // A string longer than the arena's first chunk.
  ExpectAsLenientReader("[\"" + std::string(300000, 'x') + "\xB0\xA1\\n\"]");
}

TEST(JsonParse, CorporaReadAsTheLenientReaderReadsThem) {
  const char* shared = std::getenv("XLPUSH_SHARED_DIR");
  const std::filesystem::path dir = std::filesystem::path(shared ? shared : "") / "bench-data";
  if (shared == nullptr || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpora";
  for (const char* name : {"twitter", "citm_catalog", "canada", "forum_zh"}) {
    SCOPED_TRACE(name);
    std::ifstream in(dir / (std::string(name) + ".json"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ExpectAsLenientReader(charset::Utf16ToGbk(charset::Utf8ToUtf16(bytes.str())));
  }
}

TEST(JsonParse, UnitArrayWithoutUnitsIsNoText) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Load(R"({"a":1})"));
  int code = 99, position = -99;
  EXPECT_FALSE(doc.ParseW(std::u16string_view(), {.errorCode = &code, .position = &position}));
  EXPECT_EQ(code, -2);
  EXPECT_EQ(position, -99);
  EXPECT_EQ(doc.ToText(), R"({"a":1})");  // nothing was parsed, nothing emptied
  EXPECT_FALSE(doc.LoadW(std::u16string_view(), {.errorCode = &code}));
  EXPECT_EQ(code, -2);
  EXPECT_EQ(doc.ToText(), "{}");  // Load starts over before it reads
  // One zero unit is the empty text; GBK has no such case: an empty text is the empty text.
  EXPECT_TRUE(doc.ParseW(std::u16string_view(u"", 1), {.errorCode = &code}));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(doc.Load("", {.errorCode = &code}));
  EXPECT_EQ(code, 0);
}

TEST(JsonParse, ParseIntoExistingRootMergesAndFailureEmptiesIt) {
  JsonDocument doc;
  EXPECT_TRUE(doc.Parse(R"({"a":1})"));  // no root yet: an empty object is made first
  EXPECT_TRUE(doc.Parse(R"({"b":2,"a":3})"));
  EXPECT_EQ(doc.ToText(), R"({"a":3,"b":2})");
  JsonDocument shared = doc;
  EXPECT_FALSE(doc.Parse(R"({"c":)"));
  EXPECT_EQ(shared.ToText(), "{}");  // the same root, emptied
  EXPECT_EQ(doc.TypeOf(), kJsonObject);
  // Load starts over; the old root stays with the other handle.
  EXPECT_TRUE(shared.Parse(R"({"x":1})"));
  EXPECT_TRUE(doc.Load(R"({"y":2})"));
  EXPECT_EQ(shared.ToText(), R"({"x":1})");
  EXPECT_EQ(doc.ToText(), R"({"y":2})");
}

TEST(JsonParse, EscapesInStringsAndNames) {
  struct Case {
    std::u16string json;
    bool decode;
    std::u16string value;  // of member "k" (or the first member)
    std::u16string output;
  };
  const Case cases[] = {
      // \n reads as CR LF (a unit stands before it) and writes back as \r\n.
      {uR"({"k":"a\nb"})", false, u"a\r\nb", uR"({"k":"a\r\nb"})"},
      {uR"({"k":"\n"})", false, u"\r\n", uR"({"k":"\r\n"})"},
      {uR"({"k":"a\r\nb"})", false, u"a\r\nb", uR"({"k":"a\r\nb"})"},
      {uR"({"k":"\"\\\/\b\t\f"})", false, u"\"\\/\b\t\f", uR"({"k":"\"\\\/\b\t\f"})"},
      {uR"({"k":"a/b"})", false, u"a/b", uR"({"k":"a\/b"})"},
      // \u stays as written without decodeUnicode; its backslash is doubled on output.
      {uR"({"k":"\u4e2d"})", false, uR"(\u4e2d)", uR"({"k":"\\u4e2d"})"},
      {uR"({"k":"\u4e2d\ud83d\ude00"})", true, u"\u4e2d\U0001F600",
       u"{\"k\":\"\u4e2d\U0001F600\"}"},
      {uR"({"k":"\u12g4"})", true, uR"(\u12g4)", uR"({"k":"\\u12g4"})"},
      {uR"({"k":"\q\'"})", false, uR"(\q\')", uR"({"k":"\\q\\'"})"},
      {uR"({"k":'it\'s "x"'})", false, uR"(it\'s "x")", uR"({"k":"it\\'s \"x\""})"},
      // Names are unescaped too; a name has no unit before a leading \n.
      {uR"({"\n":1})", false, u"", u"{\"\\n\":1}"},
      {uR"({"a\"b":1})", false, u"", uR"({"a\"b":1})"},
      // Other controls and non-ASCII text are written unchanged.
      {u"{\"k\":\"\x01\u00e9\u4e2d\"}", false, u"\x01\u00e9\u4e2d",
       u"{\"k\":\"\x01\u00e9\u4e2d\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json.begin(), c.json.end()));
    JsonDocument doc;
    ASSERT_TRUE(doc.LoadW(c.json, {.decodeUnicode = c.decode}));
    if (!c.value.empty()) {
      EXPECT_EQ(doc.GetTextW(u"k"), c.value);
    }
    EXPECT_EQ(doc.ToTextW(), c.output);
  }
  JsonDocument doc;
  ASSERT_TRUE(doc.LoadW(uR"({"\n":1})"));
  EXPECT_EQ(doc.NameW(u"[0]"), u"\n");
  EXPECT_EQ(doc.ToTextW({}, false, false), u"{\"\n\":1}");  // escape off writes it raw
}

TEST(JsonParse, NumbersKeepTheirLiteralText) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Load(R"({"r":1.50,"e":1e5,"i":200,"n":-12,"big":123456789012345678901})"));
  EXPECT_EQ(doc.TypeOf("r"), kJsonReal);
  EXPECT_EQ(doc.GetText("r"), "1.50");
  EXPECT_DOUBLE_EQ(doc.GetReal("r"), 1.5);
  EXPECT_EQ(doc.TypeOf("e"), kJsonReal);
  EXPECT_EQ(doc.GetLiteral("e"), "1e5");
  EXPECT_DOUBLE_EQ(doc.GetReal("e"), 1e5);
  EXPECT_EQ(doc.TypeOf("i"), kJsonInteger);
  EXPECT_EQ(doc.GetInt("i"), 200);
  EXPECT_EQ(doc.GetInt64("n"), -12);
  EXPECT_EQ(doc.GetText("big"), "123456789012345678901");
  EXPECT_EQ(doc.GetInt64("big"), INT64_MAX);  // out of range saturates
}

TEST(JsonParse, RealsBeyondTheRangeOfDouble) {
  // Overflow reads as an infinity, underflow as zero; a subnormal keeps its value.
  struct Case {
    const char* literal;
    double value;
  };
  const Case cases[] = {
      {"1.5e400", HUGE_VAL}, {"-1.5e400", -HUGE_VAL}, {"12345e99999999999999999999", HUGE_VAL},
      {"1e-400", 0.0},       {"-0.0001e-321", -0.0},  {"1000e-326", 1e-323},
      {"0.000e999", 0.0},    {"100000e303", 1e308},   {"0.01e310", 1e308},
  };
  for (const Case& c : cases) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Load(std::string("[") + c.literal + "]")) << c.literal;
    const double v = doc.GetReal("[0]");
    EXPECT_EQ(v, c.value) << c.literal;
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.literal;
  }
}

TEST(JsonWrite, PrettyOutput) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Load(R"({"a":[1,{"b":2}]})"));
  EXPECT_EQ(doc.ToText({}, true), "{\r\n\t\"a\":[1,{\r\n\t\t\t\"b\":2\r\n\t\t}]\r\n}");
  ASSERT_TRUE(doc.Load(R"({"a":{},"b":[{}],"c":1})"));
  EXPECT_EQ(doc.ToText({}, true),
            "{\r\n\t\"a\":{\r\n\t},\r\n\t\"b\":[{\r\n\t\t}],\r\n\t\"c\":1\r\n}");
  ASSERT_TRUE(doc.Load("{}"));
  EXPECT_EQ(doc.ToText({}, true), "{\r\n}");
  ASSERT_TRUE(doc.Load("[1,[2,3]]"));
  EXPECT_EQ(doc.ToText({}, true), "[1,[2,3]]");
  EXPECT_EQ(doc.ToText("[1]", true, true, 1), "[2,3]");  // a tiny capacity only grows
}

TEST(JsonParse, GbkTextInAndOut) {
  // "中文" in GBK is D6 D0 CE C4; the euro sign is the single byte 0x80.
  const std::string gbk = "{\"\xD6\xD0\":\"\xCE\xC4\x80\"}";
  JsonDocument doc;
  ASSERT_TRUE(doc.Load(gbk));
  EXPECT_EQ(doc.GetTextW(u"中"), u"文€");
  EXPECT_EQ(doc.ToText(), gbk);
  EXPECT_EQ(doc.GetText("\xD6\xD0"), "\xCE\xC4\x80");
  // Text that GBK cannot hold comes out as "?".
  doc.SetTextW(u"x", u"\U0001F600\uAC00");
  EXPECT_EQ(doc.GetText("x"), "??");
  // A GBK text ends at its first zero byte.
  ASSERT_TRUE(doc.Load(std::string("{\"a\":1}\0garbage", 15)));
  EXPECT_EQ(doc.ToText(), R"({"a":1})");
}

// Deep trees: parse, serialise, copy, merge and release never recurse per level.
TEST(JsonDeep, MillionLevelsOfArraysAndObjects) {
  constexpr size_t kDepth = 1000000;
  std::string arrays(kDepth, '[');
  arrays.append(kDepth, ']');
  {
    JsonDocument doc;
    ASSERT_TRUE(doc.Load(arrays));
    EXPECT_EQ(doc.ToText(), arrays);
    JsonDocument copy = doc.CopyOf();
    doc.Reset();
    EXPECT_EQ(copy.ToText(), arrays);
    std::string pretty = copy.ToText({}, true);
    EXPECT_EQ(pretty, arrays);
  }
  std::string objects;
  objects.reserve(kDepth * 6 + 8);
  for (size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "1";
  objects.append(kDepth, '}');
  {
    JsonDocument doc;
    ASSERT_TRUE(doc.Load(objects));
    EXPECT_EQ(doc.ToText(), objects);
    // Merging the same shape with another leaf walks all the way down.
    std::string other = objects;
    other[kDepth * 5] = '2';
    EXPECT_TRUE(doc.MergeText({}, other));
    std::string leaf_path;
    leaf_path.reserve(kDepth * 2);
    for (size_t i = 0; i < kDepth; ++i) leaf_path += i ? ".a" : "a";
    EXPECT_EQ(doc.GetInt(leaf_path), 2);
    EXPECT_EQ(doc.ToText(), other);
    JsonDocument copy = doc.CopyOf();
    EXPECT_EQ(copy.ToText(), other);
  }
  // Unclosed deep text fails with -5 and empties the root without recursion.
  JsonDocument doc;
  int code = 0, position = 0;
  EXPECT_FALSE(doc.Load(std::string(kDepth, '['), {.errorCode = &code, .position = &position}));
  EXPECT_EQ(code, -5);
  EXPECT_EQ(position, static_cast<int>(kDepth) + 1);
  EXPECT_EQ(doc.ToText(), "[]");
}

// The JSONTestSuite parsing cases (see SOURCE.md in that folder): every y_ text must parse; any
// text must either parse or fail with one of the structural codes, never crash.
TEST(JsonParse, PeerTestSuite) {
  const char* shared = std::getenv("XLPUSH_SHARED_DIR");
  const std::filesystem::path dir =
      std::filesystem::path(shared ? shared : "") / "testdata" / "jsontestsuite";
  if (shared == nullptr || !std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "no peer test suite";
  }
  int accepted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    JsonDocument doc;
    int code = 0;
    const bool ok = doc.LoadW(charset::Utf8ToUtf16(bytes.str()), {.errorCode = &code});
    if (name[0] == 'y') {
      EXPECT_TRUE(ok) << code;
      accepted += ok;
    }
    // An empty file is a UTF-16 array of no units: -2.
    EXPECT_TRUE(code == 0 || code == -4 || code == -5 || code == -6 ||
                (code == -2 && bytes.str().empty()))
        << code;
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace xlpush
