#include "settings/listening_control.h"

#include "platform/gbk.h"
#include "settings/control_names.h"

namespace xlpush {

void FormTimer::SetInterval(int32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  if (view_ == nullptr) return;
  if (milliseconds <= 0) {
    view_->StopTimer(name_);
  } else {
    view_->StartTimer(name_, static_cast<uint32_t>(milliseconds));
  }
}

ListeningControl::ListeningControl(ui::WindowView* view,
                                   std::shared_ptr<const SettingsReader> boxes, PushCycleFn cycle)
    : view_(view),
      boxes_(std::move(boxes)),
      cycle_(std::move(cycle)),
      timer_(view, controls::PushTimer()) {}

void ListeningControl::OnButtonClicked() {
  if (view_ == nullptr) return;
  const Text button = controls::ListenButton();
  const int32_t interval =
      IntervalMilliseconds(ParseIntervalSeconds(view_->GetText(controls::IntervalBox())));
  const Text caption = view_->GetText(button);
  if (caption == Gbk(u"开始监听")) {
    view_->SetText(button, Gbk(u"停止监听"));
    for (const Text& box : controls::LockedBoxes()) view_->SetEnabled(box, false);
    timer_.SetInterval(interval);
    RunCycle();
  } else if (caption == Gbk(u"停止监听")) {
    view_->SetText(button, Gbk(u"开始监听"));
    for (const Text& box : controls::LockedBoxes()) view_->SetEnabled(box, true);
    timer_.SetInterval(0);
  }
}

void ListeningControl::OnTimerTick() {
  if (view_ != nullptr) RunCycle();
}

void ListeningControl::Detach() {
  view_ = nullptr;
  timer_.Detach();
}

void ListeningControl::RunCycle() {
  if (running_ || !cycle_) return;
  // The cycle may pump window events, and one of them may destroy the window and drop the
  // window's reference to this object: hold one until the cycle is over.
  const std::shared_ptr<ListeningControl> self = shared_from_this();
  running_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};
  cycle_(*boxes_);
}

}  // namespace xlpush
