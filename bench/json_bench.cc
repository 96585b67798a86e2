// JsonDocument against RapidJSON (UTF-8 text, UTF-16 document) and nlohmann::json.
#include <nlohmann/json.hpp>

#include "bench/bench_inputs.h"
#include "bench/bench_registry.h"
#include "bench/peers.h"
#include "formats/json_document.h"

namespace xlpush::bench {
namespace {

void ParseCases(const JsonInput& in) {
  AddCase("JsonDocument::Parse", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              JsonDocument doc;
              if (!doc.Parse(in.gbk)) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(doc.Root());
            }
          });
  AddCase("JsonDocument::Parse", in.name, "RapidJSON UTF-8 -> UTF-16", Metric::kThroughput,
          in.utf8.size(), [&in](benchmark::State& state) {
            for (auto _ : state) {
              RapidDocument doc;
              if (!RapidParse(in.utf8, &doc)) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(&doc);
            }
          });
  AddCase("JsonDocument::Parse", in.name, "nlohmann::json::parse", Metric::kThroughput,
          in.utf8.size(), [&in](benchmark::State& state) {
            for (auto _ : state) {
              auto j = nlohmann::json::parse(in.utf8);
              benchmark::DoNotOptimize(&j);
            }
          });
}

void ToTextCases(const JsonInput& in) {
  AddCase("JsonDocument::ToText", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            JsonDocument doc;
            doc.Parse(in.gbk);
            for (auto _ : state) {
              Text text = doc.ToText();
              benchmark::DoNotOptimize(text.data());
            }
          });
  AddCase("JsonDocument::ToText", in.name, "RapidJSON UTF-16 -> UTF-8", Metric::kThroughput,
          in.utf8.size(), [&in](benchmark::State& state) {
            RapidDocument doc;
            RapidParse(in.utf8, &doc);
            for (auto _ : state) {
              std::string text = RapidWrite(doc);
              benchmark::DoNotOptimize(text.data());
            }
          });
  AddCase("JsonDocument::ToText", in.name, "nlohmann dump()", Metric::kThroughput, in.utf8.size(),
          [&in](benchmark::State& state) {
            const auto j = nlohmann::json::parse(in.utf8);
            for (auto _ : state) {
              std::string text = j.dump();
              benchmark::DoNotOptimize(text.data());
            }
          });
}

// A string at a path of five segments, in our path form and as a JSON pointer.
struct PathCase {
  const char* input;
  const char* path;
  const char16_t* pointer;
};
constexpr PathCase kPaths[] = {
    {"twitter", "statuses[26].retweeted_status.user.screen_name",
     u"/statuses/26/retweeted_status/user/screen_name"},
    {"forum_zh", "data.posts[1399].author.name", u"/data/posts/1399/author/name"},
};

void GetTextCases(const JsonInput& in) {
  for (const PathCase& c : kPaths) {
    if (in.name != c.input) continue;
    AddCase("JsonDocument::GetText", in.name, kOurs, Metric::kLatency, 0,
            [&in, c](benchmark::State& state) {
              JsonDocument doc;
              doc.Parse(in.gbk);
              if (doc.GetText(c.path).empty()) state.SkipWithError("path leads nowhere");
              for (auto _ : state) {
                Text text = doc.GetText(c.path);
                benchmark::DoNotOptimize(text.data());
              }
            });
    AddCase("JsonDocument::GetText", in.name, "RapidJSON Pointer", Metric::kLatency, 0,
            [&in, c](benchmark::State& state) {
              RapidDocument doc;
              RapidParse(in.utf8, &doc);
              for (auto _ : state) {
                // The pointer is parsed on every read, as our path is.
                const RapidPointer pointer(c.pointer);
                const auto* v = pointer.Get(doc);
                if (v == nullptr || !v->IsString()) {
                  state.SkipWithError("path leads nowhere");
                  break;
                }
                std::u16string text(v->GetString(), v->GetStringLength());
                benchmark::DoNotOptimize(text.data());
              }
            });
  }
}

}  // namespace

void AddJsonCases() {
  for (const JsonInput& in : JsonInputs()) ParseCases(in);
  for (const JsonInput& in : JsonInputs()) ToTextCases(in);
  for (const JsonInput& in : JsonInputs()) GetTextCases(in);
}

}  // namespace xlpush::bench
