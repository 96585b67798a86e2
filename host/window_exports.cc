// The two exports that act on the settings window. The window lives on the thread that called
// Qx_Set and is driven by that thread's event loop; Qx_Set returns at once. The window is a view
// of the listener: closing it leaves listening alone, Qx_EventDisable stops both.
#include <cstdint>

#include "host/fault_containment.h"
#include "host/plugin_listener.h"
#include "host/qx_export.h"
#include "settings/settings_window.h"

QX_EXPORT void QX_STDCALL Qx_Set() {
  xlpush::ContainFaults([] { xlpush::OpenSettingsWindow(xlpush::PluginListenerLink()); });
}

// Destroys the window (when called on its thread) and stops listening, waiting for the listener's
// thread: nothing of the plug-in runs once it returns. 监听中 stays as it is, so that the next
// enable resumes.
QX_EXPORT int32_t QX_STDCALL Qx_EventDisable() {
  xlpush::ContainFaults([] { xlpush::DestroySettingsWindow(); });
  xlpush::ContainFaults([] { xlpush::StopListeningAndWait(); });
  return 10;
}
