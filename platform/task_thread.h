// A thread of its own with its own event loop: tasks handed to it from any thread run on it one at
// a time, in the order they were posted; one repeating timer ticks on it; waits on it end as soon
// as a stop is asked for. It depends on no other thread pumping messages, so it keeps going
// whether or not a window (or the host's message loop) exists.
//
// Built on the C++ runtime's threads (pthreads on POSIX, winpthreads in the mingw-w64 DLL): the
// same code and the same guarantees on both systems. Windows' loader lock forbids creating or
// joining threads inside a DLL's entry point, so Start and Join belong in exports the host calls
// (Qx_EventEnable, Qx_EventDisable), never in module start-up or unload.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace xlpush {

class TaskThread {
 public:
  using Duration = std::chrono::milliseconds;

  TaskThread() = default;
  // Asks for a stop and joins: nothing of the thread runs after the destructor returns.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // Starts the thread; false when it could not be created (then nothing will run). Once only.
  bool Start();

  // Queues `task` to run on the thread. False, and the task is dropped, once a stop was asked for.
  bool Post(std::function<void()> task);

  // The repeating timer: `tick` runs on the thread every `period`, the first time one period from
  // now. A period of zero or less stops it. Replaces the timer set before. A tick that falls due
  // while a task or an earlier tick runs waits for it; ticks missed meanwhile are not made up
  // (at most one is owed).
  void SetTimer(Duration period, std::function<void()> tick);

  // The timer's next tick falls due now instead of at the end of its period; later ticks follow
  // one period apart from this one. Nothing happens without a timer.
  void TickNow();

  // Asks the thread to end: tasks still queued are dropped, the timer stops, and a wait on the
  // thread (Sleep) returns false at once. The task running at that moment goes on until it checks
  // StopRequested() or waits. Callable from any thread, also from the thread itself.
  void RequestStop();
  bool StopRequested() const;

  // On the thread: waits `duration`, handling nothing else meanwhile. True when the whole time
  // passed, false as soon as a stop is asked for (at once when one was asked for before).
  bool Sleep(Duration duration);

  // Waits until the thread has ended (after RequestStop, or for ever). A no-op when it never
  // started or was joined before, and when called on the thread itself (which cannot wait for
  // itself; it ends when its current task returns).
  void Join();

  // True on the thread itself.
  bool OnThread() const;
  // True from a successful Start until the thread has ended.
  bool Running() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::function<void()> tick_;
  Duration period_{0};
  Clock::time_point due_{};
  bool stop_ = false;
  bool ended_ = false;
  std::thread thread_;
  std::thread::id id_{};
};

}  // namespace xlpush
