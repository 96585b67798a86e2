#include "platform/task_thread.h"

#include <utility>

namespace xlpush {

TaskThread::~TaskThread() {
  RequestStop();
  Join();
}

bool TaskThread::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable() || stop_) return false;
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (...) {  // std::system_error: no thread could be created
    return false;
  }
  id_ = thread_.get_id();
  return true;
}

bool TaskThread::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
  return true;
}

void TaskThread::SetTimer(Duration period, std::function<void()> tick) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (period.count() <= 0) {
      period_ = Duration(0);
      tick_ = nullptr;
    } else {
      period_ = period;
      tick_ = std::move(tick);
      due_ = Clock::now() + period;
    }
  }
  wake_.notify_all();
}

void TaskThread::TickNow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tick_) return;
    due_ = Clock::now();
  }
  wake_.notify_all();
}

void TaskThread::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    tasks_.clear();
    tick_ = nullptr;
    period_ = Duration(0);
  }
  wake_.notify_all();
}

bool TaskThread::StopRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool TaskThread::Sleep(Duration duration) {
  const Clock::time_point end = Clock::now() + duration;
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_until(lock, end, [this] { return stop_; });
}

void TaskThread::Join() {
  if (OnThread()) return;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
}

bool TaskThread::OnThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return id_ != std::thread::id() && id_ == std::this_thread::get_id();
}

bool TaskThread::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return id_ != std::thread::id() && !ended_;
}

void TaskThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what the task holds is released outside the lock too
      lock.lock();
      continue;
    }
    if (tick_ && Clock::now() >= due_) {
      std::function<void()> tick = tick_;
      // Ticks keep their rhythm from the start; one that fell due long ago is not made up more
      // than once.
      const Clock::time_point now = Clock::now();
      due_ += period_;
      if (due_ <= now) due_ = now + period_;
      lock.unlock();
      tick();
      tick = nullptr;
      lock.lock();
      continue;
    }
    if (tick_) {
      const Clock::time_point due = due_;
      wake_.wait_until(lock, due);
    } else {
      wake_.wait(lock);
    }
  }
  ended_ = true;
}

}  // namespace xlpush
