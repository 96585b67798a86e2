// The fast road of the JSON reader: one pass over GBK bytes (or UTF-16 units) for texts made of
// one object or array in plain JSON form (double-quoted keys and strings, commas between the
// entries, nothing but blanks around it), which is what nearly every text is. Blanks and runs of
// plain string characters are passed eight bytes at a time, and only string contents are
// converted to UTF-16, straight into the tree's arena. Numbers keep their literal and are
// converted as they are read (see ReadPlainJsonReal; literals it declines are converted on first
// read); members of the same name share one name block; duplicate member names are resolved
// when their object closes.
//
// Anything outside that form (the lenient extras, every error) is left to ParseJsonInto, which
// gives the same tree for the texts both read: the fast road only answers "read" or "not mine".
#pragma once

#include <string_view>

#include "formats/json_node.h"

namespace xlpush {

// Reads the text (already cut at its first zero) into root, which must be a container without
// children. True when read (the root then has the text's kind and contents); false when the text
// is not of the plain form or memory ran out: the root is then as it was before.
bool FastParseJsonGbk(std::string_view gbk, JsonNode* root, bool decode_unicode);
bool FastParseJsonUnits(std::u16string_view units, JsonNode* root, bool decode_unicode);

}  // namespace xlpush
