#include "formats/json_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

// True when one of the four UTF-16 units in the word is a quote, backslash, slash or control.
// Exact for "no" (then none needs an escape); a "yes" is checked unit by unit.
constexpr bool MayNeedEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0001000100010001ULL;
  constexpr uint64_t kHigh = 0x8000800080008000ULL;
  auto has_zero = [](uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  return has_zero(word ^ (kOnes * '"')) || has_zero(word ^ (kOnes * '\\')) ||
         has_zero(word ^ (kOnes * '/')) || ((word - kOnes * 0x20) & ~word & kHigh) != 0;
}

class Writer {
 public:
  Writer(bool pretty, bool escape, std::u16string* out)
      : pretty_(pretty), escape_(escape), out_(out) {}

  void Write(const JsonNode& root) {
    if (!root.IsContainer()) {
      Scalar(root);
      return;
    }
    Open(root);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      const JsonNode* node = f.node;
      const auto& ch = node->children;
      const bool object = node->kind == kJsonObject;
      if (f.next > 0) {  // after the previous child
        if (f.next < ch.size()) out_->push_back(u',');
        if (pretty_ && object) out_->append(u"\r\n");
      }
      if (f.next == ch.size()) {
        stack_.pop_back();
        --depth_;
        if (object) {
          if (pretty_) out_->append(depth_, u'\t');
          out_->push_back(u'}');
        } else {
          out_->push_back(u']');
        }
        continue;
      }
      const JsonNode* child = ch[f.next++];
      if (object) {
        if (pretty_) out_->append(depth_, u'\t');
        Quoted(child->name);
        out_->push_back(u':');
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
      out_->push_back(u'{');
      if (pretty_) out_->append(u"\r\n");
    } else {
      out_->push_back(u'[');
    }
    stack_.push_back({&node, 0});
  }

  void Scalar(const JsonNode& node) {
    if (node.kind == kJsonString) {
      Quoted(node.text);
    } else {
      out_->append(node.Literal());
    }
  }

  void Quoted(std::u16string_view s) {
    out_->push_back(u'"');
    if (!escape_) {
      out_->append(s);
    } else {
      const char16_t* p = s.data();
      const char16_t* end = p + s.size();
      while (p < end) {
        const char16_t* run = p;
        while (p < end) {
          // Four units at a time while none of them can need an escape.
          for (uint64_t word; end - p >= 4; p += 4) {
            std::memcpy(&word, p, 8);
            if (MayNeedEscape(word)) break;
          }
          if (p == end || (*p < 128 && kEscape[*p] != 0)) break;
          ++p;
        }
        out_->append(run, static_cast<size_t>(p - run));
        if (p == end) break;
        const char16_t pair[2] = {u'\\', static_cast<char16_t>(kEscape[*p])};
        out_->append(pair, 2);
        ++p;
      }
    }
    out_->push_back(u'"');
  }

  bool pretty_;
  bool escape_;
  std::u16string* out_;
  size_t depth_ = 0;
  std::vector<Frame> stack_;
};

// Units the text of the tree takes before escapes and indentation: reserving them up front saves
// the copies and page faults of growing the output step by step. A walk over the nodes costs far
// less than writing them.
size_t EstimatedUnits(const JsonNode& root, bool pretty) {
  size_t units = 0;
  std::vector<const JsonNode*> work = {&root};
  while (!work.empty()) {
    const JsonNode* node = work.back();
    work.pop_back();
    units += node->name.size() + (pretty ? 6 : 4);  // quotes, colon, comma (line break)
    if (node->IsContainer()) {
      units += 2;
      for (const JsonNode* child : node->children) work.push_back(child);
    } else if (node->kind == kJsonString) {
      units += node->text.size() + 2;
    } else {
      units += node->Literal().size();
    }
  }
  return units + units / 16;
}

}  // namespace

void WriteJson(const JsonNode& node, bool pretty, bool escape, int initial_capacity,
               std::u16string* out) {
  size_t capacity = initial_capacity > 0 ? static_cast<size_t>(initial_capacity) : 1024;
  if (node.IsContainer()) capacity = std::max(capacity, EstimatedUnits(node, pretty));
  out->reserve(out->size() + capacity);
  Writer(pretty, escape, out).Write(node);
}

}  // namespace xlpush
