#include "formats/script_json_read.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "formats/ascii_digits.h"
#include "formats/json_gbk.h"
#include "formats/json_node.h"

namespace xlpush::scriptjson {
namespace {

// Powers of ten up to 1e22 are exact as doubles, which ReadNumber's short path depends on. It
// indexes this table by the count of fraction digits, at most 14 there because one of its 15
// digits must stand before the point.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The x87 unit's precision when it rounds to nearest: 64 or 53 significant bits; 0 when it does
// something else or there is none. Read once per text: a host may set it as it likes.
int ExtendedPrecision() {
#if defined(__i386__) || defined(__x86_64__)
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    if ((control & 0x0C00) != 0) return 0;  // not round-to-nearest
    switch ((control >> 8) & 3) {
      case 3:
        return 64;
      case 2:
        return 53;
      default:
        return 0;
    }
  }
#endif
  return 0;
}

// The powers of ten that a 64-bit significand holds exactly.
constexpr long double kExactExtendedPowers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                                1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                                1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                                1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// The double nearest to mantissa * 10^scale (|scale| <= 27), computed with one rounding to 64
// significant bits and one to 53. The second rounding is right unless the first one landed
// exactly on a midpoint between two doubles (midpoints have 54 significant bits, so the exact
// value cannot lie on the other side of one without the rounded value being it): then false.
bool ExtendedScale(uint64_t mantissa, long scale, double* out) {
  long double x = static_cast<long double>(mantissa);
  x = scale < 0 ? x / kExactExtendedPowers[-scale] : x * kExactExtendedPowers[scale];
  uint64_t significand;
  std::memcpy(&significand, &x, sizeof significand);
  if ((significand & 0x7FF) == 0x400) return false;
  *out = static_cast<double>(x);
  return true;
}

constexpr uint64_t kPowersOfTen[] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL,
                                     1000000000000000000ULL,
                                     10000000000000000000ULL};

#if defined(__SIZEOF_INT128__)
using Wide = unsigned __int128;

// 10^-k as the first 128 bits of its binary expansion, truncated: 10^-k lies in
// [bits, bits + 1) * 2^-(first + 127), the top bit of `bits` having the weight 2^-first.
struct Reciprocal {
  Wide bits;
  int first;
};

constexpr auto kReciprocals = [] {
  std::array<Reciprocal, 23> table{};
  Wide divisor = 1;
  for (size_t k = 0; k < table.size(); ++k, divisor *= 10) {
    // Binary long division of 1 by 10^k, one digit after the point at a time.
    Wide remainder = 1;
    Wide bits = 0;
    int position = 0;
    int taken = 0;
    while (taken < 128) {
      remainder *= 2;
      ++position;
      const bool one = remainder >= divisor;
      if (one) remainder -= divisor;
      if (taken == 0 && !one) continue;
      if (taken == 0) table[k].first = position;
      bits = bits << 1 | static_cast<Wide>(one);
      ++taken;
    }
    table[k].bits = bits;
  }
  return table;
}();

