// The outbox's content and its text form in outbox.txt: every composed message that some group
// has not received yet, with those groups, and the posts held back until their link comes. GBK
// text an operator can read, one record per line, each line ending in CR LF:
//
//   # 溪岚汇社群推送的发件箱：…            the header, always the first line
//   message 1798000000          a message, composed at that time (seconds since 1970, UTC)
//   id 107                      the ids of its posts, one line each, at least one
//   text 春天来了\r#小程序…      its text, exactly one line; backslash, CR and LF as \\, \r, \n
//   group 0 0 20001@chatroom    a group still to receive it, at least one: attempts made, time
//                               of the first attempt (both 0 while none was made), the group id
//   next 1798000240             after a refused attempt: no attempt to that group before then
//   held 1798000000 2 108       a post waiting for its link: first held at, attempts made, id
//   snippet 春天来了             its snippet as last read (empty while its post never loaded)
//
// Texts and ids are escaped as the message text is. The reader takes exactly what the writer
// writes and nothing else: any other line (an unknown keyword, a field missing or out of range,
// a record out of order, a NUL byte, an unknown escape, a line cut short at the end of the file,
// an id or group listed twice) is damage, named by its line number. Damage never changes what
// the good records say: every well-formed message is kept with its well-formed groups, and every
// id any line still shows is reported, so that no post that was kept becomes new again.
//
// A file an editor re-saved as UTF-8 (with or without a byte order mark, recognised by its
// header) is read as UTF-8; one whose line ends became LF alone is read as well.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush {

struct Delivery {
  Text group;
  int attempts = 0;
  int64_t firstAttempt = 0;  // seconds since 1970; 0 while no attempt was made
  int64_t nextAttempt = 0;   // seconds since 1970: no attempt before it (0: whenever)
};

struct OutboxMessage {
  int64_t composed = 0;
  std::vector<Text> ids;
  Text text;
  std::vector<Delivery> pending;  // in the order of the group box
};

// A post that is not sent until its short link comes: its post request got no decodable answer,
// its short-link answer held no code, or the token of its cycle failed.
struct HeldPost {
  Text id;
  int64_t firstHeld = 0;  // seconds since 1970
  int attempts = 0;       // cycles that tried it, at least 1
  Text snippet;           // empty while its post never loaded (or has no Chinese text)
};

struct Outbox {
  std::vector<OutboxMessage> messages;
  std::vector<HeldPost> held;  // in the order in which they were first held

  // Deliveries (one message to one group) still waiting.
  int Waiting() const;
  // Messages whose every group has been served leave.
  void DropDelivered();
  // True when a message or a held post names `id`.
  bool Names(std::string_view id) const;
};

// The file's text (messages without pending groups left out).
Text OutboxText(const Outbox& outbox);

struct OutboxReading {
  Outbox outbox;  // the well-formed records, each id and each group once
  // Every id any line of the file names, damaged records included (a line cut short at the end
  // of the file excepted: its id may be cut too), each once, in file order.
  std::vector<Text> ids;
  // The 1-based numbers of the lines the writer would not have written, in order; a file
  // without its header counts line 1.
  std::vector<int> damagedLines;
  bool utf8 = false;  // read as a UTF-8 re-save

  bool damaged() const { return !damagedLines.empty(); }
};

// Reads the bytes of outbox.txt (zero bytes included: they are damage, not an end).
OutboxReading ReadOutboxText(std::string_view bytes);

// The header line (without its line end), GBK.
Text OutboxHeader();

}  // namespace xlpush
