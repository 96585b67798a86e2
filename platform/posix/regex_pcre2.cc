// Regular-expression engine on PCRE2 (16-bit code units, no UTF mode, so that characters are
// UTF-16 code units as in ECMAScript). PCRE2's own dialect differs from ECMAScript in a few
// places, so the pattern is rewritten first: ".", "^", "$", \s and \S get ECMAScript's line
// terminators and blanks, \v is the vertical tab, and an escaped letter PCRE2 would give a
// meaning of its own (\h, \e, \p, \Q, ...) stands for the letter, as in ECMAScript.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>
#include <string>

#include "platform/regex_engine.h"

namespace xlpush::regex {
namespace {

constexpr std::u16string_view kTerminators = u"\\n\\r\\u2028\\u2029";
constexpr std::u16string_view kBlanks =
    u"\\t\\n\\x0b\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Escaped letters that mean the same in both dialects (under PCRE2_ALT_BSUX for \x and \u).
bool SharedEscape(char16_t c) {
  return std::u16string_view(u"dDwWbBfnrtcxu").find(c) != std::u16string_view::npos;
}

std::u16string Rewrite(std::u16string_view p, bool multiline) {
  std::u16string out;
  out.reserve(p.size() + 16);
  bool inClass = false;
  for (size_t i = 0; i < p.size(); ++i) {
    const char16_t c = p[i];
    if (c == u'\\') {
      if (i + 1 >= p.size()) {
        out += c;  // a trailing backslash: PCRE2 refuses it, as ECMAScript does
        break;
      }
      const char16_t e = p[++i];
      if (e == u's') {
        out += inClass ? std::u16string(kBlanks) : u"[" + std::u16string(kBlanks) + u"]";
      } else if (e == u'S' && !inClass) {
        out += u"[^" + std::u16string(kBlanks) + u"]";
      } else if (e == u'c') {
        // \cX with a letter is a control character; otherwise ECMAScript reads "\c" literally.
        if (i + 1 < p.size() && IsLetter(p[i + 1])) {
          out += u"\\c";
          out += p[++i];
        } else {
          out += u"\\\\c";
        }
      } else if (e == u'v') {
        out += u"\\x0b";
      } else if (IsLetter(e) && !SharedEscape(e) && !(inClass && e == u'S')) {
        out += e;
      } else {
        out += c;
        out += e;
      }
      continue;
    }
    if (inClass) {
      if (c == u']') inClass = false;
      out += c;
      continue;
    }
    switch (c) {
      case u'[':
        inClass = true;
        out += c;
        if (i + 1 < p.size() && p[i + 1] == u'^') out += p[++i];
        if (i + 1 < p.size() && p[i + 1] == u']') {  // "[]" and "[^]": an empty class
          out += p[++i];
          inClass = false;
        }
        break;
      case u'.':
        out += u"[^" + std::u16string(kTerminators) + u"]";
        break;
      case u'^':
        out += multiline ? u"(?:^|(?<=[" + std::u16string(kTerminators) + u"]))" : u"^";
        break;
      case u'$':
        out += multiline ? u"(?=[" + std::u16string(kTerminators) + u"]|\\z)" : u"\\z";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

bool Search(std::u16string_view pattern, std::u16string_view subject, const Options& options,
            SearchResult* result) {
  const std::u16string rewritten = Rewrite(pattern, options.multiline);
  uint32_t flags =
      PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NO_UTF_CHECK;
  if (options.ignoreCase) flags |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(), flags, &error,
                    &errorOffset, nullptr));
  if (!code) return false;
  uint32_t captures = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!data) return false;

  SearchResult found;
  found.groupCount = captures;
  const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
  size_t offset = 0;
  while (offset <= subject.size()) {
    const int rc = pcre2_match(code.get(), units, subject.size(), offset, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    Match m;
    m.whole = {ov[0], ov[1], true};
    m.groups.resize(captures);
    for (uint32_t g = 1; g <= captures; ++g) {
      if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET) {
        m.groups[g - 1] = {ov[2 * g], ov[2 * g + 1], true};
      }
    }
    found.matches.push_back(std::move(m));
    if (!options.global) break;
    offset = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
  }
  *result = std::move(found);
  return true;
}

}  // namespace xlpush::regex
