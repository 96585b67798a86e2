// Helpers shared by the request-operation tests.
#pragma once

#include <string>

namespace xlpush::http_test {

// Replaces every "{host}" in `text` by `host`.
inline std::string WithHost(std::string text, const std::string& host) {
  for (std::size_t at; (at = text.find("{host}")) != std::string::npos;) {
    text.replace(at, 6, host);
  }
  return text;
}

}  // namespace xlpush::http_test
