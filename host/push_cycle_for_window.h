// The push cycle the settings window runs: the process's cycle runner with the window's settings;
// and its preview, over the process's forum client and link service.
#pragma once

#include "push/preview.h"
#include "push/settings_reader.h"

namespace xlpush {

PushCycleFn PushCycleForWindow();
// Not run while a cycle runs (both load their answers into the one shared script object).
PreviewFn PreviewForWindow();

}  // namespace xlpush
