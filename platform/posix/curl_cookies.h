// The libcurl stack's part in an exchange that carries Cookie lines of its own while a cookie
// store is on: which of the store's cookies libcurl's engine would send with a request, and the
// one Cookie value the exchange sends instead (its own cookies first, then the store's of other
// names). Which cookies match a request, their order, Secure, expiry and the limits are the
// engine's: nothing here decides them. The store itself is an engine store, and so are the rules
// by which responses change it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlpush::http::curl_cookies {

// Header text as the stack reads it: ASCII letters compared without case, blanks and tabs
// trimmed from both ends.
bool SameIgnoringCase(std::string_view a, std::string_view b);
std::string_view Trim(std::string_view s);

// Which cookies of a store the engine sends with a request, by their positions in the store's
// lines (as CURLINFO_COOKIELIST gives them).
struct Choice {
  std::vector<std::size_t> sent;      // in the order the engine sends them
  std::vector<std::size_t> matching;  // every one the engine would send without its limits on
                                      // how many and how much a request carries (sent included)
};

// The engine's choice for a request for `url`. `secure`: the request goes out over TLS (the
// engine itself counts requests to the local host as secure).
//
// The engine is asked by a request of its own for the URL's host and path over plain http to a
// listener of this process on 127.0.0.1, holding a copy of the store whose values are replaced by
// their positions (of the same length where the position fits) so that the Cookie line it sends
// names them (the engine's limit on the bytes of a request head counts that request's; ours may
// hold some bytes more or fewer before the Cookie line); for a secure request the copy's cookies
// are not marked Secure, and the names of those that were get no prefix the engine would check.
// Asked again without the cookies chosen, until it sends none, for `matching`. Empty when that
// request fails.
Choice EngineChoice(const std::vector<std::string>& storeLines, const std::string& url,
                    bool secure);

// "name=value" of a store line; empty for a line that holds no cookie.
std::string ItemOf(std::string_view storeLine);

// One Cookie value: `own` (cookie items separated by ";"), then those of `items` whose names
// `own` does not carry. Empty when both are.
std::string MergedValue(std::string_view own, const std::vector<std::string>& items);

}  // namespace xlpush::http::curl_cookies
