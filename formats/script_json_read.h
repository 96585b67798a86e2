// Strict JSON reading for ScriptJson: the grammar of ECMAScript's JSON.parse, blanks (space, tab,
// CR, LF) allowed around the value. The text is data only; nothing is run.
#pragma once

#include <cstddef>
#include <string_view>

#include "formats/script_json_value.h"

namespace xlpush::scriptjson {

struct ReadError {
  size_t offset = 0;         // unit of the text where reading failed
  const char* message = "";  // static English text
};

// Reads the whole text as one JSON value into *out. On failure returns false, leaves *out null
// and fills *error (when given). An empty or blank text is a failure ("unexpected end").
// Nesting depth is bounded only by memory.
bool ReadJson(std::u16string_view text, Value* out, ReadError* error = nullptr);

// The same over a text of ASCII bytes only (every byte below 0x80); GBK text with other bytes
// must be converted to UTF-16 first.
bool ReadAsciiJson(std::string_view text, Value* out, ReadError* error = nullptr);

// True when the text holds nothing but JSON blanks.
bool IsBlank(std::u16string_view text);

}  // namespace xlpush::scriptjson
