/*
 * Turns UTF-16 text into a JsonNode tree in one forward pass. ParseJsonInto cuts the text and
 * hands it to a Parser, whose Run looks at the next non-blank unit and passes it to Open,
 * ArrayStep or ObjectStep, depending on that unit and the innermost open container. The steps
 * share the cursor i, the frame stack and the pending key in key_; Classify turns the tokens they
 * delimit into nodes. Failures travel up as codes with pos_ set, and Run alone empties the root
 * and reports the position.
 */
#include "formats/json_parser.h"

#include "formats/json_escape.h"
#include "formats/json_number.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace xlpush {
namespace {

// What the innermost container takes next. kAfterContainer means a nested container has just
// closed: another bracket opening before a comma is refused, so [{}{}] fails at position 4.
enum State : uint8_t { kExpectKey, kExpectValue, kAfterContainer };

constexpr size_t kNone = SIZE_MAX;

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Position of the first blank-free unit from i; indentation runs are passed four spaces at a time.
size_t SkipBlanks(const char16_t* s, size_t i, size_t n) {
  constexpr uint64_t kFourSpaces = 0x0020002000200020ULL;
  while (i < n && IsBlank(s[i])) {
    ++i;
    for (uint64_t word; i + 4 <= n; i += 4) {
      std::memcpy(&word, s + i, 8);
      if (word != kFourSpaces) break;
    }
  }
  return i;
}

// Length of the text up to its first zero unit, four units at a time.
size_t UnitsBeforeZero(const char16_t* s, size_t n) {
  size_t i = 0;
  for (uint64_t word; i + 4 <= n; i += 4) {
    std::memcpy(&word, s + i, 8);
    // Subtracting one sets the top bit of a lane that was zero, and ~word drops lanes whose top
    // bit was set already. A borrow can mark a lane wrongly only above a true zero, so the test is
    // exact for the word; the loop below finds the unit itself.
    if ((word - 0x0001000100010001ULL) & ~word & 0x8000800080008000ULL) break;
  }
  while (i < n && s[i] != 0) ++i;
  return i;
}

// State of a single parse. The text is only viewed and the root only pointed to, so both must
// outlive the object.
class Parser {
 public:
  Parser(std::u16string_view text, JsonNode* root, bool decode, bool containers_only)
      : s_(text.data()),
        n_(text.size()),
        root_(root),
        decode_(decode),
        containers_only_(containers_only),
        arena_(JsonArena::Create(text.size() * 8)) {
    // Nodes are counted on the arena in bulk; the bias keeps it alive while nodes made here die
    // during the parse (a replaced member).
    arena_->RetainMany(kBias);
  }
  ~Parser() {
    arena_->Built(nullptr, root_);
    // Leaves one arena count for each node made and returns the rest: with 3 nodes, kBias - 2 are
    // released, the extra one being the parser's own. A node that died during the parse has used
    // up its count, so made_ never goes down.
    arena_->ReleaseMany(kBias - made_ + 1);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  int Run(int* position) {
    int code = 0;
    size_t i = 0;
    try {
      while (true) {
        i = SkipBlanks(s_, i, n_);
        if (i >= n_) break;
        token_pos_ = i;
        const char16_t c = s_[i];
        if (c == '{' || c == '[') {
          // Inside an object a bracket seen here has no key before it, so Open refuses it; member
          // containers are opened by ScanValue.
          code = Open(c == '{' ? kJsonObject : kJsonArray, i, false);
          if (code != 0) break;
          ++i;
        } else if (stack_.empty()) {
          // Skipping a single unit lets a container further on still be found.
          if (containers_only_) {
            ++i;
            continue;
          }
          // Text outside all containers: the whole text is one token for the root.
          ClearJsonValue(root_);
          // The token begins at 0, not at i, so text after a closed outer container is judged
          // together with it: {} x fails at its brace.
          if (!Classify(0, n_, root_)) {
            code = kJsonBadValue;
            pos_ = 0;
          }
          break;
        } else {
          code = stack_.back().node->kind == kJsonArray ? ArrayStep(i) : ObjectStep(i);
          if (code != 0) break;
        }
      }
    } catch (const std::bad_alloc&) {
      code = kJsonNoMemory;
      // The step may already have moved i, so the position is taken from where the step began.
      pos_ = token_pos_ + 1;
    }
    // The steps treat the end of the text as no error; a frame still open is what shows that the
    // text is unclosed.
    if (code == 0 && !stack_.empty()) {
      code = kJsonUnclosed;
      pos_ = n_ + 1;
    }
    if (code != 0) {
      // The frames point at nodes that emptying the root may release, so they go first.
      stack_.clear();
      EmptyJsonNode(root_);
      if (position) *position = static_cast<int>(std::min<size_t>(pos_, INT_MAX));
    }
    return code;
  }

 private:
  struct Frame {
    JsonNode* node;
    State state;
  };

  static constexpr int64_t kBias = int64_t{1} << 60;

  JsonNode* Made(JsonNode* node) {
    ++made_;
    return node;
  }

  int Fail(int code, size_t pos) {
    pos_ = pos;
    return code;
  }

  // Units a backslash at j takes with itself: the next one, or five after a "u".
  size_t Take(size_t j) const {
    const size_t take = (j + 1 < n_ && s_[j + 1] == 'u') ? 6 : 2;
    // A backslash that is the last unit takes only itself.
    return std::min(take, n_ - j);
  }

  // The view points into key_ or key_unescaped_ and holds only until the next key. The key is
  // unescaped without its quotes, so a leading \n gives LF alone, unlike in values.
  std::u16string_view KeyName() {
    if (key_.find(u'\\') == std::u16string::npos) return key_;
    key_unescaped_.clear();
    UnescapeJson(key_, decode_, &key_unescaped_);
    return key_unescaped_;
  }

  // Opens a container at position `at`; inside an object the pending key (key_) names it.
  int Open(int kind, size_t at, bool has_key) {
    const State first = kind == kJsonObject ? kExpectKey : kExpectValue;
    if (stack_.empty()) {
      MakeJsonContainer(root_, kind);
      stack_.push_back({root_, first});
      return 0;
    }
    Frame& top = stack_.back();
    if (top.state != kExpectValue) return Fail(kJsonBadStructure, at + 1);
    JsonNode* parent = top.node;
    if (parent->kind == kJsonObject && !has_key) return Fail(kJsonBadStructure, at + 1);
    JsonNode* child = Made(NewJsonNode(kind, arena_, false));
    if (parent->kind == kJsonArray) {
      AppendJsonChild(parent, child, true);
    } else {
      const std::u16string_view name = KeyName();
      StoreJsonMember(parent, name, JsonNameHash(name), child, true);
    }
    // This may move the frames, so top must not be used afterwards.
    stack_.push_back({child, first});
    return 0;
  }

  void Close() {
    stack_.pop_back();
    if (!stack_.empty()) stack_.back().state = kAfterContainer;
  }

  // Sets target (which has no contents) to the value of the token; false when it is no value.
  bool Classify(size_t start, size_t len, JsonNode* target) {
    const char16_t* p = s_ + start;
    // len must be at least 1: Run has a unit in hand, AppendToken returns on an empty token, and
    // ScanValue stops one before StoreToken.
    const char16_t c0 = p[0];
    if (c0 == '"' || c0 == '\'') {
      if (len < 2 || p[len - 1] != c0) return false;
      target->SetKind(kJsonString);
      const char16_t* last = p + len - 1;
      if (std::find(p + 1, last, u'\\') == last) {
        target->text().Assign({p + 1, len - 2}, target->arena());
      } else {
        scratch_.clear();
        // The opening quote goes through as well, so a \n at the start of the text finds a unit
        // before it and becomes CR LF. Both quotes are cut off below.
        UnescapeJson(std::u16string_view(p, len), decode_, &scratch_);
        if (scratch_.size() >= 2) {
          target->text().Assign({scratch_.data() + 1, scratch_.size() - 2}, target->arena());
        }
      }
      return true;
    }
    const std::u16string_view token(p, len);
    if (token == u"null") {
      target->SetKind(kJsonNull);
      return true;
    }
    if (token == u"true" || token == u"false") {
      target->SetKind(kJsonBool);
      target->integer = c0 == 't';
      return true;
    }
    return ClassifyNumber(token, target);
  }

  // Counts marks instead of checking their order: 1.5e-3 has one of each and is real, -12 has
  // none, as a leading sign is not counted, and is an integer, and 1.2.3 fails on its second
  // point.
  bool ClassifyNumber(std::u16string_view token, JsonNode* target) {
    int points = 0, exponents = 0, later_signs = 0;
    size_t seen = 0;
    for (const char16_t u : token) {
      // An outer token is the whole text, so blanks around a number arrive here and must not pass
      // for its first unit.
      if (u <= 32) continue;
      const bool digit = u >= '0' && u <= '9';
      // Tested before the first-unit rule, so .5 is a number while e5 is not.
      if (u == '.') {
        ++points;
      } else if (seen == 0) {
        if (!digit && u != '+' && u != '-') return false;
      } else if (u == 'e' || u == 'E') {
        ++exponents;
      } else if (u == '+' || u == '-') {
        ++later_signs;
      } else if (!digit) {
        return false;
      }
      ++seen;
    }
    if (seen == 0 || points > 1 || exponents > 1 || later_signs > 1) return false;
    // The value is read now, as the fast road reads it (exactly as ReadJsonReal does).
    const bool real = points || exponents || later_signs;
    target->SetKind(real ? kJsonReal : kJsonInteger);
    target->text().Assign(token, target->arena());
    if (real) {
      target->real = ReadJsonReal(token);
    } else {
      target->integer = ReadJsonInteger(token);
    }
    return true;
  }

  int AppendToken(JsonNode* array, size_t start, size_t count) {
    // This is what lets [] and the gap in [1,,2] pass.
    if (count == 0) return 0;
    JsonNode* node = Made(NewJsonNode(kJsonNull, arena_, false));
    if (!Classify(start, count, node)) {
      // The node is not on the tree yet, so emptying the root would miss it.
      ReleaseJsonNode(node);
      return Fail(kJsonBadValue, start + 1);
    }
    AppendJsonChild(array, node, true);
    return 0;
  }

  // key_ must still hold the key that ObjectStep read for this value.
  int StoreToken(JsonNode* object, size_t start, size_t count) {
    JsonNode* node = Made(NewJsonNode(kJsonNull, arena_, false));
    if (!Classify(start, count, node)) {
      ReleaseJsonNode(node);
      return Fail(kJsonBadValue, start + 1);
    }
    const std::u16string_view name = KeyName();
    StoreJsonMember(object, name, JsonNameHash(name), node, true);
    return 0;
  }

  int ArrayStep(size_t& i) {
    Frame& top = stack_.back();
    // One comma after a nested container is eaten here; without it reading goes on, so [{} 1] has
    // two elements.
    if (top.state == kAfterContainer) {
      top.state = kExpectValue;
      if (s_[i] == ',') {
        ++i;
        return 0;
      }
    }
    return ScanValue(i, false);
  }

  // Scans one value token from i: in an array (in_object false) or after the colon of the member
  // whose raw key is in key_.
  int ScanValue(size_t& i, bool in_object) {
    size_t j = i, start = kNone, count = 0;
    while (j < n_) {
      const char16_t c = s_[j];
      switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
          ++j;
          continue;
        case '"':
        case '\'': {
          if (start == kNone) start = j;
          size_t k = j + 1;
          while (true) {
            while (k < n_ && s_[k] != c && s_[k] != '\\') ++k;
            if (k >= n_) return Fail(kJsonBadValue, start + 1);
            if (s_[k] == '\\') {
              // Steps over the escaped unit, so an escaped quote does not end the string.
              k += Take(k);
              continue;
            }
            ++k;
            break;
          }
          count += k - j;
          j = k;
          continue;
        }
        case '\\': {
          if (start == kNone) start = j;
          const size_t t = Take(j);
          count += t;
          j += t;
          continue;
        }
        case '{':
        case '[': {
          // A container may open only where the value begins: [1 x{] fails at the 1, position 2.
          if (count != 0) return Fail(kJsonBadValue, start + 1);
          const int code = Open(c == '{' ? kJsonObject : kJsonArray, j, in_object);
          i = j + 1;
          return code;
        }
        case ']':
          // Here the bracket counts as a unit of the token, so 1] then fails as a number.
          if (in_object) break;
          {
            const int code = AppendToken(stack_.back().node, start, count);
            if (code != 0) return code;
            Close();
            i = j + 1;
            return 0;
          }
        case '}':
          if (!in_object) break;
          if (count == 0) return Fail(kJsonBadValue, j + 1);
          {
            // Close pops the frame, so the node is fetched first.
            JsonNode* object = stack_.back().node;
            Close();
            i = j + 1;
            return StoreToken(object, start, count);
          }
        case ',':
          i = j + 1;
          if (!in_object) return AppendToken(stack_.back().node, start, count);
          // Unlike in an array, an empty value is an error, placed at the comma: {"a":,"b":1}
          // gives 6.
          if (count == 0) return Fail(kJsonBadValue, j + 1);
          stack_.back().state = kExpectKey;
          return StoreToken(stack_.back().node, start, count);
        default:
          break;
      }
      if (start == kNone) start = j;
      ++count;
      ++j;
    }
    // The text ended inside the container; what was read is kept and the caller reports -5.
    i = n_;
    if (count == 0) return 0;
    // A bad token is reported ahead of the missing bracket: [nul gives kJsonBadValue at 2.
    if (!in_object) return AppendToken(stack_.back().node, start, count);
    stack_.back().state = kExpectKey;
    return StoreToken(stack_.back().node, start, count);
  }

