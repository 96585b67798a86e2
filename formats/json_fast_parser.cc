#include "formats/json_fast_parser.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "formats/json_gbk.h"

namespace xlpush {
namespace {

int HexDigit(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Characters of number and literal tokens; every other character ends one.
constexpr bool IsWordChar(unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
         c == '-' || c == '.';
}

struct WordTable {
  bool word[256] = {};
  constexpr WordTable() {
    for (unsigned c = 0; c < 256; ++c) word[c] = IsWordChar(c);
  }
};
constexpr WordTable kWords;

template <typename Char>
class FastParser {
  static constexpr bool kGbk = sizeof(Char) == 1;
  using U = std::conditional_t<kGbk, unsigned char, char16_t>;
  static constexpr size_t kPerWord = 8 / sizeof(U);
  static constexpr uint64_t kOnes = kGbk ? 0x0101010101010101ULL : 0x0001000100010001ULL;
  static constexpr uint64_t kHighs = kGbk ? 0x8080808080808080ULL : 0x8000800080008000ULL;
  static constexpr int64_t kBias = int64_t{1} << 60;

 public:
  FastParser(const Char* s, size_t n, JsonNode* root, bool decode)
      : p_(reinterpret_cast<const U*>(s)), end_(p_ + n), root_(root), decode_(decode) {
    if constexpr (kGbk) tables_ = &gbk::Tables();
  }
  FastParser(const FastParser&) = delete;
  FastParser& operator=(const FastParser&) = delete;

  bool Run() {
    const U* p = SkipBlanks(p_);
    if (p == end_ || (*p != '{' && *p != '[')) return false;
    const int kind0 = root_->kind;
    arena_ = JsonArena::Create(static_cast<size_t>(end_ - p_) * sizeof(U) * 4);
    // Nodes are counted on the arena in bulk at the end; the bias keeps it alive meanwhile.
    arena_->RetainMany(kBias);
    bool ok = false;
    try {
      ok = Parse(p);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (!ok) {
      for (JsonNode* n : values_) ReleaseJsonNode(n);
      values_.clear();
      ClearJsonValue(root_);
      root_->kind = kind0;
    }
    arena_->ReleaseMany(kBias - made_ + 1);
    return ok;
  }

 private:
  struct Frame {
    JsonNode* node;
    size_t first;  // its first entry in values_
  };

  static bool HasZero(uint64_t x) { return ((x - kOnes) & ~x & kHighs) != 0; }
  static uint64_t ZeroMask(uint64_t x) { return (x - kOnes) & ~x & kHighs; }

  const U* SkipBlanks(const U* p) const {
    while (p < end_) {
      const U c = *p;
      if (c > ' ' || (c != ' ' && c != '\t' && c != '\n' && c != '\r')) return p;
      ++p;
      // Indentation: eight bytes (four units) of spaces at a time.
      for (uint64_t w; end_ - p >= static_cast<ptrdiff_t>(kPerWord); p += kPerWord) {
        std::memcpy(&w, p, 8);
        if (w != kOnes * ' ') break;
      }
    }
    return p;
  }

  // The first character from p that ends a plain string run: a quote, a backslash, or (GBK) a
  // non-ASCII byte; end_ when none.
  const U* PlainRun(const U* p) const {
    for (uint64_t w; end_ - p >= static_cast<ptrdiff_t>(kPerWord); p += kPerWord) {
      std::memcpy(&w, p, 8);
      uint64_t m = ZeroMask(w ^ (kOnes * '"')) | ZeroMask(w ^ (kOnes * '\\'));
      if constexpr (kGbk) m |= w & kHighs;
      if (m != 0) return p + __builtin_ctzll(m) / (8 * sizeof(U));
    }
    for (; p < end_; ++p) {
      const U c = *p;
      if (c == '"' || c == '\\') return p;
      if constexpr (kGbk) {
        if (c >= 0x80) return p;
      }
    }
    return p;
  }

  JsonNode* NewNode(int kind) {
    JsonNode* node = NewJsonNode(kind, arena_, false);
    ++made_;
    return node;
  }

  char16_t* Units(size_t n) {
    return static_cast<char16_t*>(arena_->Bump(n * sizeof(char16_t), alignof(char16_t)));
  }

  static void Widen(const U* s, size_t n, char16_t* d) {
    if constexpr (kGbk) {
      size_t k = 0;
      for (; k + 8 <= n; k += 8) {
        for (int j = 0; j < 8; ++j) d[k + j] = s[k + j];
      }
      for (; k < n; ++k) d[k] = s[k];
    } else {
      std::memcpy(d, s, n * sizeof(char16_t));
    }
  }

  // The first quote or backslash from p, end_ when none.
  const U* QuoteOrBackslash(const U* p) const {
    for (uint64_t w; end_ - p >= static_cast<ptrdiff_t>(kPerWord); p += kPerWord) {
      std::memcpy(&w, p, 8);
      const uint64_t m = ZeroMask(w ^ (kOnes * '"')) | ZeroMask(w ^ (kOnes * '\\'));
      if (m != 0) return p + __builtin_ctzll(m) / (8 * sizeof(U));
    }
    while (p < end_ && *p != '"' && *p != '\\') ++p;
    return p;
  }

  // Converts the characters of [s, e) (no escapes among them) to units at d; returns the end.
  char16_t* Convert(const U* s, const U* e, char16_t* d) const {
    if constexpr (kGbk) {
      while (s < e) {
        for (uint64_t w; e - s >= 8; s += 8, d += 8) {
          std::memcpy(&w, s, 8);
          if (w & kHighs) break;
          for (int k = 0; k < 8; ++k) d[k] = s[k];
        }
        if (s == e) break;
        if (*s < 0x80) {
          *d++ = *s++;
        } else {
          s += gbk::DecodeHigh(*tables_, s, static_cast<size_t>(e - s), d++);
        }
      }
      return d;
    } else {
      std::memcpy(d, s, static_cast<size_t>(e - s) * sizeof(char16_t));
      return d + (e - s);
    }
  }

  // Reads a string's contents from p (after the opening quote) into the arena. *after gets the
  // position after the closing quote. False when the string is not of the plain form.
  bool ReadString(const U* p, bool key, const char16_t** units, size_t* len, const U** after) {
    // A quote is never a trail byte: when one comes before any backslash, it ends the string.
    const U* q = QuoteOrBackslash(p);
    if (q == end_) return false;
    if (*q == '"') {
      const size_t n = static_cast<size_t>(q - p);
      char16_t* d = Units(n);
      const size_t got = static_cast<size_t>(Convert(p, q, d) - d);
      arena_->Shrink(d, n * sizeof(char16_t), got * sizeof(char16_t));
      *units = d;
      *len = got;
      *after = q + 1;
      return true;
    }
    // A backslash, which may be a trail byte: the characters before it are read one by one.
    q = PlainRun(p);
    buf_.resize(static_cast<size_t>(q - p));
    Widen(p, buf_.size(), buf_.data());
    // The unescaping of the lenient reader: a value's opening quote counts as a unit before the
    // first (for the CR that "\n" may bring), a key's does not.
    while (true) {
      if (q == end_) return false;
      const U c = *q;
      if (c == '"') break;
      if (c == '\\') {
        if (end_ - q < 2) return false;
        const U e = q[1];
        if (e >= 0x80) return false;
        q += 2;
        switch (e) {
          case '\\':
          case '/':
          case '"':
            buf_.push_back(e);
            break;
          case 'b':
            buf_.push_back(u'\b');
            break;
          case 't':
            buf_.push_back(u'\t');
            break;
          case 'r':
            buf_.push_back(u'\r');
            break;
          case 'f':
            buf_.push_back(u'\f');
            break;
          case 'n':
            if (buf_.empty() ? !key : buf_.back() != u'\r') buf_.push_back(u'\r');
            buf_.push_back(u'\n');
            break;
          case 'u': {
            // The escape takes four more characters whatever they are; only plain ASCII ones
            // are read here.
            if (end_ - q < 4) return false;
            for (int k = 0; k < 4; ++k) {
              if (q[k] >= 0x80 || q[k] == '"' || q[k] == '\\') return false;
            }
            const int a = HexDigit(q[0]), b = HexDigit(q[1]), c2 = HexDigit(q[2]),
                      d = HexDigit(q[3]);
            if (decode_ && a >= 0 && b >= 0 && c2 >= 0 && d >= 0) {
              buf_.push_back(static_cast<char16_t>(a << 12 | b << 8 | c2 << 4 | d));
              q += 4;
            } else {
              buf_.push_back(u'\\');
              buf_.push_back(u'u');
            }
            break;
          }
          default:
            buf_.push_back(u'\\');
            buf_.push_back(e);
            break;
        }
      } else if constexpr (kGbk) {
        if (c >= 0x80) {
          char16_t unit;
          q += gbk::DecodeHigh(*tables_, q, static_cast<size_t>(end_ - q), &unit);
          buf_.push_back(unit);
        }
      }
      const U* r = PlainRun(q);
      const size_t at = buf_.size();
      buf_.resize(at + static_cast<size_t>(r - q));
      Widen(q, static_cast<size_t>(r - q), buf_.data() + at);
      q = r;
    }
    char16_t* d = Units(buf_.size());
    if (!buf_.empty()) std::memcpy(d, buf_.data(), buf_.size() * sizeof(char16_t));
    *units = d;
    *len = buf_.size();
    *after = q + 1;
    return true;
  }

  static bool IsDigit(unsigned c) { return c - '0' < 10u; }

  // True when the eight bytes at p are all decimal digits.
  static bool EightDigits(const U* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return ((w - 0x3030303030303030ULL) & 0x8080808080808080ULL) == 0 &&
           ((w + 0x4646464646464646ULL) & 0x8080808080808080ULL) == 0;
  }

  bool WordCharAt(const U* w) const { return w < end_ && *w < 0x80 && kWords.word[*w]; }

  // A number or literal token from p: the node (entered in values_), or null when it is none of
  // the plain form. The number rule of the reader is checked while the token is scanned.
  JsonNode* ReadWord(const U* p, const U** after) {
    const unsigned c0 = *p;
    if (c0 == 'n' || c0 == 't' || c0 == 'f') {
      const size_t n = c0 == 'f' ? 5 : 4;
      const char* word = c0 == 'n' ? "null" : c0 == 't' ? "true" : "false";
      if (static_cast<size_t>(end_ - p) < n) return nullptr;
      for (size_t k = 1; k < n; ++k) {
        if (p[k] != static_cast<unsigned char>(word[k])) return nullptr;
      }
      if (WordCharAt(p + n)) return nullptr;
      *after = p + n;
      JsonNode* node = Entered(NewNode(c0 == 'n' ? kJsonNull : kJsonBool));
      node->integer = c0 == 't';
      return node;
    }
    if (!(IsDigit(c0) || c0 == '+' || c0 == '-' || c0 == '.')) return nullptr;
    int points = c0 == '.', exponents = 0, later_signs = 0;
    const U* w = p + 1;
    while (true) {
      if constexpr (kGbk) {
        while (end_ - w >= 8 && EightDigits(w)) w += 8;
      }
      while (w < end_ && IsDigit(*w)) ++w;
      if (w == end_) break;
      const unsigned c = *w;
      if (c == '.') {
        ++points;
      } else if (c == 'e' || c == 'E') {
        ++exponents;
      } else if (c == '+' || c == '-') {
        ++later_signs;
      } else if (c < 0x80 && kWords.word[c]) {
        return nullptr;  // a letter: no number
      } else {
        break;
      }
      ++w;
    }
    if (points > 1 || exponents > 1 || later_signs > 1) return nullptr;
    const size_t n = static_cast<size_t>(w - p);
    *after = w;
    char16_t* d = Units(n);
    Widen(p, n, d);
    JsonNode* node =
        Entered(NewNode((points || exponents || later_signs) ? kJsonReal : kJsonInteger));
    node->text.UseArenaUnits(d, n);
    node->number_pending = true;
    return node;
  }

  JsonNode* Entered(JsonNode* node) {
    values_.push_back(node);
    return node;
  }

  bool Parse(const U* p) {
    MakeJsonContainer(root_, *p == '{' ? kJsonObject : kJsonArray);
    stack_.push_back({root_, 0});
    ++p;
    while (true) {
      const bool object = stack_.back().node->kind == kJsonObject;
      p = SkipBlanks(p);
      if (p == end_) return false;
      if (*p != (object ? '}' : ']')) {
        const char16_t* name = nullptr;
        size_t name_len = 0;
        if (object) {
          if (*p != '"' || !ReadString(p + 1, true, &name, &name_len, &p)) return false;
          p = SkipBlanks(p);
          if (p == end_ || *p != ':') return false;
          p = SkipBlanks(p + 1);
          if (p == end_) return false;
        }
        JsonNode* node;
        const U c = *p;
        if (c == '"') {
          node = Entered(NewNode(kJsonString));
          const char16_t* units;
          size_t len;
          if (!ReadString(p + 1, false, &units, &len, &p)) return false;
          node->text.UseArenaUnits(units, len);
        } else if (c == '{' || c == '[') {
          node = Entered(NewNode(c == '{' ? kJsonObject : kJsonArray));
          if (object) {
            node->name.UseArenaUnits(name, name_len);
            node->name_hash = JsonNameHash({name, name_len});
          }
          stack_.push_back({node, values_.size()});
          ++p;
          continue;
        } else {
          node = ReadWord(p, &p);
          if (node == nullptr) return false;
        }
        if (object) {
          node->name.UseArenaUnits(name, name_len);
          node->name_hash = JsonNameHash({name, name_len});
        }
        p = SkipBlanks(p);
        if (p == end_) return false;
      }
      // After an entry: a comma, or the closer of the container (also right after a comma, which
      // the reader accepts before a closer).
      while (true) {
        const bool in_object = stack_.back().node->kind == kJsonObject;
        if (*p == ',') {
          ++p;
          break;
        }
        if (*p != (in_object ? '}' : ']')) return false;
        ++p;
        Close();
        if (stack_.empty()) return SkipBlanks(p) == end_;
        p = SkipBlanks(p);
        if (p == end_) return false;
      }
    }
  }

  void Close() {
    const Frame f = stack_.back();
    stack_.pop_back();
    JsonNode* node = f.node;
    JsonNode** items = values_.data() + f.first;
    size_t n = values_.size() - f.first;
    if (node->kind == kJsonObject && n > 1 && HasDuplicateName(items, n)) {
      n = MergeDuplicates(items, n);
    }
    for (size_t k = 0; k < n; ++k) items[k]->parent = node;
    if (n != 0) {
      if (node == root_) {
        // The root is no node of this arena: its list lives on the heap like its other storage.
        InvalidateJsonIndex(node);
        node->children.Reserve(n);
        for (size_t k = 0; k < n; ++k) node->children.PushBack(items[k]);
      } else {
        auto** list =
            static_cast<JsonNode**>(arena_->Bump(n * sizeof(JsonNode*), alignof(JsonNode*)));
        std::memcpy(list, items, n * sizeof(JsonNode*));
        node->children.UseArenaList(list, n);
      }
    }
    values_.resize(f.first);
  }

  // A cheap first look: equal hashes, then equal names.
  bool HasDuplicateName(JsonNode* const* items, size_t n) {
    if (n <= 12) {
      for (size_t i = 1; i < n; ++i) {
        for (size_t j = 0; j < i; ++j) {
          if (items[i]->name_hash == items[j]->name_hash && items[i]->name == items[j]->name) {
            return true;
          }
        }
      }
      return false;
    }
    size_t cap = 32;
    while (cap < n * 2) cap *= 2;
    slots_.assign(cap, 0);
    const size_t mask = cap - 1;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t h = items[i]->name_hash;
      size_t s = (h * 0x9E3779B1u) & mask;
      while (slots_[s] != 0) {
        const JsonNode* other = items[slots_[s] - 1];
        if (other->name_hash == h && other->name == items[i]->name) return true;
        s = (s + 1) & mask;
      }
      slots_[s] = static_cast<uint32_t>(i + 1);
    }
    return false;
  }

  // A repeated name keeps the place of its first member and takes the value of its last, as
  // storing the members one by one would; the replaced members are released. Returns the count.
  size_t MergeDuplicates(JsonNode** items, size_t n) {
    std::unordered_map<std::u16string_view, size_t> first;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
      const auto [it, fresh] = first.try_emplace(items[i]->name.view(), out);
      if (fresh) {
        items[out++] = items[i];
      } else {
        JsonNode* old = items[it->second];
        items[it->second] = items[i];
        ReleaseJsonNode(old);
      }
    }
    return out;
  }

  const U* p_;
  const U* end_;
  JsonNode* root_;
  bool decode_;
  const charset::GbkTables* tables_ = nullptr;
  JsonArena* arena_ = nullptr;
  int64_t made_ = 0;
  std::vector<JsonNode*> values_;
  std::vector<Frame> stack_;
  std::vector<uint32_t> slots_;
  std::u16string buf_;
};

}  // namespace

bool FastParseJsonGbk(std::string_view gbk, JsonNode* root, bool decode_unicode) {
  return FastParser<char>(gbk.data(), gbk.size(), root, decode_unicode).Run();
}

bool FastParseJsonUnits(std::u16string_view units, JsonNode* root, bool decode_unicode) {
  return FastParser<char16_t>(units.data(), units.size(), root, decode_unicode).Run();
}

}  // namespace xlpush
