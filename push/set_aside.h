// A damaged file the plug-in cannot read as it wrote it (the outbox, the streak) is kept aside
// unchanged, beside it, before anything is written over it, so that the operator can look at what
// was lost: outbox.txt becomes outbox.damaged-20261231-201500.txt.
#pragma once

#include <string>

#include "base/text.h"
#include "platform/file_system.h"
#include "push/cycle_log.h"

namespace xlpush {

// The copy's path for the file at `path` damaged at `now`: ".damaged-YYYYMMDD-HHMMSS" before the
// extension of the file's name (at the end when it has none); "-2", "-3", … after the time when
// such a copy exists already (two damaged files within one second).
Text AsidePath(FileSystem& files, const Text& path, const LocalTime& now);

// Writes `bytes` (the damaged file's content, exactly) to AsidePath(...). Returns the copy's path;
// empty when it could not be written (*error, when given, receives the system's reason).
Text SetAside(FileSystem& files, const Text& path, const Bytes& bytes, const LocalTime& now,
              std::string* error = nullptr);

// The name of a path (what follows its last separator).
Text FileName(const Text& path);

}  // namespace xlpush
