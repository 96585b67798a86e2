// The regular-expression engine of both systems: patterns compiled by regex_compile.cc, matched
// by a backtracking machine with its own stack of choice points (no recursion per unit of the
// subject, so long subjects cost heap, not the thread's stack).
//
// Backtracking can take exponential time on patterns such as "(a*)*b"; a search is therefore
// bounded in steps (ten million, and a hundred more per unit of the subject, for all its matches
// together) and in stack entries, like PCRE2's match limit. A search that reaches a bound fails
// as a whole (Search returns false) rather than reporting the matches
// found before it, so a caller never takes a cut-short answer for a complete one.
#include <cstdint>
#include <utility>

#include "platform/regex_engine.h"
#include "platform/regex_program.h"

namespace xlpush::regex {
namespace {

constexpr uint64_t kStepLimit = 10000000;
constexpr uint64_t kStepsPerUnit = 100;
constexpr size_t kStackLimit = size_t{1} << 22;  // entries of 8 bytes: 32 MiB
constexpr uint32_t kUnset = UINT32_MAX;
constexpr uint32_t kRestore = 0x80000000u;  // a stack entry that gives a slot its old value back

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c | 0x20) : c; }

bool InRanges(const UnitClass& set, char16_t c) {
  for (const auto& [lo, hi] : set.ranges) {
    if (c < lo) return false;  // sorted by their lower ends
    if (c <= hi) return true;
  }
  return false;
}

class Matcher {
 public:
  enum class Outcome { kMatch, kNone, kLimit };

  Matcher(const Program& program, std::u16string_view subject)
      : p_(program),
        s_(subject),
        slots_(program.slots, kUnset),
        stepLimit_(kStepLimit + kStepsPerUnit * subject.size()) {
    // A match can only start at the unit the program must read first, when there is one such
    // unit: starts elsewhere are skipped without running the machine.
    size_t pc = 0;
    while (p_.code[pc].op == Op::kSave) ++pc;
    if (p_.code[pc].op == Op::kUnit) first_ = &p_.code[pc];
  }

  // The leftmost match that starts at `from` or later; its groups in *match.
  Outcome Find(size_t from, Match* match) {
    for (size_t start = from; start <= s_.size(); ++start) {
      if (first_ != nullptr) {
        while (start < s_.size() && !UnitMatches(*first_, s_[start])) ++start;
        if (start == s_.size()) break;
      }
      uint32_t end = 0;
      if (Run(0, static_cast<uint32_t>(start), 0, &end)) {
        match->whole = {start, end, true};
        match->groups.assign(p_.groups, Span{});
        for (size_t g = 1; g <= p_.groups; ++g) {
          const uint32_t b = slots_[2 * g], e = slots_[2 * g + 1];
          if (b != kUnset && e != kUnset) match->groups[g - 1] = {b, e, true};
        }
        stack_.clear();
        slots_.assign(p_.slots, kUnset);
        return Outcome::kMatch;
      }
      if (limited_) return Outcome::kLimit;
    }
    return Outcome::kNone;
  }

 private:
  struct Entry {
    uint32_t pc;  // with kRestore: the slot to restore
    uint32_t pos;
  };

  bool Push(uint32_t pc, uint32_t pos) {
    if (stack_.size() >= kStackLimit) {
      limited_ = true;
      return false;
    }
    stack_.push_back({pc, pos});
    return true;
  }

  bool SetSlot(uint32_t slot, uint32_t value) {
    if (slots_[slot] == value) return true;
    if (!Push(slot | kRestore, slots_[slot])) return false;
    slots_[slot] = value;
    return true;
  }

  bool UnitMatches(const Instruction& in, char16_t c) const {
    return (in.b != 0 ? Fold(c) : c) == in.a;
  }

  bool ClassMatches(const UnitClass& set, char16_t c) const {
    bool found = InRanges(set, c);
    if (!found && p_.ignoreCase && Fold(c) != c) found = InRanges(set, Fold(c));
    if (!found && p_.ignoreCase && c >= u'a' && c <= u'z') {
      found = InRanges(set, static_cast<char16_t>(c & ~0x20));
    }
    return found != set.negated;
  }

  bool WordBefore(uint32_t pos) const { return pos > 0 && IsWordUnit(s_[pos - 1]); }
  bool WordAt(uint32_t pos) const { return pos < s_.size() && IsWordUnit(s_[pos]); }

  bool BackReference(uint32_t group, uint32_t* pos) const {
    const uint32_t b = slots_[2 * group], e = slots_[2 * group + 1];
    if (b == kUnset || e == kUnset) return true;  // a group that took no part matches empty
    const uint32_t length = e - b;
    if (s_.size() - *pos < length) return false;
    for (uint32_t k = 0; k < length; ++k) {
      char16_t x = s_[b + k], y = s_[*pos + k];
      if (p_.ignoreCase) x = Fold(x), y = Fold(y);
      if (x != y) return false;
    }
    *pos += length;
    return true;
  }

