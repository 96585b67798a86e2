// One push cycle's ledger work over a ledger of 10^6 ids, against reading that file once.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench/bench_inputs.h"
#include "bench/bench_registry.h"
#include "push/ledger.h"

namespace xlpush::bench {
namespace {

// Both rows work on one temporary ledger file, set up by the first call to Ledger() and removed
// when that static is destroyed at exit. Each row writes the file before its loop, so neither
// relies on the other having run. Our row also rewrites it after each iteration, because recording
// ids alters it, while the plain read leaves it alone.
constexpr int kLedgerIds = 1000000;

struct LedgerFile {
  std::string dir, path, content;
  // The file goes first, since rmdir removes only an empty directory. An empty dir means mkdtemp
  // failed.
  ~LedgerFile() {
    if (dir.empty()) return;
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
};

const LedgerFile& Ledger() {
  static const LedgerFile file = [] {
    LedgerFile f;
    char tmpl[] = "/tmp/xl-bench-ledger-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) f.dir = tmpl;
    f.path = f.dir + "/id.txt";
    f.content = LedgerText(kLedgerIds);
    return f;
  }();
  return file;
}

// Truncating drops whatever an iteration added, so the same ids are there again. The temporary
// stream closes at the end of the statement, which flushes the bytes before the caller goes on.
void WriteLedger(const LedgerFile& f) {
  std::ofstream(f.path, std::ios::binary | std::ios::trunc) << f.content;
}

}  // namespace

void AddLedgerCases() {
  AddCase("Ledger: 5 lookups + record", "1e6 ids", kOurs, Metric::kFileReads, 0,
          [](benchmark::State& state) {
            const LedgerFile& f = Ledger();
            if (f.dir.empty()) {
              state.SkipWithError("no temporary directory");
              return;
            }
            const IdLedger ledger(SystemFileSystem(), f.path);
            // The newest posts of a cycle are not in the ledger yet: each lookup searches it all.
            const std::vector<Text> fresh = {"2000000", "2000001", "2000002", "2000003", "2000004"};
            WriteLedger(f);
            for (auto _ : state) {
              // As a cycle does it: one reading for every lookup and the record.
              LedgerSnapshot snapshot = ledger.Read();
              std::vector<Text> ids;
              for (const Text& id : fresh) {
                if (snapshot.IsNew(id)) ids.push_back(id);
              }
              // All five ids must count as new. Were one found, four would not equal five, and the
              // row would stop without calling Record.
              if (ids.size() != fresh.size() || !ledger.Record(ids, &snapshot)) {
                state.SkipWithError("ledger work failed");
                break;
              }
              // The rewrite is kept out of the measured time. Without it the next iteration would
              // meet the ids just recorded.
              state.PauseTiming();
              WriteLedger(f);
              state.ResumeTiming();
            }
          })
      ->Unit(benchmark::kMillisecond);
  AddCase("Ledger: 5 lookups + record", "1e6 ids", "one read of the file (cat)", Metric::kFileReads,
          0,
          [](benchmark::State& state) {
            const LedgerFile& f = Ledger();
            WriteLedger(f);
            std::vector<char> buffer(1 << 17);
            for (auto _ : state) {
              const int fd = open(f.path.c_str(), O_RDONLY);
              if (fd < 0) {
                state.SkipWithError("cannot open the ledger");
                break;
              }
              size_t total = 0;
              // A read returns 0 at the end of the file and -1 on failure; either ends the loop.
              for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) {
                total += static_cast<size_t>(n);
              }
              close(fd);
              benchmark::DoNotOptimize(total);
            }
          })
      ->Unit(benchmark::kMillisecond);
}

}  // namespace xlpush::bench
