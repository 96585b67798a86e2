/*
 * Turns JSON text, given as UTF-16 units or as GBK bytes, into a value tree. Both entry points run
 * the same reader template, which moves one cursor forward through the text and has an explicit
 * stack of open containers in place of recursion, so deep nesting costs heap rather than call
 * stack. Finished children wait on shared stacks until their container closes and takes them. The
 * first failure fixes the message and position and ends the read; the output is then null, and
 * nothing read so far is handed out.
 */
#include "formats/script_json_read.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "formats/json_gbk.h"

namespace xlpush::scriptjson {
namespace {

// Powers of ten up to 1e22 are exact as doubles, which ReadNumber's short path depends on. It
// indexes this table by the count of fraction digits, at most 14 there because one of its 15
// digits must stand before the point.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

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

// Gives -1 for a unit that is no hex digit, which ReadString turns into a failure.
int HexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Reads one value without recursion. Children of open containers wait on two shared stacks and
// every container is built in one piece, of its exact size, when it closes.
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

// Good for a single Read: the cursor, the message and the stacks are never reset. It holds
// pointers into the caller's text, which must stay alive until Read returns.
template <typename Unit>
class Reader {
 public:
  Reader(const Unit* text, size_t size) : begin_(text), p_(text), end_(text + size) {}

  bool Read(Value* out, ReadError* error);

 private:
  struct Frame {
    bool object;
    // An index and not a pointer, since the stacks may reallocate while the container is open.
    size_t start;  // first of its children on items_ or members_
  };

  // Keeps only the first message and the cursor at that moment. Because it returns false, callers
  // can pass the failure straight on; Read also tests message_ itself, so a failure shows even
  // where a result is dropped.
  bool Fail(const char* message) {
    if (message_ == nullptr) {
      message_ = message;
      fail_at_ = p_;
    }
    return false;
  }
  bool FailEnd() { return Fail("Unexpected end of JSON text"); }
  void SkipBlanks() {
    // Cheap way out for compact JSON, where there is mostly no blank to skip.
    if (p_ >= end_ || !IsBlankUnit(U(*p_))) return;
    ++p_;
    if constexpr (sizeof(Unit) == 1) {
      // Indentation: runs of spaces eight at a time.
      constexpr uint64_t kSpaces = 0x2020202020202020ULL;
      for (uint64_t word; end_ - p_ >= 8; p_ += 8) {
        // Copied with memcpy because the cursor may stand at any alignment. The last loop takes
        // what a failed comparison leaves, such as tabs, line ends or fewer than eight spaces.
        std::memcpy(&word, p_, 8);
        if (word != kSpaces) break;
      }
    }
    while (p_ < end_ && IsBlankUnit(U(*p_))) ++p_;
  }
  bool ReadString(JsString* out);
  // For GBK bytes, p_ at the first byte from 0x80 up of a string whose content starts at start:
  // a string without escapes up to its closing quote is read straight into *out (true); false
  // leaves p_ where it was.
  bool ReadGbkString(const Unit* start, JsString* out);
  bool ReadNumber(double* out);
  // Stops on the first unit that differs, so "nulx" fails at offset 3. What follows a complete
  // word is left to the caller, which refuses "nullx" at the "x".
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
    JsString name;
    if (!ReadString(&name)) return false;
    SkipBlanks();
    if (p_ >= end_) return FailEnd();
    if (*p_ != ':') return Fail("Expected ':' after the member name");
    ++p_;
    // Pushed before the value is read, so that a nested object's members land above it and, once
    // they are erased, this member is members_.back() again.
    members_.push_back(Member{std::move(name), Value()});
    return true;
  }
  // The closing container's children are the top of their stack, from f.start to the end, because
  // inner containers have already removed theirs. In {"a":{"b":1}} the inner frame starts at 1;
  // closing it takes "b" and leaves "a" waiting for the result.
  Value Close(const Frame& f) {
    if (!f.object) {
      Value v = Value::ArrayOf(items_.data() + f.start, items_.data() + items_.size());
      items_.erase(items_.begin() + static_cast<ptrdiff_t>(f.start), items_.end());
      return v;
    }
    Value v = Value::NewObject();
    Object& o = v.object();
    // When AdoptUnique declines, the same members go in one at a time in text order. This relies
    // on it leaving them untouched when it returns false.
    if (!o.AdoptUnique(members_.data() + f.start, members_.data() + members_.size(), &seen_)) {
      o.Reserve(members_.size() - f.start);
      for (size_t i = f.start; i < members_.size(); ++i) {
        o.Set(std::move(members_[i].name), std::move(members_[i].value));
      }
    }
    members_.erase(members_.begin() + static_cast<ptrdiff_t>(f.start), members_.end());
    return v;
  }

