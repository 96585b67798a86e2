#include "push/outbox.h"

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

bool OutboxFile::Write(const Outbox& outbox, std::string* error) const {
  const FileStatus written = files_->RewriteFile(path_, OutboxText(outbox));
  if (!written && error) *error = written.reason();
  return written.ok();
}

}  // namespace xlpush
