#include "formats/json_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "formats/json_gbk.h"

namespace xlpush {
namespace {

// For units below 128: the letter written after a backslash, or 0 when written as is.
constexpr char kEscape[128] = {
    0, 0, 0,   0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f',  'r', 0, 0,    // 0x00
    0, 0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0, 0,    0,   0, 0,    // 0x10
    0, 0, '"', 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,    0,   0, '/',  // 0x20
    0, 0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0, 0,    0,   0, 0,    // 0x30
    0, 0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0, 0,    0,   0, 0,    // 0x40
    0, 0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0, '\\', 0,   0, 0,    // 0x50
    0, 0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0, 0,    0,   0, 0,    // 0x60
    0, 0, 0,   0, 0, 0, 0, 0, 0,   0,   0,   0, 0,    0,   0, 0,    // 0x70
};

constexpr char kNoEscape[128] = {};

constexpr uint64_t kOnes = 0x0001000100010001ULL;
constexpr uint64_t kHigh = 0x8000800080008000ULL;

// True when one of the four UTF-16 units in the word may need an escape: a unit below "0" (the
// controls, the quote and the slash are among them) or a backslash. Exact for "no"; a "yes" is
// checked unit by unit.
constexpr bool MayNeedEscape(uint64_t word) {
  auto has_zero = [](uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  return has_zero(word ^ (kOnes * '\\')) || ((word - kOnes * '0') & ~word & kHigh) != 0;
}

// Output of C (char16_t: UTF-16, char: GBK) written through a pointer into room made ahead, so
// that no character costs a size check of its own.
template <typename C>
class Sink {
 public:
  Sink(std::basic_string<C>* out, size_t expected) : out_(out), at_(out->size()) {
    out_->resize(at_ + expected);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { out_->resize(at_); }

  // Room for n more characters.
  C* Room(size_t n) {
    if (out_->size() - at_ < n) out_->resize(std::max(out_->size() * 2, at_ + n));
    return out_->data() + at_;
  }
  void Done(C* end) { at_ = static_cast<size_t>(end - out_->data()); }
  void Put(char c) {
    *Room(1) = static_cast<C>(c);
    ++at_;
  }
  void Put(const char* s, size_t n) {
    C* o = Room(n);
    for (size_t k = 0; k < n; ++k) o[k] = static_cast<C>(s[k]);
    at_ += n;
  }
  void Tabs(size_t n) {
    C* o = Room(n);
    std::fill(o, o + n, static_cast<C>('\t'));
    at_ += n;
  }

 private:
  std::basic_string<C>* out_;
  size_t at_;
};

template <typename C>
class Writer {
  static constexpr bool kGbk = std::is_same_v<C, char>;

 public:
  Writer(bool pretty, bool escape, Sink<C>* out) : pretty_(pretty), escape_(escape), out_(out) {}

  void Write(const JsonNode& root) {
    if (!root.IsContainer()) {
      Scalar(root);
      return;
    }
    Open(root);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      const JsonNode* node = f.node;
      const auto& ch = node->children();
      const bool object = node->kind == kJsonObject;
      if (f.next > 0) {  // after the previous child
        if (f.next < ch.size()) out_->Put(',');
        if (pretty_ && object) out_->Put("\r\n", 2);
      }
      if (f.next == ch.size()) {
        stack_.pop_back();
        --depth_;
        if (object) {
          if (pretty_) out_->Tabs(depth_);
          out_->Put('}');
        } else {
          out_->Put(']');
        }
        continue;
      }
      const JsonNode* child = ch[f.next++];
      if (object) {
        if (pretty_) out_->Tabs(depth_);
        Quoted(child->name);
        out_->Put(':');
      }
      if (child->IsContainer()) {
        Open(*child);  // invalidates f
      } else {
        Scalar(*child);
      }
    }
  }

 private:
  struct Frame {
    const JsonNode* node;
    size_t next;
  };

  void Open(const JsonNode& node) {
    ++depth_;
    if (node.kind == kJsonObject) {
      out_->Put('{');
      if (pretty_) out_->Put("\r\n", 2);
    } else {
      out_->Put('[');
    }
    stack_.push_back({&node, 0});
  }

  void Scalar(const JsonNode& node) {
    if (node.kind == kJsonString) {
      Quoted(node.text());
    } else {
      // Literals are ASCII.
      const std::u16string_view l = node.Literal();
      C* o = out_->Room(l.size());
      for (const char16_t u : l) *o++ = static_cast<C>(u);
      out_->Done(o);
    }
  }

  void Quoted(std::u16string_view s) {
    const char16_t* p = s.data();
    const char16_t* end = p + s.size();
    // Each unit takes at most two characters (an escape, or a GBK pair).
    C* o = out_->Room(s.size() * 2 + 2);
    *o++ = static_cast<C>('"');
    const char* escapes = escape_ ? kEscape : kNoEscape;
    while (p < end) {
      // Four units at a time while none of them can need an escape (or, for GBK, a pair).
      for (uint64_t word; end - p >= 4; p += 4, o += 4) {
        std::memcpy(&word, p, 8);
        if constexpr (kGbk) {
          if (word & 0xFF80FF80FF80FF80ULL) break;
        }
        if (escape_ && MayNeedEscape(word)) break;
        for (int k = 0; k < 4; ++k) o[k] = static_cast<C>(p[k]);
      }
      if (p == end) break;
      // The word that stopped the run is written unit by unit.
      for (const char16_t* stop = p + std::min<ptrdiff_t>(4, end - p); p < stop;) {
        const char16_t u = *p;
        if (u < 0x80) {
          const char e = escapes[u];
          if (e != 0) {
            *o++ = static_cast<C>('\\');
            *o++ = static_cast<C>(e);
          } else {
            *o++ = static_cast<C>(u);
          }
          ++p;
        } else if constexpr (kGbk) {
          size_t used;
          o += gbk::EncodeHigh(Tables(), p, static_cast<size_t>(end - p), o, &used);
          p += used;
        } else {
          *o++ = u;
          ++p;
        }
      }
    }
    *o++ = static_cast<C>('"');
    out_->Done(o);
  }

  bool pretty_;
  bool escape_;
  Sink<C>* out_;
  // Fetched when the first non-ASCII character needs them: plain ASCII texts never wait for the
  // tables to be built.
  const charset::GbkTables& Tables() {
    if (tables_ == nullptr) tables_ = &gbk::Tables();
    return *tables_;
  }
  const charset::GbkTables* tables_ = nullptr;
  size_t depth_ = 0;
  std::vector<Frame> stack_;
};

// Units the text of the tree takes before escapes and indentation: making room for them up front
// saves the copies and page faults of growing the output step by step. A walk over the nodes
// costs far less than writing them.
size_t EstimatedUnits(const JsonNode& root, bool pretty) {
  size_t units = 0;
  std::vector<const JsonNode*> work = {&root};
  while (!work.empty()) {
    const JsonNode* node = work.back();
    work.pop_back();
    units += node->name.size() + (pretty ? 6 : 4);  // quotes, colon, comma (line break)
    if (node->IsContainer()) {
      units += 2;
      for (const JsonNode* child : node->children()) work.push_back(child);
    } else if (node->kind == kJsonString) {
      units += node->text().size() + 2;
    } else {
      units += node->Literal().size();
    }
  }
  return units + units / 16;
}

template <typename C>
void WriteAny(const JsonNode& node, bool pretty, bool escape, int initial_capacity,
              std::basic_string<C>* out) {
  size_t capacity = initial_capacity > 0 ? static_cast<size_t>(initial_capacity) : 1024;
  if (node.IsContainer()) capacity = std::max(capacity, EstimatedUnits(node, pretty));
  Sink<C> sink(out, capacity);
  Writer<C>(pretty, escape, &sink).Write(node);
}

}  // namespace

void WriteJson(const JsonNode& node, bool pretty, bool escape, int initial_capacity,
               std::u16string* out) {
  WriteAny(node, pretty, escape, initial_capacity, out);
}

void WriteJsonGbk(const JsonNode& node, bool pretty, bool escape, int initial_capacity,
                  std::string* out) {
  WriteAny(node, pretty, escape, initial_capacity, out);
}

}  // namespace xlpush
