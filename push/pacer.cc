#include "push/pacer.h"

#include <chrono>

namespace xlpush {

void Pacer::BeginRun(const PushNumbers& numbers, std::function<bool()> keepWaiting) {
  sendInterval_ = numbers.sendInterval;
  randomInterval_ = numbers.randomInterval;
  keepWaiting_ = std::move(keepWaiting);
  sentInRun_ = 0;
  quiet_ = numbers.quietHours;
  tooOftenMinutes_ = numbers.tooOftenPause;
  // The counts of sends made go on across runs; only a changed cap starts them anew.
  if (numbers.perMinute != perMinute_ || numbers.perDay != perDay_) {
    perMinute_ = numbers.perMinute;
    perDay_ = numbers.perDay;
    caps_ = SendCaps(perMinute_, perDay_);
  }
  held_ = HoldReason::kNone;
  heldUntil_ = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  sharedInterval_ = numbers.sendInterval;
}

void Pacer::EndRun() {
  keepWaiting_ = [] { return true; };
}

bool Pacer::MayGoToGroup(int64_t now) {
  const LocalTime local = localTime_();
  const int secondOfDay = local.hour * 3600 + local.minute * 60 + local.second;
  held_ = HoldReason::kNone;
  heldUntil_ = 0;
  if (now < tooOftenUntil_) {
    held_ = HoldReason::kTooOften;
    heldUntil_ = tooOftenUntil_;
  } else if (quiet_ && quiet_->Contains(secondOfDay)) {
    held_ = HoldReason::kQuietHours;
    heldUntil_ = now + quiet_->SecondsUntilEnd(secondOfDay);
  } else if (const int64_t wait = caps_.SecondsUntilAllowed(now, DayNumber(local)); wait != 0) {
    held_ = wait < 0 ? HoldReason::kDayCap : HoldReason::kMinuteCap;
  }
  return held_ == HoldReason::kNone;
}

PaceVerdict Pacer::Admit(SendKind kind, std::string_view /*target*/) {
  const bool toGroup = kind == SendKind::kDelivery;
  if (toGroup && clock_ != nullptr && !MayGoToGroup(clock_->NowSeconds()))
    return PaceVerdict::kHeld;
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
    // The pause may have run into the quiet hours, or past a minute.
    if (toGroup && !MayGoToGroup(clock_->NowSeconds())) return PaceVerdict::kHeld;
  }
  if (toGroup && clock_ != nullptr) caps_.Record(clock_->NowSeconds(), DayNumber(localTime_()));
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

Text Pacer::ClockAt(int64_t at) const {
  if (at == 0 || clock_ == nullptr) return {};
  const LocalTime local = localTime_();
  const int64_t now = local.hour * 3600 + local.minute * 60 + local.second;
  const int64_t second = ((now + at - clock_->NowSeconds()) % 86400 + 86400) % 86400;
  return ClockText(
      {.hour = static_cast<int>(second / 3600), .minute = static_cast<int>(second / 60 % 60)});
}

bool Pacer::Outcome(SendKind kind, bool ok, std::string_view reply) {
  if (ok || kind != SendKind::kDelivery || !IsTooOftenReply(reply)) return false;
  const int64_t now = clock_ != nullptr ? clock_->NowSeconds() : 0;
  if (now >= tooOftenUntil_) newTooOften_ = true;
  // 频繁暂停=0 still holds the rest of this run: the next send would meet the same answer.
  tooOftenUntil_ = now + std::max<int64_t>(int64_t{tooOftenMinutes_} * 60, 1);
  held_ = HoldReason::kTooOften;
  heldUntil_ = tooOftenUntil_;
  return true;
}

}  // namespace xlpush
