// Writes a node tree as JSON text. Numbers, null and bools are written as their literal text;
// strings and member names are quoted and, with `escape`, get a backslash before " \ / and the
// controls BS TAB LF CR FF (written b t n r f); nothing else is escaped, no \u is produced.
// Compact output has no blanks at all. Pretty output breaks objects into lines (CR LF, one tab
// per depth level); arrays stay on one line. The walk uses a heap stack, not recursion.
#pragma once

#include <string>

#include "formats/json_node.h"

namespace xlpush {

// Appends the text of `node` to *out. `initial_capacity` (units; <= 0 means 1024) is reserved up
// front and only affects speed.
void WriteJson(const JsonNode& node, bool pretty, bool escape, int initial_capacity,
               std::u16string* out);

// The same text converted to GBK as charset::Utf16ToGbk converts it (characters GBK cannot hold
// become "?"), written directly.
void WriteJsonGbk(const JsonNode& node, bool pretty, bool escape, int initial_capacity,
                  std::string* out);

}  // namespace xlpush
