#include "push/ledger.h"

#include <algorithm>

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
  if (id.empty()) return false;
  const std::vector<Text> ids = Ids();
  return std::find(ids.begin(), ids.end(), id) == ids.end();
}

bool IdLedger::Record(const std::vector<Text>& ids) const {
  Bytes content;
  // A missing file is an empty ledger; one that exists but cannot be read is left alone, since
  // rewriting it would lose the ids it holds.
  if (!files::ReadWholeFile(path_, &content) && files::Exists(path_)) return false;
  content = TextOf(content);
  bool changed = false;
  for (const Text& id : ids) {
    if (id.empty()) continue;
    if (!content.empty() && content.back() != '\n' && content.back() != '\r') content += "\r\n";
    content += id;
    changed = true;
  }
  if (!changed) return true;
  return files::RewriteFile(path_, content);
}

}  // namespace xlpush
