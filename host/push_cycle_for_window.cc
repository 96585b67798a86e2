#include "host/push_cycle_for_window.h"

#include "host/process_objects.h"
#include "push/cycle_runner.h"
#include "push/forum_client.h"
#include "push/link_service.h"
#include "push/push_numbers.h"

namespace xlpush {

PushCycleFn PushCycleForWindow() {
  return [](const SettingsReader& settings) { ProcessCycleRunner().Run(settings); };
}

PreviewFn PreviewForWindow() {
  return [](const SettingsReader& settings) {
    if (ProcessCycleRunner().Running()) return PreviewResult{.busy = true};
    const PushServices services = ProcessPushServices();
    const PushNumbers numbers = ReadPushNumbers(settings);
    return PreviewMessage(settings, numbers, *services.forum, *services.links);
  };
}

}  // namespace xlpush
