// The settings window: opened by Qx_Set, destroyed by Qx_EventDisable or by the operator closing
// it. It is a view of the plug-in's listener (settings/listening_control.h): closing it changes
// nothing about listening, and a window opened while listening shows the settings that run, locked,
// with the button reading 停止监听 and the status line as it stands. Otherwise its boxes come from
// 配置.ini.
#pragma once

#include "platform/window_toolkit.h"
#include "settings/listening_control.h"

namespace xlpush {

// Opens the window on the calling thread and returns at once; its button commands `link`'s
// listener. When the window is already open it is brought to the front. Does nothing when the
// window system is unavailable or when the window is open on another thread.
void OpenSettingsWindow(const ListenerLink& link);

// Destroys the window with its timer when it exists; a no-op otherwise, and when called on
// another thread than the window's (the toolkit is single-threaded). Listening is not affected.
void DestroySettingsWindow();

// True while the window exists.
bool SettingsWindowOpen();

namespace settings {
// OpenSettingsWindow with another view (tests use a fake view).
void OpenSettingsWindowWith(const ListenerLink& link, const ui::ViewFactory& factory);
}  // namespace settings

}  // namespace xlpush
