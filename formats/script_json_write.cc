#include "formats/script_json_write.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/js_number.h"
#include "formats/json_gbk.h"

namespace xlpush::scriptjson {
namespace {

constexpr char16_t kBackslashPlaceholder = 0x2400;

bool NeedsUnicodeEscape(char16_t c) {
  if (c < 0x20) return true;
  if (c < 0x7F) return false;
  if (c <= 0x9F) return true;
  if (c < 0x00AD) return false;
  if (c == 0x00AD) return true;
  if (c < 0x0600) return false;
  if (c <= 0x0604 || c == 0x070F || c == 0x17B4 || c == 0x17B5) return true;
  if (c < 0x200C) return false;
  if (c <= 0x200F || (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F)) return true;
  return c == 0xFEFF || c >= 0xFFF0;
}

// Units written unchanged in a JSON string, for the fast scan.
inline bool IsPlain(char16_t c) {
  if (c >= 0x20 && c < 0x7F) return c != '"' && c != '\\';
  if (c >= 0x4E00 && c < 0xD800) return true;  // the bulk of Chinese text
  return c != kBackslashPlaceholder && !NeedsUnicodeEscape(c);
}

// GBK bytes of a JSON text being written: a plain growing buffer (no zero fill, no checks
// beyond the room), handed over as one Text at the end.
class ByteSink {
 public:
  using value_type = char;
  ByteSink() : buf_(new char[kFirst]), cap_(kFirst) {}
  void push_back(char c) {
    if (size_ == cap_) Grow(1);
    buf_[size_++] = c;
  }
  void append(const char* s, size_t n) {
    std::memcpy(Room(n), s, n);
    size_ += n;
  }
  char back() const { return buf_[size_ - 1]; }
  // Room for n more bytes at the returned place; Advance tells how many were written.
  char* Room(size_t n) {
    if (cap_ - size_ < n) Grow(n);
    return buf_.get() + size_;
  }
  void Advance(size_t n) { size_ += n; }
  Text Take() const { return Text(buf_.get(), size_); }

 private:
  static constexpr size_t kFirst = 256;
  void Grow(size_t n) {
    size_t cap = cap_ * 2;
    while (cap - size_ < n) cap *= 2;
    std::unique_ptr<char[]> bigger(new char[cap]);
    std::memcpy(bigger.get(), buf_.get(), size_);
    buf_ = std::move(bigger);
    cap_ = cap;
  }

