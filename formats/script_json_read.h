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
// Nesting depth is bounded only by memory. With an arena the value's storage is borrowed from it
// (see script_json_value.h: the value must be released or abandoned before the arena is); without
// one the value owns its storage on the heap.
bool ReadJson(std::u16string_view text, Value* out, ReadError* error = nullptr,
              JsonArena* arena = nullptr);

// The same over GBK text, read directly: a success gives the value ReadJson gives for the text
// converted to UTF-16 (only string contents hold characters from 0x80 up, and each GBK character
// is one UTF-16 unit). The error's offset counts bytes, which are the units of the converted text
// only when every byte is below 0x80.
bool ReadGbkJson(std::string_view text, Value* out, ReadError* error = nullptr,
                 JsonArena* arena = nullptr);

// True when the text holds nothing but JSON blanks.
bool IsBlank(std::u16string_view text);

}  // namespace xlpush::scriptjson
