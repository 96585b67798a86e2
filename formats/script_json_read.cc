#include "formats/script_json_read.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace xlpush::scriptjson {
namespace {

constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool IsBlankUnit(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Reader {
 public:
  explicit Reader(std::u16string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  bool Read(Value* out, ReadError* error);

 private:
  // A container under construction; key holds the member name waiting for its value.
  struct Frame {
    Value container;
    JsString key;
  };

  bool Fail(const char* message) {
    if (message_ == nullptr) {
      message_ = message;
      fail_at_ = p_;
    }
    return false;
  }
  void SkipBlanks() {
    while (p_ < end_ && IsBlankUnit(*p_)) ++p_;
  }
  bool ReadString(JsString* out);
  bool ReadNumber(double* out);
  bool ReadWord(std::u16string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() ||
        std::u16string_view(p_, word.size()) != word) {
      // Point at the first unit that differs.
      for (char16_t c : word) {
        if (p_ >= end_ || *p_ != c) break;
        ++p_;
      }
      return Fail(p_ >= end_ ? "Unexpected end of JSON text" : "Unexpected character");
    }
    p_ += word.size();
    return true;
  }
  // After '{' and blanks, or after ',' in an object: a member name and ':'.
  bool ReadKey(Frame* frame) {
    SkipBlanks();
    if (p_ >= end_) return Fail("Unexpected end of JSON text");
    if (*p_ != '"') return Fail("Expected a double-quoted member name");
    if (!ReadString(&frame->key)) return false;
    SkipBlanks();
    if (p_ >= end_) return Fail("Unexpected end of JSON text");
    if (*p_ != ':') return Fail("Expected ':' after the member name");
    ++p_;
    return true;
  }

  const char16_t* begin_;
  const char16_t* p_;
  const char16_t* end_;
  const char* message_ = nullptr;
  const char16_t* fail_at_ = nullptr;
  std::u16string scratch_;
};

bool Reader::ReadString(JsString* out) {
  ++p_;  // opening quote
  const char16_t* start = p_;
  while (p_ < end_ && *p_ != '"' && *p_ != '\\' && *p_ >= 0x20) ++p_;
  if (p_ < end_ && *p_ == '"') {
    *out = JsString(std::u16string_view(start, static_cast<size_t>(p_ - start)));
    ++p_;
    return true;
  }
  scratch_.assign(start, p_);
  for (;;) {
    if (p_ >= end_) return Fail("Unterminated string");
    const char16_t c = *p_;
    if (c == '"') break;
    if (c < 0x20) return Fail("Control character in string");
    if (c != '\\') {
      const char16_t* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && *p_ >= 0x20) ++p_;
      scratch_.append(run, p_);
      continue;
    }
    ++p_;
    if (p_ >= end_) return Fail("Unterminated string");
    char16_t decoded;
    switch (*p_) {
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
          const int h = HexValue(p_[i]);
          if (h < 0) {
            p_ += i;
            return Fail("Bad \\u escape in string");
          }
          unit = unit << 4 | static_cast<unsigned>(h);
        }
        p_ += 4;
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

bool Reader::ReadNumber(double* out) {
  const char16_t* start = p_;
  bool negative = false;
  if (*p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ >= end_) return Fail("Unexpected end of JSON text");
  if (*p_ == '0') {
    ++p_;
  } else if (*p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  } else {
    return Fail("Bad number");
  }
  const char16_t* int_end = p_;
  const char16_t* frac_begin = p_;
  const char16_t* frac_end = p_;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    frac_begin = p_;
    if (p_ >= end_ || !IsDigit(*p_))
      return Fail(p_ >= end_ ? "Unexpected end of JSON text" : "Bad number");
    while (p_ < end_ && IsDigit(*p_)) ++p_;
    frac_end = p_;
  }
  bool has_exponent = false;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    has_exponent = true;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ >= end_ || !IsDigit(*p_))
      return Fail(p_ >= end_ ? "Unexpected end of JSON text" : "Bad number");
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  }
  const char16_t* digits_begin = start + (negative ? 1 : 0);
  const size_t int_digits = static_cast<size_t>(int_end - digits_begin);
  const size_t frac_digits = static_cast<size_t>(frac_end - frac_begin);
  // Fast path: up to 15 significant digits scaled by an exactly representable power of ten is
  // correctly rounded by one multiplication or division.
  if (!has_exponent && int_digits + frac_digits <= 15 && frac_digits <= 22) {
    uint64_t mantissa = 0;
    for (const char16_t* q = digits_begin; q < int_end; ++q) mantissa = mantissa * 10 + (*q - '0');
    for (const char16_t* q = frac_begin; q < frac_end; ++q) mantissa = mantissa * 10 + (*q - '0');
    double d = static_cast<double>(mantissa);
    if (frac_digits > 0) d /= kExactPowers[frac_digits];
    *out = negative ? -d : d;
    return true;
  }
  const size_t length = static_cast<size_t>(p_ - start);
  char small[64];
  std::string large;
  char* ascii = small;
  if (length > sizeof small) {
    large.resize(length);
    ascii = large.data();
  }
  for (size_t i = 0; i < length; ++i) ascii[i] = static_cast<char>(start[i]);
  double d = 0;
  const auto result = std::from_chars(ascii, ascii + length, d);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow gives an infinity and underflow a zero, as the script world reads them. The first
    // significant digit's decimal position tells which one happened.
    long position = 0;
    const char16_t* first = nullptr;
    for (const char16_t* q = digits_begin; q < int_end && !first; ++q) {
      if (*q != '0') first = q;
    }
    if (first) {
      position = static_cast<long>(int_end - first) - 1;
    } else {
      for (const char16_t* q = frac_begin; q < frac_end; ++q) {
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
        if (exponent < 100000000) exponent = exponent * 10 + (*e - '0');
      }
      position += minus ? -exponent : exponent;
    }
    d = position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    *out = negative ? -d : d;
    return true;
  }
  *out = d;
  return true;
}

