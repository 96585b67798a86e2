// The benchmark cases and the one table they are reported in. Every case belongs to a figure
// measured on an input by an implementation: ours ("xlpush") or a peer. The table shows, for each
// figure and input, our value, each peer's value on the same input and the ratio.
#pragma once

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace xlpush::bench {

enum class Metric {
  kThroughput,  // MB/s of input (real time); ratio = ours / peer, above 1 means we are faster
  kLatency,     // microseconds per operation (real time); ratio = peer / ours
  kFileReads,   // milliseconds; ratio = ours / peer, read as "costs N times the peer's work"
  kCycle,       // wall milliseconds; ratio = peer / ours; a second row compares the CPU times
  kMemory,      // the counter peak_rss_kb; ratio = growth of ours over the peer in %
  kFileSize,    // the counter file_bytes, in MB; ratio = ours against the peer in %
};

inline constexpr const char* kOurs = "xlpush";

// Registers one case. `bytes` is the input size per iteration (for kThroughput). With
// manual_time the case reports the time it measured itself (State::SetIterationTime) instead of
// the real time. Returns the Google Benchmark case for further settings (iterations, units).
benchmark::internal::Benchmark* AddCase(const std::string& figure, const std::string& input,
                                        const std::string& impl, Metric metric, double bytes,
                                        std::function<void(benchmark::State&)> fn,
                                        bool manual_time = false);

// The reporter that collects every run and prints the table when the runs are over.
benchmark::BenchmarkReporter* TableReporter();

// Registration functions of the benchmark files.
void AddJsonCases();
void AddScriptJsonCases();
void AddCharsetCases();
void AddLedgerCases();
void AddCycleCases();
void AddRssCases();
void AddDllSizeCases();
void AddRegexCases();
// Stops what the cycle cases started (the stand-in services).
void EndCycleCases();

}  // namespace xlpush::bench
