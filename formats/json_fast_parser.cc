#include "formats/json_fast_parser.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "formats/ascii_digits.h"
#include "formats/json_escape.h"
#include "formats/json_gbk.h"
#include "formats/json_number.h"

namespace xlpush {
namespace {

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
      : p_(reinterpret_cast<const U*>(s)), end_(p_ + n), root_(root), decode_(decode) {}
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
      // The first chunk now: ReadString places its units behind a header from the cursor on,
      // which needs a chunk to point into.
      arena_->Reserve(0, 2 * kJsonBlockHeader);
      ok = Parse(p);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (!ok) {
      for (JsonNode* n : values_) ReleaseJsonNode(n);
      values_.clear();
      hashes_.clear();
      ClearJsonValue(root_);
      root_->SetKind(kind0);
    } else {
      arena_->Built(nullptr, root_);
    }
    arena_->ReleaseMany(kBias - made_ + 1);
    return ok;
  }

 private:
  struct Frame {
    JsonNode* node;
    size_t first;  // its first entry in values_
  };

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

  // NewJsonNode(kind, arena_, false), inline: nodes are made by the hundred thousand.
  JsonNode* NewNode(int kind) {
    JsonNode* node = new (arena_->Bump(sizeof(JsonNode), alignof(JsonNode))) JsonNode(kind);
    node->chunk_shift = arena_->ChunkShift();
    ++made_;
    return node;
  }

  // Room for n units behind a block header (see JsonString::UseArenaUnits).
  char16_t* Units(size_t n) {
    char* block = static_cast<char*>(arena_->Bump(kJsonBlockHeader + n * sizeof(char16_t), 4));
    return reinterpret_cast<char16_t*>(block + kJsonBlockHeader);
  }

