// The Windows build's twin of web/http_test_util.h (found first through -iquote by the HTTP test
// program of that build only): the same helpers without the POSIX socket headers.
#pragma once

#include <string>

namespace xlpush::http_test {

// A port of 127.0.0.1 on which nothing listens (bound once, then released). Winsock lives in
// platform/win32/loopback_servers_win32.cc, away from the tests' own names.
int RefusedPort();

// Replaces every "{host}" in `text` by `host`.
inline std::string WithHost(std::string text, const std::string& host) {
  for (std::size_t at; (at = text.find("{host}")) != std::string::npos;) {
    text.replace(at, 6, host);
  }
  return text;
}

}  // namespace xlpush::http_test
