// Encodings applied to requests and responses: base64, percent decoding, GBK <-> UTF-16/UTF-8,
// recoding between named charsets, and the unescaping of script-style escapes. No function
// reports an error; failures show as empty results. Texts end at their first zero byte; bytes
// are counted and may hold zeros. GBK here is code page 936 whatever the system's code page is;
// characters GBK cannot hold become "?".
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace xlpush {

// RFC 4648 base64 with "=" padding and no line breaks; empty for empty input.
Text Base64Encode(std::string_view bytes);

// Decodes base64 (format 1: plain base64 without header lines, the only format supported; any
// other format gives empty bytes). Spaces, tabs, CR and LF between the characters are skipped;
// padding may be left out. Any other character outside the alphabet, "=" before the end, data
// after the padding or a dangling single character refuse the whole input: empty bytes.
Bytes Base64Decode(std::string_view base64, int format = 1);

// "+" becomes a blank and "%" with the (at most) two characters after it is read as the C
// library's "%x" conversion reads them (leading white space, optional sign, hexadecimal digits);
// when that yields a number its low byte is emitted and three characters are consumed (or the
// rest of the text), otherwise the "%" stays. The result ends at its first zero byte. With asUtf8
// the decoded bytes are read as UTF-8 and converted to GBK.
Text PercentDecode(std::string_view text, bool asUtf8 = false);

// UTF-8 bytes to GBK text (ill-formed sequences become U+FFFD and then "?"); ends at the first
// zero.
Text Utf8ToText(std::string_view bytes);

// GBK text to UTF-16 code units FOLLOWED BY ONE ZERO UNIT (so the result's size is the number of
// units plus one); empty when the text is empty.
std::u16string TextToUtf16(std::string_view text);

// UTF-16 up to the first zero unit, to GBK.
Text Utf16ToText(std::u16string_view units);

// Decodes `bytes` from `fromCharset` (empty: "UTF-8") and encodes the result into `toCharset`
// (empty: "GBK"); names are matched without regard to letter case. A byte-order mark at the start
// of the input is dropped when decoding (as a text stream reading a file would); none is written
// to the output. The first `skip` bytes of the output are left out. When either name is not a
// charset the converter knows, the input bytes come back unchanged (still less `skip` bytes), so
// a response with an odd declared charset is not destroyed.
Bytes TranscodeBytes(std::string_view bytes, std::string_view fromCharset = {},
                     std::string_view toCharset = {}, int skip = 0);

// Decodes JSON/script escapes in a response: line breaks are protected, "\u" becomes "%u", the
// text is decoded as the content of a single-quoted ECMAScript (3rd edition) string literal and
// then with the script `unescape` function, and apostrophes and line breaks come back as they
// were. The decoding is done here; nothing is ever executed. When the text is no valid literal
// content (a trailing lone backslash, a malformed \x escape, a raw CR, an apostrophe hidden behind
// a stray lead byte) or the decoded text is empty, the prepared text is returned instead (with
// its apostrophes and line breaks restored).
Text UnescapeText(std::string_view text);

// A value put into a URL query: every byte outside A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case
// hex). Ids and tokens as the services give them (digits, letters, "_" and "-") come through
// unchanged.
Text QueryValue(std::string_view value);

// Every byte as %XX (upper-case hex), the way the forum's answers are written before base64.
Text PercentEncodeEveryByte(std::string_view bytes);

// A value put between the quotes of a JSON string: quote and backslash escaped, control bytes as
// \u00XX (lower-case hex); every other byte as it is.
Text JsonStringContent(std::string_view value);

}  // namespace xlpush
