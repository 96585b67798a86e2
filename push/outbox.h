// The outbox: every composed message that some group has not received yet, with those groups,
// kept in outbox.txt beside id.txt so that nothing is lost across a crash or a restart. The file
// is GBK text an operator can read, rewritten atomically like the ledger:
//
//   message 1798000000          the message, composed at that time (seconds since 1970, UTC)
//   id 107                      the ids of its posts, one line each
//   text 春天来了\r#小程序…      its text; backslash, CR and LF written as \\, \r and \n
//   group 0 0 20001@chatroom    a group still to receive it: attempts made, time of the first
//                                attempt (0: none yet), the group id (escaped like the text)
//
// Lines starting with "#" and lines not understood are passed over on reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/file_system.h"

namespace xlpush {

struct Delivery {
  Text group;
  int attempts = 0;
  int64_t firstAttempt = 0;  // seconds since 1970; 0 while no attempt was made
};

struct OutboxMessage {
  int64_t composed = 0;
  std::vector<Text> ids;
  Text text;
  std::vector<Delivery> pending;  // in the order of the group box
};

struct Outbox {
  std::vector<OutboxMessage> messages;

  // Deliveries (one message to one group) still waiting.
  int Waiting() const;
  // Messages whose every group has been served leave.
  void DropDelivered();
};

// The file's text for an outbox (messages without pending groups left out), and an outbox read
// back from such a text.
Text OutboxText(const Outbox& outbox);
Outbox ParseOutbox(std::string_view text);

class OutboxFile {
 public:
  // The outbox kept in the file at `path` (GBK) of `files`, which must outlive it.
  OutboxFile(FileSystem& files, Text path) : files_(&files), path_(std::move(path)) {}
  const Text& Path() const { return path_; }

  // A missing file is an empty outbox. False when the file exists but cannot be read (*outbox is
  // then empty and must not be written over the file; *error, when given, receives the system's
  // reason).
  bool Read(Outbox* outbox, std::string* error = nullptr) const;
  // Rewrites the file atomically; false (the old file untouched, *error the system's reason when
  // given) when it cannot be written.
  bool Write(const Outbox& outbox, std::string* error = nullptr) const;

 private:
  FileSystem* files_;
  Text path_;
};

}  // namespace xlpush
