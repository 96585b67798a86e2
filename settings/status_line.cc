/*
 * Keeps the last text and last failure in one process-wide record; showing a line updates that
 * record first, then draws label and tooltip from it.
 */
#include "settings/status_line.h"

#include "platform/gbk.h"
#include "settings/control_names.h"

namespace xlpush::settings {
namespace {

struct Remembered {
  Text last;
  Text lastFailure;
};

Remembered& Memory() {
  static Remembered* memory = new Remembered();  // never destroyed at exit
  return *memory;
}

void Show(ui::WindowView& view, std::string_view text) {
  view.SetText(controls::StatusLabel(), text);
  view.SetToolTip(controls::StatusLabel(), StatusToolTip(text));
}

}  // namespace

Text StatusToolTip(std::string_view text) {
  const Text& failure = Memory().lastFailure;
  if (failure.empty() || failure == text) return Text(text);
  return Text(text) + Gbk(u"\n上次失败：") + failure;
}

void ShowStatusLine(ui::WindowView& view, std::string_view text) {
  Memory().last = Text(text);
  // Must precede Show: a new failure then equals the remembered one, so its tooltip doesn't append
  // the previous failure.
  if (text.find(Gbk(u"失败（")) != std::string_view::npos) Memory().lastFailure = Text(text);
  Show(view, text);
}

void RestoreStatusLine(ui::WindowView& view) {
  // After failure A and then success B, a new window shows B, with A still in the tooltip.
  if (!Memory().last.empty()) Show(view, Memory().last);
}

void ForgetStatusLine() { Memory() = Remembered(); }

}  // namespace xlpush::settings
