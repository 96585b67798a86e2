// Pieces the two Windows HTTP stacks share. winhttp.h and wininet.h declare the same names, so
// each stack lives in a file of its own (http_winhttp.cc, http_wininet.cc) and they meet here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/http_stack.h"

namespace xlpush::http::win32 {

// One exchange over WinINet (the simple request operation's stack). Its cookie store is
// WinINet's own, which lives as long as the process; CookieStore::kOff keeps it out.
Response WinInetPerform(const Exchange& exchange);

// The numeric status of a status line such as "HTTP/1.1 200 OK"; 0 when it is none.
int StatusOf(std::string_view statusLine);

// Splits raw response headers (CR LF separated, an empty line at the end) into the status line
// and the header lines of `response`, calling `exchange.onHeaderLine` for each. False when the
// text holds no status line.
bool TakeRawHead(std::string_view raw, const Exchange& exchange, Response* response);

// True when `line` is a header line of that name (letter case ignored).
bool LineNamed(std::string_view line, std::string_view name);

}  // namespace xlpush::http::win32
