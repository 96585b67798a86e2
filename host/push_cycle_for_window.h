// The push cycle the settings window runs: the process's cycle runner with the window's settings.
#pragma once

#include "push/settings_reader.h"

namespace xlpush {

PushCycleFn PushCycleForWindow();

}  // namespace xlpush
