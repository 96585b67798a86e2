// Lets long synchronous work (the text request operation) hand control to the window's pending
// events. The window toolkit installs its pump while a window exists; without one, pumping does
// nothing. The pump belongs to the thread that installed it (the window's): called on any other
// thread (the listener's), pumping does nothing, since the toolkit is single-threaded.
#pragma once

namespace xlpush {

using PendingEventPump = void (*)();

// Installs the pump for the calling thread (nullptr removes it).
void SetPendingEventPump(PendingEventPump pump);

// Handles the pending events once, through the installed pump, when called on the thread that
// installed it; a no-op otherwise.
void PumpPendingEvents();

}  // namespace xlpush
