#include "push/pacer.h"

#include <chrono>

namespace xlpush {

void Pacer::BeginRun(const PushNumbers& numbers, std::function<bool()> keepWaiting) {
  sendInterval_ = numbers.sendInterval;
  randomInterval_ = numbers.randomInterval;
  keepWaiting_ = std::move(keepWaiting);
  sentInRun_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  sharedInterval_ = numbers.sendInterval;
}

void Pacer::EndRun() {
  keepWaiting_ = [] { return true; };
}

PaceVerdict Pacer::Admit(SendKind /*kind*/, std::string_view /*target*/) {
  // A reply (from the commands' thread) may have gone out or be due just now: the send keeps
  // the interval after it too.
  if (clock_ != nullptr) {
    int64_t afterReply = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (lastReplyAt_ != INT64_MIN)
        afterReply = lastReplyAt_ + sendInterval_ - clock_->NowSeconds();
    }
    if (afterReply > 0 && !clock_->Wait(std::chrono::seconds(afterReply), keepWaiting_)) {
      return PaceVerdict::kStopped;
    }
  }
  // The pause comes between two sends; the first of a run goes at once.
  if (sentInRun_ > 0 && clock_ != nullptr) {
    const int64_t extra =
        randomInterval_ > 0 && randomBelow_ ? randomBelow_(int64_t{randomInterval_} * 1000 + 1) : 0;
    const auto pause = std::chrono::milliseconds(int64_t{sendInterval_} * 1000 + extra);
    if (!clock_->Wait(pause, keepWaiting_)) return PaceVerdict::kStopped;
  }
  ++sentInRun_;
  if (clock_ != nullptr) {
    const int64_t now = clock_->NowSeconds();
    std::lock_guard<std::mutex> lock(mutex_);
    lastSendAt_ = now;
  }
  return PaceVerdict::kGo;
}

PaceVerdict Pacer::AdmitReply(std::string_view /*target*/,
                              const std::function<bool()>& keepWaiting) {
  if (clock_ == nullptr) return PaceVerdict::kGo;
  int64_t wait = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = clock_->NowSeconds();
    // Counted when admitted, so that replies waiting side by side keep the cap too.
    if (!replies_.TryReply(now)) return PaceVerdict::kCapped;
    if (lastSendAt_ != INT64_MIN) wait = lastSendAt_ + sharedInterval_ - now;
    // Reserve the slot: a send admitted meanwhile waits after this one.
    lastSendAt_ = now + (wait > 0 ? wait : 0);
    lastReplyAt_ = lastSendAt_;
  }
  if (wait > 0 && !clock_->Wait(std::chrono::seconds(wait), keepWaiting)) {
    return PaceVerdict::kStopped;
  }
  return PaceVerdict::kGo;
}

bool ReplyLimiter::TryReply(int64_t now) {
  while (!recent_.empty() && now - recent_.front() >= 60) recent_.pop_front();
  if (static_cast<int>(recent_.size()) >= perMinute_) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace xlpush
