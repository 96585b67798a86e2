#include "base/text_utils.h"

#include <algorithm>

namespace xlpush {
namespace text_internal {

// The result is a view into the caller's bytes, so it lives no longer than they do.
std::string_view UpToZero(std::string_view text) {
  const size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

namespace {
inline unsigned char Lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}
}  // namespace

// Needs i <= text.size(), or the unsigned subtraction wraps. Character boundaries come from text,
// counted from i, and not from needle.
bool MatchesAt(std::string_view text, size_t i, std::string_view needle, bool ignoreCase) {
  if (needle.size() > text.size() - i) return false;
  if (!ignoreCase) return text.compare(i, needle.size(), needle) == 0;
  size_t k = 0;
  while (k < needle.size()) {
    if (CharLength(text, i + k) == 2) {
      // A double-byte character is compared byte for byte: its second byte is no letter. A find
      // text may end after the first byte, as in exact comparison.
      if (text[i + k] != needle[k]) return false;
      if (k + 1 < needle.size() && text[i + k + 1] != needle[k + 1]) return false;
      // k may pass the end of needle: for needle B0 at text B0 A1 it becomes 2 against a size of
      // 1, and the loop ends with a match.
      k += 2;
    } else {
      if (Lower(static_cast<unsigned char>(text[i + k])) !=
          Lower(static_cast<unsigned char>(needle[k]))) {
        return false;
      }
      k += 1;
    }
  }
  return true;
}

}  // namespace text_internal

using text_internal::CharLength;
using text_internal::MatchesAt;
using text_internal::UpToZero;

std::vector<Text> SplitText(std::string_view text, std::string_view separator, int maxPieces) {
  text = UpToZero(text);
  separator = UpToZero(separator);
  std::vector<Text> pieces;
  if (text.empty() || maxPieces == 0) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  // A negative maxPieces becomes the largest size_t, a limit that is not reached.
  const size_t limit = maxPieces < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(maxPieces);
  size_t cut = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (MatchesAt(text, i, separator, false)) {
      pieces.emplace_back(text.substr(cut, i - cut));
      // For "a|b|c" and a limit of 2, the second separator completes "b" and "c" is dropped.
      if (pieces.size() >= limit) return pieces;
      i += separator.size();
      cut = i;
    } else {
      i += CharLength(text, i);
    }
  }
  // "a|" ends with cut equal to the size, so no empty last piece is added.
  if (cut < text.size()) pieces.emplace_back(text.substr(cut));
  return pieces;
}

Text LeftBytes(std::string_view text, int n) {
  text = UpToZero(text);
  if (n <= 0) return Text();
  return Text(text.substr(0, static_cast<size_t>(n)));
}

Text MidBytes(std::string_view text, int start, int length) {
  text = UpToZero(text);
  // start is tested for being below 1 before the cast, which would turn a negative into a huge
  // value; the size test keeps substr from throwing. substr itself shortens a length that runs
  // past the end.
  if (start < 1 || static_cast<size_t>(start) > text.size() || length <= 0) return Text();
  return Text(text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(length)));
}

Text ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                 int start, int count, bool caseSensitive) {
  text = UpToZero(text);
  find = UpToZero(find);
  replacement = UpToZero(replacement);
  if (start < 1) start = 1;
  if (text.empty() || find.empty() || static_cast<size_t>(start) > text.size() || count == 0) {
    return Text(text);
  }
  Text out(text.substr(0, static_cast<size_t>(start) - 1));
  out.reserve(text.size());
  int made = 0;
  size_t i = static_cast<size_t>(start) - 1;
  while (i < text.size()) {
    if (text.size() - i < find.size()) break;
    if (MatchesAt(text, i, find, !caseSensitive)) {
      out.append(replacement);
      // The step is the length of find, not of a character. Replacing B0 in B0 A1 B0 A1 resumes at
      // the first A1, which pairs with the next B0 and so hides it from the search.
      i += find.size();
      // A negative count never equals made, so all occurrences are replaced.
      if (++made == count) break;
    } else {
      const size_t len = CharLength(text, i);
      out.append(text.substr(i, len));
      i += len;
    }
  }
  // Copies what the loop left unscanned: "xxxx" with x to y, start 2 and count 2 stops at the last
  // x and gives "xyyx".
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

int FindSubtext(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  text = UpToZero(text);
  needle = UpToZero(needle);
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > text.size()) return -1;
  if (needle.empty()) return 1;
  for (size_t i = static_cast<size_t>(start) - 1; i < text.size(); i += CharLength(text, i)) {
    if (MatchesAt(text, i, needle, ignoreCase)) return static_cast<int>(i) + 1;
  }
  return -1;
}

