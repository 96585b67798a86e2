// Listening: the settings window's start/stop button and its push timer. The button's caption is
// the only state ("开始监听" stopped, "停止监听" listening). Starting locks the settings boxes,
// sets the timer from the interval box and runs one push cycle at once; each tick runs one more.
// Each is asked of the cycle function as it comes, a tick or a start handled while a cycle lets
// events through included: the cycle runner behind it (push/cycle_runner.h) is what keeps cycles
// from overlapping. A click during a cycle still starts or stops listening.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/window_toolkit.h"
#include "push/settings_reader.h"

namespace xlpush {

// The interval box's text as an integer: full-width digits and signs become ASCII, leading blanks
// are skipped, an optional sign and the digits after it are read, anything else ends the number;
// no digits give 0. Values beyond a signed 32-bit number saturate at its limits.
int32_t ParseIntervalSeconds(std::string_view gbk);

// seconds * 1000 in floating point, cut toward zero, taken as a signed 32-bit number (the low
// 32 bits of the product): large intervals come out negative, which stops the timer.
int32_t IntervalMilliseconds(int32_t seconds);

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

  int32_t TimerInterval() const { return timer_.Interval(); }

 private:
  void RunCycle();

  ui::WindowView* view_;
  std::shared_ptr<const SettingsReader> boxes_;
  PushCycleFn cycle_;
  FormTimer timer_;
};

}  // namespace xlpush
