// The size of the shipped plug-in DLL (the stripped 32-bit build `make windows` makes, with the C++
// runtime linked in) against the size it must stay within. `make bench` builds the DLL first when
// the mingw-w64 toolchain is there; without it the row says "not built" and why.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_registry.h"

namespace xlpush::bench {
namespace {

constexpr double kTargetBytes = 1.5e6;  // 1.5 MB

// XL_BENCH_DLL when set, else the windows-x86 preset's product in this checkout.
std::string DllPath() {
  if (const char* path = std::getenv("XL_BENCH_DLL"); path != nullptr && *path != '\0') {
    return path;
  }
  return std::string(XL_BENCH_SOURCE_DIR) + "/build/windows-x86/xlpush.dll";
}

}  // namespace

void AddDllSizeCases() {
  AddCase("Plug-in DLL, stripped", "windows-x86", kOurs, Metric::kFileSize, 0,
          [](benchmark::State& state) {
            const std::string path = DllPath();
            std::error_code error;
            const auto bytes = std::filesystem::file_size(path, error);
            for (auto _ : state) benchmark::DoNotOptimize(bytes);
            if (error) {
              state.SkipWithError(("not built: no " + path +
                                   " (make windows builds it; the mingw-w64 toolchain is in the "
                                   "windows tier of scripts/install-deps.sh)")
                                      .c_str());
              return;
            }
            state.counters["file_bytes"] = static_cast<double>(bytes);
          })
      ->Iterations(1)
      ->Repetitions(1);
  AddCase("Plug-in DLL, stripped", "windows-x86", "at most (target)", Metric::kFileSize, 0,
          [](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(kTargetBytes);
            state.counters["file_bytes"] = kTargetBytes;
          })
      ->Iterations(1)
      ->Repetitions(1);
}

}  // namespace xlpush::bench
