// The regular-expression engine: ECMAScript (3rd edition) patterns over UTF-16 code units.
// "." matches anything but a line terminator (LF, CR, U+2028, U+2029); with multiline, "^" and
// "$" also match after / before a line terminator, otherwise only at the start / end of the
// subject; \d, \w and \b are ASCII; \s includes the Unicode blanks (U+3000 among them); \uHHHH
// and \xHH escapes; unset groups match empty in back references. The engine may accept
// patterns beyond that dialect. Ignoring case folds ASCII letters only.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace xlpush::regex {

struct Options {
  bool ignoreCase = true;
  bool multiline = true;
  bool global = true;  // every match, not only the first
};

// A span in the subject, in UTF-16 code units.
struct Span {
  size_t begin = 0;
  size_t end = 0;
  bool matched = false;  // false for a group that took no part in the match
};

struct Match {
  Span whole;
  std::vector<Span> groups;  // one per capturing group of the pattern, in order
};

struct SearchResult {
  size_t groupCount = 0;  // capturing groups of the pattern
  std::vector<Match> matches;
};

// Compiles `pattern` and collects its matches in `subject` (after an empty match the next search
// starts one unit later). False, with *result untouched, when the engine refuses the pattern or
// the search fails (for instance when a backtracking limit is reached).
bool Search(std::u16string_view pattern, std::u16string_view subject, const Options& options,
            SearchResult* result);

}  // namespace xlpush::regex
