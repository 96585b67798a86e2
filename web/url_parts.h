// Pieces of request URLs, as the request operations take them apart.
#pragma once

#include <string_view>

#include "base/text.h"

namespace xlpush {

// The host name in lower case, without port. A URL without "http://" or "https://" is read as
// http. The host ends at the first "/", "?" or "#" after the scheme (so a query directly after the
// host is no part of it) and before its first ":".
Text UrlHost(std::string_view url);

// The explicit port (digits after the host's last ":"; 0 when no digits follow it), else 443 for
// a URL beginning with "https" (letter case ignored), else 80.
int UrlPort(std::string_view url);

// The request target: `url` from the first "/" at or after the host (found ignoring letter case,
// after the scheme's "://" when there is one) to its end, in the letter case of `url`; "/" when
// there is none (a query directly after the host is then dropped).
Text UrlPath(std::string_view url);

// A URL split the way the text request operation needs it.
struct UrlPieces {
  bool secure = false;  // scheme https
  Text host;            // as written (IPv6 literals keep their brackets)
  int port = 0;         // explicit, else 80 or 443
  Text path;            // from the first "/" after the host up to "?" or "#"; may be empty
  Text extra;           // from "?" up to "#"; empty without a query
};

// False when the URL is not an absolute http or https URL with a host and a valid port (1 to
// 65535). User information before "@" is skipped; a fragment is dropped.
bool SplitUrl(std::string_view url, UrlPieces* pieces);

}  // namespace xlpush
