// Reads JSON text (UTF-16) into a node tree. The grammar is deliberately lenient: keys may be
// unquoted, strings single-quoted, empty array entries are skipped ([1,,2] has two elements), a
// comma may stand before the closing brace, missing commas between plain values are tolerated.
// The parser keeps its open containers on a heap stack, so nesting depth costs no call stack.
#pragma once

#include <string>
#include <string_view>

#include "formats/json_node.h"

namespace xlpush {

// Error codes of ParseJsonInto.
inline constexpr int kJsonParseOk = 0;
inline constexpr int kJsonNoRoot = -2;        // no root node
inline constexpr int kJsonNoMemory = -3;      // memory exhausted while storing a node
inline constexpr int kJsonBadStructure = -4;  // a colon, quote, key or bracket out of place
inline constexpr int kJsonUnclosed = -5;      // text ended inside an open container
inline constexpr int kJsonBadValue = -6;      // a token that is no value, an open quote, a key
                                              // without a value

// Parses `text` (read up to its first zero unit) into `root`. An object or array at the outer
// level turns the root into that kind, keeping the members or elements it already has when it is
// of that kind already (so parsing into an object root merges); any other text outside all
// containers is one scalar token for the root, unless `containers_only`, which ignores it.
// Returns 0 on success. On failure the root is emptied (its kind stays) and *position, when
// given, gets the position: 1-based index of the UTF-16 unit where parsing stopped (-4, -3) or of
// the offending token's first unit (-6), text length + 1 for -5, and 0 for a bad token outside
// all containers. On success *position is left alone.
int ParseJsonInto(std::u16string_view text, JsonNode* root, bool decode_unicode,
                  bool containers_only, int* position);

// Undoes backslash escapes by the rules of json_escape.h, appending to *out; the units already in
// *out count as standing before (so a \n right at the start of an empty *out gives LF alone).
void UnescapeJson(std::u16string_view units, bool decode_unicode, std::u16string* out);

}  // namespace xlpush
