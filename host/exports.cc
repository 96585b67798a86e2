// The information and lifecycle exports. Qx_Set and Qx_EventDisable, which act on the settings
// window, live with the window. Enabling resumes listening where the operator left it on
// (host/plugin_listener.h); uninstalling stops it and waits for its thread.
#include <cstdint>

#include "host/fault_containment.h"
#include "host/plugin_listener.h"
#include "host/process_objects.h"
#include "host/qx_export.h"
#include "settings/settings_window.h"

namespace {
constexpr int32_t kLifecycleAnswer = 10;
}  // namespace

// The host reads the text through the pointer and does not release it; it stays ours until the
// next call. A fault on the way leaves the previous text in place.
QX_EXPORT const char* QX_STDCALL Qx_Info() {
  return xlpush::ContainFaults(xlpush::CurrentInfoText(), [] { return xlpush::RefreshInfoText(); });
}

QX_EXPORT int32_t QX_STDCALL Qx_EventPluginIns(int32_t /*unused*/) { return kLifecycleAnswer; }

QX_EXPORT int32_t QX_STDCALL Qx_EventEnable(int32_t /*unused*/) {
  xlpush::ContainFaults([] { xlpush::ResumeListening(); });
  return kLifecycleAnswer;
}

QX_EXPORT int32_t QX_STDCALL Qx_EventUninstall() {
  xlpush::ContainFaults([] { xlpush::DestroySettingsWindow(); });
  xlpush::ContainFaults([] { xlpush::StopListeningAndWait(); });
  return kLifecycleAnswer;
}
