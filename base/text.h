// Text and byte types shared by every component.
#pragma once

#include <string>
#include <string_view>

namespace xlpush {

// GBK (code page 936) bytes. Where the system treats a text as NUL-terminated, it ends at its first
// zero byte; lengths and positions count bytes, positions are 1-based.
using Text = std::string;

// A counted byte sequence that may hold zero bytes.
using Bytes = std::string;

// Bytes read as text: everything up to (not including) the first zero byte.
inline Text TextOf(std::string_view bytes) {
  const auto zero = bytes.find('\0');
  return Text(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

// A NUL-terminated C string from the host as text; a null pointer gives the empty text.
inline Text TextOf(const char* host_text) { return host_text ? Text(host_text) : Text(); }

}  // namespace xlpush
