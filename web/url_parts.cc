/*
 * Takes request URLs apart in two separate ways. The lenient functions lower-case the URL, assume
 * http where no scheme is found and give a result for whatever text they get; UrlPath searches for
 * UrlHost's result to learn where the path begins. SplitUrl shares only the lower-casing with them
 * and rejects what it cannot parse.
 */
#include "web/url_parts.h"

#include <string>

namespace xlpush {
namespace {

// Only A to Z change, byte for byte, so a position found in a lower-cased copy also holds in the
// original; UrlPath relies on this.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Steps shared by UrlHost and UrlPort: the host with its port, lower case.
std::string HostWithPort(std::string_view url) {
  std::string u = LowerAscii(url);
  if (u.empty() || u.back() != '/') u += '/';
  std::string_view mark = "https://";
  if (!StartsWith(u, mark)) {
    mark = "http://";
    if (u.find(mark) == std::string::npos) u.insert(0, mark);
  }
  const std::size_t start = u.find(mark) + mark.size();
  const std::size_t end = u.find_first_of("/?#", start);
  return u.substr(start, end - start);
}

}  // namespace

Text UrlHost(std::string_view url) {
  std::string host = HostWithPort(url);
  return host.substr(0, host.find(':'));
}

int UrlPort(std::string_view url) {
  const std::string host = HostWithPort(url);
  const std::size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    long port = 0;
    for (std::size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
      port = port * 10 + (host[i] - '0');
      // Checked after each digit, so a long run of digits cannot overflow `port`.
      if (port > 65535) return 0;
    }
    return static_cast<int>(port);
  }
  return StartsWith(LowerAscii(url), "https") ? 443 : 80;
}

Text UrlPath(std::string_view url) {
  // The host is looked for after the scheme, so that a host such as "h" is not found in "http".
  const std::string host = UrlHost(url);
  const std::string lower = LowerAscii(url);
  const std::size_t scheme = lower.find("://");
  const std::size_t at = lower.find(host, scheme == std::string::npos ? 0 : scheme + 3);
  const std::size_t slash = at == std::string::npos ? std::string_view::npos : url.find('/', at);
  if (slash == std::string_view::npos) return "/";
  return Text(url.substr(slash));
}

bool SplitUrl(std::string_view url, UrlPieces* pieces) {
  // Filled locally and handed over only at the end, so a false return leaves *pieces unchanged.
  UrlPieces p;
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string scheme = LowerAscii(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  p.secure = scheme == "https";
  std::string_view rest = url.substr(sep + 3);
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  // substr throws when it starts at npos, so a URL that ends with its authority gets an empty
  // rest.
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // The last "@" counts: "u:p@q@h" leaves "h".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view portText;
  // Colons inside the brackets belong to the address, so a port is looked for only after "]".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    p.host = Text(authority.substr(0, close + 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      portText = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.find(':');
    p.host = Text(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (p.host.empty()) return false;
  if (portText.empty()) {
    p.port = p.secure ? 443 : 80;
  } else {
    long port = 0;
    for (char c : portText) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + (c - '0');
      if (port > 65535) return false;
    }
    if (port == 0) return false;
    p.port = static_cast<int>(port);
  }
  // Cut before the query is looked for, so a "?" in the fragment starts none: "/a#b?c" gives the
  // path "/a" and no extra.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t query = rest.find('?');
  p.path = Text(rest.substr(0, query));
  if (query != std::string_view::npos) p.extra = Text(rest.substr(query));
  *pieces = std::move(p);
  return true;
}

}  // namespace xlpush
