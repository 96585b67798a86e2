// The id ledger: id.txt in the run directory, the ids of the posts already pushed, in the order
// they were pushed, separated by CR LF with no line break after the last. A missing file is an
// empty ledger. Files edited by hand with LF (or CR) line ends are read the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush {

class IdLedger {
 public:
  // The ledger id.txt in the run directory.
  IdLedger();
  // A ledger kept in the file at `path` (GBK).
  explicit IdLedger(Text path);

  const Text& Path() const { return path_; }

  // The ids of the file as it is now (read anew on every call), empty lines dropped. A missing or
  // unreadable file gives no ids.
  std::vector<Text> Ids() const;

  // True when `id` (up to its first zero byte) is not empty and no line of the ledger is exactly
  // it: with 123 recorded,
  // 12 is still new. Reads the file anew.
  bool IsNew(std::string_view id) const;

  // Appends the ids, in order, and rewrites the file atomically (the old content stays whole when
  // the rewrite fails). Each id is taken up to its first zero byte; empty ids are skipped. The
  // previous bytes are kept as they are; a CR LF goes between them and the first new id unless they
  // are empty or already end in a line break. Returns false when the file could not be written
  // (nothing is recorded then; *error, when given, receives the system's reason).
  bool Record(const std::vector<Text>& ids, std::string* error = nullptr) const;

 private:
  Text path_;
};

// The ids of a ledger text: the pieces between CR LF, LF or CR, empty pieces dropped.
std::vector<Text> LedgerIds(std::string_view text);

}  // namespace xlpush
