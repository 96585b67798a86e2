#include "push/snippet.h"

#include "base/text_utils.h"

namespace xlpush {
namespace {

constexpr std::string_view kFullWidthBlank = "\xa1\xa1";
constexpr std::string_view kEllipsis = "\xa1\xad";  // … in GBK

bool IsBlankByte(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// The text with its characters cleaned for kAll, before the cut.
Text CleanAll(std::string_view text) {
  Text out;
  bool pendingBlank = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t width = 1;
    bool blank = IsBlankByte(byte);
    bool keep = byte >= 0x21 && byte <= 0x7e;
    if (byte >= 0x80) {
      // A lead byte with a trail byte is one character; a lone lead byte at the end is dropped.
      if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x40) {
        width = 2;
        blank = text.substr(i, 2) == kFullWidthBlank;
        keep = !blank;
      } else {
        keep = false;
      }
    }
    if (blank) {
      pendingBlank = !out.empty();
    } else if (keep) {
      if (pendingBlank) out += ' ';
      pendingBlank = false;
      out.append(text.substr(i, width));
    }
    i += width;
  }
  return out;
}

// The longest head of `text` of at most `bytes` bytes that ends on a character boundary.
size_t CutAt(std::string_view text, size_t bytes) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t width = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    if (i + width > bytes) break;
    i += width;
  }
  return i;
}

}  // namespace

Text MakeSnippet(std::string_view text, const SnippetOptions& options) {
  text = text.substr(0, text.find('\0'));
  const size_t bytes = options.length > 0 ? static_cast<size_t>(options.length) * 2 : 0;
  if (options.mode == SnippetMode::kHanzi)
    return LeftBytes(KeepHanzi(text), static_cast<int>(bytes));
  const Text clean = CleanAll(text);
  const size_t cut = CutAt(clean, bytes);
  if (cut == clean.size()) return clean;
  Text out = clean.substr(0, cut);
  // A blank just before the cut would stand alone in front of the ellipsis.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  out += kEllipsis;
  return out;
}

}  // namespace xlpush
