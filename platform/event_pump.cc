/*
 * Keeps one pump pointer, loaded once per call so the null check and the call agree.
 */
#include "platform/event_pump.h"

#include <atomic>

namespace xlpush {
namespace {
std::atomic<PendingEventPump> g_pump{nullptr};
}  // namespace

void SetPendingEventPump(PendingEventPump pump) { g_pump.store(pump); }

void PumpPendingEvents() {
  if (PendingEventPump pump = g_pump.load()) pump();
}

}  // namespace xlpush
