// The id ledger: a file (id.txt in the run directory) of the ids of the posts already pushed, in
// the order they were pushed, separated by CR LF with no line break after the last. A missing file
// is an empty ledger. Files edited by hand with LF (or CR) line ends are read the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/file_system.h"

namespace xlpush {

// One reading of the ledger, for every lookup of a cycle. Lookups search the text held from the
// end (where the recent ids are) with a skipping search over byte pairs, so that a ledger of a
// million ids is searched in about the time of a few reads of it.
class LedgerSnapshot {
 public:
  // An empty ledger.
  LedgerSnapshot() = default;
  // The ledger text `content` (taken up to its first zero byte). `readable` false: the file
  // exists but could not be read (nothing may be recorded over it).
  explicit LedgerSnapshot(std::string_view content, bool readable = true);

  // True when `id` (up to its first zero byte) is not empty and no line is exactly it: with 123
  // recorded, 12 is still new.
  bool IsNew(std::string_view id) const;

  // The greatest recorded id that is a number (one or more ASCII digits), without leading zeros
  // ("0" for zeros only); empty when no recorded id is a number. Found on the first call.
  const Text& GreatestNumber() const;

  const Text& text() const { return text_; }
  bool readable() const { return readable_; }

 private:
  friend class IdLedger;

  Text text_;
  bool readable_ = true;
  mutable bool greatestKnown_ = false;
  mutable Text greatest_;
};

// The position of the last line of `text` that is exactly `line` (lines end at CR LF, LF or CR),
// or npos. `line` holds no line break and is not empty.
size_t FindLastLine(std::string_view text, std::string_view line);

// True when `id` is a number (one or more ASCII digits) greater than the number `greatest`
// (digits without leading zeros); false when `greatest` is empty.
bool NumberAbove(std::string_view id, std::string_view greatest);

class IdLedger {
 public:
  // A ledger kept in the file at `path` (GBK) of `files`, which must outlive it.
  IdLedger(FileSystem& files, Text path);

  const Text& Path() const { return path_; }

  // Reads the file once. A missing file reads as empty; an unreadable one as empty and not
  // readable (*error, when given, receives the system's reason).
  LedgerSnapshot Read(std::string* error = nullptr) const;

  // The ids of the file as it is now (read anew on every call), empty lines dropped. A missing or
  // unreadable file gives no ids.
  std::vector<Text> Ids() const;

  // Read().IsNew(id): reads the file anew.
  bool IsNew(std::string_view id) const;

  // Appends the ids, in order, and rewrites the file atomically (the old content stays whole when
  // the rewrite fails). Each id is taken up to its first zero byte; empty ids are skipped. The
  // previous bytes are kept as they are; a CR LF goes between them and the first new id unless
  // they are empty or already end in a line break. Returns false when the file could not be
  // written (nothing is recorded then; *error, when given, receives the system's reason).
  bool Record(const std::vector<Text>& ids, std::string* error = nullptr) const;

  // The same over a snapshot taken by Read(): its text is the previous content (the file is not
  // read again), and on success the snapshot holds the new ids too. Fails without writing when
  // the snapshot was not readable (*error is then "unreadable").
  bool Record(const std::vector<Text>& ids, LedgerSnapshot* snapshot,
              std::string* error = nullptr) const;

 private:
  FileSystem* files_;
  Text path_;
};

// The ids of a ledger text: the pieces between CR LF, LF or CR, empty pieces dropped.
std::vector<Text> LedgerIds(std::string_view text);

}  // namespace xlpush
