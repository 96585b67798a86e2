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

// The lines of a CR LF separated block, empty lines left out.
std::vector<std::string> BlockLines(std::string_view block);

// The response head as raw header text: the status line and the header lines, each followed by
// CR LF, and an empty line at the end. Empty without a status line.
Text RawHeaderText(const http::Response& response);

// The header lines without the status line, each followed by CR LF, and an empty line at the end.
// Empty without a status line.
Text HeaderLinesText(const http::Response& response);

}  // namespace xlpush::http_common
