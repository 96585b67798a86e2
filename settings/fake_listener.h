// A listener for the window's tests: the real one (its own thread), with a cycle that records the
// settings it ran with and runs what the test gives it, and a way to wait for cycles.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "push/listener.h"

namespace xlpush::fakes {

class ListenerCycles {
 public:
  // Runs inside each cycle, on the listener's thread.
  std::function<void(const SettingsReader&)> body;

  Listener::Services Services() {
    Listener::Services s;
    s.cycle = [this](const SettingsReader& settings) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(settings.Get(Setting::kGroups));
      }
      if (body) body(settings);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++cycles_;
      }
      changed_.notify_all();
      CycleReport report;
      report.ran = true;
      return report;
    };
    return s;
  }

  // True once `count` cycles ended (false after ten seconds).
  bool WaitForCycles(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return cycles_ >= count; });
  }
  int Cycles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cycles_;
  }
  // The group setting of each cycle begun.
  std::vector<Text> Groups() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int cycles_ = 0;
  std::vector<Text> seen_;
};

}  // namespace xlpush::fakes
