/*
 * Keeps one process-wide pump together with the id of the thread that installed it, both guarded
 * by one mutex, and runs it for that thread alone.
 */
#include "platform/event_pump.h"

#include <mutex>
#include <thread>

namespace xlpush {
namespace {

struct InstalledPump {
  std::mutex mutex;
  PendingEventPump pump = nullptr;
  std::thread::id owner;
};

InstalledPump& Installed() {
  static InstalledPump* installed = new InstalledPump();  // never destroyed: used up to unload
  return *installed;
}

}  // namespace

void SetPendingEventPump(PendingEventPump pump) {
  InstalledPump& installed = Installed();
  std::lock_guard<std::mutex> lock(installed.mutex);
  installed.pump = pump;
  installed.owner = pump != nullptr ? std::this_thread::get_id() : std::thread::id();
}

void PumpPendingEvents() {
  PendingEventPump pump = nullptr;
  {
    // The lock covers only the copy; the pump runs after its release, so an event handler may pump
    // again or replace the pump without deadlocking.
    InstalledPump& installed = Installed();
    std::lock_guard<std::mutex> lock(installed.mutex);
    if (installed.owner == std::this_thread::get_id()) pump = installed.pump;
  }
  if (pump != nullptr) pump();
}

}  // namespace xlpush
