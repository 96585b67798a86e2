// The two exports that act on the settings window. The window lives on the thread that called
// Qx_Set and is driven by that thread's event loop; Qx_Set returns at once.
#include <cstdint>

#include "host/fault_containment.h"
#include "host/push_cycle_for_window.h"
#include "host/qx_export.h"
#include "settings/settings_window.h"

QX_EXPORT void QX_STDCALL Qx_Set() {
  xlpush::ContainFaults(
      [] { xlpush::OpenSettingsWindow(xlpush::PushCycleForWindow(), xlpush::PreviewForWindow()); });
}

QX_EXPORT int32_t QX_STDCALL Qx_EventDisable() {
  xlpush::ContainFaults([] { xlpush::DestroySettingsWindow(); });
  return 10;
}
