// Both JSON readers against the JSONTestSuite parsing cases (the y_/n_/i_ files of the public
// JSONTestSuite project, copied unchanged into the shared test data; see SOURCE.md there), and
// both against trees nested millions of levels deep.
//
// What is checked: no file crashes or hangs either reader (the sanitizer build checks leaks); every
// y_ file is accepted by both and reads back to the same tree from what they write; ScriptJson's
// strict reader rejects every n_ file that is valid UTF-8. Which n_ and i_ files JsonDocument's
// lenient grammar accepts is printed, not asserted: accepting them is what lenient means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
  std::cout << "JsonDocument accepts " << lenient_accepts.size() << " n_/i_ files:";
  for (const std::string& name : lenient_accepts) std::cout << ' ' << name;
  std::cout << '\n';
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

void DeepThroughBoth(size_t depth) {
  const std::string text = Nested(depth, "1");
  const std::string other = Nested(depth, "2");
  {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(text));
    EXPECT_EQ(doc.ToText().size(), text.size());
    JsonDocument copy = doc.CopyOf();
    doc.Reset();
    // Object root: the merge walks member by member down to the leaf.
    JsonDocument wrapped;
    ASSERT_TRUE(wrapped.Load());
    ASSERT_TRUE(wrapped.SetMember({}, "top", copy));
    EXPECT_TRUE(wrapped.MergeText({}, "{\"top\":" + other + "}", false, true));
    EXPECT_EQ(wrapped.ToText().size(), text.size() + 8);
  }
  {
    ScriptJson json;
    ASSERT_TRUE(json.Load(text, true));
    EXPECT_EQ(json.ToJson(), text);
    const ScriptJson copy = json.Sub();
    json.Clear();
    EXPECT_EQ(copy.ToJson(), text);
    // Merge of a deep source into a deep target.
    ScriptJson target;
    ASSERT_TRUE(target.SetValue("top", text, true));
    EXPECT_TRUE(target.SetValue({}, "{\"top\":" + other + "}", true));
    EXPECT_FALSE(target.ToJson().empty());
  }
}

TEST(JsonDeepNesting, MillionLevelsThroughBoth) { DeepThroughBoth(1000000); }

// Ten million levels take a few gigabytes and a minute under the sanitizers: opt in with
// XLPUSH_DEEP_JSON=1.
TEST(JsonDeepNesting, TenMillionLevelsThroughBoth) {
  const char* opt_in = std::getenv("XLPUSH_DEEP_JSON");
  if (opt_in == nullptr || std::string_view(opt_in) != "1") {
    GTEST_SKIP() << "set XLPUSH_DEEP_JSON=1 to run";
  }
  DeepThroughBoth(10000000);
}

}  // namespace
}  // namespace xlpush
