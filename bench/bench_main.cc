// xl_bench: our JSON, text and ledger code measured side by side with the peer libraries on the
// same inputs in one process; prints one table with the ratios.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_registry.h"

namespace xlpush::bench {
namespace {

struct Case {
  std::string figure, input, impl;
  Metric metric;
  double bytes;
};

struct Result {
  double real_seconds = 0;  // per iteration
  double cpu_seconds = 0;
  double peak_rss_kb = 0;
  double rss_kb = 0;
  double fsyncs = -1;  // per iteration, where the case counts them
  double file_bytes = 0;
  bool ok = false;
  std::string error;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::string Key(const std::string& figure, const std::string& input, const std::string& impl) {
  return figure + "/" + input + "/" + impl;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown CPU";
}

double Seconds(const benchmark::BenchmarkReporter::Run& run, double adjusted) {
  switch (run.time_unit) {
    case benchmark::kNanosecond:
      return adjusted * 1e-9;
    case benchmark::kMicrosecond:
      return adjusted * 1e-6;
    case benchmark::kMillisecond:
      return adjusted * 1e-3;
    case benchmark::kSecond:
      return adjusted;
  }
  return adjusted;
}

class Table : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override {
    std::fprintf(stderr, "running %zu cases", Cases().size());
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // Of several repetitions the fastest counts: other load on the machine only slows runs.
      // (With interleaving, the repetitions of a case arrive one by one.)
      Result& r = results_[run.run_name.function_name];
      const double real = Seconds(run, run.GetAdjustedRealTime());
      const double cpu = Seconds(run, run.GetAdjustedCPUTime());
      if (r.ok && !run.error_occurred) {
        r.real_seconds = std::min(r.real_seconds, real);
        r.cpu_seconds = std::min(r.cpu_seconds, cpu);
        continue;
      }
      r.ok = !run.error_occurred;
      r.error = run.error_message;
      r.real_seconds = real;
      r.cpu_seconds = cpu;
      if (const auto it = run.counters.find("peak_rss_kb"); it != run.counters.end()) {
        r.peak_rss_kb = it->second.value;
      }
      if (const auto it = run.counters.find("rss_kb"); it != run.counters.end()) {
        r.rss_kb = it->second.value;
      }
      if (const auto it = run.counters.find("fsyncs"); it != run.counters.end()) {
        r.fsyncs = it->second.value;
      }
      if (const auto it = run.counters.find("file_bytes"); it != run.counters.end()) {
        r.file_bytes = it->second.value;
      }
    }
    std::fputc('.', stderr);
  }