// The double nearest to mantissa * 10^scale (mantissa > 0, -22 <= scale <= 19) in integers.
// Growing: the product is exact and its conversion rounds once. Shrinking: the product with the
// truncated reciprocal, T, bounds the exact value to [T, T + 2) units of its last bit, which
// decides the rounding unless the bits below the double's last one are within a unit of half
// of it: then false (the caller reads the literal the slow way).
inline bool IntegerScale(uint64_t mantissa, long scale, double* out) {
  if (scale >= 0) {
    *out = static_cast<double>(static_cast<Wide>(mantissa) * kPowersOfTen[scale]);
    return true;
  }
  const Reciprocal& r = kReciprocals[static_cast<size_t>(-scale)];
  const int lead = __builtin_clzll(mantissa);
  const uint64_t m = mantissa << lead;
  const Wide low = static_cast<Wide>(m) * static_cast<uint64_t>(r.bits);
  const Wide t = static_cast<Wide>(m) * static_cast<uint64_t>(r.bits >> 64) + (low >> 64);
  // t >= 2^126: its high word holds the double's 53 bits and 10 or 11 more; the low word is all
  // below them.
  const uint64_t high = static_cast<uint64_t>(t >> 64);
  const uint64_t rest = static_cast<uint64_t>(t);
  int shift = 63 - __builtin_clzll(high) - 52;  // bits of the high word below the double's last
  const uint64_t below = high & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  if ((below == half && rest == 0) || (below + 1 == half && rest == ~uint64_t{0})) return false;
  uint64_t bits = (high >> shift) + (below >= half ? 1 : 0);
  if (bits >> 53 != 0) {
    bits >>= 1;
    ++shift;
  }
  // t * 2^(64 - first - 127 - lead) is the value: bits * 2^(shift + 64 - first - 63 - lead).
  const int exponent = shift + 64 - r.first - 63 - lead + 52 + 1023;
  const uint64_t word = static_cast<uint64_t>(exponent) << 52 | (bits & ((uint64_t{1} << 52) - 1));
  std::memcpy(out, &word, sizeof word);
  return true;
}
#endif

// Widens through the unsigned type of the same size. Where char is signed, byte 0xB0 would
// otherwise become a huge unsigned number instead of 176, and the range tests and the decoded
// units would be wrong.
template <typename Unit>
inline unsigned U(Unit c) {
  return static_cast<std::make_unsigned_t<Unit>>(c);
}

// Only JSON's own four blanks count; other Unicode spaces are refused as unexpected characters.
inline bool IsBlankUnit(unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }

// Hex digit values of the ASCII characters, -1 for the others.
constexpr auto kHexValues = [] {
  std::array<int8_t, 128> values{};
  for (int c = 0; c < 128; ++c) {
    values[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                       : int8_t{-1};
  }
  return values;
}();

inline int HexValue(unsigned c) { return c < 128 ? kHexValues[c] : -1; }

// Units copied unchanged into a string value: for GBK bytes only ASCII ones (a byte from 0x80 up
// starts a character to decode).
template <typename Unit>
inline bool IsPlainUnit(unsigned c) {
  if constexpr (sizeof(Unit) == 1) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  } else {
    // Surrogates, paired or not, pass unchecked.
    return c >= 0x20 && c != '"' && c != '\\';
  }
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Flags (high bit of each byte) the bytes of w that end a run of plain string bytes: quote,
// backslash, control characters and bytes from 0x80 up. Only the lowest flag is exact (borrows
// may flag bytes above it), which is the one the reader needs.
inline uint64_t StringStops(uint64_t w) {
  const uint64_t quote = w ^ (kOnes * '"');
  const uint64_t backslash = w ^ (kOnes * '\\');
  const uint64_t zero_byte = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
  return (zero_byte | (w - kOnes * 0x20) | w) & kHighs;
}

// Copies n values or members bitwise; the short lists of most containers without a call.
template <typename T>
void CopyBits(T* to, T* from, size_t n) {
  if (n <= 4) {
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(static_cast<void*>(to + i), static_cast<void*>(from + i), sizeof(T));
    }
  } else {
    std::memcpy(static_cast<void*>(to), static_cast<void*>(from), n * sizeof(T));
  }
}

