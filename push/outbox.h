// The outbox file, outbox.txt beside id.txt, so that nothing composed is lost across a crash or a
// restart: rewritten atomically like the ledger. Its content and text form: push/outbox_text.h.
#pragma once

#include <string>

#include "base/text.h"
#include "platform/file_system.h"
#include "push/cycle_log.h"
#include "push/outbox_text.h"

namespace xlpush {

class OutboxFile {
 public:
  // The outbox kept in the file at `path` (GBK) of `files`, which must outlive it.
  OutboxFile(FileSystem& files, Text path) : files_(&files), path_(std::move(path)) {}
  const Text& Path() const { return path_; }

  // A missing file is an empty outbox. False when the file exists but cannot be read (*outbox is
  // then empty and must not be written over the file; *error, when given, receives the system's
  // reason).
  bool Read(Outbox* outbox, std::string* error = nullptr) const;
  // The same, with what the reader made of the file (push/outbox_text.h). A damaged file is kept
  // aside first (push/set_aside.h), before anything can be written over it: *aside receives the
  // copy's path, empty when the copy could not be written (*error then holds why).
  bool Open(OutboxReading* reading, const LocalTime& now, Text* aside,
            std::string* error = nullptr) const;
  // Rewrites the file atomically; false (the old file untouched, *error the system's reason when
  // given) when it cannot be written. A power loss may still give back the content before this
  // write until the next write of any file or Persist (platform/file_system.h), never a part.
  bool Write(const Outbox& outbox, std::string* error = nullptr) const;
  // Makes the last Write survive a power loss; false (*error the system's reason when given)
  // when that cannot be made sure of.
  bool Persist(std::string* error = nullptr) const;

 private:
  FileSystem* files_;
  Text path_;
};

}  // namespace xlpush
