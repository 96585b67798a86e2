// The window's preview on a thread of its own: the window hands it a copy of its boxes and looks
// for the result on its own timer, so the window's thread never waits for the forum or WeChat, and
// nothing of the window is touched from the preview's thread. One preview at a time.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/task_thread.h"
#include "push/listener.h"
#include "push/preview.h"

namespace xlpush {

class PreviewRunner {
 public:
  // `compose` runs on the runner's thread with the copied settings; they read as gone once a stop
  // is asked for.
  explicit PreviewRunner(std::function<PreviewResult(const SettingsReader&)> compose)
      : compose_(std::move(compose)) {}
  // Stops and waits: nothing of the runner runs once it returns.
  ~PreviewRunner() { StopAndWait(); }
  PreviewRunner(const PreviewRunner&) = delete;
  PreviewRunner& operator=(const PreviewRunner&) = delete;

  // Starts a preview with `settings` (a new thread after StopAndWait). False while one runs, or
  // when no thread could be started.
  bool Start(ListenerSettings settings);
  // The result of the preview that ended since the last call, once; nothing while one runs.
  std::optional<PreviewResult> Take();
  // Ends the thread: a preview in flight ends when its request returns (within its timeout) and
  // shows nothing. Not from the runner's thread.
  void StopAndWait();

 private:
  std::function<PreviewResult(const SettingsReader&)> compose_;
  std::mutex mutex_;  // guards everything below
  std::unique_ptr<TaskThread> thread_;
  bool running_ = false;
  std::optional<PreviewResult> result_;
};

}  // namespace xlpush
