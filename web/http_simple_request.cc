// HttpSimpleRequest: the request operation that takes its user agent from the caller's headers,
// can go through a SOCKS proxy and reports nothing but the body.
#include "platform/http_stack.h"
#include "web/header_text.h"
#include "web/http_common.h"
#include "web/http_requests.h"
#include "web/url_parts.h"

namespace xlpush {
namespace {

using http_common::ContainsIgnoreCase;

constexpr std::string_view kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Raw headers of 5000 bytes or more do not fit the header buffer and come back empty.
constexpr std::size_t kHeaderBufferBytes = 5000;

// Takes the caller's agent if the block names one, else the default. An empty result, from a blank
// value or a name in other letter case, falls back to HeaderLineValue on the whole block.
Text AgentOf(const Text& block) {
  if (!ContainsIgnoreCase(block, "User-Agent:")) return Text(kDefaultAgent);
  // The added CR LF ends the last line too, so the search for the line end below cannot fail.
  const Text search = block + "\r\n";
  const std::size_t at = search.find("User-Agent:");
  Text agent;
  if (at != Text::npos) {
    // 11 is the length of "User-Agent:".
    const std::size_t from = at + 11;
    agent = TrimBlanks(std::string_view(search).substr(from, search.find("\r\n", from) - from));
  }
  return agent.empty() ? HeaderLineValue(block) : agent;
}

}  // namespace

Bytes HttpSimpleRequest(const HttpSimpleArgs& a) {
  Text block = a.normalizeNames ? NormalizeHeaderNames(a.headers) : a.headers;
  const int method = (a.method >= 0 && a.method <= 7) ? a.method : 0;
  Text scheme = a.url.substr(0, 8);
  for (char& c : scheme) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const bool secure = scheme == "https://";

  http::Exchange x;
  x.simpleStack = true;
  x.agent = AgentOf(block);
  x.proxy = a.proxy;
  x.proxyKind = a.socksProxy ? http::ProxyKind::kSocks5 : http::ProxyKind::kHttp;
  const Text host = UrlHost(a.url);
  if (host.empty()) return {};
  int port = UrlPort(a.url);
  if (port == 0) port = secure ? 443 : 80;  // no valid port number: the scheme's default
  x.url = (secure ? "https://" : "http://") + host + ":" + std::to_string(port) + UrlPath(a.url);
  x.method = http_common::MethodName(method);
  x.cookies = a.cookies ? http::CookieStore::kOff : http::CookieStore::kProcess;
  x.followRedirects = !a.forbidRedirect;

  if (a.defaultHeaders) {
    if (block.empty()) block = "Accept: */*";
    if (!ContainsIgnoreCase(block, "Accept:")) block += "\r\nAccept: */*";
    if (!ContainsIgnoreCase(block, "Referer:")) {
      block += "\r\nReferer: " + http::UrlAsSent(a.url);
    }
    if (!ContainsIgnoreCase(block, "Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
    if (method == 1 && !ContainsIgnoreCase(block, "Content-Type:")) {
      block += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
  }
  if (a.cookies && !a.cookies->empty()) {
    block += "\r\n";
    if (a.cookies->find("Cookie:") == Text::npos) block += "Cookie: ";
    block += *a.cookies;
  }
  x.headerLines = http_common::BlockLines(block);
  if (method != 0) x.body = !a.bodyBytes.empty() ? a.bodyBytes : TextOf(a.body);

  const http::Response r =
      http_common::TextsFitInHead(a.url, a.headers, a.cookies ? *a.cookies : Text())
          ? http::Perform(x)
          : http_common::RefusedExchange();
  Text head = http_common::RawHeaderText(r);
  if (head.size() >= kHeaderBufferBytes) head.clear();
  if (a.returnedHeaders) *a.returnedHeaders = head;
  Text returned = CollectSetCookies(head);
  if (a.mergeCookies && a.cookies) returned = MergeCookies(a.cookies, returned);
  if (a.returnedCookies) *a.returnedCookies = returned;
  return r.body;
}

}  // namespace xlpush