bool Reader::Read(Value* out, ReadError* error) {
  std::vector<Frame> stack;
  Value result;
  bool ok = false;
  for (;;) {
    // Read one value (or open a container).
    SkipBlanks();
    if (p_ >= end_) {
      Fail("Unexpected end of JSON text");
      break;
    }
    Value value;
    const char16_t c = *p_;
    if (c == '{' || c == '[') {
      ++p_;
      stack.push_back(Frame{c == '{' ? Value::NewObject() : Value::NewArray(), JsString()});
      SkipBlanks();
      if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
        ++p_;
        value = std::move(stack.back().container);
        stack.pop_back();
      } else if (c == '{') {
        if (!ReadKey(&stack.back())) break;
        continue;
      } else {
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
      if (!ReadWord(u"true")) break;
      value = Value::Boolean(true);
    } else if (c == 'f') {
      if (!ReadWord(u"false")) break;
      value = Value::Boolean(false);
    } else if (c == 'n') {
      if (!ReadWord(u"null")) break;
      value = Value::Null();
    } else {
      Fail("Unexpected character");
      break;
    }
    // Hand the finished value to its container; close containers as far as the text says.
    bool need_value = false;
    for (;;) {
      if (stack.empty()) {
        result = std::move(value);
        break;
      }
      Frame& top = stack.back();
      const bool is_object = top.container.kind() == Kind::kObject;
      if (is_object) {
        top.container.object().Set(std::move(top.key), std::move(value));
      } else {
        top.container.array().push_back(std::move(value));
      }
      SkipBlanks();
      if (p_ >= end_) {
        Fail("Unexpected end of JSON text");
        break;
      }
      if (*p_ == ',') {
        ++p_;
        if (is_object && !ReadKey(&top)) break;
        need_value = true;
        break;
      }
      if (*p_ != (is_object ? '}' : ']')) {
        Fail(is_object ? "Expected ',' or '}'" : "Expected ',' or ']'");
        break;
      }
      ++p_;
      value = std::move(top.container);
      stack.pop_back();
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
  Reader reader(text);
  return reader.Read(out, error);
}

bool IsBlank(std::u16string_view text) {
  for (char16_t c : text) {
    if (!IsBlankUnit(c)) return false;
  }
  return true;
}

}  // namespace xlpush::scriptjson
