// Charset conversions. GBK here is Windows code page 936 exactly, whatever the system's own locale
// is: 0x80 is the euro sign, the user-defined areas map to the Private Use Area, and characters
// that GBK cannot hold become "?" — after Windows' best-fit mappings, which the plug-in keeps
// because the Windows build converts the same way (U+00B2 becomes "2", U+FFEE a TAB).
#pragma once

#include <string>
#include <string_view>

namespace xlpush::charset {

// GBK bytes to UTF-16. A byte sequence that is no GBK character becomes "?" (a lead byte followed
// by a byte outside the trail range becomes "?" on its own and the next byte is read afresh).
// Zero bytes are converted like any other byte; callers cut texts at their first zero beforehand.
std::u16string GbkToUtf16(std::string_view gbk);

// UTF-16 to GBK. A unit (or surrogate pair) GBK cannot hold, even by a best-fit mapping, becomes
// one "?".
std::string Utf16ToGbk(std::u16string_view units);

// UTF-8 to UTF-16; every ill-formed subsequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// True when the name (letter case ignored, blanks around it ignored) denotes a charset this layer
// converts: the GBK family (gbk, gb2312, cp936, ...), UTF-8, UTF-16 ("unicode", "utf-16",
// "unicodeFFFE", ...) and the charsets HTML pages declare (big5, shift_jis, euc-jp, euc-kr,
// iso-8859-1, windows-1252, koi8-r, ...).
bool IsKnownCharset(std::string_view name);

// Decodes bytes of the named charset. False (and *out untouched) when the name is unknown.
// Invalid sequences become U+FFFD, except for the GBK family, which follows GbkToUtf16.
bool DecodeCharset(std::string_view name, std::string_view bytes, std::u16string* out);

// Encodes UTF-16 into the named charset; units it cannot hold become "?". No byte-order mark is
// written. False (and *out untouched) when the name is unknown.
bool EncodeCharset(std::string_view name, std::u16string_view units, std::string* out);

}  // namespace xlpush::charset
