// The window's side of listening: its start/stop button and what it shows of the listener
// (push/listener.h), which runs the cycles on its own thread and outlives the window. The button's
// caption, the locked boxes and the status line follow the listener's state: the window polls the
// state on its own timer (时钟1) and never gets a call from the listener's thread.
//
// 开始监听 checks the boxes (settings/listening_checks.h: a finding that blocks refuses the start
// and says why on the status line), then saves them (to 配置.ini, with 监听中 = 1), so that a
// restart resumes what runs; when that save fails, listening still starts with the boxes' texts,
// and the status line and the log say that it was not saved. Then the listener starts with a copy
// of the boxes' texts. 停止监听 stops it (without waiting for a request in flight) and writes
// 监听中 = 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/window_toolkit.h"
#include "push/listener.h"
#include "push/listener_interval.h"
#include "push/preview_runner.h"
#include "settings/push_settings.h"

namespace xlpush {

// How the window reaches the plug-in's listener (nullptr: a window that cannot listen). The
// listener logs what the window tells it when a run starts (the note on the status line).
struct ListenerLink {
  Listener* listener = nullptr;
  PreviewRunner* preview = nullptr;  // 预览's thread; nullptr: the button does nothing
  // After 保存 succeeded, with the settings saved, on the window's thread; what it returns (GBK)
  // goes on the status line (empty: nothing). The group check. May be empty.
  std::function<Text(const ListenerSettings& saved)> saved{};
};

// How often the window looks at the listener's state, in milliseconds.
inline constexpr uint32_t kListenerViewMilliseconds = 200;

class ListeningControl {
 public:
  // The view and the numbers must stay valid until Detach(). `configPath` is 配置.ini.
  ListeningControl(ui::WindowView* view, ListenerLink link,
                   const settings::PushSettingValues* numbers, Text configPath);

  // 按钮2 clicked: start or stop. Any other caption does nothing.
  void OnButtonClicked();

  // Shows the listener's state when it changed since the last look (the view timer's tick).
  void Refresh();

  // The window is going away: nothing touches the view after this. Listening goes on.
  void Detach() { view_ = nullptr; }

 private:
  void Show(const ListenerState& state);

  ui::WindowView* view_;
  ListenerLink link_;
  const settings::PushSettingValues* numbers_;
  Text configPath_;
  uint64_t shown_ = UINT64_MAX;  // the state version on show
  bool shownListening_ = false;
  Text advice_;  // the checks' advice for the run this window started, shown with its status
};

}  // namespace xlpush
