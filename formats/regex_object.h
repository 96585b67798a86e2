// One regular-expression search over a GBK subject: options, pattern, subject and the matches
// found. Patterns follow ECMAScript (3rd edition) over UTF-16 (see platform/regex_engine.h); the
// object converts GBK pattern and subject to UTF-16 and the results back. Copies share the last
// search. No operation reports an error: a refused pattern makes Match return false, after which
// MatchCount is 0 and the text operations give empty text.
#pragma once

#include <memory>
#include <string_view>

#include "base/text.h"

namespace xlpush {

class RegexObject {
 public:
  // Runs a new search, replacing the previous one. With quoteMarker, every "#引号" in the
  // pattern stands for a double quote. True when the engine accepted the pattern, whether or not
  // anything matched.
  bool Match(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
             bool multiline = true, bool global = true, bool quoteMarker = false);

  // Has no effect.
  void Reserved(int value);

  // The pattern of the last search (after the quote marker was replaced), also when the engine
  // refused it; empty before the first Match.
  Text GetPattern() const;

  // The subject of the last search with its matches (all of them when global is on, else the
  // first) replaced by `replacement`, in which $1 to $9 (and $nn up to the number of groups)
  // stand for groups, $& for the match, $` and $' for the text before and after it and $$ for
  // "$". Empty when there is no accepted search.
  Text ReplaceMatches(std::string_view replacement) const;

  // The number of matches of the last search; 0 when there is none or it was refused.
  int MatchCount() const;

  // The bytes of match matchIndex (1-based) and, in *position, their 0-based byte offset in the
  // subject. Empty text and position 0 for an index outside the matches.
  Text MatchText(int matchIndex, int* position = nullptr) const;

  // The bytes of group groupIndex (1-based) of match matchIndex (1-based) and, in *position,
  // their 0-based byte offset in the subject. Empty text and position 0 for an index outside the
  // range or a group that took no part in the match.
  Text SubmatchText(int matchIndex, int groupIndex, int* position = nullptr) const;

  // The number of capturing groups of the pattern when the last search found a match, else 0.
  int SubmatchCount() const;

 private:
  struct Search;
  std::shared_ptr<const Search> search_;
};

}  // namespace xlpush
