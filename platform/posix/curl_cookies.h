// Cookies as libcurl's cookie engine keeps them, for the exchanges whose own Cookie line has to be
// merged with the engine's: the engine's list lines read and written, Set-Cookie values taken in,
// and the items a request carries, in the engine's order. The rules are the engine's (host-only
// and domain cookies, path match, Secure, Max-Age before Expires), so that the cookies an exchange
// sends do not depend on which of the two keeps them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xlpush::http::curl_cookies {

// Header text as the cookie rules and the stack read it: ASCII letters compared without case,
// blanks and tabs trimmed from both ends.
bool SameIgnoringCase(std::string_view a, std::string_view b);
std::string_view Trim(std::string_view s);

struct Cookie {
  std::string domain;    // lower case, without a leading dot
  bool hostOnly = true;  // sent to `domain` alone; otherwise to its subdomains as well
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  long long expires = 0;  // seconds since the epoch; 0: until the store goes
  std::string name, value;
};

// A line of libcurl's cookie list (CURLINFO_COOKIELIST, the Netscape cookie file format); false
// for a line that holds no cookie.
bool FromListLine(std::string_view line, Cookie* out);
// The line CURLOPT_COOKIELIST takes back for `cookie`.
std::string ListLine(const Cookie& cookie);

// The cookie a Set-Cookie value (the text after "Set-Cookie:") sets, answering a request to
// `host` for `path` (the request target's path, without the query) at time `now`; false when it
// sets none (no name, or a Domain that `host` is not in).
bool FromSetCookie(std::string_view value, std::string_view host, std::string_view path,
                   long long now, Cookie* out);

// Stores `cookie` in `jar`: it replaces the cookie of the same name, domain and path in its place
// (or comes last), and removes it instead when it has expired.
void Store(std::vector<Cookie>* jar, const Cookie& cookie, long long now);

// The "name=value" items `jar` sends with a request to `host` for `path`, in the engine's order:
// longer paths first, then longer domains, then longer names, then the newer cookie (later in
// `jar`). `secure`: the request is https, or goes to the local host.
std::vector<std::string> ItemsFor(const std::vector<Cookie>& jar, std::string_view host,
                                  std::string_view path, bool secure, long long now);

// One Cookie value: `own` (cookie items separated by ";"), then those of `items` whose names
// `own` does not carry. Empty when both are.
std::string MergedValue(std::string_view own, const std::vector<std::string>& items);

}  // namespace xlpush::http::curl_cookies
