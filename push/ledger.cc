#include "push/ledger.h"

#include <algorithm>
#include <functional>

#include "platform/files.h"

namespace xlpush {

IdLedger::IdLedger() : path_(files::JoinPath(files::RunDirectory(), "id.txt")) {}

IdLedger::IdLedger(Text path) : path_(std::move(path)) {}

std::vector<Text> LedgerIds(std::string_view text) {
  std::vector<Text> ids;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > begin) ids.emplace_back(text.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return ids;
}

std::vector<Text> IdLedger::Ids() const {
  Bytes content;
  if (!files::ReadWholeFile(path_, &content)) return {};
  return LedgerIds(TextOf(content));
}

bool IdLedger::IsNew(std::string_view id) const {
  id = id.substr(0, id.find('\0'));  // an id is a text: it ends at its first zero byte
  if (id.empty()) return false;
  // No line holds a line break.
  if (id.find_first_of("\r\n") != std::string_view::npos) return true;
  Bytes content;
  if (!files::ReadWholeFile(path_, &content)) return true;
  // Scans the text in place: splitting a large ledger into lines costs far more than the read.
  std::string_view text(content);
  text = text.substr(0, text.find('\0'));
  auto is_break = [](char c) { return c == '\r' || c == '\n'; };
  const std::boyer_moore_horspool_searcher searcher(id.begin(), id.end());
  for (auto it = text.begin();;) {
    it = std::search(it, text.end(), searcher);
    if (it == text.end()) break;
    const size_t at = static_cast<size_t>(it - text.begin());
    const size_t end = at + id.size();
    if ((at == 0 || is_break(text[at - 1])) && (end == text.size() || is_break(text[end]))) {
      return false;
    }
    ++it;
  }
  return true;
}

bool IdLedger::Record(const std::vector<Text>& ids, std::string* error) const {
  Bytes content;
  // A missing file is an empty ledger; one that exists but cannot be read is left alone, since
  // rewriting it would lose the ids it holds.
  if (!files::ReadWholeFile(path_, &content) && files::Exists(path_)) {
    if (error) *error = "unreadable";
    return false;
  }
  content = TextOf(content);
  bool changed = false;
  for (const Text& given : ids) {
    // Written up to its first zero byte: a zero in the file would end the ledger's text there and
    // hide every id recorded after it.
    const Text id = TextOf(given);
    if (id.empty()) continue;
    if (!content.empty() && content.back() != '\n' && content.back() != '\r') content += "\r\n";
    content += id;
    changed = true;
  }
  if (!changed) return true;
  return files::RewriteFile(path_, content, error);
}

}  // namespace xlpush
