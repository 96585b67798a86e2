/*
 * Connects the cycle's service interfaces to the real web requests and the system clocks; the
 * request methods only forward, while Wait does work of its own.
 */
#include "push/system_services.h"

#include <thread>

#include "platform/event_pump.h"

namespace xlpush {

Bytes WebRequestOperations::ObjectRequest(const HttpObjectArgs& args) {
  return HttpObjectRequest(args);
}

Text WebRequestOperations::TextRequest(const HttpTextArgs& args) { return HttpTextRequest(args); }

Bytes WebRequestOperations::SimpleRequest(const HttpSimpleArgs& args) {
  return HttpSimpleRequest(args);
}

int64_t SystemClock::NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool SystemClock::Wait(std::chrono::milliseconds duration,
                       const std::function<bool()>& keepWaiting) {
  // A steady clock: a change of the wall clock neither stretches nor cuts the pause.
  const auto end = std::chrono::steady_clock::now() + duration;
  constexpr auto kSlice = std::chrono::milliseconds(10);
  for (;;) {
    // Events are handled before the question is asked, so a window closed by one of them ends the
    // wait in the same pass. Even a zero duration handles events and asks once.
    PumpPendingEvents();
    if (keepWaiting && !keepWaiting()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    // The last sleep is shortened to what is left: with 4 ms to go it asks for 4, not 10.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
  }
}

}  // namespace xlpush
