// Regular-expression engine on the standard library's ECMAScript grammar over wide strings
// (wchar_t is a UTF-16 code unit on Windows). The character classes come from our own traits, so
// that \d, \w and \b are ASCII, \s holds ECMAScript's blanks and ignoring case folds ASCII letters
// only, whatever the C runtime's locale says. "." gets ECMAScript's line terminators by
// rewriting; "[]" and "[^]" keep their ECMAScript meaning.
//
// The library's matcher recurses once per step of a match attempt, so a single match thousands of
// units long costs stack in proportion; the patterns the plug-in uses match short pieces.
// GCC 12 warns inside <regex>'s bracket matcher when instantiated with other traits (a false
// positive about a temporary of transform_primary).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <string>
#include <vector>

#include "platform/regex_engine.h"

namespace xlpush::regex {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings must be UTF-16");

bool IsBlank(wchar_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

class EcmaTraits : public std::regex_traits<wchar_t> {
 public:
  using char_class_type = unsigned;
  enum : unsigned {
    kDigit = 1 << 0,
    kWord = 1 << 1,
    kSpace = 1 << 2,
    kUpper = 1 << 3,
    kLower = 1 << 4,
    kPunct = 1 << 5,
    kCntrl = 1 << 6,
    kXdigit = 1 << 7,
    kBlank = 1 << 8,
    kPrint = 1 << 9,
    kGraph = 1 << 10,
  };

  wchar_t translate_nocase(wchar_t c) const {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  }

  template <typename It>
  char_class_type lookup_classname(It first, It last, bool icase = false) const {
    std::string name;
    for (; first != last; ++first) {
      const wchar_t c = *first;
      if (c > 0x7F) return 0;
      name.push_back(static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c));
    }
    struct Entry {
      const char* name;
      unsigned mask;
    };
    static constexpr Entry kNames[] = {
        {"d", kDigit},
        {"w", kWord},
        {"s", kSpace},
        {"digit", kDigit},
        {"space", kSpace},
        {"upper", kUpper},
        {"lower", kLower},
        {"alpha", kUpper | kLower},
        {"alnum", kUpper | kLower | kDigit},
        {"punct", kPunct},
        {"cntrl", kCntrl},
        {"xdigit", kXdigit},
        {"blank", kBlank},
        {"print", kPrint},
        {"graph", kGraph},
    };
    for (const Entry& e : kNames) {
      if (name == e.name) {
        if (icase && (e.mask == kUpper || e.mask == kLower)) return kUpper | kLower;
        return e.mask;
      }
    }
    return 0;
  }

  bool isctype(wchar_t c, char_class_type mask) const {
    const bool upper = c >= L'A' && c <= L'Z';
    const bool lower = c >= L'a' && c <= L'z';
    const bool digit = c >= L'0' && c <= L'9';
    if ((mask & kDigit) && digit) return true;
    if ((mask & kWord) && (upper || lower || digit || c == L'_')) return true;
    if ((mask & kSpace) && IsBlank(c)) return true;
    if ((mask & kUpper) && upper) return true;
    if ((mask & kLower) && lower) return true;
    if ((mask & kXdigit) && (digit || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
      return true;
    }
    if ((mask & kBlank) && (c == L' ' || c == L'\t')) return true;
    if ((mask & kCntrl) && (c < 0x20 || c == 0x7F)) return true;
    const bool graph = c > 0x20 && c < 0x7F;
    if ((mask & kGraph) && graph) return true;
    if ((mask & kPrint) && (graph || c == L' ')) return true;
    if ((mask & kPunct) && graph && !upper && !lower && !digit) return true;
    return false;
  }
};

using WideRegex = std::basic_regex<wchar_t, EcmaTraits>;
using WideMatch = std::match_results<const wchar_t*>;

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Escaped letters the library gives the ECMAScript meaning; any other escaped letter stands for
// itself, as in ECMAScript.
bool KnownEscape(char16_t c) {
  return std::u16string_view(u"dDwWsSbBfnrtvcxu").find(c) != std::u16string_view::npos;
}

// "{n}", "{n,}" or "{n,m}" at p[i]: its length, 0 when the brace is a plain character.
size_t BraceQuantifier(std::u16string_view p, size_t i) {
  size_t j = i + 1;
  const size_t digits_from = j;
  while (j < p.size() && IsDigit(p[j])) ++j;
  if (j == digits_from) return 0;
  if (j < p.size() && p[j] == u',') {
    ++j;
    while (j < p.size() && IsDigit(p[j])) ++j;
  }
  return j < p.size() && p[j] == u'}' ? j + 1 - i : 0;
}

size_t CountGroups(std::u16string_view p) {
  size_t groups = 0;
  bool in_class = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == u'\\') {
      ++i;
    } else if (in_class) {
      in_class = p[i] != u']';
    } else if (p[i] == u'[') {
      in_class = true;
      if (i + 1 < p.size() && p[i + 1] == u'^') ++i;
      if (i + 1 < p.size() && p[i + 1] == u']') {
        ++i;
        in_class = false;
      }
    } else if (p[i] == u'(' && !(i + 1 < p.size() && p[i + 1] == u'?')) {
      ++groups;
    }
  }
  return groups;
}

