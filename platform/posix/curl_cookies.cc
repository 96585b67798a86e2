/*
 * Converts cookies between their text forms and a Cookie record, and applies the matching rules to
 * a plain vector used as the jar. A response's Set-Cookie value or a tab-separated list line is
 * parsed into a record, and Store adds it to the jar, replaces an entry or deletes one. For a
 * request, ItemsFor selects and orders the jar's name=value items, and MergedValue puts them
 * behind the request's own Cookie text. Nothing is kept here between calls: jar and current time
 * come from the caller. An expires of 0 means no expiry.
 */
#include "platform/posix/curl_cookies.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace xlpush::http::curl_cookies {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Empty parts are kept and an empty text gives one empty part, so the result has at least one
// element, which FromSetCookie relies on. The parts are views into s and live only as long as its
// text.
std::vector<std::string_view> Split(std::string_view s, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t end = s.find(at, from);
    parts.push_back(s.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) return parts;
    from = end + 1;
  }
}

// A path as the engine compares it: quotes around it dropped, "/" when it does not start with
// one, and no "/" at its end unless it is "/".
std::string SanitizedPath(std::string_view path) {
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  }
  if (path.empty() || path.front() != '/') return "/";
  // Only one slash goes: "/a/" becomes "/a". PathMatches needs this form, as it looks for the
  // slash behind the cookie path itself.
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// The path a cookie without a Path attribute gets: the request path up to its last "/".
std::string DefaultPath(std::string_view requestPath) {
  const std::size_t slash = requestPath.rfind('/');
  if (slash == std::string_view::npos) return "/";
  // The slash is included so that "/x" yields "/" and not an empty text; "/a/b" yields "/a/", then
  // "/a".
  return SanitizedPath(requestPath.substr(0, slash + 1));
}

bool PathMatches(std::string_view cookiePath, std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') requestPath = "/";
  if (cookiePath == "/" || cookiePath == requestPath) return true;
  if (requestPath.substr(0, cookiePath.size()) != cookiePath) return false;
  // The match must end at a component boundary: "/a" covers "/a/b" but not "/ab".
  return requestPath.size() > cookiePath.size() && requestPath[cookiePath.size()] == '/';
}

// Decides by characters alone, digits and dots or a colon. InDomain uses it because the tail of a
// numeric address is no parent domain.
bool IsAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// `host` is `domain` or lies below it.
bool InDomain(std::string_view host, std::string_view domain) {
  if (SameIgnoringCase(host, domain)) return true;
  if (IsAddress(host) || host.size() <= domain.size()) return false;
  return host[host.size() - domain.size() - 1] == '.' &&
         SameIgnoringCase(host.substr(host.size() - domain.size()), domain);
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool FromListLine(std::string_view line, Cookie* out) {
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  Cookie c;
  // This prefix also starts with "#", so it has to be tested before other "#" lines are refused as
  // comments.
  if (line.substr(0, kHttpOnly.size()) == kHttpOnly) {
    c.httpOnly = true;
    line.remove_prefix(kHttpOnly.size());
  } else if (!line.empty() && line.front() == '#') {
    return false;
  }
  const std::vector<std::string_view> f = Split(line, '\t');
  if (f.size() < 7) return false;
  std::string_view domain = f[0];
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  c.domain = LowerText(domain);
  c.hostOnly = f[1] != "TRUE";
  c.path = SanitizedPath(f[2]);
  c.secure = f[3] == "TRUE";
  // A field that is not a number leaves c.expires at its initial value.
  std::from_chars(f[4].data(), f[4].data() + f[4].size(), c.expires);
  c.name = std::string(f[5]);
  c.value = std::string(f[6]);
  *out = std::move(c);
  // *out has been overwritten by now, even when an empty name makes the result false.
  return !out->name.empty();
}

std::string ListLine(const Cookie& c) {
  std::string line = c.httpOnly ? "#HttpOnly_" : "";
  // The leading dot and the TRUE field both say that subdomains match. FromListLine drops the dot
  // and goes by the field.
  line += (c.hostOnly ? "" : ".") + c.domain + "\t" + (c.hostOnly ? "FALSE" : "TRUE") + "\t" +
          c.path + "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(c.expires) + "\t" +
          c.name + "\t" + c.value;
  return line;
}

bool FromSetCookie(std::string_view value, std::string_view host, std::string_view path,
                   long long now, Cookie* out) {
  const std::vector<std::string_view> parts = Split(value, ';');
  const std::string_view item = Trim(parts.front());
  const std::size_t equals = item.find('=');
  if (equals == std::string_view::npos) return false;
  Cookie c;
  c.name = std::string(Trim(item.substr(0, equals)));
  c.value = std::string(Trim(item.substr(equals + 1)));
  if (c.name.empty()) return false;
  c.domain = LowerText(host);
  c.path = DefaultPath(path);
  bool maxAgeSeen = false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view attribute = Trim(parts[i]);
    const std::size_t eq = attribute.find('=');
    const std::string name = LowerText(Trim(attribute.substr(0, eq)));
    const std::string_view v =
        eq == std::string_view::npos ? std::string_view() : Trim(attribute.substr(eq + 1));
    if (name == "domain" && !v.empty()) {
      std::string_view domain = v;
      if (domain.front() == '.') domain.remove_prefix(1);
      if (!InDomain(host, domain)) return false;
      c.domain = LowerText(domain);
      // A cookie set with Domain also goes to subdomains, except for an address, which has none.
      c.hostOnly = IsAddress(host);
    } else if (name == "path") {
      c.path = SanitizedPath(v);
    } else if (name == "secure") {
      c.secure = true;
    } else if (name == "httponly") {
      c.httpOnly = true;
    } else if (name == "max-age") {
      long long seconds = 0;
      const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), seconds);
      // A malformed number such as "60x" is ignored entirely, so an Expires attribute can still
      // count.
      if (error != std::errc() || end != v.data() + v.size()) continue;
      maxAgeSeen = true;
      // Since 0 would mean no expiry, a lifetime of zero or less becomes 1, long past. With now
      // 1000, "60" gives 1060; a sum beyond INT64_MAX is capped there. Max-Age wins over Expires
      // in either order, as it overwrites an earlier one and blocks a later one.
      c.expires = seconds <= 0 ? 1 : (seconds > INT64_MAX - now ? INT64_MAX : now + seconds);
    } else if (name == "expires" && !maxAgeSeen && !v.empty()) {
      const time_t at = curl_getdate(std::string(v).c_str(), nullptr);
      if (at != -1) c.expires = at <= 0 ? 1 : static_cast<long long>(at);
    }
  }
  *out = std::move(c);
  return true;
}