  void Finalize() override {
    std::fputc('\n', stderr);
    std::printf("Machine: %ld CPUs (nproc), %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                CpuModel().c_str());
    std::printf(
        "Allocator: glibc's mmap and trim thresholds held at their defaults (128 KiB) for the "
        "whole run; JsonDocument's arena keeps freed chunks of 64 KiB to 1 MiB (8 MiB at most) "
        "of its own.\n\n");
    std::printf("| %-30s | %-12s | %12s | %-30s | %12s | %12s |\n", "Figure", "Input", "xlpush",
                "Peer", "Peer", "Ratio");
    std::printf("|%s|%s|%s:|%s|%s:|%s:|\n", std::string(32, '-').c_str(),
                std::string(14, '-').c_str(), std::string(13, '-').c_str(),
                std::string(32, '-').c_str(), std::string(13, '-').c_str(),
                std::string(13, '-').c_str());
    bool fsync_row = false;
    for (const Case& ours : Cases()) {
      if (ours.impl != kOurs) continue;
      const Result* mine = Find(Key(ours.figure, ours.input, ours.impl));
      for (const Case& peer : Cases()) {
        if (peer.impl == kOurs || peer.figure != ours.figure || peer.input != ours.input) continue;
        const Result* theirs = Find(Key(peer.figure, peer.input, peer.impl));
        Row(ours, mine, peer, theirs);
        if (ours.metric == Metric::kCycle) CpuRow(ours, mine, peer, theirs);
        if (ours.metric == Metric::kCycle && mine != nullptr && mine->fsyncs >= 0 && !fsync_row) {
          FsyncRow(ours, *mine);
          fsync_row = true;
        }
        if (ours.metric == Metric::kMemory && ours.figure == "qxhost peak RSS") {
          RssRow(ours, mine, peer, theirs);
        }
      }
    }
    std::printf(
        "\nMB/s: input megabytes (10^6 bytes) per second; us: microseconds per operation; "
        "ratio above 1.00x: xlpush is faster.\nLedger: one cycle's work as a multiple of reading "
        "the file once. Cycle: wall time of one cycle against the same requests made by libcurl "
        "alone (a new connection each, or over connections kept open: the least they take), "
        "then the CPU time of the client process (all threads), and the fsyncs of one cycle "
        "(files and directories flushed to the disk).\nqxhost peak RSS: "
        "growth of the peak (VmHWM) and of the final (VmRSS) resident memory from 10 to 1000 "
        "cycles.\nRegex search: one search of the charset pattern (compiled each time, every "
        "match collected) over 1024 units of a page head or of a JSON answer.\nPlug-in DLL: the "
        "size of the stripped 32-bit DLL of the windows-x86 preset "
        "(what make windows builds) against the size it must stay within.\n");
    // A case that failed shows as n/a (or "not built") above; here is why.
    for (const auto& [key, r] : results_) {
      if (!r.ok) std::printf("Not measured: %s: %s\n", key.c_str(), r.error.c_str());
    }
    std::fflush(stdout);
  }

 private:
  const Result* Find(const std::string& key) const {
    const auto it = results_.find(key);
    return it == results_.end() || !it->second.ok ? nullptr : &it->second;
  }

  static std::string Value(const Case& c, const Result* r) {
    if (r == nullptr) return c.metric == Metric::kFileSize ? "not built" : "n/a";
    char buf[64];
    switch (c.metric) {
      case Metric::kThroughput:
        std::snprintf(buf, sizeof buf, "%.1f MB/s", c.bytes / r->real_seconds / 1e6);
        break;
      case Metric::kLatency:
        std::snprintf(buf, sizeof buf, "%.2f us", r->real_seconds * 1e6);
        break;
      case Metric::kFileReads:
        std::snprintf(buf, sizeof buf, "%.2f ms", r->real_seconds * 1e3);
        break;
      case Metric::kCycle:
        std::snprintf(buf, sizeof buf, "%.2f ms", r->real_seconds * 1e3);
        break;
      case Metric::kMemory:
        std::snprintf(buf, sizeof buf, "%.2f MB", r->peak_rss_kb / 1024);
        break;
      case Metric::kFileSize:
        std::snprintf(buf, sizeof buf, "%.2f MB", r->file_bytes / 1e6);
        break;
    }
    return buf;
  }

  static std::string Ratio(const Case& c, const Result* mine, const Result* theirs) {
    if (mine == nullptr || theirs == nullptr) return "n/a";
    char buf[64];
    switch (c.metric) {
      case Metric::kThroughput:
      case Metric::kLatency:
      case Metric::kCycle:
        std::snprintf(buf, sizeof buf, "%.2fx", theirs->real_seconds / mine->real_seconds);
        break;
      case Metric::kFileReads:
        std::snprintf(buf, sizeof buf, "%.1f reads", mine->real_seconds / theirs->real_seconds);
        break;
      case Metric::kMemory:
        std::snprintf(buf, sizeof buf, "%+.2f%%",
                      100 * (mine->peak_rss_kb - theirs->peak_rss_kb) / theirs->peak_rss_kb);
        break;
      case Metric::kFileSize:
        std::snprintf(buf, sizeof buf, "%+.2f%%",
                      100 * (mine->file_bytes - theirs->file_bytes) / theirs->file_bytes);
        break;
    }
    return buf;
  }

  static void Row(const Case& ours, const Result* mine, const Case& peer, const Result* theirs) {
    if (mine == nullptr && theirs == nullptr) return;  // filtered out or failed on both sides
    std::printf("| %-30s | %-12s | %12s | %-30s | %12s | %12s |\n", ours.figure.c_str(),
                ours.input.c_str(), Value(ours, mine).c_str(), peer.impl.c_str(),
                Value(peer, theirs).c_str(), Ratio(ours, mine, theirs).c_str());
  }

  // The CPU time of both sides: how much our code adds to what the requests cost anyway.
  static void CpuRow(const Case& ours, const Result* mine, const Case& peer, const Result* theirs) {
    if (mine == nullptr || theirs == nullptr) return;
    char a[32], b[32], r[32];
    std::snprintf(a, sizeof a, "%.2f ms", mine->cpu_seconds * 1e3);
    std::snprintf(b, sizeof b, "%.2f ms", theirs->cpu_seconds * 1e3);
    std::snprintf(r, sizeof r, "%.2fx", theirs->cpu_seconds / mine->cpu_seconds);
    const std::string figure = ours.figure + " (CPU)";
    const std::string impl = peer.impl + " (CPU)";
    std::printf("| %-30s | %-12s | %12s | %-30s | %12s | %12s |\n", figure.c_str(),
                ours.input.c_str(), a, impl.c_str(), b, r);
  }

  // How many times a cycle flushed a file or a directory to the disk (the requests alone: none).
  static void FsyncRow(const Case& ours, const Result& mine) {
    char a[32];
    std::snprintf(a, sizeof a, "%.1f", mine.fsyncs);
    const std::string figure = ours.figure + " (fsyncs)";
    std::printf("| %-30s | %-12s | %12s | %-30s | %12s | %12s |\n", figure.c_str(),
                ours.input.c_str(), a, "libcurl alone", "0", "n/a");
  }

  // The resident set at the end of both runs (the peak may be set by start-up alone).
  static void RssRow(const Case& ours, const Result* mine, const Case& peer, const Result* theirs) {
    if (mine == nullptr || theirs == nullptr) return;
    char a[32], b[32], r[32];
    std::snprintf(a, sizeof a, "%.2f MB", mine->rss_kb / 1024);
    std::snprintf(b, sizeof b, "%.2f MB", theirs->rss_kb / 1024);
    std::snprintf(r, sizeof r, "%+.2f%%", 100 * (mine->rss_kb - theirs->rss_kb) / theirs->rss_kb);
    const std::string figure = "qxhost RSS at the end";
    std::printf("| %-30s | %-12s | %12s | %-30s | %12s | %12s |\n", figure.c_str(),
                ours.input.c_str(), a, peer.impl.c_str(), b, r);
  }

  std::map<std::string, Result> results_;
};

}  // namespace

benchmark::internal::Benchmark* AddCase(const std::string& figure, const std::string& input,
                                        const std::string& impl, Metric metric, double bytes,
                                        std::function<void(benchmark::State&)> fn,
                                        bool manual_time) {
  Cases().push_back({figure, input, impl, metric, bytes});
  auto* b = benchmark::RegisterBenchmark(Key(figure, input, impl).c_str(),
                                         [fn = std::move(fn)](benchmark::State& s) { fn(s); });
  if (manual_time) {
    b->UseManualTime();
  } else {
    b->UseRealTime();
  }
  return b;
}

benchmark::BenchmarkReporter* TableReporter() {
  static Table table;
  return &table;
}

}  // namespace xlpush::bench

