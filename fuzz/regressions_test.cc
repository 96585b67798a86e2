// Feeds every seed input (fuzz/corpus/<target>/) and every saved reproducer
// (fuzz/regressions/<target>/) through its fuzz target. The targets check their own properties
// and abort when one fails; crashes, leaks and undefined behaviour show under the sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_targets.h"

namespace xlpush::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path SourceDir() {
  const char* dir = std::getenv("XLPUSH_SOURCE_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path(".");
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class FuzzInputsTest : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzInputsTest, EverySavedInputPasses) {
  const FuzzTarget& target = GetParam();
  int fed = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = SourceDir() / "fuzz" / kind / std::string(target.name);
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      target.run(ReadFile(entry.path()));
      ++fed;
    }
  }
  // Every target has seeds; none found means the source directory was not found.
  EXPECT_GT(fed, 0) << "no inputs under " << (SourceDir() / "fuzz").string();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputsTest, testing::ValuesIn(FuzzTargets()),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace xlpush::fuzz
