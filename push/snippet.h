// The snippet of a post: what of its text stands in front of its link in a message.
#pragma once

#include <string_view>

#include "base/text.h"

namespace xlpush {

enum class SnippetMode {
  kHanzi,  // only the GB2312 Chinese characters, every other character dropped
  kAll,    // letters, digits and punctuation too; blanks and line breaks folded into one blank
};

struct SnippetOptions {
  int length = 10;  // in Chinese characters: the snippet holds at most 2 * length bytes
  SnippetMode mode = SnippetMode::kHanzi;
};

// The snippet of a post's GBK text (its first zero byte ends it).
// kHanzi: the first `length` Chinese characters, nothing added (a text without any gives "").
// kAll: the text with control bytes and broken characters dropped, every run of blanks (space, tab,
// CR, LF, the full-width blank) made one space and the ends trimmed, then cut at 2 * length bytes,
// never inside a double-byte character, with "…" appended when anything was cut.
Text MakeSnippet(std::string_view text, const SnippetOptions& options);

}  // namespace xlpush