  const Unit* begin_;
  const Unit* p_;
  const Unit* end_;
  const char* message_ = nullptr;
  const Unit* fail_at_ = nullptr;
  // Kept between strings so that its storage is reused; the same goes for wide_, which never
  // shrinks.
  std::u16string scratch_;
  std::vector<char16_t> wide_;  // ReadGbkString's decoded units
  std::vector<uint32_t> seen_;  // AdoptUnique's working room
  std::vector<Frame> frames_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

// Tries the cheapest way first: a string of plain units is copied straight out, GBK text without
// escapes goes through ReadGbkString, and the rest is built unit by unit in scratch_. The cursor
// must stand on the opening quote and ends behind the closing one.
template <typename Unit>
bool Reader<Unit>::ReadString(JsString* out) {
  ++p_;  // opening quote
  const Unit* start = p_;
  while (p_ < end_ && IsPlainUnit<Unit>(U(*p_))) ++p_;
  if (p_ < end_ && *p_ == '"') {
    const size_t n = static_cast<size_t>(p_ - start);
    char16_t* units = out->Reset(n);
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(U(start[i]));
    ++p_;
    return true;
  }
  if constexpr (sizeof(Unit) == 1) {
    if (p_ < end_ && U(*p_) >= 0x80 && ReadGbkString(start, out)) return true;
  }
  // Everything from start to the cursor is plain, so for GBK it is ASCII and widens without sign
  // trouble. ReadGbkString has not moved the cursor when it gave up.
  scratch_.assign(start, p_);
  for (;;) {
    if (p_ >= end_) return Fail("Unterminated string");
    const unsigned c = U(*p_);
    if (c == '"') break;
    if (c < 0x20) return Fail("Control character in string");
    if constexpr (sizeof(Unit) == 1) {
      if (c >= 0x80) {
        // A GBK character: a lead byte takes its trail byte, whatever that is ("\\" too).
        char16_t unit;
        p_ += gbk::DecodeHigh(gbk::Tables(), reinterpret_cast<const unsigned char*>(p_),
                              static_cast<size_t>(end_ - p_), &unit);
        scratch_.push_back(unit);
        continue;
      }
    }
    if (c != '\\') {
      const Unit* run = p_;
      while (p_ < end_ && IsPlainUnit<Unit>(U(*p_))) ++p_;
      scratch_.append(run, p_);
      continue;
    }
    ++p_;
    if (p_ >= end_) return Fail("Unterminated string");
    char16_t decoded;
    switch (U(*p_)) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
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
        // Each escape yields one UTF-16 unit; a character beyond U+FFFF arrives as two escapes
        // whose units simply follow each other.
        decoded = static_cast<char16_t>(unit);
        break;
      }
      default:
        return Fail("Bad escape in string");
    }
    ++p_;
    scratch_.push_back(decoded);
  }
  ++p_;
  *out = JsString(scratch_);
  return true;
}

