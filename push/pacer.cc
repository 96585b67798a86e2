#include "push/pacer.h"

#include <chrono>

namespace xlpush {

void Pacer::BeginRun(const PushNumbers& numbers, std::function<bool()> keepWaiting) {
  sendInterval_ = numbers.sendInterval;
  randomInterval_ = numbers.randomInterval;
  keepWaiting_ = std::move(keepWaiting);
  sentInRun_ = 0;
}

PaceVerdict Pacer::Admit(SendKind /*kind*/, std::string_view /*target*/) {
  // The pause comes between two sends; the first of a run goes at once.
  if (sentInRun_ > 0 && clock_ != nullptr) {
    const int64_t extra =
        randomInterval_ > 0 && randomBelow_ ? randomBelow_(int64_t{randomInterval_} * 1000 + 1) : 0;
    const auto pause = std::chrono::milliseconds(int64_t{sendInterval_} * 1000 + extra);
    if (!clock_->Wait(pause, keepWaiting_)) return PaceVerdict::kStopped;
  }
  ++sentInRun_;
  return PaceVerdict::kGo;
}

}  // namespace xlpush