  int ObjectStep(size_t& i) {
    Frame& top = stack_.back();
    if (top.state == kAfterContainer) {
      top.state = kExpectKey;
      if (s_[i] == ',') {
        ++i;
        return 0;
      }
    }
    if (top.state != kExpectKey) return Fail(kJsonBadStructure, i + 1);
    key_.clear();
    bool have_key = false, closed = false;
    size_t key_start = i;
    size_t j = i;
    while (j < n_) {
      const char16_t c = s_[j];
      switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\r':
          ++j;
          continue;
        case '"':
        case '\'': {
          if (have_key) return Fail(kJsonBadStructure, j + 1);
          // A flag of its own, because key_ stays empty for the valid name in {"":1}.
          have_key = true;
          key_start = j;
          size_t k = j + 1;
          while (true) {
            const size_t run = k;
            while (k < n_ && s_[k] != c && s_[k] != '\\') ++k;
            key_.append(s_ + run, k - run);
            if (k >= n_) return Fail(kJsonBadValue, key_start + 1);
            if (s_[k] == '\\') {
              const size_t t = Take(k);
              key_.append(s_ + k, t);
              k += t;
              continue;
            }
            break;
          }
          closed = true;
          j = k + 1;
          continue;
        }
        case ':':
          if (!have_key) return Fail(kJsonBadStructure, j + 1);
          top.state = kExpectValue;
          i = j + 1;
          return ScanValue(i, true);
        case '}':
          // Without a key the brace simply closes the object, which is how {"a":1,} passes.
          if (have_key) return Fail(kJsonBadValue, key_start + 1);
          Close();
          i = j + 1;
          return 0;
        case ',':
          return Fail(kJsonBadValue, j + 1);
        case '{':
        case '[':
          return Fail(kJsonBadStructure, j + 1);
        default:
          break;
      }
      if (closed) return Fail(kJsonBadStructure, j + 1);
      if (!have_key) {
        have_key = true;
        key_start = j;
      }
      if (c == '\\') {
        const size_t t = Take(j);
        key_.append(s_ + j, t);
        j += t;
      } else {
        // Blanks never get here, so the bare name in { a b : "x" } becomes ab.
        key_.push_back(c);
        ++j;
      }
    }
    i = n_;
    return 0;
  }

