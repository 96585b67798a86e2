#include "formats/member_name_hash.h"

#include <atomic>

namespace xlpush {
namespace {

std::atomic<uint64_t> passed_over_total{0};
std::atomic<uint64_t> false_matches_total{0};

}  // namespace

MemberNameWork MemberNameWorkSoFar() {
  return {passed_over_total.load(std::memory_order_relaxed),
          false_matches_total.load(std::memory_order_relaxed)};
}

namespace member_names_internal {

void Count(uint64_t passed_over, uint64_t false_matches) {
  passed_over_total.fetch_add(passed_over, std::memory_order_relaxed);
  false_matches_total.fetch_add(false_matches, std::memory_order_relaxed);
}

}  // namespace member_names_internal
}  // namespace xlpush
