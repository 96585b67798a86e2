// The main function of every gtest program. A run in which nothing failed but some case skipped
// itself (GTEST_SKIP) ends with kSkippedExitCode, which CTest is told to report as a skip
// (SKIP_RETURN_CODE): a skipped case never passes for a passed one.
#include <gtest/gtest.h>

namespace {
// Also in cmake/XlHelpers.cmake (SKIP_RETURN_CODE), the exit code of autotools' skipped tests.
constexpr int kSkippedExitCode = 77;
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (failed != 0) return failed;
  return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkippedExitCode : 0;
}
