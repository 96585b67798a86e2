// Which push cycle the settings window runs. The push component replaces this file with its own
// definition (push/push_cycle.h); until then the listening control runs no cycle.
#include "settings/settings_window.h"

namespace xlpush {

PushCycleFn PushCycleForWindow() { return nullptr; }

}  // namespace xlpush
