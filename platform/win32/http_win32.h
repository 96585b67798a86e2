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

// Splits raw response headers (CR LF separated, an empty line at the end) into the status line
// and the header lines of `response`, calling `exchange.onHeaderLine` for each. False when the
// text holds no status line.
bool TakeRawHead(std::string_view raw, const Exchange& exchange, Response* response);

// True when `line` is a header line of that name (letter case ignored).
bool LineNamed(std::string_view line, std::string_view name);

}  // namespace xlpush::http::win32

namespace xlpush::http::win32 {

// Extra trusted roots for development and tests: the PEM certificates of the file named by
// XLPUSH_CA_BUNDLE. Under them a stack is told to accept an unknown root, and the adapter checks
// the server's chain itself once the stack has connected (the request head and body have then
// been sent to the server already, which is why this is no production setting). Without the
// variable the stacks verify against the system's roots alone.
bool ExtraRootsConfigured();

// True when `certificate` (a PCCERT_CONTEXT) has a chain without faults that ends in one of the
// extra roots, and names `host` (a DNS name or an IP address).
bool ChainsToExtraRoot(const void* certificate, std::string_view host);

}  // namespace xlpush::http::win32
