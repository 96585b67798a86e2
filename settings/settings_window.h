// The settings window: opened by Qx_Set, destroyed by Qx_EventDisable or by the operator closing
// it. Listening (settings/listening_control.h) exists only while the window does; every newly
// opened window starts stopped and loads its boxes from 配置.ini.
#pragma once

#include "platform/window_toolkit.h"
#include "push/preview.h"
#include "push/settings_reader.h"

namespace xlpush {

// Opens the window on the calling thread and returns at once; `cycle` runs on start and on each
// tick, `preview` on each click of 预览 (none: the button says nothing). When the window is already
// open it is brought to the front and both are ignored. Does nothing when the window system is
// unavailable or when the window is open on another thread.
void OpenSettingsWindow(PushCycleFn cycle, PreviewFn preview = {});

// Destroys the window with its timer when it exists; a no-op otherwise, and when called on
// another thread than the window's (the toolkit is single-threaded). A cycle running at that
// moment sees SettingsReader::Alive() turn false and finishes without touching the window.
void DestroySettingsWindow();

// True while the window exists.
bool SettingsWindowOpen();

namespace settings {
// OpenSettingsWindow with another view (tests use a fake view).
void OpenSettingsWindowWith(PushCycleFn cycle, const ui::ViewFactory& factory,
                            PreviewFn preview = {});
}  // namespace settings

}  // namespace xlpush
