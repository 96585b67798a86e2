// The window system as the settings window sees it: one top-level window built from a form of
// controls at fixed coordinates, texts get/set by control name, enabling, millisecond timers and a
// modal message box. All texts crossing this interface are GBK. Everything runs on the thread that
// created the view, driven by that thread's event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush::ui {

enum class ControlKind { kLabel, kEdit, kButton, kTimer };

struct ControlSpec {
  Text name;  // GBK, e.g. Gbk(u"编辑框_群名"); the toolkit's widget carries it (as UTF-8 on POSIX)
  ControlKind kind = ControlKind::kLabel;
  Text text;                                     // initial text (labels, edits, buttons)
  int left = 0, top = 0, width = 0, height = 0;  // in the window's client area
  bool masked = false;                           // edit: input shown as bullets
  bool multiline = false;                        // edit: several lines
  // label: the text wraps onto as many lines as the control's height holds; what does not fit
  // is cut with "…" (SetToolTip can make the whole text reachable).
  bool wrap = false;
  bool textTip = false;  // edit: its whole current text is also its tooltip, kept up to date
};

struct FormSpec {
  Text caption;                                  // GBK
  int left = 0, top = 0, width = 0, height = 0;  // the window on the screen
  uint32_t background = 0xFFFFFF;                // 0xRRGGBB
  std::vector<ControlSpec> controls;             // timers are not shown
};

// The answer to Ask.
enum class Answer { kYes, kNo, kCancel };

// What the view reports. Handlers may destroy the view (closing the window from a click); the
// view touches nothing of itself after a handler returns.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void OnClick(std::string_view control) = 0;
  virtual void OnTimer(std::string_view timer) = 0;
  // The operator asked to close the window. The view is still intact; the handler is expected
  // to destroy it.
  virtual void OnCloseRequested() = 0;
};

class WindowView {
 public:
  // Destroying the view destroys the window, its controls and its timers; no event follows.
  virtual ~WindowView() = default;

  // The control's current text; the empty text for an unknown control.
  virtual Text GetText(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, std::string_view text) = 0;
  virtual bool IsEnabled(std::string_view control) const = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  virtual Text Caption() const = 0;
  virtual void SetCaption(std::string_view caption) = 0;

  // Starts the timer ticking every `milliseconds` (> 0), counting from now: a running timer is
  // restarted. StopTimer stops it; stopping a stopped timer does nothing.
  virtual void StartTimer(std::string_view timer, uint32_t milliseconds) = 0;
  virtual void StopTimer(std::string_view timer) = 0;

  // Brings the window to the front.
  virtual void Present() = 0;

  // The text shown when the pointer rests on the control; empty: none. ToolTip gives it back
  // (for an edit with textTip, its current text).
  virtual void SetToolTip(std::string_view control, std::string_view text) = 0;
  virtual Text ToolTip(std::string_view control) const = 0;

  // A message box with one OK button and no icon, modal for the calling thread, owned by no
  // window; returns when the operator closes it.
  virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;
  // The same with the buttons 是, 否 and 取消; closing the box counts as 取消.
  virtual Answer Ask(std::string_view text, std::string_view caption) = 0;
};

// Creates the window for the form, shows it and returns at once. Events go to `events`, which
// must outlive the view. Returns nullptr when the window system is not available (no display).
// While a view exists, PumpPendingEvents() handles the toolkit's pending events.
using ViewFactory =
    std::function<std::unique_ptr<WindowView>(const FormSpec& form, WindowEvents* events)>;
std::unique_ptr<WindowView> CreateWindowView(const FormSpec& form, WindowEvents* events);

}  // namespace xlpush::ui