// The library's grammar, brought to ECMAScript's where they part: "." excludes all four line
// terminators, "[]" matches nothing and "[^]" anything, a back reference to a group that has not
// closed yet matches the empty text, "\c" before a non-letter is a backslash and a "c", an escaped
// letter without a meaning is the letter, and a quantifier on a quantifier ("a**") is refused.
// False when the pattern is refused.
bool Rewrite(std::u16string_view p, std::wstring* out) {
  const size_t total_groups = CountGroups(p);
  std::vector<size_t> open;  // capturing group numbers, or 0 for other parentheses
  std::vector<bool> closed(total_groups + 1, false);
  size_t next_group = 1;
  enum class Last { kOther, kQuantifier, kLazy } last = Last::kOther;
  out->reserve(p.size() + 16);
  bool in_class = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    if (c == u'\\') {
      if (i + 1 >= p.size()) return false;  // a trailing backslash
      const char16_t e = p[++i];
      if (!in_class && e >= u'1' && e <= u'9') {
        size_t j = i, n = 0;
        while (j < p.size() && IsDigit(p[j]) && n <= total_groups) n = n * 10 + (p[j++] - u'0');
        if (n <= total_groups && !closed[n]) {
          *out += L"(?:)";
          i = j - 1;
          last = Last::kOther;
          continue;
        }
      }
      if (e == u'c' && i + 1 < p.size() && IsAsciiLetter(p[i + 1])) {
        // A control escape, spelt as the hexadecimal escape the library knows.
        static constexpr wchar_t kHex[] = L"0123456789abcdef";
        const unsigned code = static_cast<unsigned>(p[++i]) % 32;
        *out += L"\\x";
        *out += kHex[code >> 4];
        *out += kHex[code & 15];
      } else if (e == u'c') {
        *out += L"\\\\c";
      } else if (IsAsciiLetter(e) && !KnownEscape(e)) {
        *out += static_cast<wchar_t>(e);
      } else {
        *out += L'\\';
        *out += static_cast<wchar_t>(e);
      }
      last = Last::kOther;
      continue;
    }
    if (in_class) {
      if (c == u']') in_class = false;
      *out += static_cast<wchar_t>(c);
      continue;
    }
    const bool quantifier =
        c == u'*' || c == u'+' || c == u'?' || (c == u'{' && BraceQuantifier(p, i) > 0);
    if (quantifier) {
      if (c == u'?' && last == Last::kQuantifier) {
        last = Last::kLazy;
        *out += L'?';
        continue;
      }
      if (last != Last::kOther) return false;
      const size_t len = c == u'{' ? BraceQuantifier(p, i) : 1;
      for (size_t k = 0; k < len; ++k) *out += static_cast<wchar_t>(p[i + k]);
      i += len - 1;
      last = Last::kQuantifier;
      continue;
    }
    last = Last::kOther;
    switch (c) {
      case u'[':
        if (p.substr(i, 2) == u"[]") {
          *out += L"(?!)";
          ++i;
        } else if (p.substr(i, 3) == u"[^]") {
          *out += L"[\\s\\S]";
          i += 2;
        } else {
          in_class = true;
          *out += L'[';
          if (i + 1 < p.size() && p[i + 1] == u'^') *out += static_cast<wchar_t>(p[++i]);
        }
        break;
      case u'(':
        if (i + 1 < p.size() && p[i + 1] == u'?') {
          open.push_back(0);
        } else {
          open.push_back(next_group++);
        }
        *out += L'(';
        break;
      case u')':
        if (!open.empty()) {
          if (open.back() != 0 && open.back() <= total_groups) closed[open.back()] = true;
          open.pop_back();
        }
        *out += L')';
        break;
      case u'.':
        *out += L"[^\\n\\r\\u2028\\u2029]";
        break;
      default:
        *out += static_cast<wchar_t>(c);
    }
  }
  return true;
}

}  // namespace

bool Search(std::u16string_view pattern, std::u16string_view subject, const Options& options,
            SearchResult* result) {
  try {
    auto flags = std::regex_constants::ECMAScript;
    if (options.ignoreCase) flags |= std::regex_constants::icase;
    if (options.multiline) flags |= std::regex_constants::multiline;
    std::wstring rewritten;
    if (!Rewrite(pattern, &rewritten)) return false;
    const WideRegex re(rewritten, flags);

    SearchResult found;
    found.groupCount = re.mark_count();
    const auto* begin = reinterpret_cast<const wchar_t*>(subject.data());
    const auto* end = begin + subject.size();
    size_t offset = 0;
    while (offset <= subject.size()) {
      WideMatch m;
      auto match_flags = std::regex_constants::match_default;
      if (offset > 0) match_flags |= std::regex_constants::match_prev_avail;
      if (!std::regex_search(begin + offset, end, m, re, match_flags)) break;
      Match match;
      const size_t b = offset + static_cast<size_t>(m.position(0));
      const size_t e = b + static_cast<size_t>(m.length(0));
      match.whole = {b, e, true};
      match.groups.resize(found.groupCount);
      for (size_t g = 1; g <= found.groupCount && g < m.size(); ++g) {
        if (m[g].matched) {
          const size_t gb = static_cast<size_t>(m[g].first - begin);
          match.groups[g - 1] = {gb, gb + static_cast<size_t>(m[g].length()), true};
        }
      }
      found.matches.push_back(std::move(match));
      if (!options.global) break;
      offset = e > b ? e : e + 1;
    }
    *result = std::move(found);
    return true;
  } catch (const std::exception&) {
    // Refused patterns (std::regex_error) and searches beyond the library's limits.
    return false;
  }
}

}  // namespace xlpush::regex

#pragma GCC diagnostic pop
