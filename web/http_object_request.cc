// HttpObjectRequest: the request operation on a request object that can outlive the call.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/http_stack.h"
#include "web/encodings.h"
#include "web/header_text.h"
#include "web/http_common.h"
#include "web/http_requests.h"

namespace xlpush {

namespace {

// Settings that stay with a request object from call to call.
struct ObjectSettings {
  // An empty proxy argument leaves this value alone, so a later call can replace the proxy but not
  // clear it.
  Text proxy;
  long timeoutMs = 0;  // 0: the stack's own defaults
  bool followRedirects = true;
};

}  // namespace

// Completes the type the header only declares. HttpObjectRequest reaches it through state() and so
// works on the connection and settings directly.
struct HttpRequestObject::State {
  http::Connection connection;
  ObjectSettings settings;
};

HttpRequestObject::HttpRequestObject() : state_(std::make_unique<State>()) {}
// Defined here because the unique_ptr needs the complete State to delete it.
HttpRequestObject::~HttpRequestObject() = default;

namespace {

using http_common::ContainsIgnoreCase;

struct DefaultLine {
  std::string_view key;
  std::string_view line;  // the Referer line gets the URL as its value
  bool postOnly;
};

// The order here is the order in which missing lines are appended. The colon in a key keeps
// "Accept:" from being found in "Accept-Language:".
constexpr DefaultLine kDefaultLines[] = {
    {"Accept:", "Accept: */*", false},
    {"Referer:", "Referer: ", false},
    {"Accept-Language:", "Accept-Language: zh-cn", false},
    {"User-Agent:", "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
};

// With equal sizes the only place a match can start is 0, so containment amounts to equality
// without regard to case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ContainsIgnoreCase(a, b);
}

// Request headers set by name: setting a name again replaces its value in place; an empty value
// removes the header; an empty name is refused.
class RequestHeaders {
 public:
  void Set(std::string_view name, std::string_view value) {
    if (name.empty()) return;
    auto it = std::find_if(headers_.begin(), headers_.end(),
                           [&](const auto& h) { return SameName(h.first, name); });
    if (value.empty()) {
      if (it != headers_.end()) headers_.erase(it);
    } else if (it != headers_.end()) {
      it->second = Text(value);
    } else {
      headers_.emplace_back(Text(name), Text(value));
    }
  }
  // Lines come out in the order the names were first set, since replacing a value keeps its place.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers_) lines.push_back(name + ": " + value);
    return lines;
  }

 private:
  std::vector<std::pair<Text, Text>> headers_;
};

}  // namespace

Bytes HttpObjectRequest(const HttpObjectArgs& a) {
  const int method = (a.method >= 0 && a.method <= 7) ? a.method : 0;
  // A call without an object is one exchange with a cookie store of its own (what a new object
  // would hold), on the stack's connections kept for the process.
  ObjectSettings fresh;
  HttpRequestObject::State* object = a.requestObject ? &a.requestObject->state() : nullptr;
  if (object && !object->connection.Valid()) return {};
  ObjectSettings& state = object ? object->settings : fresh;

  if (a.timeoutSeconds != -1) {
    const std::int64_t ms =
        a.timeoutSeconds >= 1 ? std::int64_t{a.timeoutSeconds} * 1000 : std::int64_t{15000};
    state.timeoutMs = static_cast<long>(std::min<std::int64_t>(ms, INT_MAX));
  }
  if (!a.proxy.empty()) state.proxy = a.proxy;
  if (a.forbidRedirect) state.followRedirects = false;

  http::Exchange x;
  x.method = http_common::MethodName(method);
  x.url = a.url;
  x.proxy = state.proxy;
  x.timeoutMs = state.timeoutMs;
  x.followRedirects = state.followRedirects;
  x.cookies = object ? http::CookieStore::kConnection : http::CookieStore::kExchange;

  Text block = a.headers;
  if (a.defaultHeaders) {
    for (const DefaultLine& d : kDefaultLines) {
      if (d.postOnly && method != 1) continue;
      if (ContainsIgnoreCase(block, d.key)) continue;
      block += "\r\n" + Text(d.line);
      if (d.key == "Referer:") block += http::UrlAsSent(a.url);
    }
  }
  if (a.normalizeNames) block = NormalizeHeaderNames(block);

  RequestHeaders headers;
  if (!a.proxy.empty() && !a.proxyUser.empty()) {
    if (a.credentialTarget == 1) {
      x.proxyUser = a.proxyUser;
      x.proxyPassword = a.proxyPassword;
      headers.Set("Proxy-Authorization",
                  "Basic " + Base64Encode(a.proxyUser + ":" + a.proxyPassword));
    } else if (a.credentialTarget == 0) {
      x.serverUser = a.proxyUser;
      x.serverPassword = a.proxyPassword;
    }
  }
  if (a.cookies) {
    if (!a.cookies->empty() && ContainsIgnoreCase(*a.cookies, "Cookie:")) {
      *a.cookies = http_common::RemoveIgnoreCase(*a.cookies, "Cookie:");
    }
    headers.Set("Cookie", HeaderLineValue("Cookie:" + *a.cookies));
  }
  if (block.find("\r\n") == Text::npos) {
    headers.Set(HeaderLineName(block), HeaderLineValue(block));
  } else {
    for (const std::string& line : http_common::BlockLines(block)) {
      const Text name = HeaderLineName(line), value = HeaderLineValue(line);
      if (name == "Connection" && value == "keep-alive") continue;
      headers.Set(name, value);
    }
  }
  x.headerLines = headers.Lines();
  x.body = !a.bodyBytes.empty() ? a.bodyBytes : TextOf(a.body);

  const http::Response r =
      !http_common::TextsFitInHead(a.url, a.headers, a.cookies ? *a.cookies : Text())
          ? http_common::RefusedExchange()
      : object ? object->connection.Perform(x)
               : http::Perform(x);
  const bool ok = r.failed == http::Stage::kNone;
  const Text headerLines = ok ? http_common::HeaderLinesText(r) : Text();
  if (a.returnedHeaders) *a.returnedHeaders = headerLines;
  if (a.statusCode) *a.statusCode = ok ? r.status : 0;
  Text returned = CollectSetCookies(headerLines);
  if (a.mergeCookies && a.cookies) returned = MergeCookies(a.cookies, returned);
  if (a.returnedCookies) *a.returnedCookies = returned;
  return ok ? r.body : Bytes();
}

}  // namespace xlpush
