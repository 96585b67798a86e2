// Text operations on GBK text. Texts end at their first zero byte; lengths and positions count
// bytes and positions are 1-based. A double-byte character is a byte of 0x80 or more followed by
// a non-zero byte. Ignoring letter case folds only the ASCII letters A-Z/a-z; the second byte of
// a double-byte character is never folded by the character-aware operations (SplitText,
// ReplaceText, FindSubtext), while FindText folds plain bytes. So a find text without letters
// matches the same with and without letter case. Every operation returns a new text.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush {

// Pieces between occurrences of `separator`, empty pieces kept; the rest after the last separator
// is a piece only when it is not empty. An empty text or maxPieces 0 gives no pieces; an empty
// separator gives the whole text as one piece. Once maxPieces pieces are cut, the rest is dropped
// (a negative maxPieces means no limit). Separators never match inside a double-byte character.
std::vector<Text> SplitText(std::string_view text, std::string_view separator = ",",
                            int maxPieces = -1);

// The first n bytes (a double-byte character may be cut); empty for n <= 0.
Text LeftBytes(std::string_view text, int n);

// At most `length` bytes from the 1-based byte `start`; empty when start < 1, start beyond the
// last byte or length <= 0.
Text MidBytes(std::string_view text, int start, int length);

// Replaces occurrences of `find` from the 1-based byte `start` on (below 1 counts as 1), at most
// `count` of them (negative: all). Replacements are never searched again. The text comes back
// unchanged when it is empty, find is empty, start lies beyond the last byte or count is 0.
Text ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                 int start = 1, int count = -1, bool caseSensitive = false);

// 1-based position of the first occurrence of `needle` at or after `start` (below 1 counts as 1),
// stepping over double-byte characters as wholes; -1 when there is none or start lies beyond the
// last byte. An empty needle gives 1 when the text from start on is not empty, else -1.
int FindSubtext(std::string_view text, std::string_view needle, int start = 1,
                bool ignoreCase = false);

struct TextPair {
  std::string_view find;
  std::string_view replacement;
};
struct ReplacePairsOptions {
  int count = -1;
  int start = 1;
  bool caseSensitive = false;
};

// ReplaceText with each pair in turn (at most five pairs; later pairs see the output of earlier
// ones); a pair with an empty find text changes nothing.
Text ReplacePairs(std::string_view text, ReplacePairsOptions options,
                  std::initializer_list<TextPair> pairs);

// The text between the first `open` at or after `start` and the first `close` after it; empty
// when either is missing. "#引号" in a marker stands for a double quote.
Text TextBetween(std::string_view text, std::string_view open, std::string_view close,
                 int start = 1, bool ignoreCase = false);

// 1-based position of the first occurrence of `needle` at or after `start` (<= 0 counts as 1),
// comparing plain bytes (a match may begin at the second byte of a double-byte character); -1
// for an empty text or needle, a start beyond the last byte, or no occurrence.
int FindText(std::string_view text, std::string_view needle, int start = 1,
             bool ignoreCase = false);

// The GB2312 Chinese characters of the text (first byte 0xB0-0xF7, second 0xA1-0xFE) in order;
// everything else is dropped.
Text KeepHanzi(std::string_view text);

// The text with the full-width forms of ASCII 0x21-0x7E (row 3 of GB2312: "２３：００", "ＡＢ",
// "＋") as their ASCII characters, as a Chinese input method types them; every other character,
// the full-width blank included, is unchanged and never split.
Text HalfWidthAscii(std::string_view text);

// The text without blanks at either end: space, tab, CR, LF and the full-width blank, the latter
// taken off only as a whole character.
std::string_view TrimGbkBlanks(std::string_view text);

// Helpers shared with the header and cookie functions.
namespace text_internal {

// The text up to its first zero byte.
std::string_view UpToZero(std::string_view text);

// Length of the character starting at byte i (1 or 2).
inline size_t CharLength(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() && text[i + 1] != 0 ? 2
                                                                                                : 1;
}

// True when `needle` occurs at byte i of `text`. With ignoreCase, ASCII letters are folded except
// where the text byte is the second byte of a double-byte character.
bool MatchesAt(std::string_view text, size_t i, std::string_view needle, bool ignoreCase);

}  // namespace text_internal

}  // namespace xlpush
