#include "push/keyword_rules.h"

#include "base/text_utils.h"

namespace xlpush {
namespace {

// True when `word` occurs in `text`, both with their full-width ASCII forms made half width:
// letters without case, at character boundaries only (FindSubtext steps over double-byte
// characters and never folds their second byte).
bool Holds(std::string_view text, std::string_view word) {
  return !word.empty() && FindSubtext(text, word, 1, /*ignoreCase=*/true) > 0;
}

}  // namespace

std::vector<KeywordRules::Word> KeywordRules::Parse(std::string_view list) {
  std::vector<Word> words;
  for (const Text& piece : SplitText(list, "|")) {
    // "二手 | 转让" lists 二手 and 转让.
    const std::string_view written = TrimGbkBlanks(piece);
    Word word{Text(written), HalfWidthAscii(written)};
    if (!word.normalized.empty()) words.push_back(std::move(word));
  }
  return words;
}

KeywordRules::KeywordRules(std::string_view excluded, std::string_view required)
    : excluded_(Parse(excluded)), required_(Parse(required)) {}

KeywordRules::Decision KeywordRules::Decide(std::string_view text) const {
  if (Empty()) return {};
  const Text normalized = HalfWidthAscii(text);
  for (const Word& word : excluded_) {
    if (Holds(normalized, word.normalized)) return {Verdict::kExcluded, word.written};
  }
  if (required_.empty()) return {};
  for (const Word& word : required_) {
    if (Holds(normalized, word.normalized)) return {};
  }
  return {Verdict::kNotRequired, {}};
}

}  // namespace xlpush
