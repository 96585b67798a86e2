// The cycle the settings window runs on start and on every tick.
#include "push/push_cycle.h"
#include "settings/settings_window.h"

namespace xlpush {

PushCycleFn PushCycleForWindow() { return PushCycle; }

}  // namespace xlpush
