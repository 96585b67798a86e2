#include "push/outbox.h"

#include "platform/files.h"

namespace xlpush {

bool OutboxFile::Read(Outbox* outbox) const {
  *outbox = Outbox();
  Bytes content;
  if (!files::ReadWholeFile(path_, &content)) return !files::Exists(path_);
  *outbox = ReadOutboxText(content).outbox;
  return true;
}

bool OutboxFile::Write(const Outbox& outbox, std::string* error) const {
  return files::RewriteFile(path_, OutboxText(outbox), error);
}

}  // namespace xlpush