template <typename Unit>
bool Reader<Unit>::ReadGbkString(const Unit* start, JsString* out) {
  const auto* q = reinterpret_cast<const unsigned char*>(p_);
  const auto* end = reinterpret_cast<const unsigned char*>(end_);
  size_t n = static_cast<size_t>(p_ - start);
  if (wide_.size() < n + 64) wide_.resize(2 * n + 64);
  // The units already scanned are ASCII and are widened again here, since nothing was stored for
  // them yet.
  for (size_t i = 0; i < n; ++i) wide_[i] = static_cast<char16_t>(U(start[i]));
  const charset::GbkTables& tables = gbk::Tables();
  // Decodes up to the closing quote, taking lead and trail bytes as the whole text's conversion
  // would.
  while (q < end) {
    // Room for one more unit is made before either branch writes. The size is at least 64, so
    // doubling does grow it.
    if (n == wide_.size()) wide_.resize(2 * n);
    const unsigned b = *q;
    if (b < 0x80) {
      // Tested only where a character begins; a trail byte with the value of a backslash is
      // consumed by DecodeHigh and cannot end the loop.
      if (b < 0x20 || b == '"' || b == '\\') break;
      wide_[n++] = static_cast<char16_t>(b);
      ++q;
    } else {
      q += gbk::DecodeHigh(tables, q, static_cast<size_t>(end - q), &wide_[n++]);
    }
  }
  if (q >= end || *q != '"') return false;
  char16_t* o = out->Reset(n);
  std::memcpy(o, wide_.data(), n * sizeof(char16_t));
  // The cursor moves only on success, past the closing quote.
  p_ = reinterpret_cast<const Unit*>(q + 1);
  return true;
}

// Checks JSON's number grammar first and converts afterwards. The caller must have seen "-" or a
// digit at the cursor.
template <typename Unit>
bool Reader<Unit>::ReadNumber(double* out) {
  const Unit* start = p_;
  bool negative = false;
  if (*p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ >= end_) return FailEnd();
  // A leading zero stands alone: in "01" the number ends after the 0, and the caller then refuses
  // the 1.
  if (*p_ == '0') {
    ++p_;
  } else if (*p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && IsDigit(U(*p_))) ++p_;
  } else {
    return Fail("Bad number");
  }
  const Unit* int_end = p_;
  // Both ends start equal, so a number without a point has zero fraction digits.
  const Unit* frac_begin = p_;
  const Unit* frac_end = p_;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    frac_begin = p_;
    if (p_ >= end_) return FailEnd();
    if (!IsDigit(U(*p_))) return Fail("Bad number");
    while (p_ < end_ && IsDigit(U(*p_))) ++p_;
    frac_end = p_;
  }
  bool has_exponent = false;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    has_exponent = true;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ >= end_) return FailEnd();
    if (!IsDigit(U(*p_))) return Fail("Bad number");
    while (p_ < end_ && IsDigit(U(*p_))) ++p_;
  }
  const Unit* digits_begin = start + (negative ? 1 : 0);
  const size_t int_digits = static_cast<size_t>(int_end - digits_begin);
  const size_t frac_digits = static_cast<size_t>(frac_end - frac_begin);
  // Up to 15 significant digits scaled by an exactly representable power of ten are correctly
  // rounded by one division.
  if (!has_exponent && int_digits + frac_digits <= 15) {
    uint64_t mantissa = 0;
    for (const Unit* q = digits_begin; q < int_end; ++q) mantissa = mantissa * 10 + (U(*q) - '0');
    for (const Unit* q = frac_begin; q < frac_end; ++q) mantissa = mantissa * 10 + (U(*q) - '0');
    double d = static_cast<double>(mantissa);
    if (frac_digits > 0) d /= kExactPowers[frac_digits];
    *out = negative ? -d : d;
    return true;
  }
  const size_t length = static_cast<size_t>(p_ - start);
  char small[64];
  std::string large;
  char* ascii = small;
  // Nearly all numbers fit the local buffer; longer ones are held by large, which must outlive the
  // conversion and the exponent scan below.
  if (length > sizeof small) {
    large.resize(length);
    ascii = large.data();
  }
  for (size_t i = 0; i < length; ++i) ascii[i] = static_cast<char>(U(start[i]));
  double d = 0;
  const auto result = std::from_chars(ascii, ascii + length, d);
  // from_chars leaves d unchanged here, so it gives no hint of the direction.
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow reads as an infinity and underflow as a zero. The decimal position of the first
    // significant digit tells which one happened.
    long position = 0;
    const Unit* first = nullptr;
    for (const Unit* q = digits_begin; q < int_end && !first; ++q) {
      if (*q != '0') first = q;
    }
    // position is the power of ten of the first nonzero digit: 3 for 1234.5, -3 for 0.001.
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
    if (has_exponent) {
      const char* e = ascii;
      while (*e != 'e' && *e != 'E') ++e;
      ++e;
      const bool minus = *e == '-';
      if (*e == '+' || *e == '-') ++e;
      long exponent = 0;
      for (; e < ascii + length; ++e) {
        // Digits are dropped once the exponent reaches 100000000, so it stays below 10^9 and fits
        // a 32-bit long however many digits the text has.
        if (exponent < 100000000) exponent = exponent * 10 + (*e - '0');
      }
      position += minus ? -exponent : exponent;
    }
    // The sign is enough, as numbers out of range lie hundreds of powers of ten from 1: 1e400
    // gives 400 and infinity, 1e-400 gives -400 and zero.
    d = position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    *out = negative ? -d : d;
    return true;
  }
  *out = d;
  return true;
}

