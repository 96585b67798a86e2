// The main function of every gtest program. A run in which nothing failed but some case skipped
// (GTEST_SKIP, or left out by this build) ends with kSkippedExitCode, which CTest is told to
// report as a skip (SKIP_RETURN_CODE): a skipped case never passes for a passed one.
//
// Cases a build leaves out are named in XLPUSH_LEFT_OUT (cmake/XlHelpers.cmake,
// xl_windows_test_filter): entries "Suite.Case:Suite.Other=reason", each ended by "|". Such a case
// is reported as skipped with its reason instead of running; a filter would hide it from CTest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {
// Also in cmake/XlHelpers.cmake (SKIP_RETURN_CODE), the exit code of autotools' skipped tests.
constexpr int kSkippedExitCode = 77;

std::map<std::string, std::string> LeftOutCases(std::string_view entries) {
  std::map<std::string, std::string> reasons;
  while (!entries.empty()) {
    const std::string_view entry = entries.substr(0, entries.find('|'));
    entries.remove_prefix(std::min(entries.size(), entry.size() + 1));
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string reason(entry.substr(equals + 1));
    std::string_view cases = entry.substr(0, equals);
    while (!cases.empty()) {
      const std::string_view name = cases.substr(0, cases.find(':'));
      cases.remove_prefix(std::min(cases.size(), name.size() + 1));
      if (!name.empty()) reasons[std::string(name)] = reason;
    }
  }
  return reasons;
}

// Skips a left-out case as it starts. A skip recorded before the fixture runs stops the case
// there: gtest then calls neither SetUp nor the test body, and reports the case as skipped.
class LeftOut : public ::testing::EmptyTestEventListener {
 public:
  explicit LeftOut(std::map<std::string, std::string> reasons) : reasons_(std::move(reasons)) {}

  void OnTestStart(const ::testing::TestInfo& info) override {
    const auto found = reasons_.find(std::string(info.test_suite_name()) + "." + info.name());
    if (found != reasons_.end()) GTEST_SKIP() << "left out in this build: " << found->second;
  }

 private:
  std::map<std::string, std::string> reasons_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* entries = std::getenv("XLPUSH_LEFT_OUT")) {
    if (auto reasons = LeftOutCases(entries); !reasons.empty()) {
      ::testing::UnitTest::GetInstance()->listeners().Append(new LeftOut(std::move(reasons)));
    }
  }
  const int failed = RUN_ALL_TESTS();
  if (failed != 0) return failed;
  return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkippedExitCode : 0;
}
