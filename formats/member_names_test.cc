// Wide objects stay linear whatever their member names: parse, duplicate checks and lookups of
// both value trees are measured in work (slots passed over, false hash matches), not in time.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/json_document.h"
#include "formats/json_parser.h"
#include "formats/member_name_hash.h"
#include "formats/script_json.h"

namespace xlpush {
namespace {

constexpr int kMembers = 100000;

std::vector<std::string> RandomNames() {
  std::mt19937 random(28);
  std::set<std::string> seen;
  std::vector<std::string> names;
  while (names.size() < kMembers) {
    std::string name(12, 'a');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

std::vector<std::string> NamesOf(const std::function<std::string(int)>& name_of) {
  std::vector<std::string> names;
  for (int i = 0; i < kMembers; ++i) names.push_back(name_of(i));
  return names;
}

std::string Padded(const char* format, int i) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, i);
  return buffer;
}

std::string ObjectText(const std::vector<std::string>& names) {
  std::string text = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) text += ',';
    text += '"' + names[i] + "\":" + std::to_string(i);
  }
  return text + "}";
}

uint64_t WorkOf(const std::function<void()>& step) {
  const uint64_t before = MemberNameWorkSoFar().total();
  step();
  return MemberNameWorkSoFar().total() - before;
}

// The work of each way of reading an object with these names, every member read back once.
struct Work {
  uint64_t fast_parse, lenient_parse, document_reads, script_load, script_reads;
};

Work Measure(const std::vector<std::string>& names) {
  const std::string text = ObjectText(names);
  // A name repeated keeps its first place and its last value.
  std::map<std::string, int64_t> last;
  for (size_t i = 0; i < names.size(); ++i) last[names[i]] = static_cast<int64_t>(i);
  const bool all_equal = last.size() == 1;
  Work w{};
  JsonDocument doc;
  w.fast_parse = WorkOf([&] { EXPECT_TRUE(doc.Parse(text)); });
  EXPECT_EQ(doc.Count(), all_equal ? 1 : kMembers);
  w.document_reads = WorkOf([&] {
    for (size_t i = 0; i < names.size(); ++i) {
      if (doc.GetInt64(names[i]) != last[names[i]]) {
        ADD_FAILURE() << names[i];
        break;
      }
    }
  });
  // The lenient reader stores member by member through the index.
  const std::u16string units(text.begin(), text.end());
  JsonNode* root = NewJsonNode(kJsonObject);
  w.lenient_parse =
      WorkOf([&] { EXPECT_EQ(ParseJsonInto(units, root, false, false, nullptr), 0); });
  EXPECT_EQ(root->children().size(), doc.Root()->children().size());
  ReleaseJsonNode(root);

  ScriptJson script;
  w.script_load = WorkOf([&] { EXPECT_TRUE(script.Load(text)); });
  w.script_reads = WorkOf([&] {
    for (size_t i = 0; i < names.size(); ++i) {
      if (script.GetNumber(names[i]) != static_cast<double>(last[names[i]])) {
        ADD_FAILURE() << names[i];
        break;
      }
    }
  });
  return w;
}

TEST(MemberNames, WideObjectsTakeLinearWorkForEveryNameSet) {
  const Work random = Measure(RandomNames());
  // Distinct random names: under two extra looks per member for every step (the lenient reader
  // inserts each member again when its index grows).
  for (uint64_t step : {random.fast_parse, random.lenient_parse, random.document_reads,
                        random.script_load, random.script_reads}) {
    EXPECT_LE(step, uint64_t{2 * kMembers});
  }
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"sequential", NamesOf([](int i) { return "k" + std::to_string(i); })},
      {"shared length, head and tail", NamesOf([](int i) { return Padded("key_%07d_end", i); })},
      {"timestamps", NamesOf([](int i) { return Padded("ts1767225600%05d", i); })},
      {"all equal", NamesOf([](int) { return std::string("same"); })},
  };
  // Within twice the work of random names, plus a little for the small counts of random names.
  auto bound = [](uint64_t random_work) { return 2 * random_work + kMembers / 20; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Work w = Measure(c.names);
    EXPECT_LE(w.fast_parse, bound(random.fast_parse));
    EXPECT_LE(w.lenient_parse, bound(random.lenient_parse));
    EXPECT_LE(w.document_reads, bound(random.document_reads));
    EXPECT_LE(w.script_load, bound(random.script_load));
    EXPECT_LE(w.script_reads, bound(random.script_reads));
  }
}

}  // namespace
}  // namespace xlpush
