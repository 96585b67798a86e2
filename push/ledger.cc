#include "push/ledger.h"

#include <algorithm>

namespace xlpush {
namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? digits.substr(digits.size() - 1) : digits.substr(first);
}

// Both digit texts without leading zeros.
bool Greater(std::string_view a, std::string_view b) {
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

// Makes *greatest the greater of itself and `line` when `line` is a number.
void Consider(std::string_view line, Text* greatest) {
  if (!AllDigits(line)) return;
  const std::string_view number = WithoutLeadingZeros(line);
  if (greatest->empty() || Greater(number, *greatest)) *greatest = Text(number);
}

}  // namespace

LedgerSnapshot::LedgerSnapshot(std::string_view content, bool readable)
    : text_(content.substr(0, content.find('\0'))), readable_(readable) {}

size_t FindLastLine(std::string_view text, std::string_view line) {
  const size_t m = line.size();
  if (m == 0 || m > text.size()) return std::string_view::npos;
  auto whole = [&](size_t at) {
    return (at == 0 || IsBreak(text[at - 1])) && (at + m == text.size() || IsBreak(text[at + m]));
  };
  if (m == 1) {
    for (size_t at = text.size(); at-- > 0;) {
      if (text[at] == line[0] && whole(at)) return at;
    }
    return std::string_view::npos;
  }
  // A search from the end that looks at the pair of bytes starting each candidate window (after
  // the skipping search of glibc's memmem, mirrored). `first[h]` is 1 + the smallest offset in
  // `line` of a pair with hash h, 0 when no pair of `line` has it: windows whose start pair is
  // in no place of `line` are passed over m - 1 at a time, with a step that does not depend on
  // the table, so the processor runs ahead. Ids are mostly digits, which defeat skips by single
  // bytes; pairs of digits are varied enough, and each pair of two digits has a hash of its own.
  auto hash = [](char a, char b) {
    return static_cast<uint8_t>(static_cast<unsigned>(static_cast<unsigned char>(a)) * 16u +
                                static_cast<unsigned char>(b));
  };
  const size_t recorded = std::min<size_t>(m - 1, 255);  // offsets 0 .. recorded - 1
  uint8_t first[256] = {};
  for (size_t i = recorded; i-- > 0;)
    first[hash(line[i], line[i + 1])] = static_cast<uint8_t>(i + 1);
  const size_t skip = recorded;
  size_t at = text.size() - m;
  for (;;) {
    uint8_t found;
    while ((found = first[hash(text[at], text[at + 1])]) == 0) {
      if (at < skip) return std::string_view::npos;
      at -= skip;
    }
    if (found > 1) {
      // The pair sits `found - 1` bytes into the line: the latest window that could hold it there.
      if (at < found - 1u) return std::string_view::npos;
      at -= found - 1u;
      continue;
    }
    if (text.compare(at, m, line) == 0 && whole(at)) return at;
    if (at == 0) return std::string_view::npos;
    --at;
  }
}

bool LedgerSnapshot::IsNew(std::string_view id) const {
  id = id.substr(0, id.find('\0'));  // an id is a text: it ends at its first zero byte
  if (id.empty()) return false;
  // No line holds a line break.
  if (id.find_first_of("\r\n") != std::string_view::npos) return true;
  return FindLastLine(text_, id) == std::string_view::npos;
}

const Text& LedgerSnapshot::GreatestNumber() const {
  if (greatestKnown_) return greatest_;
  greatestKnown_ = true;
  const std::string_view text(text_);
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsBreak(text[i])) {
      if (i > begin) Consider(text.substr(begin, i - begin), &greatest_);
      begin = i + 1;
    }
  }
  return greatest_;
}

bool NumberAbove(std::string_view id, std::string_view greatest) {
  return !greatest.empty() && AllDigits(id) && Greater(WithoutLeadingZeros(id), greatest);
}

IdLedger::IdLedger(FileSystem& files, Text path) : files_(&files), path_(std::move(path)) {}

std::vector<Text> LedgerIds(std::string_view text) {
  std::vector<Text> ids;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsBreak(text[i])) {
      if (i > begin) ids.emplace_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return ids;
}

LedgerSnapshot IdLedger::Read(std::string* error) const {
  Bytes content;
  const FileStatus read = files_->ReadWholeFile(path_, &content);
  if (read) return LedgerSnapshot(content);
  // A missing file is an empty ledger; one that exists but cannot be read must not be replaced
  // by the new ids alone.
  if (!read.missing() && error) *error = read.reason();
  return LedgerSnapshot({}, read.missing());
}

std::vector<Text> IdLedger::Ids() const {
  Bytes content;
  if (!files_->ReadWholeFile(path_, &content)) return {};
  return LedgerIds(TextOf(content));
}

bool IdLedger::IsNew(std::string_view id) const { return Read().IsNew(id); }

bool IdLedger::Record(const std::vector<Text>& ids, std::string* error) const {
  LedgerSnapshot snapshot = Read();
  return Record(ids, &snapshot, error);
}

bool IdLedger::Record(const std::vector<Text>& ids, LedgerSnapshot* snapshot,
                      std::string* error) const {
  if (!snapshot->readable_) {
    if (error) *error = "unreadable";
    return false;
  }
  Text content = snapshot->text_;
  std::vector<std::string_view> added;
  for (const Text& given : ids) {
    // Written up to its first zero byte: a zero in the file would end the ledger's text there and
    // hide every id recorded after it.
    const std::string_view id = std::string_view(given).substr(0, given.find('\0'));
    if (id.empty()) continue;
    if (!content.empty() && !IsBreak(content.back())) content += "\r\n";
    content += id;
    added.push_back(id);
  }
  if (added.empty()) return true;
  if (const FileStatus written = files_->RewriteFile(path_, content); !written) {
    if (error) *error = written.reason();
    return false;
  }
  snapshot->text_ = std::move(content);
  if (snapshot->greatestKnown_) {
    for (const std::string_view id : added) Consider(id, &snapshot->greatest_);
  }
  return true;
}

}  // namespace xlpush
