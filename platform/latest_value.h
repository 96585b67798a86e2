// A value one thread publishes and others read whole: the latest snapshot of some state, handed
// over under a lock, with a version number that grows by one with every change, so that a reader
// can tell cheaply whether anything changed since it last looked.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

namespace xlpush {

template <typename T>
class LatestValue {
 public:
  LatestValue() = default;
  explicit LatestValue(T initial) : value_(std::move(initial)) {}

  // A copy of the current value (and its version when asked).
  T Get(uint64_t* version = nullptr) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (version != nullptr) *version = version_;
    return value_;
  }

  uint64_t Version() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return version_;
  }

  void Set(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
    ++version_;
  }

  // Changes the value in place under the lock; `change` must not call back into this object.
  template <typename Change>
  void Update(Change&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::forward<Change>(change)(value_);
    ++version_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
  uint64_t version_ = 0;
};

}  // namespace xlpush