void* HeapBlock(size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// A stack of values or members moved in and out bitwise (none points into itself): closing a
// container moves its entries into the container's block in one copy, and the stack forgets
// them without running their destructors. Entries still on it at the end are released.
template <typename T>
class Pile {
 public:
  Pile() = default;
  Pile(const Pile&) = delete;
  Pile& operator=(const Pile&) = delete;
  ~Pile() {
    for (size_t i = 0; i < size_; ++i) data_[i].~T();
    std::free(data_);
  }
  size_t size() const { return size_; }
  T* data() { return data_; }
  T& back() { return data_[size_ - 1]; }
  // A new default entry at the end, to be filled in place.
  T* Emplace() {
    if (size_ == capacity_) Grow();
    return new (data_ + size_++) T();
  }
  // Entries from `from` on now belong elsewhere.
  void Forget(size_t from) { size_ = from; }

 private:
  void Grow() {
    const size_t capacity = capacity_ == 0 ? 64 : 2 * capacity_;
    T* data = static_cast<T*>(HeapBlock(capacity * sizeof(T)));
    if (size_ != 0)
      std::memcpy(static_cast<void*>(data), static_cast<void*>(data_), size_ * sizeof(T));
    std::free(data_);
    data_ = data;
    capacity_ = capacity;
  }
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Reads one value without recursion. Children of open containers wait on two shared stacks and
// every container is built in one piece, of its exact size, when it closes. Storage comes from the
// arena when there is one, from the heap otherwise.
template <typename Unit>
class Reader {
 public:
  Reader(const Unit* text, size_t size, JsonArena* arena)
      : begin_(text), p_(text), end_(text + size), arena_(arena) {
    if (arena_ == nullptr) wide_.resize(256);
    const int precision = ExtendedPrecision();
    extended_ = precision == 64;
    doubles_round_once_ = FLT_EVAL_METHOD == 0 || precision == 53;
  }

  bool Read(Value* out, ReadError* error);

 private:
  struct Frame {
    bool object;
    // An index and not a pointer, since the stacks may reallocate while the container is open.
    size_t start;  // first of its children on items_ or members_
  };
  // The units of the string being read: in the arena's free room, or in wide_.
  struct Units {
    char16_t* begin;
    char16_t* at;
    char16_t* limit;
  };
  // A string read: its units in the arena, or in a heap block for the value to own.
  struct Piece {
    char16_t* units;
    size_t size;
  };

  bool Fail(const char* message) {
    if (message_ == nullptr) {
      message_ = message;
      fail_at_ = p_;
    }
    return false;
  }
  bool FailEnd() { return Fail("Unexpected end of JSON text"); }
  void SkipBlanks() {
    if (p_ >= end_ || !IsBlankUnit(U(*p_))) return;
    ++p_;
    if constexpr (sizeof(Unit) == 1) {
      // Indentation: runs of spaces eight at a time.
      constexpr uint64_t kSpaces = kOnes * ' ';
      for (uint64_t word; end_ - p_ >= 8; p_ += 8) {
        std::memcpy(&word, p_, 8);
        if (word != kSpaces) break;
      }
    }
    while (p_ < end_ && IsBlankUnit(U(*p_))) ++p_;
  }

  void* Block(size_t bytes) {
    return arena_ != nullptr ? arena_->Bump(bytes, alignof(Value)) : HeapBlock(bytes);
  }
  Value MakeArray(Value* items, size_t n) {
    auto* a = new (Block(sizeof(Array) + n * sizeof(Value))) Array();
    auto* elements = reinterpret_cast<Value*>(a + 1);
    CopyBits(elements, items, n);
    a->Adopt(elements, n);
    return Value::OfArray(a, arena_ == nullptr);
  }
  Value MakeObject(Member* members, size_t n) {
    auto* o = new (Block(sizeof(Object) + n * sizeof(Member))) Object(arena_);
    auto* list = reinterpret_cast<Member*>(o + 1);
    CopyBits(list, members, n);
    Value v = Value::OfObject(o, arena_ == nullptr);
    o->Adopt(list, n, &seen_);
    return v;
  }

  void StartUnits(Units* u) {
    if (arena_ != nullptr) {
      u->begin = reinterpret_cast<char16_t*>(arena_->Cursor(alignof(char16_t)));
      u->limit = u->begin + arena_->Room() / sizeof(char16_t);
    } else {
      u->begin = wide_.data();
      u->limit = u->begin + wide_.size();
    }
    u->at = u->begin;
  }
  // Makes room for `more` units at u->at.
  void MakeRoom(Units* u, size_t more) {
    if (static_cast<size_t>(u->limit - u->at) >= more) return;
    const size_t used = static_cast<size_t>(u->at - u->begin);
    const size_t want = std::max(2 * used + 256, used + more);
    if (arena_ != nullptr) {
      u->begin = reinterpret_cast<char16_t*>(
          arena_->Reserve(used * sizeof(char16_t), want * sizeof(char16_t)));
      u->limit = u->begin + arena_->Room() / sizeof(char16_t);
    } else {
      wide_.resize(want);
      u->begin = wide_.data();
      u->limit = u->begin + wide_.size();
    }
    u->at = u->begin + used;
  }
  void FinishUnits(const Units& u, Piece* out) {
    const size_t n = static_cast<size_t>(u.at - u.begin);
    out->size = n;
    if (arena_ != nullptr) {
      arena_->Claim(n * sizeof(char16_t));
      out->units = u.begin;
      return;
    }
    out->units = static_cast<char16_t*>(HeapBlock(n * sizeof(char16_t)));
    if (n != 0) std::memcpy(out->units, u.begin, n * sizeof(char16_t));
  }
  bool owned() const { return arena_ == nullptr; }

  // Where the next value goes: the root, the waiting member's value or a new element.
  Value* NextSlot(Value* root) {
    if (frames_.empty()) return root;
    if (frames_.back().object) return &members_.back().value;
    return items_.Emplace();
  }
  bool Parse(Value* root);
  bool ReadString(Piece* out);
  bool ReadEscape(char16_t* decoded);
  bool ReadNumber(double* out);
  // The run of digits at q added to *sum (which wraps past 19 digits); returns its end.
  const Unit* SumDigits(const Unit* q, uint64_t* sum) const {
    uint64_t total = *sum;
    if constexpr (sizeof(Unit) == 1) {
      for (uint64_t w; end_ - q >= 8;) {
        std::memcpy(&w, q, 8);
        const uint64_t others = NonDigitBytes(w);
        if (others == 0) {
          total = total * 100000000 + EightDigitsValue(w);
          q += 8;
          continue;
        }
        // The k digits before the first other byte, moved to the end behind zero digits.
        const unsigned k = static_cast<unsigned>(__builtin_ctzll(others)) / 8;
        if (k != 0) {
          const uint64_t padded = w << (8 * (8 - k)) | (kOnes * '0') >> (8 * k);
          total = total * kPowersOfTen[k] + EightDigitsValue(padded);
        }
        *sum = total;
        return q + k;
      }
    }
    for (; q < end_ && IsDigit(U(*q)); ++q) total = total * 10 + (U(*q) - '0');
    *sum = total;
    return q;
  }
  bool ReadWord(const char* word) {
    for (; *word; ++word, ++p_) {
      if (p_ >= end_) return FailEnd();
      if (U(*p_) != static_cast<unsigned char>(*word)) return Fail("Unexpected character");
    }
    return true;
  }
  // At a member name: the name, blanks and ':'; the member waits on members_ for its value.
  bool ReadKey() {
    SkipBlanks();
    if (p_ >= end_) return FailEnd();
    if (*p_ != '"') return Fail("Expected a double-quoted member name");
    Member* member = members_.Emplace();
    Piece name;
    if (!ReadString(&name)) return false;
    member->name.Assume(name.units, name.size, owned());
    SkipBlanks();
    if (p_ >= end_) return FailEnd();
    if (*p_ != ':') return Fail("Expected ':' after the member name");
    ++p_;
    return true;
  }
  Value Close(const Frame& f) {
    if (!f.object) {
      Value v = MakeArray(items_.data() + f.start, items_.size() - f.start);
      items_.Forget(f.start);
      return v;
    }
    Value v = MakeObject(members_.data() + f.start, members_.size() - f.start);
    members_.Forget(f.start);
    return v;
  }

  const Unit* begin_;
  const Unit* p_;
  const Unit* end_;
  JsonArena* arena_;
  // How numbers may be computed exactly: with the x87 unit's 64-bit significand, and with double
  // arithmetic (which on the x87 unit rounds once only at 53 bits of precision).
  bool extended_ = false;
  bool doubles_round_once_ = false;
  const char* message_ = nullptr;
  const Unit* fail_at_ = nullptr;
  const charset::GbkTables* tables_ = nullptr;  // fetched at the first non-ASCII character
  std::vector<char16_t> wide_;                  // string units while reading onto the heap
  std::vector<uint32_t> seen_;                  // Object::Adopt's working room
  std::vector<Frame> frames_;
  Pile<Value> items_;
  Pile<Member> members_;
};

template <typename Unit>
bool Reader<Unit>::ReadString(Piece* out) {
  ++p_;  // opening quote
  Units u;
  StartUnits(&u);
  for (;;) {
    MakeRoom(&u, 16);
    if constexpr (sizeof(Unit) == 1) {
      // Plain ASCII eight bytes a step: all eight are widened, those before the first stop count.
      while (end_ - p_ >= 8 && u.limit - u.at >= 8) {
        uint64_t w;
        std::memcpy(&w, p_, 8);
        for (int k = 0; k < 8; ++k) u.at[k] = static_cast<unsigned char>(p_[k]);
        const uint64_t stops = StringStops(w);
        if (stops == 0) {
          p_ += 8;
          u.at += 8;
          continue;
        }
        const size_t k = static_cast<size_t>(__builtin_ctzll(stops)) / 8;
        p_ += k;
        u.at += k;
        break;
      }
    }
    while (p_ < end_ && u.at < u.limit && IsPlainUnit<Unit>(U(*p_))) {
      *u.at++ = static_cast<char16_t>(U(*p_));
      ++p_;
    }
    if (p_ >= end_) return Fail("Unterminated string");
    if (u.limit - u.at < 2) continue;
    const unsigned c = U(*p_);
    if (IsPlainUnit<Unit>(c)) continue;
    if (c == '"') break;
    if (c < 0x20) return Fail("Control character in string");
    if constexpr (sizeof(Unit) == 1) {
      if (c >= 0x80) {
        // GBK characters, which come in runs; a lead byte takes its trail byte, whatever that is
        // ("\\" too).
        if (tables_ == nullptr) tables_ = &gbk::Tables();
        const auto* q = reinterpret_cast<const unsigned char*>(p_);
        const auto* end = reinterpret_cast<const unsigned char*>(end_);
        do {
          q += gbk::DecodeHigh(*tables_, q, static_cast<size_t>(end - q), u.at++);
        } while (q < end && *q >= 0x80 && u.at < u.limit);
        p_ = reinterpret_cast<const Unit*>(q);
        continue;
      }
    }
    // Text escaped whole comes as runs of \uXXXX: read here while the room lasts; anything else
    // (and a bad one, for its error) goes through ReadEscape.
    const Unit* const run = p_;
    while (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' && u.at < u.limit) {
      const int h0 = HexValue(U(p_[2])), h1 = HexValue(U(p_[3]));
      const int h2 = HexValue(U(p_[4])), h3 = HexValue(U(p_[5]));
      if ((h0 | h1 | h2 | h3) < 0) break;
      *u.at++ = static_cast<char16_t>(h0 << 12 | h1 << 8 | h2 << 4 | h3);
      p_ += 6;
    }
    if (p_ != run) continue;
    char16_t decoded;
    if (!ReadEscape(&decoded)) return false;
    *u.at++ = decoded;
  }
  ++p_;
  FinishUnits(u, out);
  return true;
}

// At a backslash in a string: the unit it stands for; p_ after the escape.
template <typename Unit>
bool Reader<Unit>::ReadEscape(char16_t* decoded) {
  ++p_;
  if (p_ >= end_) return Fail("Unterminated string");
  switch (U(*p_)) {
    case '"':
      *decoded = '"';
      break;
    case '\\':
      *decoded = '\\';
      break;
    case '/':
      *decoded = '/';
      break;
    case 'b':
      *decoded = '\b';
      break;
    case 'f':
      *decoded = '\f';
      break;
    case 'n':
      *decoded = '\n';
      break;
    case 'r':
      *decoded = '\r';
      break;
    case 't':
      *decoded = '\t';
      break;
    case 'u': {
      unsigned unit = 0;
      for (int i = 1; i <= 4; ++i) {
        if (p_ + i >= end_) {
          p_ += i;
          return Fail("Unterminated string");
        }
        const int h = HexValue(U(p_[i]));
        if (h < 0) {
          p_ += i;
          return Fail("Bad \\u escape in string");
        }
        unit = unit << 4 | static_cast<unsigned>(h);
      }
      p_ += 4;
      *decoded = static_cast<char16_t>(unit);
      break;
    }
    default:
      return Fail("Bad escape in string");
  }
  ++p_;
  return true;
}

template <typename Unit>
bool Reader<Unit>::ReadNumber(double* out) {
  // Scanned with a local cursor (the text's units could alias the reader's own fields), which is
  // handed back to p_ at every exit.
  const Unit* q = p_;
  const Unit* const start = q;
  auto fail = [&](bool at_end) {
    p_ = q;
    return at_end ? FailEnd() : Fail("Bad number");
  };
  bool negative = false;
  if (*q == '-') {
    negative = true;
    ++q;
  }
  if (q >= end_) return fail(true);
  // The digits are summed while they are checked; up to 19 fit the sum exactly.
  uint64_t mantissa = 0;
  const Unit* digits_begin = q;
  if (*q == '0') {
    ++q;
  } else if (*q >= '1' && *q <= '9') {
    q = SumDigits(q, &mantissa);
  } else {
    return fail(false);
  }
  const Unit* int_end = q;
  const Unit* frac_begin = q;
  const Unit* frac_end = q;
  if (q < end_ && *q == '.') {
    ++q;
    frac_begin = q;
    if (q >= end_) return fail(true);
    if (!IsDigit(U(*q))) return fail(false);
    q = SumDigits(q, &mantissa);
    frac_end = q;
  }
  bool has_exponent = false;
  long exponent = 0;
  if (q < end_ && (*q == 'e' || *q == 'E')) {
    has_exponent = true;
    ++q;
    bool minus = false;
    if (q < end_ && (*q == '+' || *q == '-')) minus = *q++ == '-';
    if (q >= end_) return fail(true);
    if (!IsDigit(U(*q))) return fail(false);
    for (; q < end_ && IsDigit(U(*q)); ++q) {
      if (exponent < 100000000) exponent = exponent * 10 + static_cast<long>(U(*q) - '0');
    }
    if (minus) exponent = -exponent;
  }
  p_ = q;
  const size_t int_digits = static_cast<size_t>(int_end - digits_begin);
  const size_t frac_digits = static_cast<size_t>(frac_end - frac_begin);
  if (int_digits + frac_digits <= 19) {
    const long scale = exponent - static_cast<long>(frac_digits);
    // A sum of at most 2^53 scaled by an exactly representable power of ten is correctly rounded
    // by one multiplication or division, where double arithmetic rounds once.
    if (doubles_round_once_ && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      double d = static_cast<double>(mantissa);
      d = scale < 0 ? d / kExactPowers[-scale] : d * kExactPowers[scale];
      *out = negative ? -d : d;
      return true;
    }
    double d;
#if defined(__SIZEOF_INT128__)
    if (mantissa != 0 && scale >= -22 && scale <= 19 && IntegerScale(mantissa, scale, &d)) {
      *out = negative ? -d : d;
      return true;
    }
#endif
    if (extended_ && scale >= -27 && scale <= 27 && ExtendedScale(mantissa, scale, &d)) {
      *out = negative ? -d : d;
      return true;
    }
  }
  const size_t length = static_cast<size_t>(p_ - start);
  char small[64];
  std::string large;
  const char* ascii;
  if constexpr (sizeof(Unit) == 1) {
    ascii = start;
  } else {
    char* copy = small;
    if (length > sizeof small) {
      large.resize(length);
      copy = large.data();
    }
    for (size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(U(start[i]));
    ascii = copy;
  }
  double d = 0;
  const auto result = std::from_chars(ascii, ascii + length, d);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity and underflow as a zero. The decimal position of the first
    // significant digit tells which one happened.
    long position = 0;
    const Unit* first = nullptr;
    for (const Unit* q = digits_begin; q < int_end && !first; ++q) {
      if (*q != '0') first = q;
    }
    if (first) {
      position = static_cast<long>(int_end - first) - 1;
    } else {
      for (const Unit* q = frac_begin; q < frac_end; ++q) {
        if (*q != '0') {
          position = -static_cast<long>(q - frac_begin) - 1;
          break;
        }
      }
    }
    if (has_exponent) position += exponent;
    d = position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    *out = negative ? -d : d;
    return true;
  }
  *out = d;
  return true;
}

template <typename Unit>
bool Reader<Unit>::Parse(Value* root) {
  for (;;) {
    // One value, or the opening of a container. Scalars are written straight into their place.
    SkipBlanks();
    if (p_ >= end_) return FailEnd();
    const unsigned c = U(*p_);
    if (c == '{') {
      ++p_;
      SkipBlanks();
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        *NextSlot(root) = MakeObject(nullptr, 0);
      } else {
        frames_.push_back({true, members_.size()});
        if (!ReadKey()) return false;
        continue;
      }
    } else if (c == '[') {
      ++p_;
      SkipBlanks();
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        *NextSlot(root) = MakeArray(nullptr, 0);
      } else {
        frames_.push_back({false, items_.size()});
        continue;
      }
    } else if (c == '"') {
      Value* slot = NextSlot(root);
      Piece s;
      if (!ReadString(&s)) return false;
      slot->BecomeString(s.units, s.size, owned());
    } else if (c == '-' || IsDigit(c)) {
      double d;
      if (!ReadNumber(&d)) return false;
      NextSlot(root)->BecomeNumber(d);
    } else if (c == 't') {
      if (!ReadWord("true")) return false;
      NextSlot(root)->BecomeBoolean(true);
    } else if (c == 'f') {
      if (!ReadWord("false")) return false;
      NextSlot(root)->BecomeBoolean(false);
    } else if (c == 'n') {
      if (!ReadWord("null")) return false;
      NextSlot(root)->BecomeNull();
    } else {
      return Fail("Unexpected character");
    }
    // After a value: a comma before the next one, or closers as far as the text says.
    for (;;) {
      if (frames_.empty()) {
        SkipBlanks();
        if (p_ < end_) return Fail("Unexpected character after the JSON value");
        return true;
      }
      const Frame f = frames_.back();
      SkipBlanks();
      if (p_ >= end_) return FailEnd();
      if (*p_ == ',') {
        ++p_;
        if (f.object && !ReadKey()) return false;
        break;
      }
      if (*p_ != (f.object ? '}' : ']')) {
        return Fail(f.object ? "Expected ',' or '}'" : "Expected ',' or ']'");
      }
      ++p_;
      Value closed = Close(f);
      frames_.pop_back();
      *NextSlot(root) = std::move(closed);
    }
  }
}

template <typename Unit>
bool Reader<Unit>::Read(Value* out, ReadError* error) {
  Value result;
  if (!Parse(&result)) {
    *out = Value::Null();
    if (error) {
      error->offset = static_cast<size_t>(fail_at_ - begin_);
      error->message = message_;
    }
    return false;
  }
  *out = std::move(result);
  return true;
}

}  // namespace

bool ReadJson(std::u16string_view text, Value* out, ReadError* error, JsonArena* arena) {
  Reader<char16_t> reader(text.data(), text.size(), arena);
  return reader.Read(out, error);
}

bool ReadGbkJson(std::string_view text, Value* out, ReadError* error, JsonArena* arena) {
  Reader<char> reader(text.data(), text.size(), arena);
  return reader.Read(out, error);
}

// True for the empty text as well. ReadJson fails on both empty and blank text, so a caller that
// treats them differently from bad JSON has to ask here.
bool IsBlank(std::u16string_view text) {
  for (char16_t c : text) {
    if (!IsBlankUnit(c)) return false;
  }
  return true;
}

}  // namespace xlpush::scriptjson
