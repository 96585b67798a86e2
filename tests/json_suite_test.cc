// Both JSON readers against the JSONTestSuite parsing cases (the y_/n_/i_ files of the public
// JSONTestSuite project, copied unchanged into the shared test data; see SOURCE.md there), and
// both against trees nested millions of levels deep.
//
// What is checked: no file crashes or hangs either reader (the sanitizer build checks leaks); every
// y_ file is accepted by both and reads back to the same tree from what they write; ScriptJson's
// strict reader rejects every n_ file that is valid UTF-8. JsonDocument's grammar is lenient on
// purpose; the n_ and i_ files it accepts are pinned below, so that any change of that grammar
// shows here and is decided on, not slipped in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "formats/json_document.h"
#include "formats/script_json.h"
#include "formats/script_json_read.h"
#include "formats/script_json_write.h"
#include "platform/charset.h"

namespace xlpush {
namespace {

namespace fs = std::filesystem;

struct SuiteFile {
  std::string name;
  std::string bytes;
};

std::vector<SuiteFile> SuiteFiles() {
  std::vector<SuiteFile> files;
  const char* shared = std::getenv("XLPUSH_SHARED_DIR");
  if (shared == nullptr) return files;
  const fs::path dir = fs::path(shared) / "testdata" / "jsontestsuite";
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back(
        {entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  std::sort(files.begin(), files.end(),
            [](const SuiteFile& a, const SuiteFile& b) { return a.name < b.name; });
  return files;
}

// The n_ and i_ files JsonDocument accepts (read as UTF-16 units): numbers the way the script
// world reads them, trailing commas, bare words and the like, and every i_ string. The empty file
// is not among them: no units at all is an error of its own there (-2).
constexpr std::string_view kLenientAccepts = R"(
i_number_double_huge_neg_exp.json i_number_huge_exp.json i_number_neg_int_huge_exp.json
i_number_pos_double_huge_exp.json i_number_real_neg_overflow.json
i_number_real_pos_overflow.json i_number_real_underflow.json i_number_too_big_neg_int.json
i_number_too_big_pos_int.json i_number_very_big_negative_int.json
i_object_key_lone_2nd_surrogate.json i_string_1st_surrogate_but_2nd_missing.json
i_string_1st_valid_surrogate_2nd_invalid.json i_string_UTF-8_invalid_sequence.json
i_string_UTF8_surrogate_U+D800.json i_string_incomplete_surrogate_and_escape_valid.json
i_string_incomplete_surrogate_pair.json i_string_incomplete_surrogates_escape_valid.json
i_string_invalid_lonely_surrogate.json i_string_invalid_surrogate.json
i_string_invalid_utf-8.json i_string_inverted_surrogates_U+1D11E.json i_string_iso_latin_1.json
i_string_lone_second_surrogate.json i_string_lone_utf8_continuation_byte.json
i_string_not_in_unicode_range.json i_string_overlong_sequence_2_bytes.json
i_string_overlong_sequence_6_bytes.json i_string_overlong_sequence_6_bytes_null.json
i_string_truncated-utf-8.json i_string_utf16BE_no_BOM.json i_structure_500_nested_arrays.json
n_array_comma_and_number.json n_array_double_comma.json n_array_double_extra_comma.json
n_array_extra_comma.json n_array_just_comma.json n_array_just_minus.json
n_array_missing_value.json n_array_number_and_comma.json n_array_number_and_several_commas.json
n_multidigit_number_then_00.json n_number_++.json n_number_+1.json n_number_-01.json
n_number_-2..json n_number_.-1.json n_number_.2e-3.json n_number_0.3e+.json n_number_0.3e.json
n_number_0.e1.json n_number_0_capital_E+.json n_number_0_capital_E.json n_number_0e+.json
n_number_0e.json n_number_1.0e+.json n_number_1.0e-.json n_number_1.0e.json n_number_1_000.json
n_number_2.e+3.json n_number_2.e-3.json n_number_2.e3.json n_number_9.e+.json
n_number_expression.json n_number_minus_space_1.json n_number_neg_int_starting_with_zero.json
n_number_neg_real_without_int_part.json n_number_real_without_fractional_part.json
n_number_starting_with_dot.json n_number_with_leading_zero.json
n_object_key_with_single_quotes.json
n_object_lone_continuation_byte_in_key_and_trailing_comma.json n_object_non_string_key.json
n_object_non_string_key_but_huge_number_instead.json n_object_repeated_null_null.json
n_object_single_quote.json n_object_trailing_comma.json n_object_unquoted_key.json
n_single_space.json n_string_escape_x.json n_string_escaped_ctrl_char_tab.json
n_string_escaped_emoji.json n_string_incomplete_surrogate_escape_invalid.json
n_string_invalid_backslash_esc.json n_string_invalid_unicode_escape.json
n_string_invalid_utf8_after_escape.json n_string_single_quote.json
n_string_unescaped_newline.json n_string_unescaped_tab.json n_string_unicode_CapitalU.json
n_structure_double_array.json)";

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const size_t begin = text.find_first_not_of(" \n", at);
    if (begin == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of(" \n", begin), text.size());
    words.emplace_back(text.substr(begin, end - begin));
    at = end;
  }
  return words;
}

bool IsValidUtf8(std::string_view bytes) { return EncodeUtf8(DecodeUtf8(bytes)) == bytes; }

std::string Printable(std::u16string_view units) { return charset::Utf16ToUtf8(units); }

// JsonDocument: parse, write, parse what was written, write again.
struct DocumentRound {
  bool accepted = false;
  bool reread = false;
  std::u16string first, second;
};

DocumentRound DocumentRoundTrip(std::u16string_view units) {
  DocumentRound round;
  JsonDocument doc;
  round.accepted = doc.ParseW(units);
  if (!round.accepted) return round;
  round.first = doc.ToTextW();
  JsonDocument again;
  round.reread = again.ParseW(round.first);
  round.second = again.ToTextW();
  return round;
}

struct ScriptRound {
  bool accepted = false;
  bool reread = false;
  std::u16string first, second;
};

ScriptRound ScriptRoundTrip(std::u16string_view units) {
  ScriptRound round;
  scriptjson::Value value;
  round.accepted = scriptjson::ReadJson(units, &value);
  if (!round.accepted) return round;
  scriptjson::WriteJson(value, &round.first);
  scriptjson::Value again;
  round.reread = scriptjson::ReadJson(round.first, &again);
  scriptjson::WriteJson(again, &round.second);
  return round;
}

TEST(JsonTestSuite, EveryFileThroughBothReaders) {
  const std::vector<SuiteFile> files = SuiteFiles();
  if (files.empty()) GTEST_SKIP() << "no JSONTestSuite files under $XLPUSH_SHARED_DIR/testdata";

  std::vector<std::string> lenient_accepts;
  for (const SuiteFile& file : files) {
    SCOPED_TRACE(file.name);
    const char kind = file.name[0];

    // The bytes as they are, read as GBK text by both public interfaces.
    JsonDocument as_gbk;
    (void)as_gbk.Parse(file.bytes);
    (void)as_gbk.ToText();
    ScriptJson script;
    (void)script.Load(file.bytes, true);
    (void)script.ToJson();

    const bool utf8 = IsValidUtf8(file.bytes);
    // Not UTF-8: the decoder's U+FFFD stand in for the broken bytes; only no crash is asked.
    const std::u16string units = charset::Utf8ToUtf16(file.bytes);
    const DocumentRound doc = DocumentRoundTrip(units);
    const ScriptRound strict = ScriptRoundTrip(units);

    if (kind == 'y') {
      ASSERT_TRUE(utf8);
      EXPECT_TRUE(doc.accepted);
      EXPECT_TRUE(doc.reread) << Printable(doc.first);
      EXPECT_EQ(Printable(doc.first), Printable(doc.second));
      EXPECT_TRUE(strict.accepted);
      EXPECT_TRUE(strict.reread) << Printable(strict.first);
      EXPECT_EQ(Printable(strict.first), Printable(strict.second));
    } else {
      if (kind == 'n' && utf8) {
        EXPECT_FALSE(strict.accepted) << Printable(strict.first);
      }
      if (doc.accepted) lenient_accepts.push_back(file.name);
    }
  }
  const std::vector<std::string> pinned = Words(kLenientAccepts);
  std::vector<std::string> newly, no_longer;
  std::set_difference(lenient_accepts.begin(), lenient_accepts.end(), pinned.begin(), pinned.end(),
                      std::back_inserter(newly));
  std::set_difference(pinned.begin(), pinned.end(), lenient_accepts.begin(), lenient_accepts.end(),
                      std::back_inserter(no_longer));
  EXPECT_TRUE(newly.empty()) << "JsonDocument now accepts: " << ::testing::PrintToString(newly);
  EXPECT_TRUE(no_longer.empty()) << "JsonDocument no longer accepts: "
                                 << ::testing::PrintToString(no_longer);
}

// A tree alternating arrays and objects, `depth` containers deep, around one leaf.
std::string Nested(size_t depth, std::string_view leaf) {
  std::string text;
  text.reserve(depth * 6 + leaf.size());
  for (size_t k = 0; k < depth; ++k) text += k % 2 == 0 ? "[" : "{\"a\":";
  text += leaf;
  for (size_t k = depth; k-- > 0;) text += k % 2 == 0 ? "]" : "}";
  return text;
}

// Objects only, `depth` of them around the innermost value.
std::string NestedObjects(size_t depth, std::string_view innermost) {
  std::string text;
  text.reserve(depth * 6 + innermost.size());
  for (size_t k = 0; k < depth; ++k) text += "{\"a\":";
  text += innermost;
  text.append(depth, '}');
  return text;
}

// Texts of megabytes: a failure names the first difference instead of printing them whole.
::testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  const auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  const size_t at = static_cast<size_t>(diff.first - got.begin());
  return ::testing::AssertionFailure()
         << "sizes " << got.size() << " and " << want.size() << ", first difference at byte " << at
         << ": \"" << got.substr(at, 20) << "\" for \"" << want.substr(at, 20) << "\"";
}

