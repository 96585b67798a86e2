#include "host/push_cycle_for_window.h"

#include "host/process_objects.h"
#include "push/push_cycle.h"

namespace xlpush {

PushCycleFn PushCycleForWindow() {
  return [](const SettingsReader& settings) {
    PushServices services = ProcessPushServices();
    services.settings = &settings;
    PushCycle(services);
  };
}

}  // namespace xlpush
