// The settings window's status line: one or two lines of what the push cycle does or did, its
// whole text as the tooltip, and below it there the last failure, which a later good cycle does
// not wipe out. The process remembers the line, so a reopened window shows the current status
// instead of an empty line. Window thread only.
#pragma once

#include <string_view>

#include "base/text.h"
#include "platform/window_toolkit.h"

namespace xlpush::settings {

// Shows the text (GBK) on the status line and remembers it; a failure ("失败（…") is also
// remembered as the last failure.
void ShowStatusLine(ui::WindowView& view, std::string_view text);

// Shows the remembered status on a new window (nothing when there is none).
void RestoreStatusLine(ui::WindowView& view);

// The status line's tooltip for the text: the text, then, when a failure is remembered that is
// not the text itself, a line "上次失败：" and that failure.
Text StatusToolTip(std::string_view text);

// Forgets what was shown (tests).
void ForgetStatusLine();

}  // namespace xlpush::settings
