// Module start-up and unload of the plug-in library. The compiler's constructor and destructor
// functions run when the library is loaded and unloaded (on POSIX from the dynamic loader, with
// mingw from the DLL's entry point). What they create depends on no other static object, so their
// place among the library's static initialisers does not matter. They start and join no thread
// (the loader lock forbids it): the listener's thread starts in Qx_EventEnable or at 开始监听 and
// is joined by Qx_EventDisable or Qx_EventUninstall.
#include "host/fault_containment.h"
#include "host/process_objects.h"
#include "settings/settings_window.h"

namespace {

__attribute__((constructor)) void StartModule() {
  xlpush::ContainFaults([] { xlpush::CreateProcessObjects(); });
}

__attribute__((destructor)) void UnloadModule() {
  // A window left open would keep a timer pointing into this library after it is unmapped.
  xlpush::ContainFaults([] { xlpush::DestroySettingsWindow(); });
  xlpush::ContainFaults([] { xlpush::ReleaseProcessObjects(); });
}

}  // namespace