  std::unique_ptr<char[]> buf_;
  size_t cap_;
  size_t size_ = 0;
};

// ASCII text appended to UTF-16 units or to GBK bytes.
template <typename Out>
void PutAscii(const char* s, size_t n, Out* out) {
  if constexpr (sizeof(typename Out::value_type) == 1) {
    out->append(s, n);
  } else {
    const size_t at = out->size();
    out->resize(at + n);
    for (size_t i = 0; i < n; ++i) (*out)[at + i] = static_cast<char16_t>(s[i]);
  }
}

template <typename Out, size_t N>
void Put(const char (&s)[N], Out* out) {
  PutAscii(s, N - 1, out);
}

// Appends the plain units [p, run_end) of a string.
inline void PutRun(const char16_t* p, const char16_t* run_end, std::u16string* out) {
  out->append(p, run_end);
}

inline void PutNumber(double value, std::u16string* out) { AppendJsonNumber(value, out); }

inline void PutNumber(double value, ByteSink* out) {
  out->Advance(WriteJsonNumber(value, out->Room(kJsonNumberRoom)));
}

template <typename Out>
void AppendString(std::u16string_view s, Out* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  const char16_t* p = s.data();
  const char16_t* end = p + s.size();
  while (p < end) {
    const char16_t* run = p;
    while (p < end && IsPlain(*p)) ++p;
    PutRun(run, p, out);
    if (p >= end) break;
    const char16_t c = *p++;
    switch (c) {
      case '"':
        Put("\\\"", out);
        break;
      case '\\':
        Put("\\\\", out);
        break;
      case '\b':
        Put("\\b", out);
        break;
      case '\t':
        Put("\\t", out);
        break;
      case '\n':
        Put("\\n", out);
        break;
      case '\f':
        Put("\\f", out);
        break;
      case '\r':
        Put("\\r", out);
        break;
      case kBackslashPlaceholder:
        out->push_back('\\');
        break;
      default: {
        const char escape[6] = {
            '\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15], kHex[c & 15]};
        PutAscii(escape, 6, out);
      }
    }
  }
  out->push_back('"');
}

// The same in GBK bytes, written in place: room for the longest form (six bytes a unit) is
// taken a slice at a time, so a long string does not ask for six times its size at once.
void AppendString(std::u16string_view s, ByteSink* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr size_t kSlice = 4096;
  const char16_t* p = s.data();
  const char16_t* const end = p + s.size();
  const charset::GbkTables* tables = nullptr;
  out->push_back('"');
  while (p < end) {
    const char16_t* const slice_end = end - p > static_cast<ptrdiff_t>(kSlice) ? p + kSlice : end;
    char* const first = out->Room(6 * static_cast<size_t>(slice_end - p));
    char* o = first;
    while (p < slice_end) {
      const char16_t c = *p;
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        *o++ = static_cast<char>(c);
        ++p;
        continue;
      }
      if (IsPlain(c)) {
        // A surrogate pair is one character, one "?", as in Utf16ToGbk (it may end past the slice).
        if (tables == nullptr) tables = &gbk::Tables();
        size_t used;
        o += gbk::EncodeHigh(*tables, p, static_cast<size_t>(end - p), o, &used);
        p += used;
        continue;
      }
      ++p;
      char escape = 0;
      switch (c) {
        case '"':
          escape = '"';
          break;
        case '\\':
          escape = '\\';
          break;
        case '\b':
          escape = 'b';
          break;
        case '\t':
          escape = 't';
          break;
        case '\n':
          escape = 'n';
          break;
        case '\f':
          escape = 'f';
          break;
        case '\r':
          escape = 'r';
          break;
        case kBackslashPlaceholder:
          *o++ = '\\';
          continue;
        default:
          o[0] = '\\';
          o[1] = 'u';
          o[2] = kHex[c >> 12];
          o[3] = kHex[(c >> 8) & 15];
          o[4] = kHex[(c >> 4) & 15];
          o[5] = kHex[c & 15];
          o += 6;
          continue;
      }
      o[0] = '\\';
      o[1] = escape;
      o += 2;
    }
    out->Advance(static_cast<size_t>(o - first));
  }
  out->push_back('"');
}

void AppendPlainText(std::u16string_view s, std::u16string* out) {
  const size_t at = out->size();
  out->append(s);
  for (size_t i = at; i < out->size(); ++i) {
    if ((*out)[i] == kBackslashPlaceholder) (*out)[i] = '\\';
  }
}

// A container being written and the position of its next element or member.
struct WriteFrame {
  const Value* container;
  size_t next;
};

template <typename Out>
void WriteJsonTo(const Value& value, Out* out) {
  std::vector<WriteFrame> stack;
  const Value* v = &value;
  for (;;) {
    // Write v, or open it.
    switch (v->kind()) {
      case Kind::kUndefined:
        if (!stack.empty()) Put("null", out);  // only array elements get here
        break;
      case Kind::kNull:
        Put("null", out);
        break;
      case Kind::kBoolean:
        if (v->boolean()) {
          Put("true", out);
        } else {
          Put("false", out);
        }
        break;
      case Kind::kNumber:
        PutNumber(v->number(), out);
        break;
      case Kind::kString:
        AppendString(v->string(), out);
        break;
      case Kind::kArray:
        out->push_back('[');
        stack.push_back({v, 0});
        break;
      case Kind::kObject:
        out->push_back('{');
        stack.push_back({v, 0});
        break;
    }
    // Find the next value to write, closing finished containers.
    v = nullptr;
    while (!stack.empty() && v == nullptr) {
      WriteFrame& top = stack.back();
      if (top.container->kind() == Kind::kArray) {
        const Array& a = top.container->array();
        if (top.next < a.size()) {
          if (top.next > 0) out->push_back(',');
          v = &a[top.next++];
        } else {
          out->push_back(']');
          stack.pop_back();
        }
      } else {
        const auto& members = top.container->object().members();
        while (top.next < members.size() && members[top.next].value.kind() == Kind::kUndefined) {
          ++top.next;
        }
        if (top.next < members.size()) {
          // A comma goes before every member but the first one written.
          if (out->back() != '{') out->push_back(',');
          const Member& m = members[top.next++];
          AppendString(m.name.view(), out);
          out->push_back(':');
          v = &m.value;
        } else {
          out->push_back('}');
          stack.pop_back();
        }
      }
    }
    if (v == nullptr) return;
  }
}

}  // namespace

void WriteJson(const Value& value, std::u16string* out) { WriteJsonTo(value, out); }

Text WriteJsonGbk(const Value& value) {
  ByteSink sink;
  WriteJsonTo(value, &sink);
  return sink.Take();
}

void AppendTextForm(const Value& value, std::u16string* out) {
  switch (value.kind()) {
    case Kind::kUndefined:
    case Kind::kNull:
      return;
    case Kind::kBoolean:
      out->append(value.boolean() ? u"true" : u"false");
      return;
    case Kind::kNumber:
      AppendNumber(value.number(), out);
      return;
    case Kind::kString:
      AppendPlainText(value.string(), out);
      return;
    case Kind::kObject:
      out->append(u"[object Object]");
      return;
    case Kind::kArray:
      break;
  }
  // Arrays join their elements' text forms with ","; nested arrays join in place.
  std::vector<WriteFrame> stack{{&value, 0}};
  while (!stack.empty()) {
    WriteFrame& top = stack.back();
    const Array& a = top.container->array();
    if (top.next >= a.size()) {
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out->push_back(',');
    const Value& element = a[top.next++];
    if (element.kind() == Kind::kArray) {
      stack.push_back({&element, 0});
    } else {
      AppendTextForm(element, out);
    }
  }
}

}  // namespace xlpush::scriptjson
