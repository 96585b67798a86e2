#include "host/push_cycle_for_window.h"

#include "host/process_objects.h"
#include "push/cycle_runner.h"

namespace xlpush {

PushCycleFn PushCycleForWindow() {
  return [](const SettingsReader& settings) { ProcessCycleRunner().Run(settings); };
}

}  // namespace xlpush