  // True when the four characters at p are ASCII and neither quotes nor backslashes.
  static bool PlainFour(const U* p) {
    uint64_t w;
    if constexpr (kGbk) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      w = v | 0x2020202000000000ULL;  // four harmless spaces on top
    } else {
      std::memcpy(&w, p, 8);
    }
    const uint64_t high = kGbk ? kHighs : 0xFF80FF80FF80FF80ULL;
    return (w & high) == 0 && ZeroMask(w ^ (kOnes * '"')) == 0 && ZeroMask(w ^ (kOnes * '\\')) == 0;
  }

  // The eight bytes of w (in memory order) as eight units at d.
  static void Widen8(uint64_t w, char16_t* d) {
    auto spread = [](uint64_t x) {
      x = (x | x << 16) & 0x0000FFFF0000FFFFULL;
      return (x | x << 8) & 0x00FF00FF00FF00FFULL;
    };
    const uint64_t lo = spread(w & 0xFFFFFFFFULL), hi = spread(w >> 32);
    std::memcpy(d, &lo, 8);
    std::memcpy(d + 4, &hi, 8);
  }

  static void Widen(const U* s, size_t n, char16_t* d) {
    if constexpr (kGbk) {
      size_t k = 0;
      for (uint64_t w; k + 8 <= n; k += 8) {
        std::memcpy(&w, s + k, 8);
        Widen8(w, d + k);
      }
      for (; k < n; ++k) d[k] = s[k];
    } else {
      std::memcpy(d, s, n * sizeof(char16_t));
    }
  }

  // Reads a string's contents from p (after the opening quote) into the arena behind room for a
  // block header (see JsonString::UseArenaUnits), in one pass: runs of plain characters eight
  // bytes at a time, escapes undone as the lenient reader undoes them. *after gets the position
  // after the closing quote. False when the string is not of the plain form.
  [[gnu::always_inline]] bool ReadString(const U* p, bool key, char16_t** units, size_t* len,
                                         const U** after) {
    constexpr size_t kSlack = 16;  // units that one step may write
    char* block = arena_->Cursor(4);
    char16_t* start = reinterpret_cast<char16_t*>(block + kJsonBlockHeader);
    // The room for units after the header; none when even the header does not fit.
    auto units_room = [this] {
      const size_t room = arena_->Room();
      return room > kJsonBlockHeader ? (room - kJsonBlockHeader) / sizeof(char16_t) : 0;
    };
    char16_t* limit = start + units_room();
    char16_t* d = start;
    const U* q = p;
    while (true) {
      if (static_cast<size_t>(limit - d) < kSlack) {
        const size_t used = static_cast<size_t>(d - start);
        const size_t want = (used + static_cast<size_t>(end_ - q) + kSlack) * sizeof(char16_t);
        // The units written so far move with their (unwritten) header; with none there is
        // nothing to move (and at the start there may be no chunk at all).
        block = arena_->Reserve(
            used ? kJsonBlockHeader + used * sizeof(char16_t) : 0,
            kJsonBlockHeader + std::min(want, (2 * used + 2048) * sizeof(char16_t)));
        start = reinterpret_cast<char16_t*>(block + kJsonBlockHeader);
        limit = start + units_room();
        d = start + used;
      }
      if (end_ - q >= static_cast<ptrdiff_t>(kPerWord)) {
        uint64_t w;
        std::memcpy(&w, q, 8);
        uint64_t m = ZeroMask(w ^ (kOnes * '"')) | ZeroMask(w ^ (kOnes * '\\'));
        if constexpr (kGbk) m |= w & kHighs;
        // All eight are written; only those before the first special one count.
        if constexpr (kGbk) {
          Widen8(w, d);
        } else {
          std::memcpy(d, q, 8);
        }
        if (m == 0) {
          d += kPerWord;
          q += kPerWord;
          continue;
        }
        const size_t k = static_cast<size_t>(__builtin_ctzll(m)) / (8 * sizeof(U));
        d += k;
        q += k;
      } else {
        while (q < end_ && *q != '"' && *q != '\\' && (!kGbk || *q < 0x80)) *d++ = *q++;
        if (q == end_) return false;
      }
      const U c = *q;
      if (c == '"') break;
      if (c != '\\') {
        // GBK: a character of one or two bytes (a lead byte takes any trail byte, "\\" too).
        if constexpr (kGbk) {
          // Chinese text comes in runs: they are read character by character.
          do {
            q += gbk::DecodeHigh(Tables(), q, static_cast<size_t>(end_ - q), d++);
          } while (q < end_ && *q >= 0x80 && d < limit - 1);
        }
        continue;
      }
      if (end_ - q < 2) return false;
      const U e = q[1];
      if (e >= 0x80) return false;
      q += 2;
      // A \u takes four more characters whatever they are; only plain ASCII ones are read here
      // (the lenient reader's scan of the string's end skips them too).
      if (e == 'u' && (end_ - q < 4 || !PlainFour(q))) return false;
      // The opening quote of a value counts as a unit before its first; a name's does not.
      const bool cr_first = d == start ? !key : d[-1] != u'\r';
      const JsonEscape undone =
          UndoJsonEscape(e, q, static_cast<size_t>(end_ - q), decode_, cr_first, d);
      d += undone.written;
      q += undone.taken;
      // Escaped text comes in runs (a whole sentence of \uXXXX): the rest of the run is read
      // here, without the round through the word loop.
      while (decode_ && undone.taken == 4 && end_ - q >= 6 && q[0] == '\\' && q[1] == 'u' &&
             limit - d > static_cast<ptrdiff_t>(kSlack)) {
        const int d0 = JsonHexDigit(q[2]), d1 = JsonHexDigit(q[3]);
        const int d2 = JsonHexDigit(q[4]), d3 = JsonHexDigit(q[5]);
        if ((d0 | d1 | d2 | d3) < 0) break;
        *d++ = static_cast<char16_t>(d0 << 12 | d1 << 8 | d2 << 4 | d3);
        q += 6;
      }
    }
    const size_t n = static_cast<size_t>(d - start);
    arena_->Claim(kJsonBlockHeader + n * sizeof(char16_t));
    *units = start;
    *len = n;
    *after = q + 1;
    return true;
  }

  static bool IsDigit(unsigned c) { return c - '0' < 10u; }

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
        // Runs of digits eight bytes at a time: the first byte that is no digit ends the run.
        while (end_ - w >= 8) {
          uint64_t x;
          std::memcpy(&x, w, 8);
          const uint64_t other = NonDigitBytes(x);
          if (other == 0) {
            w += 8;
            continue;
          }
          w += static_cast<size_t>(__builtin_ctzll(other)) / 8;
          break;
        }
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
    const bool real = points || exponents || later_signs;
    JsonNode* node = Entered(NewNode(real ? kJsonReal : kJsonInteger));
    node->text().UseArenaUnits(d, n);
    // Read now, while the digits are at hand: nearly every real by the exact fast routine, the
    // rest (other forms, extreme values) by the general reading of the literal.
    if (!real) {
      node->integer = ReadJsonIntegerToken(p, w);
    } else if (!ReadPlainJsonReal(p, w, &node->real)) {
      node->real = ReadJsonReal({d, n});
    }
    return node;
  }

  // Member names repeat: the members of an array of records share one name block per name
  // instead of a copy each, and a name met before is not read again. A small table remembers
  // recent names by a key from their first bytes: where the text holds the very same bytes up to
  // a quote, the name decodes to the very same units (the reading of a string depends on nothing
  // before its opening quote), so its block and hash are taken as they are.
  struct NameEntry {
    const U* source;  // the name's text between its quotes, in the input
    size_t length;    // in input units
    const void* block;
    uint32_t hash;
  };
  static constexpr size_t kNameEntries = 256;

  // The table slot for a name whose text starts at s; null near the end of the input.
  NameEntry* NameSlot(const U* s) {
    if (end_ - s < static_cast<ptrdiff_t>(kPerWord)) return nullptr;
    uint64_t w;
    std::memcpy(&w, s, 8);
    // A name shorter than a word: only its own units (and its length) make the key.
    const uint64_t quote = ZeroMask(w ^ (kOnes * '"'));
    if (quote != 0) {
      const unsigned bits =
          static_cast<unsigned>(__builtin_ctzll(quote)) / (8 * sizeof(U)) * (8 * sizeof(U));
      w = (bits == 0 ? 0 : w & (~uint64_t{0} >> (64 - bits))) ^ bits;
    }
    return &names_[(w * 0x9E3779B97F4A7C15ULL) >> 56];
  }

  // The name at s (after its opening quote) when the table holds the same text: its block and
  // hash, *after past the closing quote.
  bool KnownName(NameEntry* e, const U* s, const void** block, uint32_t* hash, const U** after) {
    if (e == nullptr || e->block == nullptr) return false;
    const size_t n = e->length;
    if (static_cast<size_t>(end_ - s) <= n || s[n] != '"') return false;
    if (n != 0 && std::memcmp(s, e->source, n * sizeof(U)) != 0) return false;
    *block = e->block;
    *hash = e->hash;
    *after = s + n + 1;
    return true;
  }

  // A block for the name just read by ReadString (its units at `units`), entered in the table.
  const void* NewName(NameEntry* e, const U* s, const U* closing, char16_t* units, size_t len,
                      uint32_t* hash) {
    *hash = JsonNameHash({units, len});
    const void* block = JsonName::MakeArenaBlock(units, len, *hash);
    if (e != nullptr) *e = {s, static_cast<size_t>(closing - s), block, *hash};
    return block;
  }

  JsonNode* Entered(JsonNode* node) {
    values_.push_back(node);
    hashes_.push_back(entry_hash_);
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
        const void* name = nullptr;
        uint32_t name_hash = 0;
        if (object) {
          if (*p != '"') return false;
          const U* s = p + 1;
          NameEntry* e = NameSlot(s);
          if (!KnownName(e, s, &name, &name_hash, &p)) {
            char16_t* units;
            size_t len;
            if (!ReadString(s, true, &units, &len, &p)) return false;
            name = NewName(e, s, p - 1, units, len, &name_hash);
          }
          p = SkipBlanks(p);
          if (p == end_ || *p != ':') return false;
          p = SkipBlanks(p + 1);
          if (p == end_) return false;
        }
        entry_hash_ = name_hash;
        JsonNode* node;
        const U c = *p;
        if (c == '"') {
          node = Entered(NewNode(kJsonString));
          char16_t* units;
          size_t len;
          if (!ReadString(p + 1, false, &units, &len, &p)) return false;
          node->text().UseArenaUnits(units, len);
        } else if (c == '{' || c == '[') {
          node = Entered(NewNode(c == '{' ? kJsonObject : kJsonArray));
          if (object) node->name.ShareArenaBlock(name);
          stack_.push_back({node, values_.size()});
          ++p;
          continue;
        } else {
          node = ReadWord(p, &p);
          if (node == nullptr) return false;
        }
        if (object) node->name.ShareArenaBlock(name);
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
    if (node->kind == kJsonObject && n > 1 &&
        HasDuplicateName(items, hashes_.data() + f.first, n)) {
      n = MergeDuplicates(items, n);
    }
    for (size_t k = 0; k < n; ++k) items[k]->parent = node;
    if (n != 0) {
      if (node == root_) {
        // The root is no node of this arena: its list lives on the heap like its other storage.
        if (node->arena() != nullptr) node->arena()->Touched();
        InvalidateJsonIndex(node);
        node->children().Reserve(n);
        for (size_t k = 0; k < n; ++k) node->children().PushBack(items[k]);
      } else {
        char* block = static_cast<char*>(
            arena_->Bump(kJsonBlockHeader + n * sizeof(JsonNode*), alignof(JsonNode*)));
        auto** list = reinterpret_cast<JsonNode**>(block + kJsonBlockHeader);
        std::memcpy(list, items, n * sizeof(JsonNode*));
        node->children().UseArenaList(list, n);
      }
    }
    values_.resize(f.first);
    hashes_.resize(f.first);
  }

  // Small objects compare their stored hashes pairwise; larger ones go through a table of
  // positions keyed by the name hash, so the check stays linear in the member count.
  bool HasDuplicateName(JsonNode* const* items, const uint32_t* hashes, size_t n) {
    constexpr size_t kPairwiseUpTo = 8;
    uint64_t false_matches = 0;
    if (n <= kPairwiseUpTo) {
      for (size_t i = 1; i < n; ++i) {
        for (size_t j = 0; j < i; ++j) {
          if (hashes[j] != hashes[i]) continue;
          if (items[j]->name.view() == items[i]->name.view()) return true;
          ++false_matches;
        }
      }
      CountMemberNameWork(0, false_matches);
      return false;
    }
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    seen_.assign(cap, 0);
    const uint32_t mask = static_cast<uint32_t>(cap - 1);
    uint64_t passed = 0;
    bool duplicate = false;
    for (size_t i = 0; i < n && !duplicate; ++i) {
      const uint32_t h = hashes[i];
      uint32_t s = (h * 0x9E3779B1u ^ h >> 15) & mask;
      for (; seen_[s] != 0; s = (s + 1) & mask) {
        const JsonNode* other = items[seen_[s] - 1];
        if (hashes[seen_[s] - 1] == h) {
          if (other->name.view() == items[i]->name.view()) {
            duplicate = true;
            break;
          }
          ++false_matches;
        }
        ++passed;
      }
      seen_[s] = static_cast<uint32_t>(i + 1);
    }
    CountMemberNameWork(passed, false_matches);
    return duplicate;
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
  // Fetched when the first non-ASCII character needs them: plain ASCII texts never wait for the
  // tables to be built.
  const charset::GbkTables& Tables() {
    if (tables_ == nullptr) tables_ = &gbk::Tables();
    return *tables_;
  }
  const charset::GbkTables* tables_ = nullptr;
  JsonArena* arena_ = nullptr;
  int64_t made_ = 0;
  std::vector<JsonNode*> values_;
  std::vector<uint32_t> hashes_;  // the name hash of each entry of values_ (0 in arrays)
  uint32_t entry_hash_ = 0;       // that of the entry being read
  std::vector<Frame> stack_;
  std::vector<uint32_t> seen_;  // HasDuplicateName's table, kept from one object to the next
  NameEntry names_[kNameEntries] = {};  // recent names, see NameSlot
};

}  // namespace

bool FastParseJsonGbk(std::string_view gbk, JsonNode* root, bool decode_unicode) {
  return FastParser<char>(gbk.data(), gbk.size(), root, decode_unicode).Run();
}

bool FastParseJsonUnits(std::u16string_view units, JsonNode* root, bool decode_unicode) {
  return FastParser<char16_t>(units.data(), units.size(), root, decode_unicode).Run();
}

}  // namespace xlpush
