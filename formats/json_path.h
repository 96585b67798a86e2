// Paths into a node tree: "data.fromWxid", "list[3].name", "[0]".
//
// Syntax, left to right: "." ends a name segment; "[" ends it and starts an index; "]" closes an
// index (optional blanks, optional minus, decimal digits up to the first other character, none
// gives 0); a "]" with no open "[" discards the name gathered so far; a backslash before . [ ] or
// a backslash makes that character ordinary; empty names are dropped (a..b is a.b). The empty
// path is the root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/json_node.h"

namespace xlpush {

// One segment at a time, without allocating per call beyond the name buffer.
class JsonPathScanner {
 public:
  explicit JsonPathScanner(std::u16string_view path) : path_(path) {}

  // False at the end. Otherwise the next segment: *is_index and then *index or name() (valid
  // until the next call; it points into the path when the name holds no escape).
  bool Next(bool* is_index, int64_t* index);
  std::u16string_view name() const { return view_; }

 private:
  bool NextGathered(bool* is_index, int64_t* index);
  std::u16string_view path_;
  size_t pos_ = 0;
  std::u16string name_;
  std::u16string_view view_;
  bool done_ = false;
};

// Read resolution: a name needs an object with that member; an index takes an array's element or
// an object's member at that position. Null when the path leads nowhere (or root is null).
JsonNode* ResolveJsonRead(JsonNode* root, std::u16string_view path);

// Write resolution: a name makes the node an object (discarding another value) and takes the
// member, created as null and appended when missing; an index makes the node an array and
// appends nulls until the index exists. Null when root is null or an index is negative (the
// changes made on the way stay).
JsonNode* ResolveJsonWrite(JsonNode* root, std::u16string_view path);

// Number of segments of the path (for "the path has at least one segment").
bool JsonPathHasSegments(std::u16string_view path);

}  // namespace xlpush
