// Lets long synchronous work (the text request operation) hand control to the window's pending
// events. The window toolkit installs its pump while a window exists; without one, pumping does
// nothing. Used only on the thread that owns the window.
#pragma once

namespace xlpush {

using PendingEventPump = void (*)();

// Installs the pump (nullptr removes it).
void SetPendingEventPump(PendingEventPump pump);

// Handles the pending events once, through the installed pump; a no-op without one.
void PumpPendingEvents();

}  // namespace xlpush
