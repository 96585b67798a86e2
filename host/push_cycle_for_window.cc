/*
 * Wraps PushCycle for the settings window, bracketing it with the watch's Begin and End whenever
 * Begin accepts the run.
 */
#include "host/push_cycle_for_window.h"

#include "host/process_objects.h"
#include "push/cycle_watch.h"
#include "push/push_cycle.h"

namespace xlpush {

PushCycleFn PushCycleForWindow() {
  return [](const SettingsReader& settings) {
    PushServices services = ProcessPushServices();
    services.settings = &settings;
    auto* watch = static_cast<CycleWatch*>(services.observer);
    if (watch == nullptr || !watch->Begin(settings)) {
      PushCycle(services);
      return;
    }
    // The destructor calls End even when PushCycle throws, and is reached only after Begin
    // returned true.
    struct End {
      CycleWatch* watch;
      ~End() { watch->End(); }
    } end{watch};
    PushCycle(services);
  };
}

}  // namespace xlpush
