// Containment of internal faults at the export boundary: whatever an export's body throws stops
// that operation, shows no dialog, writes no log, and the export answers its fixed value. The
// host process goes on.
#pragma once

#include <utility>

namespace xlpush {

template <typename Result, typename Body>
Result ContainFaults(Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void ContainFaults(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace xlpush