void DeepThroughBoth(size_t depth) {
  const std::string text = Nested(depth, "1");
  const std::string other = Nested(depth, "2");
  {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(text));
    EXPECT_TRUE(Same(doc.ToText(), text));
    JsonDocument copy = doc.CopyOf();
    doc.Reset();
    EXPECT_TRUE(Same(copy.ToText(), text));
    // Objects merge member by member: only a walk down every level adds the innermost member
    // that the target lacks.
    JsonDocument target;
    ASSERT_TRUE(target.Parse("{\"top\":" + NestedObjects(depth, "{\"x\":1}") + "}"));
    EXPECT_TRUE(
        target.MergeText({}, "{\"top\":" + NestedObjects(depth, "{\"y\":2}") + "}", false, true));
    EXPECT_TRUE(
        Same(target.ToText(), "{\"top\":" + NestedObjects(depth, "{\"x\":1,\"y\":2}") + "}"));
  }
  {
    ScriptJson json;
    ASSERT_TRUE(json.Load(text, true));
    EXPECT_TRUE(Same(json.ToJson(), text));
    const ScriptJson copy = json.Sub();
    json.Clear();
    EXPECT_TRUE(Same(copy.ToJson(), text));
    // Merge of a deep source into a deep target: the target's array "top" gains the elements of
    // the source's array at its end.
    ScriptJson target;
    ASSERT_TRUE(target.SetValue("top", text, true));
    EXPECT_TRUE(target.SetValue({}, "{\"top\":" + other + "}", true));
    const auto elements = [](const std::string& array) {
      return array.substr(1, array.size() - 2);
    };
    EXPECT_TRUE(
        Same(target.ToJson(), "{\"top\":[" + elements(text) + "," + elements(other) + "]}"));
  }
}

TEST(JsonDeepNesting, MillionLevelsThroughBoth) { DeepThroughBoth(1000000); }

// Ten million levels take a few gigabytes and a minute under the sanitizers: run on demand with
// --gtest_also_run_disabled_tests.
TEST(JsonDeepNesting, DISABLED_TenMillionLevelsThroughBoth) { DeepThroughBoth(10000000); }

}  // namespace
}  // namespace xlpush
