#include "push/keyword_rules.h"

#include "base/text_utils.h"

namespace xlpush {
namespace {

// True when `word` occurs in `text` starting at a character boundary (both normalized).
bool Holds(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  for (size_t i = 0; i + word.size() <= text.size();) {
    if (text.compare(i, word.size(), word) == 0) return true;
    i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
  }
  return false;
}

// The word without ASCII or full-width blanks around it: "二手 | 转让" lists 二手 and 转让.
std::string_view TrimWord(std::string_view word) {
  size_t begin = std::string_view::npos, end = 0;
  for (size_t i = 0; i < word.size();) {
    const size_t width = static_cast<unsigned char>(word[i]) >= 0x80 && i + 1 < word.size() ? 2 : 1;
    const std::string_view ch = word.substr(i, width);
    if (ch != " " && ch != "\t" && ch != "\xa1\xa1") {
      if (begin == std::string_view::npos) begin = i;
      end = i + width;
    }
    i += width;
  }
  return begin == std::string_view::npos ? std::string_view() : word.substr(begin, end - begin);
}

}  // namespace

Text NormalizeForMatching(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80 && i + 1 < text.size()) {
      const auto trail = static_cast<unsigned char>(text[i + 1]);
      if (byte == 0xa3 && trail >= 0xa1 && trail <= 0xfe) {
        // Row 3 of GB2312 holds the full-width forms of ASCII 0x21-0x7E in order.
        const char ascii = static_cast<char>(trail - 0x80);
        out += (ascii >= 'A' && ascii <= 'Z') ? static_cast<char>(ascii - 'A' + 'a') : ascii;
      } else {
        out.append(text.substr(i, 2));
      }
      i += 2;
      continue;
    }
    out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : text[i];
    ++i;
  }
  return out;
}

std::vector<KeywordRules::Word> KeywordRules::Parse(std::string_view list) {
  std::vector<Word> words;
  for (const Text& piece : SplitText(list, "|")) {
    const std::string_view written = TrimWord(piece);
    Word word{Text(written), NormalizeForMatching(written)};
    if (!word.normalized.empty()) words.push_back(std::move(word));
  }
  return words;
}

KeywordRules::KeywordRules(std::string_view excluded, std::string_view required)
    : excluded_(Parse(excluded)), required_(Parse(required)) {}

KeywordRules::Decision KeywordRules::Decide(std::string_view text) const {
  if (Empty()) return {};
  const Text normalized = NormalizeForMatching(text);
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