  // Runs from pc at pos until a kMatch (true, *end = the position there) or until every choice
  // point above `base` failed (false; the slots are as they were). Lookaheads run nested.
  bool Run(uint32_t pc, uint32_t pos, size_t base, uint32_t* end) {
    const size_t n = s_.size();
    for (;;) {
      if (++steps_ > stepLimit_) {
        limited_ = true;
        return false;
      }
      const Instruction& in = p_.code[pc];
      bool ok = false;
      switch (in.op) {
        case Op::kUnit:
          ok = pos < n && UnitMatches(in, s_[pos]);
          if (ok) ++pos;
          break;
        case Op::kAny:
          ok = pos < n && !IsLineTerminator(s_[pos]);
          if (ok) ++pos;
          break;
        case Op::kClass:
          ok = pos < n && ClassMatches(p_.classes[in.a], s_[pos]);
          if (ok) ++pos;
          break;
        case Op::kSplit:
          if (!Push(in.b, pos)) return false;
          pc = in.a;
          continue;
        case Op::kJump:
          pc = in.a;
          continue;
        case Op::kSave:
        case Op::kMark:
          if (!SetSlot(in.a, pos)) return false;
          ok = true;
          break;
        case Op::kClear:
          ok = true;
          for (uint32_t k = in.a; k < in.b && ok; ++k) ok = SetSlot(k, kUnset);
          if (!ok) return false;
          break;
        case Op::kProgress:
          ok = pos != slots_[in.a];
          break;
        case Op::kLineStart:
          ok = pos == 0 || (p_.multiline && IsLineTerminator(s_[pos - 1]));
          break;
        case Op::kLineEnd:
          ok = pos == n || (p_.multiline && IsLineTerminator(s_[pos]));
          break;
        case Op::kWordBoundary:
          ok = WordBefore(pos) != WordAt(pos);
          break;
        case Op::kNotWordBoundary:
          ok = WordBefore(pos) == WordAt(pos);
          break;
        case Op::kBackReference:
          ok = BackReference(in.a, &pos);
          break;
        case Op::kLookahead: {
          const size_t mark = stack_.size();
          uint32_t ignored = 0;
          const bool found = Run(pc + 1, pos, mark, &ignored);
          if (limited_) return false;
          if (found) {
            // The lookahead is atomic: its choice points go, while the entries that restore
            // the groups it set stay, so that backtracking past it undoes them.
            size_t kept = mark;
            for (size_t k = mark; k < stack_.size(); ++k) {
              if (stack_[k].pc & kRestore) stack_[kept++] = stack_[k];
            }
            stack_.resize(kept);
            if (in.b != 0) {  // negated: its match is a failure, and its groups stay unset
              while (stack_.size() > mark) {
                slots_[stack_.back().pc & ~kRestore] = stack_.back().pos;
                stack_.pop_back();
              }
            }
          }
          ok = found != (in.b != 0);
          if (ok) {
            pc = in.a;
            continue;
          }
          break;
        }
        case Op::kMatch:
          *end = pos;
          return true;
      }
      if (ok) {
        ++pc;
        continue;
      }
      // Back to the latest choice point, undoing the slots set since.
      for (;;) {
        if (stack_.size() <= base) return false;
        const Entry e = stack_.back();
        stack_.pop_back();
        if (e.pc & kRestore) {
          slots_[e.pc & ~kRestore] = e.pos;
          continue;
        }
        pc = e.pc;
        pos = e.pos;
        break;
      }
    }
  }

  const Program& p_;
  std::u16string_view s_;
  std::vector<uint32_t> slots_;
  std::vector<Entry> stack_;
  const Instruction* first_ = nullptr;
  const uint64_t stepLimit_;  // for the whole search, every match together
  uint64_t steps_ = 0;
  bool limited_ = false;
};

}  // namespace

bool Search(std::u16string_view pattern, std::u16string_view subject, const Options& options,
            SearchResult* result) {
  if (subject.size() >= kRestore) return false;  // positions must fit the stack entries
  Program program;
  if (!Compile(pattern, options.ignoreCase, options.multiline, &program)) return false;
  Matcher matcher(program, subject);
  SearchResult found;
  found.groupCount = program.groups;
  size_t offset = 0;
  while (offset <= subject.size()) {
    Match m;
    const Matcher::Outcome outcome = matcher.Find(offset, &m);
    if (outcome == Matcher::Outcome::kLimit) return false;
    if (outcome == Matcher::Outcome::kNone) break;
    const size_t b = m.whole.begin, e = m.whole.end;
    found.matches.push_back(std::move(m));
    if (!options.global) break;
    offset = e > b ? e : e + 1;
  }
  *result = std::move(found);
  return true;
}

}  // namespace xlpush::regex
