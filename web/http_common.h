// Pieces the three request operations share: method names, header block text, raw header text.
#pragma once

#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/http_stack.h"

namespace xlpush::http_common {

// The method name of a method number; a number outside 0 to 7 is GET.
const char* MethodName(int method);

// ASCII letters compared without regard to case; other bytes exactly.
bool ContainsIgnoreCase(std::string_view text, std::string_view needle);

// `text` with every occurrence of `needle` (letter case ignored) removed.
Text RemoveIgnoreCase(std::string_view text, std::string_view needle);

// `block` without its header lines named Connection (letter case ignored) whose value, blanks
// around it aside, is exactly "keep-alive"; each goes with the CR LF after it. Every other byte
// stays.
Text RemoveKeepAliveLines(std::string_view block);

// False when a request operation's own texts would put CR, LF or NUL into the request head (a
// line break ends a header line and starts one of the caller's making; a zero byte cuts one): the
// URL or the cookie text holding any of them, or the header block holding NUL or a CR or LF that
// is not part of a CR LF pair (the pair separates the block's lines).
bool TextsFitInHead(std::string_view url, std::string_view headers, std::string_view cookies);

// The response of an exchange that an operation refuses before sending, for the reason above.
http::Response RefusedExchange();

// The lines of a CR LF separated block, empty lines left out.
std::vector<std::string> BlockLines(std::string_view block);

// The response head as raw header text: the status line and the header lines, each followed by
// CR LF, and an empty line at the end. Empty without a status line.
Text RawHeaderText(const http::Response& response);

// The header lines without the status line, each followed by CR LF, and an empty line at the end.
// Empty without a status line.
Text HeaderLinesText(const http::Response& response);

}  // namespace xlpush::http_common
