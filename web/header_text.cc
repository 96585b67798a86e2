#include "web/header_text.h"

#include <vector>

#include "base/text_utils.h"

namespace xlpush {
namespace {

using text_internal::CharLength;
using text_internal::MatchesAt;
using text_internal::UpToZero;

constexpr std::string_view kCrLf = "\r\n";

// 0-based byte of the last occurrence of `needle` that begins at or before byte `last` (0-based),
// on character boundaries; npos when there is none.
size_t FindLastAtOrBefore(std::string_view text, std::string_view needle, size_t last,
                          bool ignoreCase) {
  size_t found = std::string_view::npos;
  // Steps by whole characters from the front, so a second byte equal to the delimiter is not
  // matched; the latest hit wins, hence no early exit.
  for (size_t i = 0; i < text.size() && i <= last; i += CharLength(text, i)) {
    if (MatchesAt(text, i, needle, ignoreCase)) found = i;
  }
  return found;
}

// 0-based byte of the first occurrence that begins at or after byte `first`, on character
// boundaries counted from the start of the text (a `first` inside a double-byte character starts
// at the character after it); npos when there is none.
size_t FindFirstFrom(std::string_view text, std::string_view needle, size_t first,
                     bool ignoreCase) {
  size_t i = 0;
  while (i < first && i < text.size()) i += CharLength(text, i);
  for (; i < text.size(); i += CharLength(text, i)) {
    if (MatchesAt(text, i, needle, ignoreCase)) return i;
  }
  return std::string_view::npos;
}

Text JoinEach(const std::vector<Text>& pieces, std::string_view delimiter) {
  Text out;
  for (const Text& p : pieces) {
    out += p;
    out += delimiter;
  }
  // Drops the delimiter after the last piece; without pieces, the size test keeps the subtraction
  // from wrapping.
  if (out.size() >= delimiter.size()) out.resize(out.size() - delimiter.size());
  return out;
}

}  // namespace

Text TrimBlanks(std::string_view text) {
  text = UpToZero(text);
  size_t begin = 0;
  while (begin < text.size()) {
    if (text[begin] == ' ') {
      ++begin;
    } else if (text.compare(begin, 2, "\xa1\xa1") == 0) {
      begin += 2;
    } else {
      break;
    }
  }
  // Walk characters so that a full-width space is only recognised at a character boundary.
  size_t end = begin;
  // `end` moves only past non-blank characters: B0 A1 A1 A1 reads as B0 A1 and a full-width space,
  // so it stops at 2. Inner blanks stay.
  for (size_t i = begin; i < text.size();) {
    const size_t len = CharLength(text, i);
    const bool blank = len == 1 ? text[i] == ' ' : text.compare(i, 2, "\xa1\xa1") == 0;
    i += len;
    if (!blank) end = i;
  }
  return Text(text.substr(begin, end - begin));
}

Text NormalizeHeaderNames(std::string_view block) {
  std::vector<Text> kept;
  for (Text& line : SplitText(block, kCrLf)) {
    const size_t colon = line.find(':');
    if (colon == Text::npos) continue;
    for (size_t i = 0; i < colon; ++i) {
      if ((i == 0 || line[i - 1] == '-') && line[i] >= 'a' && line[i] <= 'z') {
        line[i] = static_cast<char>(line[i] - 32);
      }
    }
    kept.push_back(std::move(line));
  }
  return JoinEach(kept, kCrLf);
}

Text HeaderLineName(std::string_view line) {
  line = UpToZero(line);
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? Text() : TrimBlanks(line.substr(0, colon));
}

Text HeaderLineValue(std::string_view line) {
  line = UpToZero(line);
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? Text() : TrimBlanks(line.substr(colon + 1));
}

Text TextBefore(std::string_view text, std::string_view delimiter, int start, bool ignoreCase) {
  text = UpToZero(text);
  delimiter = UpToZero(delimiter);
  if (text.empty() || delimiter.empty()) return Text();
  size_t at;
  if (start >= 0) {
    at =
        FindFirstFrom(text, delimiter, start == 0 ? 0 : static_cast<size_t>(start) - 1, ignoreCase);
  } else {
    // For 5 bytes, -1 gives 4 and -5 gives 0; -6 lies before the text. Signed arithmetic lets that
    // show as a negative number.
    const long long last = static_cast<long long>(text.size()) + start;  // 0-based
    if (last < 0) return Text();
    at = FindLastAtOrBefore(text, delimiter, static_cast<size_t>(last), ignoreCase);
  }
  return at == std::string_view::npos ? Text() : Text(text.substr(0, at));
}

Text TextAfter(std::string_view text, std::string_view delimiter, int start, bool ignoreCase) {
  text = UpToZero(text);
  delimiter = UpToZero(delimiter);
  if (text.empty() || delimiter.empty()) return Text();
  size_t at;
  if (start >= 0) {
    // Mirrors TextBefore: a positive start counts back from the end. In "a:b:c", 3 gives byte 2,
    // so the colon at byte 1 is found and "b:c" returned.
    const long long last = static_cast<long long>(text.size()) - (start == 0 ? 1 : start);
    if (last < 0) return Text();
    at = FindLastAtOrBefore(text, delimiter, static_cast<size_t>(last), ignoreCase);
  } else {
    at = FindFirstFrom(text, delimiter, static_cast<size_t>(-(start + 1)), ignoreCase);
  }
  return at == std::string_view::npos ? Text() : Text(text.substr(at + delimiter.size()));
}

Text HeaderValueOf(std::string_view block, std::string_view name) {
  name = UpToZero(name);
  for (const Text& line : SplitText(block, kCrLf)) {
    // The first line with this prefix decides: if it lacks "name: ", the result is empty and later
    // lines are not tried.
    if (line.compare(0, name.size(), name) == 0) {
      return TextAfter(line, Text(name) + ": ");
    }
  }
  return Text();
}

Text CollectSetCookies(std::string_view headerText) {
  Text out;
  for (const Text& line : SplitText(headerText, kCrLf)) {
    if (TextBefore(line, ": ") != "Set-Cookie") continue;
    // Without a ";" there is no end mark for TextBetween, so the prefix is removed instead.
    if (line.find(';') == Text::npos) {
      out += TrimBlanks(ReplaceText(line, "Set-Cookie:", "", 1, -1, false));
    } else {
      out += TrimBlanks(TextBetween(line, "Set-Cookie:", ";"));
    }
    out += "; ";
  }
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

Text CookieItemName(std::string_view item) {
  item = UpToZero(item);
  return TrimBlanks(item.substr(0, item.find('=')));
}

Text RemoveDuplicates(std::string_view text, std::string_view delimiter) {
  std::vector<Text> kept;
  for (Text& piece : SplitText(text, delimiter)) {
    bool seen = false;
    // Whole pieces are compared, so "a=1" and "a=2" both stay.
    for (const Text& k : kept) seen = seen || k == piece;
    if (!seen) kept.push_back(std::move(piece));
  }
  return JoinEach(kept, UpToZero(delimiter));
}

Text MergeCookies(Text* sent, std::string_view returned) {
  auto prepare = [](std::string_view cookies) {
    Text t = TrimBlanks(cookies);
    // Trimming turns "a=1; " into "a=1;"; the blank restores the delimiter, so the ";" does not
    // stick to the value.
    if (!t.empty() && t.back() == ';') t += ' ';
    return t;
  };
  const std::vector<Text> sentItems = SplitText(prepare(sent ? *sent : Text()), "; ");
  std::vector<Text> items = SplitText(prepare(returned), "; ");
  for (const Text& s : sentItems) {
    const Text name = CookieItemName(s);
    bool known = false;
    // `items` grows as sent items are added, so of "a=1; a=2" only the first is kept.
    for (const Text& n : items) known = known || CookieItemName(n) == name;
    if (!known) items.push_back(s);
  }
  Text result;
  for (const Text& item : items) {
    // Filtered after the merge, because "b=deleted" must first keep the sent "b=2" from being
    // added.
    if (item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0) continue;
    result += item;
    result += "; ";
  }
  if (result.size() >= 2) result.resize(result.size() - 2);
  result = RemoveDuplicates(result, "; ");
  // Written last, after both inputs have been split into separate items.
  if (sent) *sent = result;
  return result;
}

}  // namespace xlpush
