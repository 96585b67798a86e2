/*
 * Loads and saves the outbox through the given FileSystem, keeping no copy in memory, so each call
 * works on the file itself.
 */
#include "push/outbox.h"

#include "push/set_aside.h"

namespace xlpush {

bool OutboxFile::Read(Outbox* outbox, std::string* error) const {
  *outbox = Outbox();
  Bytes content;
  if (const FileStatus read = files_->ReadWholeFile(path_, &content); !read) {
    if (read.missing()) return true;
    if (error) *error = read.reason();
    return false;
  }
  *outbox = ReadOutboxText(content).outbox;
  return true;
}

bool OutboxFile::Open(OutboxReading* reading, const LocalTime& now, Text* aside,
                      std::string* error) const {
  *reading = OutboxReading();
  aside->clear();
  Bytes content;
  if (const FileStatus read = files_->ReadWholeFile(path_, &content); !read) {
    if (read.missing()) return true;
    if (error) *error = read.reason();
    return false;
  }
  *reading = ReadOutboxText(content);
  // The result stays true for a damaged file, even when the copy fails, so a caller has to look at
  // *reading and *aside too.
  if (reading->damaged()) *aside = SetAside(*files_, path_, content, now, error);
  return true;
}

bool OutboxFile::Write(const Outbox& outbox, std::string* error) const {
  // Messages with no group pending are left out of the text, so they are gone at the next read.
  const FileStatus written = files_->RewriteFile(path_, OutboxText(outbox));
  if (!written && error) *error = written.reason();
  return written.ok();
}

bool OutboxFile::Persist(std::string* error) const {
  const FileStatus persisted = files_->Persist(path_);
  if (!persisted && error) *error = persisted.reason();
  return persisted.ok();
}

}  // namespace xlpush
