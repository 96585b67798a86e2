// ScriptJson::Load and ToJson against nlohmann::json and RapidJSON on the same content.
#include <nlohmann/json.hpp>

#include "bench/bench_inputs.h"
#include "bench/bench_registry.h"
#include "bench/peers.h"
#include "bench/peers_sse42.h"
#include "formats/script_json.h"

namespace xlpush::bench {
namespace {

void LoadCases(const JsonInput& in) {
  AddCase("ScriptJson::Load", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            ScriptJson json;
            for (auto _ : state) {
              if (!json.Load(in.gbk)) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(&json);
            }
          });
  AddCase("ScriptJson::Load", in.name, "nlohmann::json::parse", Metric::kThroughput, in.utf8.size(),
          [&in](benchmark::State& state) {
            nlohmann::json j;
            for (auto _ : state) {
              j = nlohmann::json::parse(in.utf8);
              benchmark::DoNotOptimize(&j);
            }
          });
  AddCase("ScriptJson::Load", in.name, "RapidJSON UTF-8 -> UTF-16", Metric::kThroughput,
          in.utf8.size(), [&in](benchmark::State& state) {
            for (auto _ : state) {
              RapidDocument doc;
              if (!RapidParse(in.utf8, &doc)) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(&doc);
            }
          });
  AddCase("ScriptJson::Load", in.name, "RapidJSON SSE4.2", Metric::kThroughput, in.utf8.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              RapidSse42Document doc;
              if (!doc.Parse(in.utf8)) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(&doc);
            }
          });
}

// Loads each document once before its loop, leaving only the writing to be measured. The text is a
// new string in each iteration, so its allocation and release count too.
void ToJsonCases(const JsonInput& in) {
  AddCase("ScriptJson::ToJson", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            ScriptJson json;
            json.Load(in.gbk);
            for (auto _ : state) {
              Text text = json.ToJson();
              benchmark::DoNotOptimize(text.data());
            }
          });
  AddCase("ScriptJson::ToJson", in.name, "nlohmann dump()", Metric::kThroughput, in.utf8.size(),
          [&in](benchmark::State& state) {
            const auto j = nlohmann::json::parse(in.utf8);
            for (auto _ : state) {
              std::string text = j.dump();
              benchmark::DoNotOptimize(text.data());
            }
          });
  AddCase("ScriptJson::ToJson", in.name, "RapidJSON UTF-16 -> UTF-8", Metric::kThroughput,
          in.utf8.size(), [&in](benchmark::State& state) {
            RapidDocument doc;
            RapidParse(in.utf8, &doc);
            for (auto _ : state) {
              std::string text = RapidWrite(doc);
              benchmark::DoNotOptimize(text.data());
            }
          });
}

}  // namespace

// Goes through the inputs once per operation, so all the Load cases are registered ahead of the
// ToJson ones.
void AddScriptJsonCases() {
  for (const JsonInput& in : JsonInputs()) LoadCases(in);
  for (const JsonInput& in : JsonInputs()) ToJsonCases(in);
}

}  // namespace xlpush::bench
