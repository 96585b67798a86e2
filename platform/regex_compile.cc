// Pattern to program: a recursive-descent parser builds a small tree, which is then laid out as
// instructions. Quantified atoms are laid out once per mandatory iteration, so the size of a
// program is bounded (kMaxInstructions) rather than the counts of its quantifiers; nesting is
// bounded too, so that neither the parser nor the lookahead matcher runs out of stack.
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/regex_program.h"

namespace xlpush::regex {
namespace {

constexpr size_t kMaxInstructions = 200000;
constexpr int kMaxNesting = 200;
constexpr uint32_t kUnbounded = UINT32_MAX;
constexpr uint32_t kMaxCount = 1000000;  // larger counts are clamped; the size limit refuses them

using Ranges = std::vector<std::pair<char16_t, char16_t>>;

const Ranges& DigitRanges() {
  static const Ranges r = {{u'0', u'9'}};
  return r;
}
const Ranges& WordRanges() {
  static const Ranges r = {{u'0', u'9'}, {u'A', u'Z'}, {u'_', u'_'}, {u'a', u'z'}};
  return r;
}
// ECMAScript's white space and line terminators, sorted.
const Ranges& BlankRanges() {
  static const Ranges r = {{0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                           {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                           {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
  return r;
}

// The units outside sorted, disjoint ranges.
Ranges Complement(const Ranges& in) {
  Ranges out;
  uint32_t next = 0;
  for (const auto& [lo, hi] : in) {
    if (lo > next) out.emplace_back(static_cast<char16_t>(next), static_cast<char16_t>(lo - 1));
    next = static_cast<uint32_t>(hi) + 1;
  }
  if (next <= 0xFFFF) out.emplace_back(static_cast<char16_t>(next), char16_t{0xFFFF});
  return out;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
int HexValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

struct Node {
  enum class Kind {
    kEmpty,
    kUnit,
    kAny,
    kClass,
    kAssertion,
    kBackReference,
    kGroup,
    kLookahead,
    kAlternation,
    kSequence,
    kRepeat
  };
  Kind kind = Kind::kEmpty;
  char16_t unit = 0;
  Op assertion = Op::kLineStart;
  UnitClass set;
  uint32_t number = 0;   // group number (0: not capturing) or back reference
  bool negated = false;  // lookahead
  uint32_t min = 1, max = 1;
  bool greedy = true;
  uint32_t firstGroup = 0, endGroup = 0;  // the capturing groups inside, [first, end)
  // The class's index in the program once laid out: the copies of a repeated atom share it.
  mutable uint32_t classIndex = UINT32_MAX;
  std::vector<std::unique_ptr<Node>> children;
};
using NodePtr = std::unique_ptr<Node>;

class Parser {
 public:
  explicit Parser(std::u16string_view p) : p_(p), totalGroups_(CountGroups(p)) {}

  // The whole pattern, or null when it is refused.
  NodePtr Parse() {
    NodePtr root = Disjunction(0);
    if (!root || i_ != p_.size()) return nullptr;  // an unmatched ")"
    return root;
  }
  uint32_t groups() const { return nextGroup_ - 1; }

 private:
  // Capturing groups: every "(" not followed by "?", outside classes and escapes.
  static uint32_t CountGroups(std::u16string_view p) {
    uint32_t n = 0;
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
      const char16_t c = p[i];
      if (c == u'\\') {
        ++i;
      } else if (inClass) {
        inClass = c != u']';
      } else if (c == u'[') {
        inClass = true;
      } else if (c == u'(' && (i + 1 >= p.size() || p[i + 1] != u'?')) {
        ++n;
      }
    }
    return n;
  }

  bool AtEnd() const { return i_ >= p_.size(); }
  char16_t Peek(size_t ahead = 0) const { return i_ + ahead < p_.size() ? p_[i_ + ahead] : 0; }

  NodePtr Disjunction(int depth) {
    if (depth > kMaxNesting) return nullptr;
    const uint32_t first = nextGroup_;
    NodePtr alt = Alternative(depth);
    if (!alt) return nullptr;
    if (Peek() != u'|' || AtEnd()) return alt;
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::kAlternation;
    node->children.push_back(std::move(alt));
    while (!AtEnd() && Peek() == u'|') {
      ++i_;
      NodePtr next = Alternative(depth);
      if (!next) return nullptr;
      node->children.push_back(std::move(next));
    }
    node->firstGroup = first;
    node->endGroup = nextGroup_;
    return node;
  }

  NodePtr Alternative(int depth) {
    const uint32_t first = nextGroup_;
    auto seq = std::make_unique<Node>();
    seq->kind = Node::Kind::kSequence;
    while (!AtEnd() && Peek() != u'|' && Peek() != u')') {
      NodePtr term = Term(depth);
      if (!term) return nullptr;
      seq->children.push_back(std::move(term));
    }
    seq->firstGroup = first;
    seq->endGroup = nextGroup_;
    return seq;
  }

  // "{n}", "{n,}" or "{n,m}" at the cursor: its length, 0 when the brace is a plain unit.
  size_t BraceLength(uint32_t* min, uint32_t* max) const {
    size_t j = i_ + 1;
    auto number = [&](uint32_t* out) {
      const size_t from = j;
      uint64_t v = 0;
      while (j < p_.size() && IsDigit(p_[j])) {
        v = std::min<uint64_t>(v * 10 + (p_[j] - u'0'), kMaxCount);
        ++j;
      }
      *out = static_cast<uint32_t>(v);
      return j > from;
    };
    uint32_t lo = 0, hi = 0;
    if (!number(&lo)) return 0;
    hi = lo;
    if (j < p_.size() && p_[j] == u',') {
      ++j;
      if (!number(&hi)) hi = kUnbounded;
    }
    if (j >= p_.size() || p_[j] != u'}') return 0;
    *min = lo;
    *max = hi;
    return j + 1 - i_;
  }

  bool AtQuantifier() const {
    uint32_t lo, hi;
    const char16_t c = Peek();
    return !AtEnd() &&
           (c == u'*' || c == u'+' || c == u'?' || (c == u'{' && BraceLength(&lo, &hi)));
  }

  NodePtr Term(int depth) {
    const uint32_t first = nextGroup_;
    bool quantifiable = true;
    NodePtr atom = Atom(depth, &quantifiable);
    if (!atom) return nullptr;
    if (!AtQuantifier()) return atom;
    if (!quantifiable) return nullptr;
    uint32_t min = 1, max = 1;
    switch (Peek()) {
      case u'*':
        min = 0, max = kUnbounded, ++i_;
        break;
      case u'+':
        min = 1, max = kUnbounded, ++i_;
        break;
      case u'?':
        min = 0, max = 1, ++i_;
        break;
      default:
        i_ += BraceLength(&min, &max);
    }
    if (min > max) return nullptr;
    bool greedy = true;
    if (!AtEnd() && Peek() == u'?') {
      greedy = false;
      ++i_;
    }
    if (AtQuantifier()) return nullptr;  // "a**", "a{2}{3}": nothing to repeat
    auto node = std::make_unique<Node>();
    node->kind = Node::Kind::kRepeat;
    node->min = min;
    node->max = max;
    node->greedy = greedy;
    node->firstGroup = first;
    node->endGroup = nextGroup_;
    node->children.push_back(std::move(atom));
    return node;
  }

  static NodePtr Make(Node::Kind kind) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    return n;
  }
  static NodePtr Unit(char16_t c) {
    NodePtr n = Make(Node::Kind::kUnit);
    n->unit = c;
    return n;
  }
  static NodePtr Assertion(Op op) {
    NodePtr n = Make(Node::Kind::kAssertion);
    n->assertion = op;
    return n;
  }
  static NodePtr ClassOf(const Ranges& ranges, bool negated) {
    NodePtr n = Make(Node::Kind::kClass);
    n->set.ranges = ranges;
    n->set.negated = negated;
    return n;
  }

  NodePtr Atom(int depth, bool* quantifiable) {
    const char16_t c = p_[i_++];
    switch (c) {
      case u'^':
        *quantifiable = false;
        return Assertion(Op::kLineStart);
      case u'$':
        *quantifiable = false;
        return Assertion(Op::kLineEnd);
      case u'.':
        return Make(Node::Kind::kAny);
      case u'*':
      case u'+':
      case u'?':
        return nullptr;  // nothing to repeat
      case u'{': {
        --i_;
        uint32_t lo, hi;
        if (BraceLength(&lo, &hi)) return nullptr;
        ++i_;
        return Unit(c);
      }
      case u'(':
        return Group(depth);
      case u'[':
        return Class();
      case u'\\':
        return Escape(quantifiable);
      default:
        return Unit(c);
    }
  }

  NodePtr Group(int depth) {
    NodePtr node;
    if (Peek() == u'?' && !AtEnd()) {
      const char16_t kind = Peek(1);
      if (i_ + 1 >= p_.size()) return nullptr;
      if (kind == u':') {
        node = Make(Node::Kind::kGroup);
      } else if (kind == u'=' || kind == u'!') {
        node = Make(Node::Kind::kLookahead);
        node->negated = kind == u'!';
      } else {
        return nullptr;
      }
      i_ += 2;
    } else {
      node = Make(Node::Kind::kGroup);
      node->number = nextGroup_++;
    }
    node->firstGroup = node->number != 0 ? node->number : nextGroup_;
    NodePtr body = Disjunction(depth + 1);
    if (!body || AtEnd() || Peek() != u')') return nullptr;
    ++i_;
    node->endGroup = nextGroup_;
    node->children.push_back(std::move(body));
    return node;
  }

  // After "\" (outside a class).
  NodePtr Escape(bool* quantifiable) {
    if (AtEnd()) return nullptr;  // a trailing backslash
    const char16_t e = Peek();
    if (e == u'b' || e == u'B') {
      ++i_;
      *quantifiable = false;
      return Assertion(e == u'b' ? Op::kWordBoundary : Op::kNotWordBoundary);
    }
    if (e >= u'1' && e <= u'9') {
      uint32_t n = static_cast<uint32_t>(e - u'0');
      if (n > totalGroups_) return nullptr;
      ++i_;
      // The longest run of digits that still names a group; further digits are plain units.
      while (!AtEnd() && IsDigit(Peek()) && n * 10 + (Peek() - u'0') <= totalGroups_) {
        n = n * 10 + (p_[i_++] - u'0');
      }
      NodePtr ref = Make(Node::Kind::kBackReference);
      ref->number = n;
      return ref;
    }
    Ranges ranges;
    bool negated = false;
    if (ClassEscape(&ranges, &negated)) return ClassOf(ranges, negated);
    char16_t unit;
    if (!UnitEscape(&unit)) return nullptr;
    return Unit(unit);
  }

  // \d \D \w \W \s \S at the cursor (after "\"): consumes it and gives its ranges.
  bool ClassEscape(Ranges* ranges, bool* negated) {
    const char16_t e = Peek();
    const Ranges* r = nullptr;
    switch (e | 0x20) {
      case u'd':
        r = &DigitRanges();
        break;
      case u'w':
        r = &WordRanges();
        break;
      case u's':
        r = &BlankRanges();
        break;
      default:
        return false;
    }
    ++i_;
    *ranges = *r;
    *negated = e >= u'A' && e <= u'Z';
    return true;
  }

  // A single-unit escape at the cursor (after "\"), consumed; false when refused. "\c" before a
  // non-letter is the backslash itself, and the "c" is read again as a unit of its own.
  bool UnitEscape(char16_t* unit) {
    const char16_t e = p_[i_++];
    switch (e) {
      case u'f':
        *unit = 0x0C;
        return true;
      case u'n':
        *unit = 0x0A;
        return true;
      case u'r':
        *unit = 0x0D;
        return true;
      case u't':
        *unit = 0x09;
        return true;
      case u'v':
        *unit = 0x0B;
        return true;
      case u'c':
        if (IsAsciiLetter(Peek()) && !AtEnd()) {
          *unit = static_cast<char16_t>(p_[i_++] % 32);
        } else {
          --i_;
          *unit = u'\\';
        }
        return true;
      case u'x':
      case u'u': {
        const size_t digits = e == u'x' ? 2 : 4;
        uint32_t v = 0;
        for (size_t k = 0; k < digits; ++k) {
          const int h = i_ + k < p_.size() ? HexValue(p_[i_ + k]) : -1;
          if (h < 0) {
            *unit = e;  // not an escape after all: the letter itself
            return true;
          }
          v = v * 16 + static_cast<uint32_t>(h);
        }
        i_ += digits;
        *unit = static_cast<char16_t>(v);
        return true;
      }
      case u'0':
        if (IsDigit(Peek()) && !AtEnd()) return false;  // no octal escapes
        *unit = 0;
        return true;
      default:
        if (IsDigit(e)) return false;
        *unit = e;  // an escaped unit without a meaning of its own stands for itself
        return true;
    }
  }

  NodePtr Class() {
    NodePtr node = Make(Node::Kind::kClass);
    if (!AtEnd() && Peek() == u'^') {
      node->set.negated = true;
      ++i_;
    }
    Ranges& ranges = node->set.ranges;
    for (;;) {
      if (AtEnd()) return nullptr;  // unterminated
      if (Peek() == u']') {
        ++i_;
        break;
      }
      Ranges escaped;
      char16_t lo;
      const int kind = ClassAtom(&lo, &escaped);
      if (kind < 0) return nullptr;
      if (kind == 1) {
        ranges.insert(ranges.end(), escaped.begin(), escaped.end());
        continue;
      }
      if (Peek() == u'-' && Peek(1) != u']' && i_ + 1 < p_.size()) {
        ++i_;
        char16_t hi;
        const int hiKind = ClassAtom(&hi, &escaped);
        if (hiKind < 0) return nullptr;
        if (hiKind == 1) {  // "[a-\d]": the dash is a unit of its own
          ranges.emplace_back(lo, lo);
          ranges.emplace_back(u'-', u'-');
          ranges.insert(ranges.end(), escaped.begin(), escaped.end());
          continue;
        }
        if (lo > hi) return nullptr;
        ranges.emplace_back(lo, hi);
      } else {
        ranges.emplace_back(lo, lo);
      }
    }
    return node;
  }

  // One unit of a class (0, in *unit) or a class escape (1, its ranges in *ranges); -1 refused.
  int ClassAtom(char16_t* unit, Ranges* ranges) {
    const char16_t c = p_[i_++];
    if (c != u'\\') {
      *unit = c;
      return 0;
    }
    if (AtEnd()) return -1;
    bool negated = false;
    if (ClassEscape(ranges, &negated)) {
      if (negated) *ranges = Complement(*ranges);
      return 1;
    }
    if (Peek() == u'b') {
      ++i_;
      *unit = 0x08;
      return 0;
    }
    if (Peek() == u'B') {  // no assertion inside a class: the letter
      ++i_;
      *unit = u'B';
      return 0;
    }
    return UnitEscape(unit) ? 0 : -1;
  }

  std::u16string_view p_;
  size_t i_ = 0;
  uint32_t totalGroups_;
  uint32_t nextGroup_ = 1;
};

bool CanBeEmpty(const Node& n) {
  switch (n.kind) {
    case Node::Kind::kUnit:
    case Node::Kind::kAny:
    case Node::Kind::kClass:
      return false;
    case Node::Kind::kGroup:
      return CanBeEmpty(*n.children[0]);
    case Node::Kind::kRepeat:
      return n.min == 0 || CanBeEmpty(*n.children[0]);
    case Node::Kind::kSequence:
      for (const NodePtr& c : n.children) {
        if (!CanBeEmpty(*c)) return false;
      }
      return true;
    case Node::Kind::kAlternation:
      for (const NodePtr& c : n.children) {
        if (CanBeEmpty(*c)) return true;
      }
      return false;
    default:
      return true;
  }
}

class Emitter {
 public:
  explicit Emitter(Program* program) : p_(program) {}

  bool Emit(const Node& n) {
    if (!ok_) return false;
    switch (n.kind) {
      case Node::Kind::kEmpty:
        break;
      case Node::Kind::kUnit: {
        char16_t c = n.unit;
        const bool letter = IsAsciiLetter(c);
        if (p_->ignoreCase && letter) c |= 0x20;
        Add({Op::kUnit, c, p_->ignoreCase && letter ? 1u : 0u});
        break;
      }
      case Node::Kind::kAny:
        Add({Op::kAny});
        break;
      case Node::Kind::kClass:
        if (n.classIndex == UINT32_MAX) {
          n.classIndex = static_cast<uint32_t>(p_->classes.size());
          p_->classes.push_back(Sorted(n.set));
        }
        Add({Op::kClass, n.classIndex});
        break;
      case Node::Kind::kAssertion:
        Add({n.assertion});
        break;
      case Node::Kind::kBackReference:
        Add({Op::kBackReference, n.number});
        break;
      case Node::Kind::kGroup:
        if (n.number != 0) Add({Op::kSave, 2 * n.number});
        Emit(*n.children[0]);
        if (n.number != 0) Add({Op::kSave, 2 * n.number + 1});
        break;
      case Node::Kind::kLookahead: {
        const size_t at = Add({Op::kLookahead, 0, n.negated ? 1u : 0u});
        Emit(*n.children[0]);
        Add({Op::kMatch});
        Patch(at, Here());
        break;
      }
      case Node::Kind::kSequence:
        for (const NodePtr& c : n.children) Emit(*c);
        break;
      case Node::Kind::kAlternation: {
        std::vector<size_t> jumps;
        for (size_t k = 0; k < n.children.size(); ++k) {
          size_t split = SIZE_MAX;
          if (k + 1 < n.children.size()) split = Add({Op::kSplit});
          if (split != SIZE_MAX && ok_) p_->code[split].a = Here();
          Emit(*n.children[k]);
          if (k + 1 < n.children.size()) {
            jumps.push_back(Add({Op::kJump}));
            if (split != SIZE_MAX && ok_) p_->code[split].b = Here();
          }
        }
        for (size_t j : jumps) Patch(j, Here());
        break;
      }
      case Node::Kind::kRepeat:
        Repeat(n);
        break;
    }
    return ok_;
  }

 private:
  uint32_t Here() const { return static_cast<uint32_t>(p_->code.size()); }

  size_t Add(Instruction in) {
    if (!ok_ || p_->code.size() >= kMaxInstructions) {
      ok_ = false;
      return 0;
    }
    p_->code.push_back(in);
    return p_->code.size() - 1;
  }
  void Patch(size_t at, uint32_t target) {
    if (ok_) p_->code[at].a = target;
  }

  static UnitClass Sorted(UnitClass set) {
    std::sort(set.ranges.begin(), set.ranges.end());
    return set;
  }

  // One iteration of the repeated atom: its groups start unset each time.
  void Iteration(const Node& n) {
    if (n.endGroup > n.firstGroup) Add({Op::kClear, 2 * n.firstGroup, 2 * n.endGroup});
    Emit(*n.children[0]);
  }

  // A choice between one more iteration and going on: greedy tries the iteration first. An
  // iteration beyond the mandatory ones that matched nothing fails, which ends loops over
  // atoms that can match the empty text.
  void Optional(const Node& n, bool loop) {
    const bool empty = CanBeEmpty(*n.children[0]);
    const uint32_t mark = empty ? static_cast<uint32_t>(p_->slots++) : 0;
    const size_t split = Add({Op::kSplit});
    const uint32_t body = Here();
    if (empty) Add({Op::kMark, mark});
    Iteration(n);
    if (empty) Add({Op::kProgress, mark});
    if (loop) Add({Op::kJump, static_cast<uint32_t>(split)});
    if (!ok_) return;
    const uint32_t out = Here();
    p_->code[split].a = n.greedy ? body : out;
    p_->code[split].b = n.greedy ? out : body;
  }

  void Repeat(const Node& n) {
    for (uint32_t k = 0; k < n.min && ok_; ++k) Iteration(n);
    if (n.max == kUnbounded) {
      Optional(n, true);
      return;
    }
    // Up to max - min further iterations, each optional, nested so that once one is left out
    // the rest are too.
    std::vector<size_t> splits;
    const bool empty = CanBeEmpty(*n.children[0]);
    for (uint32_t k = n.min; k < n.max && ok_; ++k) {
      const uint32_t mark = empty ? static_cast<uint32_t>(p_->slots++) : 0;
      splits.push_back(Add({Op::kSplit}));
      if (ok_) p_->code[splits.back()].a = Here();
      if (empty) Add({Op::kMark, mark});
      Iteration(n);
      if (empty) Add({Op::kProgress, mark});
    }
    if (!ok_) return;
    const uint32_t out = Here();
    for (size_t s : splits) {
      Instruction& in = p_->code[s];
      in.b = out;
      if (!n.greedy) std::swap(in.a, in.b);
    }
  }

  Program* p_;
  bool ok_ = true;
};

}  // namespace

bool Compile(std::u16string_view pattern, bool ignoreCase, bool multiline, Program* program) {
  Parser parser(pattern);
  NodePtr root = parser.Parse();
  if (!root) return false;
  Program p;
  p.ignoreCase = ignoreCase;
  p.multiline = multiline;
  p.groups = parser.groups();
  p.slots = 2 * (p.groups + 1);
  Emitter emitter(&p);
  if (!emitter.Emit(*root)) return false;
  Instruction end{Op::kMatch};
  if (p.code.size() >= kMaxInstructions) return false;
  p.code.push_back(end);
  *program = std::move(p);
  return true;
}

}  // namespace xlpush::regex
