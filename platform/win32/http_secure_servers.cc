// Servers of https URLs, and the servers an exchange accepted under the extra roots (see
// http_win32.h). Linked into every build: the chain check itself is not (http_extra_roots.cc in
// programs that read the development switches, http_extra_roots_off.cc in the shipped DLL).
#include <string>

#include "platform/win32/http_win32.h"

namespace xlpush::http::win32 {
namespace {

bool SameHostName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool ParseIpv4(std::string_view text, unsigned char out[4]) {
  int part = 0;
  unsigned value = 0;
  bool digit = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (!digit || part > 3) return false;
      out[part++] = static_cast<unsigned char>(value);
      value = 0;
      digit = false;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      if (value > 255) return false;
      digit = true;
    } else {
      return false;
    }
  }
  return part == 4;
}

bool IsIpAddress(std::string_view host) {
  unsigned char ignored[4];
  return ParseIpv4(host, ignored);
}

bool SecureServerOf(std::string_view url, std::string* host, unsigned* port) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size() || !SameHostName(url.substr(0, kScheme.size()), kScheme)) {
    return false;
  }
  std::string_view authority = url.substr(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  *port = 443;
  std::string_view name = authority;
  const auto close = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    name = authority.substr(0, colon);
    const std::string_view digits = authority.substr(colon + 1);
    if (!digits.empty()) {
      unsigned value = 0;
      for (char c : digits) {
        if (c < '0' || c > '9' || (value = value * 10 + static_cast<unsigned>(c - '0')) > 65535) {
          return false;
        }
      }
      *port = value;
    }
  }
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  *host = std::string(name);
  return !host->empty();
}

bool AcceptedServers::Accepts(std::string_view host, unsigned port) const {
  for (const auto& [h, p] : servers_) {
    if (p == port && SameHostName(h, host)) return true;
  }
  return false;
}

bool AcceptedServers::Accept(const void* certificate, std::string_view host, unsigned port) {
  if (Accepts(host, port)) return false;  // accepted already, and still refused
  if (!ChainsToExtraRoot(certificate, host)) return false;
  servers_.emplace_back(host, port);
  return true;
}

}  // namespace xlpush::http::win32
