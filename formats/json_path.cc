/*
 * Splits a path of dotted names and bracketed indexes into segments and walks a node tree along
 * them. JsonPathScanner::Next hands out one segment per call, reading plain ones straight from the
 * path and passing the rest to NextGathered, which builds the segment in name_. ResolveJsonRead
 * follows the segments and gives null at the first one that doesn't fit, while ResolveJsonWrite
 * reshapes nodes and adds what is absent. A null root or an empty path gives back the root in
 * both.
 */
#include "formats/json_path.h"

#include <climits>

namespace xlpush {
namespace {

// Skips leading blanks, takes an optional minus and stops at the first unit that is no digit, so "
// -12x" gives -12 and a text without digits gives 0.
int64_t ReadIndex(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Once v reaches INT64_MAX / 10, further digits are dropped, so the multiplication cannot
    // overflow.
    if (v < INT64_MAX / 10) v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

}  // namespace

bool JsonPathScanner::Next(bool* is_index, int64_t* index) {
  if (done_) return false;
  // Dots before a segment only end the name before them, which is gone.
  while (pos_ < path_.size() && path_[pos_] == '.') ++pos_;
  // The common segments, a plain name or "[digits]", are read in one go.
  if (pos_ < path_.size() && path_[pos_] == '[') {
    size_t k = pos_ + 1;
    int64_t v = 0;
    while (k < path_.size() && path_[k] >= '0' && path_[k] <= '9') {
      if (v < INT64_MAX / 10) v = v * 10 + (path_[k] - '0');
      ++k;
    }
    // Needs at least one digit and a direct "]". "[]", "[ 7]" and "[-1]" leave pos_ untouched and
    // go on to NextGathered.
    if (k > pos_ + 1 && k < path_.size() && path_[k] == ']') {
      pos_ = k + 1;
      *is_index = true;
      *index = v;
      return true;
    }
  }
  size_t end = pos_;
  while (end < path_.size()) {
    const char16_t d = path_[end];
    if (d == '\\' || d == '.' || d == '[' || d == ']') break;
    ++end;
  }
  // A stop at a backslash or "]" means the name needs unescaping or discarding, so NextGathered
  // rereads it from pos_.
  if (end > pos_ && (end == path_.size() || path_[end] == '.' || path_[end] == '[')) {
    view_ = path_.substr(pos_, end - pos_);
    *is_index = false;
    if (end == path_.size()) {
      done_ = true;
      pos_ = end;
    } else {
      // A dot is consumed, but "[" stays for the next call: "a[2]" gives the name "a", then index
      // 2.
      pos_ = path_[end] == '.' ? end + 1 : end;
    }
    return true;
  }
  const bool more = NextGathered(is_index, index);
  // name_ is cleared by the next gathered segment, so this view must be used before Next is called
  // again.
  view_ = name_;
  return more;
}

bool JsonPathScanner::NextGathered(bool* is_index, int64_t* index) {
  name_.clear();
  bool in_bracket = false;
  while (pos_ < path_.size()) {
    const char16_t c = path_[pos_++];
    switch (c) {
      case '\\':
        if (pos_ < path_.size()) {
          const char16_t next = path_[pos_];
          // Only these four units can be escaped: "a\.b" is the single name "a.b", while "a\b"
          // keeps its backslash.
          if (next == '.' || next == '[' || next == ']' || next == '\\') {
            name_.push_back(next);
            ++pos_;
            continue;
          }
        }
        name_.push_back(c);
        continue;
      case '.':
        if (!name_.empty()) {
          *is_index = false;
          return true;
        }
        continue;
      case '[':
        if (!name_.empty() && !in_bracket) {
          --pos_;  // come back to open the index
          *is_index = false;
          return true;
        }
        name_.clear();
        in_bracket = true;
        continue;
      case ']':
        if (in_bracket) {
          *is_index = true;
          *index = ReadIndex(name_);
          return true;
        }
        // A "]" without an open bracket discards the name gathered so far, so "a]b" yields only
        // "b".
        name_.clear();
        continue;
      default: {
        // A run of ordinary units goes into the name at once.
        const size_t start = pos_ - 1;
        while (pos_ < path_.size()) {
          const char16_t d = path_[pos_];
          if (d == '\\' || d == '.' || d == '[' || d == ']') break;
          ++pos_;
        }
        name_.append(path_.data() + start, pos_ - start);
      }
    }
  }
  done_ = true;
  // An unclosed bracket ends here too: "[12" comes out as the name "12", not as an index.
  if (!name_.empty()) {
    *is_index = false;
    return true;
  }
  return false;
}

JsonNode* ResolveJsonRead(JsonNode* root, std::u16string_view path) {
  JsonNode* node = root;
  if (node == nullptr || path.empty()) return node;
  JsonPathScanner scan(path);
  bool is_index = false;
  int64_t index = 0;
  while (scan.Next(&is_index, &index)) {
    if (is_index) {
      // An index also picks an object's member by position, whereas a name needs an object.
      if (!node->IsContainer() || index < 0 ||
          static_cast<uint64_t>(index) >= node->children().size()) {
        return nullptr;
      }
      node = node->children()[static_cast<size_t>(index)];
    } else {
      if (node->kind != kJsonObject) return nullptr;
      node = FindJsonMember(node, scan.name());
      if (node == nullptr) return nullptr;
    }
  }
  return node;
}

JsonNode* ResolveJsonWrite(JsonNode* root, std::u16string_view path) {
  JsonNode* node = root;
  if (node == nullptr || path.empty()) return node;
  JsonPathScanner scan(path);
  bool is_index = false;
  int64_t index = 0;
  while (scan.Next(&is_index, &index)) {
    if (is_index) {
      // Runs before the sign check, so a negative index returns null with this node, and those
      // earlier in the path, already changed.
      MakeJsonContainer(node, kJsonArray);
      if (index < 0) return nullptr;
      // An index past the end pads with nulls: index 3 on a one-element array appends three nodes
      // and returns the last.
      const size_t want = static_cast<size_t>(index);
      while (node->children().size() <= want) AppendJsonChild(node, NewJsonNode(kJsonNull));
      node = node->children()[want];
    } else {
      MakeJsonContainer(node, kJsonObject);
      const std::u16string_view name = scan.name();
      // One hash serves both the lookup and the store.
      const uint32_t hash = JsonNameHash(name);
      JsonNode* member = FindJsonMember(node, name, hash);
      if (member == nullptr) {
        member = NewJsonNode(kJsonNull);
        StoreJsonMember(node, name, hash, member);
      }
      node = member;
    }
  }
  return node;
}

// A path such as ".." or "a]" is not empty yet has no segment, so it takes a scan to tell.
bool JsonPathHasSegments(std::u16string_view path) {
  JsonPathScanner scan(path);
  bool is_index = false;
  int64_t index = 0;
  return scan.Next(&is_index, &index);
}

}  // namespace xlpush
