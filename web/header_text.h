// Header blocks and cookie text as the request operations keep them: a header block is lines
// joined by CR LF, a cookie text is items "name=value" joined by "; " with no "; " at the end.
// Blanks, for trimming, are the space and the GBK full-width space (A1 A1); tabs and line breaks
// are not. Comparisons are exact unless a function says otherwise. Texts end at their first zero.
#pragma once

#include <string_view>

#include "base/text.h"

namespace xlpush {

// Drops every line without a colon and capitalises, in each header name, the first character and
// every character after a "-" (ASCII letters only); values stay as they are. Lines are joined by
// CR LF with none after the last; empty when no line has a colon.
Text NormalizeHeaderNames(std::string_view block);

// The text before / after the first colon of a header line, trimmed; empty without a colon.
Text HeaderLineName(std::string_view line);
Text HeaderLineValue(std::string_view line);

// The text before an occurrence of `delimiter`; empty when it is not found. start >= 1 searches
// forwards from that byte (0 counts as 1); a negative start searches backwards for the last
// occurrence beginning at or before byte length + start + 1 (-1: the end).
Text TextBefore(std::string_view text, std::string_view delimiter, int start = 1,
                bool ignoreCase = false);

// The text after an occurrence of `delimiter`; empty when it is not found. start 0 takes the last
// occurrence; a positive start n the last occurrence beginning at or before byte length - n + 1;
// a negative start -n searches forwards from byte n.
Text TextAfter(std::string_view text, std::string_view delimiter, int start = 0,
               bool ignoreCase = false);

// In the first line of the block that starts with `name` (exact case), the text after the last
// "name: "; empty when no line starts with name.
Text HeaderValueOf(std::string_view block, std::string_view name);

// The "name=value" items of the block's "Set-Cookie" lines (attributes dropped) joined by "; ".
Text CollectSetCookies(std::string_view headerText);

// Merges the cookies a response returned into the cookies that were sent: a returned item
// replaces a sent item of the same name, sent items keep their order after the returned ones,
// items ending in "=deleted" are left out, duplicates are removed. The result is stored in *sent
// (when sent is not null) and returned.
Text MergeCookies(Text* sent, std::string_view returned);

// The text before the first "=" (all of it without one), trimmed.
Text CookieItemName(std::string_view item);

// The pieces of `text` split at `delimiter`, each first occurrence kept in order, joined by it.
Text RemoveDuplicates(std::string_view text, std::string_view delimiter);

// The text without leading and trailing blanks (space, GBK full-width space).
Text TrimBlanks(std::string_view text);

}  // namespace xlpush