Text ReplacePairs(std::string_view text, ReplacePairsOptions options,
                  std::initializer_list<TextPair> pairs) {
  Text result(UpToZero(text));
  int used = 0;
  for (const TextPair& pair : pairs) {
    // Pairs with an empty find are counted too, so the sixth pair ends the loop whatever the
    // earlier ones did.
    if (used++ == 5) break;
    if (UpToZero(pair.find).empty()) continue;
    result = ReplaceText(result, pair.find, pair.replacement, options.start, options.count,
                         options.caseSensitive);
  }
  return result;
}

Text TextBetween(std::string_view text, std::string_view open, std::string_view close, int start,
                 bool ignoreCase) {
  text = UpToZero(text);
  static const Text kQuoteMarker = "#\xd2\xfd\xba\xc5";  // "#引号" in GBK
  const Text opening = ReplaceText(open, kQuoteMarker, "\"", 1, -1, true);
  const Text closing = ReplaceText(close, kQuoteMarker, "\"", 1, -1, true);
  const int p = FindSubtext(text, opening, start, ignoreCase);
  if (p < 0) return Text();
  // c is the first byte after the opening marker. In "[a][b]" with start 3, p is 4, c is 5 and q
  // is 6, so one byte, "b", is returned. If the marker ends the text, c lies past the last byte
  // and the next search gives -1.
  const int c = p + static_cast<int>(opening.size());
  const int q = FindSubtext(text, closing, c, ignoreCase);
  if (q < 0) return Text();
  return MidBytes(text, c, q - c);
}

int FindText(std::string_view text, std::string_view needle, int start, bool ignoreCase) {
  text = UpToZero(text);
  needle = UpToZero(needle);
  if (text.empty() || needle.empty()) return -1;
  if (start <= 0) start = 1;
  if (static_cast<size_t>(start) > text.size()) return -1;
  size_t found;
  if (ignoreCase) {
    auto lower = [](std::string_view s) {
      Text t(s);
      for (char& c : t) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
      return t;
    };
    // Folding keeps the length, so an offset in the folded copy is also valid in text.
    found = lower(text).find(lower(needle), static_cast<size_t>(start) - 1);
  } else {
    found = text.find(needle, static_cast<size_t>(start) - 1);
  }
  return found == std::string_view::npos ? -1 : static_cast<int>(found) + 1;
}

Text HalfWidthAscii(std::string_view text) {
  text = UpToZero(text);
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t width = CharLength(text, i);
    const auto trail = width == 2 ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (width == 2 && static_cast<unsigned char>(text[i]) == 0xa3 && trail >= 0xa1 &&
        trail <= 0xfe) {
      out += static_cast<char>(trail - 0x80);
    } else {
      out.append(text.substr(i, width));
    }
    i += width;
  }
  return out;
}

std::string_view TrimGbkBlanks(std::string_view text) {
  size_t begin = std::string_view::npos, end = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t width = CharLength(text, i);
    const std::string_view ch = text.substr(i, width);
    if (ch != " " && ch != "\t" && ch != "\r" && ch != "\n" && ch != "\xa1\xa1") {
      if (begin == std::string_view::npos) begin = i;
      end = i + width;
    }
    i += width;
  }
  return begin == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin);
}

Text KeepHanzi(std::string_view text) {
  text = UpToZero(text);
  Text out;
  size_t i = 0;
  while (i + 1 < text.size()) {
    const auto first = static_cast<unsigned char>(text[i]);
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (first >= 0xB0 && first <= 0xF7 && second >= 0xA1 && second <= 0xFE) {
      out.append(text.substr(i, 2));
      i += 2;
    } else if (first >= 0x80 && second >= 0x80) {
      // Both high bytes go together: in 81 B0 A1 the pair 81 B0 is skipped and the lone A1 is
      // left, so nothing is kept.
      i += 2;
    } else {
      // A high byte before a byte below 0x80 is passed alone here, where CharLength would count
      // two.
      i += 1;
    }
  }
  return out;
}

}  // namespace xlpush