  const char16_t* s_;
  size_t n_;
  JsonNode* root_;
  bool decode_;
  bool containers_only_;
  std::vector<Frame> stack_;
  JsonArena* arena_;
  int64_t made_ = 0;
  // Pending key without its quotes, escapes still raw; KeyName undoes them when the value is
  // stored.
  std::u16string key_;
  std::u16string key_unescaped_;
  std::u16string scratch_;
  size_t pos_ = 0;
  size_t token_pos_ = 0;
};

}  // namespace

void UnescapeJson(std::u16string_view in, bool decode_unicode, std::u16string* out) {
  // An escape takes at least two units and writes at most two, so the output never outgrows this.
  out->reserve(out->size() + in.size());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const size_t run = i;
    while (i < n && in[i] != '\\') ++i;
    out->append(in.data() + run, i - run);
    if (i >= n) break;
    if (i + 1 >= n) {
      out->push_back(u'\\');
      break;
    }
    char16_t units[2];
    // With a CR already in place, \r\n does not get a second one.
    const bool cr_first = !out->empty() && out->back() != u'\r';
    const JsonEscape e =
        UndoJsonEscape(in[i + 1], in.data() + i + 2, n - i - 2, decode_unicode, cr_first, units);
    out->append(units, e.written);
    i += 2 + e.taken;
  }
}

int ParseJsonInto(std::u16string_view text, JsonNode* root, bool decode_unicode,
                  bool containers_only, int* position) {
  if (root == nullptr) return kJsonNoRoot;
  text = text.substr(0, UnitsBeforeZero(text.data(), text.size()));
  Parser parser(text, root, decode_unicode, containers_only);
  return parser.Run(position);
}

}  // namespace xlpush
