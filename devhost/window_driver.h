// The toolkit operations through which `qxhost run` drives the plug-in's settings window as an
// operator would. The action loop (qxhost_run.cc) is the same on every system; each toolkit
// (GTK, Win32) implements this interface once, and NewWindowDriver() picks the one the build
// links.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xlpush::devhost {

// One control as --dump shows it. Coordinates are inside the window's client area.
struct ControlState {
  std::string name;            // the name the window gave the control (UTF-8)
  const char* kind = "other";  // "entry", "button", "label", "textview" or "other"
  int x = 0, y = 0, w = 0, h = 0;
  bool enabled = false;
  int masked = -1;   // entries: 1 when the text shows as dots, 0 when not; -1 for other kinds
  std::string text;  // UTF-8
  std::string tip;   // the control's tooltip (UTF-8); empty when it has none
};

// The settings window as --dump shows it; x and y are its place on the screen.
struct WindowState {
  std::string caption;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<ControlState> controls;
};

class WindowDriver {
 public:
  // A control of the settings window; valid until events are handled again.
  using Control = void*;

  virtual ~WindowDriver() = default;

  // Brings the toolkit up (before the plug-in opens its window) and starts answering every
  // message box with OK as soon as it shows, printing each as
  //   message caption="..." text="..."
  // and every question (是/否/取消) with the answer SetAnswer chose (取消 until then), as
  //   question caption="..." text="..." answer=是
  // False, with the reason on standard error, when there is no toolkit to be had (no display).
  virtual bool Start() = 0;

  // How questions are answered from now on: 'y' 是, 'n' 否, 'c' 取消.
  void SetAnswer(char answer) { answer_ = answer; }
  // The chosen answer as its button reads (UTF-8).
  const char* AnswerName() const { return answer_ == 'y' ? "是" : answer_ == 'n' ? "否" : "取消"; }
  char Answer() const { return answer_; }

  // Whether the plug-in's settings window is open.
  virtual bool WindowOpen() = 0;
  // Writes the settings window's state to *out; false (nothing written) when it is not open.
  virtual bool Read(WindowState* out) = 0;

  // The control of that name (UTF-8) in the settings window; nullptr when there is none.
  virtual Control Find(std::string_view name) = 0;
  virtual bool Enabled(Control control) = 0;
  // Types the text (UTF-8) into a box; false when the control is no box.
  virtual bool SetText(Control control, const std::string& utf8) = 0;
  virtual void Click(Control control) = 0;
  // Closes the settings window as its close button does.
  virtual void Close() = 0;

  // Handles the events already pending, then returns.
  virtual void Pump() = 0;
  // Handles events for that many seconds. A timer handler that runs when the time is up
  // completes before this returns.
  virtual void RunFor(double seconds) = 0;

  // Saves the settings window as a PNG file (UTF-8 path); false, with the reason on standard
  // error, when it cannot.
  virtual bool Screenshot(const std::string& utf8_path) = 0;

 private:
  char answer_ = 'c';
};

// The driver of the toolkit this build of qxhost uses.
std::unique_ptr<WindowDriver> NewWindowDriver();

}  // namespace xlpush::devhost
