// The pending-event pump through platform/event_pump.h.
#include "platform/event_pump.h"

#include <gtest/gtest.h>

#include <thread>

namespace xlpush {
namespace {

int g_pumped = 0;
void CountingPump() { ++g_pumped; }

TEST(PendingEventPump, PumpsThroughTheInstalledPumpOnly) {
  g_pumped = 0;
  PumpPendingEvents();  // none installed: nothing happens
  SetPendingEventPump(&CountingPump);
  PumpPendingEvents();
  PumpPendingEvents();
  EXPECT_EQ(g_pumped, 2);
  SetPendingEventPump(nullptr);
  PumpPendingEvents();
  EXPECT_EQ(g_pumped, 2);
}

TEST(PendingEventPump, OtherThreadsDoNotPumpTheWindowsEvents) {
  g_pumped = 0;
  SetPendingEventPump(&CountingPump);
  std::thread other([] { PumpPendingEvents(); });
  // Once joined, the other thread's call has finished, so the plain int can be read without a
  // race.
  other.join();
  EXPECT_EQ(g_pumped, 0);
  // Pumping here still counts, which shows that the zero came from the thread check and not from a
  // lost pump.
  PumpPendingEvents();
  EXPECT_EQ(g_pumped, 1);
  // The pump is process-wide and would outlast this test.
  SetPendingEventPump(nullptr);
}

}  // namespace
}  // namespace xlpush
