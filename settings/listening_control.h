// Listening: the settings window's start/stop button and its push timer. The button's caption is
// the only state ("开始监听" stopped, "停止监听" listening). Starting locks the settings boxes,
// sets the timer from the interval box and runs one push cycle at once; each tick runs one more.
// Push cycles never overlap: a cycle asked for (by a tick or a start) while one is running is
// dropped. A click during a cycle still starts or stops listening.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/window_toolkit.h"
#include "push/listener_interval.h"
#include "push/settings_reader.h"

namespace xlpush {

// A form timer's interval with the window timer's rules: 0 or less stops it, a positive value
// ticks every that many milliseconds, setting the value it already has changes nothing, and a
// different value restarts the countdown.
class FormTimer {
 public:
  FormTimer(ui::WindowView* view, Text name) : view_(view), name_(std::move(name)) {}
  void SetInterval(int32_t milliseconds);
  int32_t Interval() const { return interval_; }
  void Detach() { view_ = nullptr; }

 private:
  ui::WindowView* view_;
  Text name_;
  int32_t interval_ = 0;
};

class ListeningControl : public std::enable_shared_from_this<ListeningControl> {
 public:
  // The view must stay valid until Detach(). `boxes` is what the cycle reads.
  ListeningControl(ui::WindowView* view, std::shared_ptr<const SettingsReader> boxes,
                   PushCycleFn cycle);

  // 按钮2 clicked: start or stop.
  void OnButtonClicked();
  // 时钟1 tick.
  void OnTimerTick();

  // The window is going away: nothing touches the view after this. A running cycle finishes
  // against the (now dead) boxes; the caller keeps this object alive through shared_ptr.
  void Detach();

  bool CycleRunning() const { return running_; }
  int32_t TimerInterval() const { return timer_.Interval(); }

 private:
  void RunCycle();

  ui::WindowView* view_;
  std::shared_ptr<const SettingsReader> boxes_;
  PushCycleFn cycle_;
  FormTimer timer_;
  bool running_ = false;
};

}  // namespace xlpush