int main(int argc, char** argv) {
  using namespace xlpush::bench;
  // The allocator stays in the state an ordinary process starts in: glibc raises its mmap and trim
  // thresholds when a large block is freed (the inputs' conversions free many), after which every
  // later case would get its large blocks from reused heap instead of fresh pages. Set explicitly,
  // the thresholds keep their default values and stop adapting.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // Five short repetitions of each case, interleaved at random with the other cases, unless the
  // command line says otherwise; the table shows the best of them. Load from other programs then
  // slows every side alike instead of whichever case happens to run at the wrong moment.
  std::vector<char*> args(argv, argv + argc);
  auto given = [&](std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]).rfind(flag, 0) == 0) return true;
    }
    return false;
  };
  static char repetitions[] = "--benchmark_repetitions=5";
  static char min_time[] = "--benchmark_min_time=0.1";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!given("--benchmark_repetitions")) args.push_back(repetitions);
  if (!given("--benchmark_min_time")) args.push_back(min_time);
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  AddJsonCases();
  AddScriptJsonCases();
  AddCharsetCases();
  AddLedgerCases();
  AddCycleCases();
  AddRssCases();
  AddRegexCases();
  AddDllSizeCases();
  benchmark::RunSpecifiedBenchmarks(TableReporter());
  EndCycleCases();
  benchmark::Shutdown();
  return 0;
}
