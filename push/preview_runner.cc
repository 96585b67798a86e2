/*
 * Runs one preview at a time on a task thread and keeps its result until Take collects it, once.
 * Start refuses while a preview is running; mutex_ guards the state shared between the callers and
 * the task.
 */
#include "push/preview_runner.h"

namespace xlpush {
namespace {

// A copy of the settings, gone once the thread is asked to stop.
class CopiedSettings final : public SettingsReader {
 public:
  CopiedSettings(const TaskThread* thread, ListenerSettings values)
      : thread_(thread), values_(std::move(values)) {}
  bool Alive() const override { return !thread_->StopRequested(); }
  Text Get(Setting setting) const override {
    if (!Alive()) return Text();
    const auto it = values_.find(setting);
    return it != values_.end() ? it->second : Text();
  }

 private:
  const TaskThread* thread_;
  ListenerSettings values_;
};

}  // namespace

bool PreviewRunner::Start(ListenerSettings settings) {
  std::lock_guard lock(mutex_);
  if (running_) return false;
  if (!thread_) {
    auto thread = std::make_unique<TaskThread>();
    if (!thread->Start()) return false;
    thread_ = std::move(thread);
  }
  // A result nobody took is dropped here, so Take cannot return an older preview.
  result_.reset();
  running_ = true;
  // The task uses this pointer because StopAndWait empties thread_ while the task may still run;
  // the object itself lives until after Join.
  const TaskThread* thread = thread_.get();
  const bool posted = thread_->Post([this, thread, values = std::move(settings)]() mutable {
    PreviewResult result;
    try {
      result = compose_(CopiedSettings(thread, std::move(values)));
    } catch (...) {
      result.stopped = true;  // a fault ends this preview only
    }
    std::lock_guard done(mutex_);
    running_ = false;
    result_ = std::move(result);
  });
  if (!posted) running_ = false;
  return posted;
}

std::optional<PreviewResult> PreviewRunner::Take() {
  std::lock_guard lock(mutex_);
  std::optional<PreviewResult> result = std::move(result_);
  result_.reset();
  return result;
}

void PreviewRunner::StopAndWait() {
  std::unique_ptr<TaskThread> thread;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock but joined without it: the task locks mutex_ to finish, so joining
    // while holding it would deadlock.
    thread = std::move(thread_);
  }
  if (thread) {
    thread->RequestStop();
    thread->Join();
  }
  // A preview dropped before it ran, or stopped halfway, shows nothing.
  std::lock_guard lock(mutex_);
  running_ = false;
  result_.reset();
}

}  // namespace xlpush
