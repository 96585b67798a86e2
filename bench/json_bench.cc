// JsonDocument against RapidJSON (UTF-8 text, UTF-16 document; plain and with SSE4.2) and
// nlohmann::json. Our side parses with decodeUnicode on, so both sides hold the same text
// (RapidJSON always decodes \uXXXX). Parsing is also measured with every number read, in a fresh
// process per measurement (cold heap, no page yet faulted in, with the peak memory a parsed
// document takes there), and a path read on a document nobody has read yet.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unicode/ucnv.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_inputs.h"
#include "bench/bench_registry.h"
#include "bench/peers.h"
#include "bench/peers_sse42.h"
#include "formats/json_document.h"
#include "platform/charset.h"

// Registers benchmarks that parse, write and look up paths in each of JsonInputs(), giving
// JsonDocument the GBK bytes and the peers the UTF-8 ones. The cold cases go through a second
// process: InputFile puts the input on disk, ColdRun starts this same executable with two
// environment variables set, and RunColdChild answers with one line on a pipe. AddJsonCases is the
// entry for parent and child alike. The registered lambdas hold references to the inputs, so the
// objects JsonInputs() yields must outlive the benchmark run.
extern char** environ;

namespace xlpush::bench {
namespace {

// The cold-process measurement: xl_bench runs itself with these variables set; the child reads
// the input file, parses it once and prints the nanoseconds and the kilobytes the resident set
// grew by at its peak, then exits.
constexpr const char* kColdImpl = "XL_BENCH_COLD_IMPL";  // see RunColdChild
constexpr const char* kColdFile = "XL_BENCH_COLD_FILE";

// ICU's converter for code page 936 opened and used once, as a process converting GBK first does.
bool IcuFirstConversion() {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("windows-936", &err);
  if (U_FAILURE(err)) return false;
  UChar units[4];
  const int32_t n = ucnv_toUChars(conv, units, 4, "\xB0\xA1", 2, &err);
  ucnv_close(conv);
  return U_SUCCESS(err) && n == 1;
}

// Returns the number behind a key such as "VmRSS:", or -1 when no line begins with it. atol skips
// the blanks after the key and stops at the unit, so "VmRSS:   1234 kB" gives 1234.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::string(key).size();
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}

// impl: "ours" (GBK), "rapid" or "rapid-sse42" (UTF-8) parse the file once; "tables" builds our
// GBK tables (the first conversion of the process), "icu" opens ICU's windows-936 converter and
// converts the file's first character. Every /proc read happens outside the timed span.
[[noreturn]] void RunColdChild(const std::string& impl, const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parses run with the GBK tables built, as in the plug-in (reading the settings converts
  // first); what building them costs is the "tables" row, counted once per process.
  if (impl == "ours") (void)charset::GbkToUtf16("\xB0\xA1");
  // The peak so far is forgotten: what counts is what the document adds.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS:");
  bool ok = true;
  std::chrono::steady_clock::time_point t0, t1;
  long peak = 0;
  if (impl == "ours") {
    JsonDocument doc;
    t0 = std::chrono::steady_clock::now();
    ok = doc.Parse(text, {.decodeUnicode = true});
    t1 = std::chrono::steady_clock::now();
    peak = StatusKb("VmHWM:");
  } else if (impl == "rapid") {
    RapidDocument doc;
    t0 = std::chrono::steady_clock::now();
    ok = RapidParse(text, &doc);
    t1 = std::chrono::steady_clock::now();
    peak = StatusKb("VmHWM:");
  } else if (impl == "rapid-sse42") {
    RapidSse42Document doc;
    t0 = std::chrono::steady_clock::now();
    ok = doc.Parse(text);
    t1 = std::chrono::steady_clock::now();
    peak = StatusKb("VmHWM:");
  } else if (impl == "tables") {
    t0 = std::chrono::steady_clock::now();
    ok = !charset::GbkToUtf16("\xB0\xA1").empty();
    t1 = std::chrono::steady_clock::now();
    peak = StatusKb("VmHWM:");
  } else {
    t0 = std::chrono::steady_clock::now();
    ok = IcuFirstConversion();
    t1 = std::chrono::steady_clock::now();
    peak = StatusKb("VmHWM:");
  }
  std::printf("%lld %ld\n",
              ok ? static_cast<long long>(std::chrono::nanoseconds(t1 - t0).count()) : -1LL,
              peak - before);
  std::fflush(stdout);
  _exit(0);
}

// Negative seconds mean that the run gave no figures; the callers test that field before using
// either one.
struct ColdFigures {
  double seconds = -1;
  double grown_kb = -1;
};

// One fresh process parsing the file.
ColdFigures ColdRun(const std::string& impl, const std::string& file) {
  ColdFigures figures;
  int out[2];
  if (pipe(out) != 0) return figures;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the write end of the pipe, which is how its printed line gets back
  // here.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // These strings own the bytes that env points into. The vector is complete before the pointers
  // are taken and must not grow afterwards, since a reallocation would move short strings and
  // leave the pointers dangling.
  std::vector<std::string> env_strings = {std::string(kColdImpl) + "=" + impl,
                                          std::string(kColdFile) + "=" + file};
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  // The inherited variables follow ours, so a getenv that searches from the front finds the new
  // values first.
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(nullptr);
  // This link leads to the running executable whatever the working directory is; posix_spawn does
  // not search PATH. The arguments are arrays because argv takes pointers to non-const char.
  char self[] = "/proc/self/exe";
  char filter[] = "--benchmark_filter=^$";
  char* argv[] = {self, filter, nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end before reading, or the loop below would never see the
  // end of the pipe. After a failed spawn no writer is left and the read ends at once.
  close(out[1]);
  std::string reply;
  char buf[256];
  for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;) reply.append(buf, got);
  close(out[0]);
  // Tested only now so that both pipe ends are closed on this path too; there is no child to wait
  // for.
  if (spawned != 0) return figures;
  int status = 0;
  // Reaps the child. Its exit status is not looked at, because the reply alone decides whether the
  // run counts.
  waitpid(pid, &status, 0);
  long long ns = -1;
  long kb = -1;
  // A child that died before printing leaves an empty reply, so the figures stay at -1. A reply of
  // "1500000 5120" becomes 0.0015 seconds and 5120 kB.
  if (std::sscanf(reply.c_str(), "%lld %ld", &ns, &kb) == 2 && ns >= 0) {
    figures.seconds = static_cast<double>(ns) * 1e-9;
    figures.grown_kb = static_cast<double>(kb);
  }
  return figures;
}

// The inputs as files for the children, written once and removed at exit.
class InputFiles {
 public:
  ~InputFiles() {
    for (const auto& [key, path] : paths_) unlink(path.c_str());
  }
  // Returns the path of the file for this input and encoding, creating it on first request. An
  // empty map entry means that no file has been made, so a failed mkstemp is tried again on the
  // next call. The returned reference stays valid while other inputs are added, as std::map does
  // not move its elements.
  const std::string& Of(const JsonInput& in, bool gbk) {
    std::string& path = paths_[in.name + (gbk ? ".gbk" : ".utf8")];
    if (!path.empty()) return path;
    char name[] = "/tmp/xl_bench_input_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return path;
    const std::string& bytes = gbk ? in.gbk : in.utf8;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    path = name;
    if (!written) unlink(name);
    return path;
  }

 private:
  std::map<std::string, std::string> paths_;
};

// The cases call this only when they run, so a run that leaves out the cold cases writes no files.
const std::string& InputFile(const JsonInput& in, bool gbk) {
  static InputFiles files;
  return files.Of(in, gbk);
}

struct ColdImpl {
  const char* child;  // RunColdChild's impl
  const char* name;   // in the table
  bool gbk;           // reads the GBK file (else UTF-8)
};
constexpr ColdImpl kColdParsers[] = {
    {"ours", kOurs, true},
    {"rapid", "RapidJSON UTF-8 -> UTF-16", false},
    {"rapid-sse42", "RapidJSON SSE4.2", false},
};

// One case of `samples` fresh processes: the fastest time, and the least peak growth.
void AddColdCase(const std::string& figure, const std::string& input, const JsonInput& in,
                 const ColdImpl& impl, Metric metric, double bytes, int samples) {
  AddCase(
      figure, input, impl.name, metric, bytes,
      [&in, impl, metric](benchmark::State& state) {
        const std::string& file = InputFile(in, impl.gbk);
        double least_kb = -1;
        for (auto _ : state) {
          const ColdFigures f = ColdRun(impl.child, file);
          if (f.seconds < 0) {
            state.SkipWithError("the child did not finish");
            break;
          }
          state.SetIterationTime(f.seconds);
          if (least_kb < 0 || f.grown_kb < least_kb) least_kb = f.grown_kb;
        }
        if (metric == Metric::kMemory) {
          state.counters["peak_rss_kb"] = least_kb;
          state.counters["rss_kb"] = least_kb;
        }
      },
      /*manual_time=*/true)
      ->Iterations(samples);
}

void ColdCases(const JsonInput& in) {
  for (const ColdImpl& impl : kColdParsers) {
    const double bytes = static_cast<double>(impl.gbk ? in.gbk.size() : in.utf8.size());
    AddColdCase("Parse in a fresh process", in.name, in, impl, Metric::kThroughput, bytes, 8);
  }
  for (const ColdImpl& impl : kColdParsers) {
    if (std::string(impl.child) == "rapid-sse42") continue;  // the same tree as plain RapidJSON
    AddColdCase("Peak memory of a parsed document", in.name, in, impl, Metric::kMemory, 0, 3);
  }
}

// Once per process, whatever is parsed: building our GBK tables against opening ICU's converter.
void TableCases(const JsonInput& any) {
  const std::string figure = "GBK tables, once per process";
  AddColdCase(figure, "first use", any, {"tables", kOurs, true}, Metric::kLatency, 0, 8);
  AddColdCase(figure, "first use", any, {"icu", "ICU ucnv_open windows-936", true},
              Metric::kLatency, 0, 8);
}

void ParseCases(const JsonInput& in) {
  AddCase("JsonDocument::Parse", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              JsonDocument doc;
              if (!doc.Parse(in.gbk, {.decodeUnicode = true})) state.SkipWithError("no JSON");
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
  AddCase("JsonDocument::Parse", in.name, "RapidJSON SSE4.2", Metric::kThroughput, in.utf8.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              RapidSse42Document doc;
              if (!doc.Parse(in.utf8)) state.SkipWithError("no JSON");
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

// The sum of every number of our tree, each read through the getters' conversion.
double SumOfNumbers(const JsonNode* root) {
  double sum = 0;
  std::vector<const JsonNode*> work{root};
  while (!work.empty()) {
    const JsonNode* n = work.back();
    work.pop_back();
    if (n->kind == kJsonReal) {
      sum += n->real;
    } else if (n->kind == kJsonInteger) {
      sum += static_cast<double>(n->integer);
    } else {
      for (const JsonNode* c : n->children()) work.push_back(c);
    }
  }
  return sum;
}

// Parsing and then reading every number once. Both sides convert numbers while they parse; our
// tree leaves the rare literals its exact fast routine declines ("+1", ".5", more than 19 digits,
// beyond the normal range of double) to their first read, which this row keeps in the count.
void ParseAndNumbersCases(const JsonInput& in) {
  const std::string figure = "Parse + read every number";
  AddCase(figure, in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              JsonDocument doc;
              if (!doc.Parse(in.gbk, {.decodeUnicode = true})) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(SumOfNumbers(doc.Root()));
            }
          });
  AddCase(figure, in.name, "RapidJSON UTF-8 -> UTF-16", Metric::kThroughput, in.utf8.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              RapidDocument doc;
              if (!RapidParse(in.utf8, &doc)) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(RapidSumOfNumbers(doc));
            }
          });
  AddCase(figure, in.name, "RapidJSON SSE4.2", Metric::kThroughput, in.utf8.size(),
          [&in](benchmark::State& state) {
            for (auto _ : state) {
              RapidSse42Document doc;
              if (!doc.Parse(in.utf8)) state.SkipWithError("no JSON");
              benchmark::DoNotOptimize(doc.SumOfNumbers());
            }
          });
}

void ToTextCases(const JsonInput& in) {
  AddCase("JsonDocument::ToText", in.name, kOurs, Metric::kThroughput, in.gbk.size(),
          [&in](benchmark::State& state) {
            JsonDocument doc;
            doc.Parse(in.gbk, {.decodeUnicode = true});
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
  // Compared with JsonInput::name; an input without an entry in kPaths gets no GetText case.
  const char* input;
  const char* path;
  const char16_t* pointer;
};
// Both notations of an entry must lead to the same string: statuses[26] in ours is /statuses/26 in
// the pointer. The inputs must be long enough for the indexes, so forum_zh needs at least 1400
// posts.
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
              doc.Parse(in.gbk, {.decodeUnicode = true});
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
    // The first read of a freshly parsed document: whatever a first lookup builds (a large
    // object's member index) is in the time. The parse is outside it.
    const std::string first = "GetText, first read";
    AddCase(
        first, in.name, kOurs, Metric::kLatency, 0,
        [&in, c](benchmark::State& state) {
          for (auto _ : state) {
            JsonDocument doc;
            doc.Parse(in.gbk, {.decodeUnicode = true});
            const auto t0 = std::chrono::steady_clock::now();
            Text text = doc.GetText(c.path);
            const auto t1 = std::chrono::steady_clock::now();
            if (text.empty()) {
              state.SkipWithError("path leads nowhere");
              break;
            }
            benchmark::DoNotOptimize(text.data());
            state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
          }
        },
        /*manual_time=*/true)
        ->Iterations(50);
    AddCase(
        first, in.name, "RapidJSON Pointer", Metric::kLatency, 0,
        [&in, c](benchmark::State& state) {
          for (auto _ : state) {
            RapidDocument doc;
            RapidParse(in.utf8, &doc);
            const auto t0 = std::chrono::steady_clock::now();
            const RapidPointer pointer(c.pointer);
            const auto* v = pointer.Get(doc);
            std::u16string text;
            if (v != nullptr && v->IsString()) text.assign(v->GetString(), v->GetStringLength());
            const auto t1 = std::chrono::steady_clock::now();
            if (text.empty()) {
              state.SkipWithError("path leads nowhere");
              break;
            }
            benchmark::DoNotOptimize(text.data());
            state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
          }
        },
        /*manual_time=*/true)
        ->Iterations(50);
  }
}

}  // namespace

void AddJsonCases() {
  if (const char* impl = std::getenv(kColdImpl); impl != nullptr) {
    RunColdChild(impl, std::getenv(kColdFile));
  }
  for (const JsonInput& in : JsonInputs()) ParseCases(in);
  for (const JsonInput& in : JsonInputs()) ParseAndNumbersCases(in);
  for (const JsonInput& in : JsonInputs()) ColdCases(in);
  TableCases(JsonInputs().front());
  for (const JsonInput& in : JsonInputs()) ToTextCases(in);
  for (const JsonInput& in : JsonInputs()) GetTextCases(in);
}

}  // namespace xlpush::bench
