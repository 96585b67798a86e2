// The parts of the test support that need nothing of the system beyond the other parts.
#include "tests/support/test_support.h"

#include <utility>

namespace xlpush::test_support {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(GetEnv(name_)) {
  if (value) {
    SetEnv(name_, *value);
  } else {
    UnsetEnv(name_);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    SetEnv(name_, *old_);
  } else {
    UnsetEnv(name_);
  }
}

}  // namespace xlpush::test_support
