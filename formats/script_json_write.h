// Text out of the ScriptJson value tree: JSON text in the form of ECMAScript's JSON.stringify
// (no blanks, insertion order) and the script world's text form of a value (String(value)).
// Both turn every U+2400 into a backslash: ScriptJson keeps backslashes of texts set as plain
// values as U+2400, so they come out single in every text result. Neither recurses per level.
#pragma once

#include <string>

#include "base/text.h"

#include "formats/script_json_value.h"

namespace xlpush::scriptjson {

// Appends the JSON text of the value. Undefined appends nothing at the top, is skipped as an
// object member and written as null as an array element; a number that is not finite is null.
// Strings escape backslash, double quote, \b \t \n \f \r, and write as \u plus four lower-case
// hex digits the other units below U+0020, U+007F-U+009F, U+00AD, U+0600-U+0604, U+070F,
// U+17B4, U+17B5, U+200C-U+200F, U+2028-U+202F, U+2060-U+206F, U+FEFF and U+FFF0-U+FFFF.
void WriteJson(const Value& value, std::u16string* out);

// The same text in GBK bytes, written directly: exactly Utf16ToGbk of WriteJson's units.
Text WriteJsonGbk(const Value& value);

// Appends the text form: strings as they are, numbers as NumberToString, "true"/"false",
// "[object Object]" for objects, arrays as their elements' text forms joined by "," (null and
// undefined elements giving nothing), nothing for null and undefined.
void AppendTextForm(const Value& value, std::u16string* out);

}  // namespace xlpush::scriptjson