// Name, domain and path together identify a cookie. An expired one is never added but removes its
// match, which is how a server deletes a cookie. A replacement keeps its place in the jar, and so
// its rank among ties in ItemsFor.
void Store(std::vector<Cookie>* jar, const Cookie& cookie, long long now) {
  const bool expired = cookie.expires != 0 && cookie.expires <= now;
  const auto same = std::find_if(jar->begin(), jar->end(), [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  if (same == jar->end()) {
    if (!expired) jar->push_back(cookie);
  } else if (expired) {
    jar->erase(same);
  } else {
    *same = cookie;
  }
}

std::vector<std::string> ItemsFor(const std::vector<Cookie>& jar, std::string_view host,
                                  std::string_view path, bool secure, long long now) {
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < jar.size(); ++i) {
    const Cookie& c = jar[i];
    if (c.expires != 0 && c.expires <= now) continue;
    if (c.secure && !secure) continue;
    if (c.hostOnly ? !SameIgnoringCase(host, c.domain) : !InDomain(host, c.domain)) continue;
    if (!PathMatches(c.path, path)) continue;
    chosen.push_back(i);
  }
  // Longer paths go first, then longer domains, then longer names; among equals the entry later in
  // the jar leads. Indexes are sorted because that last rule needs the jar position.
  std::stable_sort(chosen.begin(), chosen.end(), [&](std::size_t a, std::size_t b) {
    const Cookie &x = jar[a], &y = jar[b];
    if (x.path.size() != y.path.size()) return x.path.size() > y.path.size();
    if (x.domain.size() != y.domain.size()) return x.domain.size() > y.domain.size();
    if (x.name.size() != y.name.size()) return x.name.size() > y.name.size();
    return a > b;
  });
  std::vector<std::string> items;
  for (const std::size_t i : chosen) items.push_back(jar[i].name + "=" + jar[i].value);
  return items;
}

// The request's own cookies win over stored ones of the same name, compared with case. Own text
// "a=1; b=2;" with items "b=9" and "c=3" gives "a=1; b=2; c=3".
std::string MergedValue(std::string_view own, const std::vector<std::string>& items) {
  std::vector<std::string> names;
  for (const std::string_view piece : Split(own, ';')) {
    const std::string_view item = Trim(piece);
    if (!item.empty()) names.emplace_back(Trim(item.substr(0, item.find('='))));
  }
  // Our own text goes out as it is; the store's items follow it.
  std::string merged(Trim(own));
  for (const std::string& item : items) {
    const std::string name(Trim(std::string_view(item).substr(0, item.find('='))));
    // Item names are not added to the list, so two stored cookies of one name, say for different
    // paths, both go out.
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    while (!merged.empty() && (merged.back() == ';' || merged.back() == ' ')) merged.pop_back();
    merged += (merged.empty() ? "" : "; ") + item;
  }
  return merged;
}

}  // namespace xlpush::http::curl_cookies