// Each round of the outer loop reads one scalar or empty container, or opens a container and
// starts over for its first child. The inner loop then places the finished value.
template <typename Unit>
bool Reader<Unit>::Read(Value* out, ReadError* error) {
  Value result;
  bool ok = false;
  for (;;) {
    // One value, or the opening of a container.
    SkipBlanks();
    if (p_ >= end_) {
      FailEnd();
      break;
    }
    Value value;
    const unsigned c = U(*p_);
    if (c == '{') {
      ++p_;
      SkipBlanks();
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        value = Value::NewObject();
      } else {
        frames_.push_back({true, members_.size()});
        if (!ReadKey()) break;
        continue;
      }
    } else if (c == '[') {
      ++p_;
      SkipBlanks();
      // Only here may "]" follow without a value. After a comma the outer loop demands one, so
      // "[1,]" fails as an unexpected character.
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        value = Value::NewArray();
      } else {
        frames_.push_back({false, items_.size()});
        continue;
      }
    } else if (c == '"') {
      JsString s;
      if (!ReadString(&s)) break;
      value = Value::String(std::move(s));
    } else if (c == '-' || IsDigit(c)) {
      double d;
      if (!ReadNumber(&d)) break;
      value = Value::Number(d);
    } else if (c == 't') {
      if (!ReadWord("true")) break;
      value = Value::Boolean(true);
    } else if (c == 'f') {
      if (!ReadWord("false")) break;
      value = Value::Boolean(false);
    } else if (c == 'n') {
      if (!ReadWord("null")) break;
      value = Value::Null();
    } else {
      Fail("Unexpected character");
      break;
    }
    // Hand the value to its container and close containers as far as the text says.
    bool need_value = false;
    // In [1,[2]] the 2 goes onto items_, "]" closes the inner array, and that array becomes the
    // value the next round puts into the outer one. The loop ends at a comma, at the outermost
    // value or on failure.
    while (message_ == nullptr) {
      if (frames_.empty()) {
        result = std::move(value);
        break;
      }
      const Frame f = frames_.back();
      if (f.object) {
        members_.back().value = std::move(value);
      } else {
        items_.push_back(std::move(value));
      }
      SkipBlanks();
      if (p_ >= end_) {
        FailEnd();
        break;
      }
      if (*p_ == ',') {
        ++p_;
        // The result is not needed here: a failed key sets message_, which is tested right after
        // this loop.
        if (f.object) ReadKey();
        need_value = true;
        break;
      }
      if (*p_ != (f.object ? '}' : ']')) {
        Fail(f.object ? "Expected ',' or '}'" : "Expected ',' or ']'");
        break;
      }
      ++p_;
      value = Close(f);
      frames_.pop_back();
    }
    if (message_ != nullptr) break;
    if (need_value) continue;
    SkipBlanks();
    if (p_ < end_) {
      Fail("Unexpected character after the JSON value");
      break;
    }
    ok = true;
    break;
  }
  if (!ok) {
    *out = Value::Null();
    if (error) {
      // The offset counts units of the input, so bytes for GBK text and not characters.
      error->offset = static_cast<size_t>(fail_at_ - begin_);
      error->message = message_;
    }
    return false;
  }
  *out = std::move(result);
  return true;
}

}  // namespace

bool ReadJson(std::u16string_view text, Value* out, ReadError* error) {
  Reader<char16_t> reader(text.data(), text.size());
  return reader.Read(out, error);
}

bool ReadGbkJson(std::string_view text, Value* out, ReadError* error) {
  Reader<char> reader(text.data(), text.size());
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
