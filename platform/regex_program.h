// The compiled form of a pattern for the backtracking matcher (regex_backtrack.cc): a list of
// instructions over UTF-16 code units, the character classes they test and the number of slots
// (two per capturing group, then one per loop that must not repeat an empty iteration).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace xlpush::regex {

enum class Op : uint8_t {
  kUnit,             // the unit `a` (with ignoreCase, either case of an ASCII letter)
  kAny,              // any unit but a line terminator
  kClass,            // a unit of classes[a]
  kSplit,            // go on at `a`; on failure, at `b`
  kJump,             // go on at `a`
  kSave,             // slot `a` = the position
  kClear,            // slots [a, b) = unset (the groups of a quantified atom, at each iteration)
  kMark,             // slot `a` = the position (where an iteration began)
  kProgress,         // fail unless the position moved past slot `a` (no empty iteration)
  kLineStart,        // "^"
  kLineEnd,          // "$"
  kWordBoundary,     // "\b"
  kNotWordBoundary,  // "\B"
  kBackReference,    // the text of group `a`, empty when the group is unset
  kLookahead,        // the program from pc + 1 up to its kMatch succeeds here (b: 1 negated); then
                     // go on at `a` with the position unchanged
  kMatch,            // the whole pattern (or the body of a lookahead) matched
};

struct Instruction {
  Op op;
  uint32_t a = 0;
  uint32_t b = 0;
};

// Ranges of units, inclusive; `negated` inverts the set.
struct UnitClass {
  std::vector<std::pair<char16_t, char16_t>> ranges;
  bool negated = false;
};

struct Program {
  std::vector<Instruction> code;
  std::vector<UnitClass> classes;
  size_t groups = 0;  // capturing groups; slots 2k and 2k+1 hold group k's begin and end (k from 1)
  size_t slots = 0;   // 2 * (groups + 1) and the loops' marks
  bool ignoreCase = false;
  bool multiline = false;
};

// Compiles `pattern`; false when it is refused (a syntax error, a back reference to a group the
// pattern does not have, or a program beyond the size or nesting limits).
bool Compile(std::u16string_view pattern, bool ignoreCase, bool multiline, Program* program);

// Line terminators ("." does not match them; "^" and "$" see them in multiline mode), the blanks
// of \s and the word units of \w and \b.
inline bool IsLineTerminator(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}
inline bool IsWordUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

}  // namespace xlpush::regex
