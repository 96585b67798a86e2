// HttpTextRequest: the request operation that reports numbered messages and returns text.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "formats/regex_object.h"
#include "platform/event_pump.h"
#include "platform/gbk.h"
#include "platform/http_stack.h"
#include "web/encodings.h"
#include "web/header_text.h"
#include "web/http_common.h"
#include "web/http_requests.h"
#include "web/url_parts.h"

namespace xlpush {
namespace {

using http_common::ContainsIgnoreCase;

// The literals are UTF-16 and go out as GBK bytes, so whoever shows or compares a message must
// treat it as GBK. 713 has no case of its own: it and every number not listed get the default
// text.
Text Message(int code) {
  switch (code) {
    case 700:
      return Gbk(u"700 当前系统不支持WinHttp服务!");
    case 701:
      return Gbk(u"701 解析URL地址失败!");
    case 702:
      return Gbk(u"702 创建WinHttp会话失败!");
    case 703:
      return Gbk(u"703 创建WinHttp连接失败!");
    case 704:
      return Gbk(u"704 创建WinHttp请求失败!");
    case 705:
      return Gbk(u"705 设置超时时间失败!");
    case 707:
      return Gbk(u"707 设置代理凭证失败!");
    case 708:
      return Gbk(u"708 禁止自动设置Cookies失败!");
    case 709:
      return Gbk(u"709 重定向设置失败!");
    case 710:
      return Gbk(u"710 设置协议头失败!");
    case 711:
      return Gbk(u"711 发送请求失败!");
    case 712:
      return Gbk(u"712 服务器未响应!");
    default:
      return Gbk(u"713 读取数据失败!");
  }
}

// Turns the stage at which http::Perform stopped into a number for Message. HttpTextRequest
// handles kNone and kBody itself, and reports 701 from its own URL check before there is a stage.
int MessageFor(http::Stage stage) {
  switch (stage) {
    case http::Stage::kUnsupported:
      return 700;
    case http::Stage::kSession:
      return 702;
    case http::Stage::kRequest:
      return 704;
    case http::Stage::kTimeouts:
      return 705;
    case http::Stage::kCredentials:
      return 707;
    case http::Stage::kCookies:
      return 708;
    case http::Stage::kRedirect:
      return 709;
    case http::Stage::kHeaders:
      return 710;
    case http::Stage::kSend:
      return 711;
    case http::Stage::kReceive:
      return 712;
    default:
      return 713;
  }
}

struct DefaultLine {
  // Looked up in the whole header block, ignoring case. A key that ends in a blank misses a
  // caller's "User-Agent:Z", so both lines go out; "Content-Type:" matches with or without the
  // blank.
  std::string_view key;
  std::string_view line;
  bool postOnly;
};

// Table order is the order on the wire. "identity" asks for an uncompressed body, which the
// charset search below needs to read it as text.
constexpr DefaultLine kDefaultLines[] = {
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)", false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*", false},
    {"Accept-Encoding: ", "Accept-Encoding: identity", false},
    {"Accept-Language: ", "Accept-Language: zh-cn", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
    {"Cache-Control: ", "Cache-Control: no-cache", false},
};

// Pumps the window's pending events on every way out of the operation.
struct PumpOnReturn {
  ~PumpOnReturn() { PumpPendingEvents(); }
};

// Only A to Z are folded, so the result does not depend on the locale. gb2312 counts as GBK
// because GBK extends it, and such a page needs no recoding.
bool IsGbkName(std::string_view name) {
  Text lower(name);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "gbk" || lower == "gb2312";
}

// Decodes an HTML page that declares its charset in its first 1024 bytes into GBK.
Text RecodeDeclaredCharset(const Text& text, const Bytes& body) {
  RegexObject regex;
  // One optional non-word character after "charset=" lets both charset=utf-8 and charset="utf-8"
  // yield utf-8. Texts shorter than 1024 bytes are searched whole.
  if (!regex.Match("<meta.+?charset=[^\\w]?([-\\w]+)", std::string_view(text).substr(0, 1024)) ||
      regex.MatchCount() < 1) {
    return text;
  }
  const Text name = regex.SubmatchText(1, 1);
  if (name.empty() || IsGbkName(name)) return text;
  // Starts again from the full body, since TextOf ends a text at a zero byte: "missing\0tail"
  // becomes "missing".
  return TextOf(TranscodeBytes(body, name, "GBK"));
}

}  // namespace

Text HttpTextRequest(const HttpTextArgs& a) {
  PumpOnReturn pump;
  auto failWith = [&](int code) {
    if (a.statusText) *a.statusText = Message(code);
    return Text();
  };
  if (!http::StackAvailable()) return failWith(700);
  UrlPieces url;
  if (!http::FitsInHead(a.url) || !SplitUrl(a.url, &url)) return failWith(701);
  if (!http_common::TextsFitInHead(a.url, a.headers, a.cookies ? *a.cookies : Text())) {
    return failWith(710);
  }
  // With an empty path the target is "/" and the query is dropped.
  const Text target = url.path.empty() ? Text("/") : url.path + url.extra;
  const Text cookies = a.cookies ? *a.cookies : Text();

  http::Exchange x;
  x.method = http_common::MethodName(a.method);
  x.url =
      (url.secure ? "https://" : "http://") + url.host + ":" + std::to_string(url.port) + target;
  // The proxy serves this request's scheme (http through absolute-form requests, https through a
  // tunnel).
  x.proxy = a.proxy;
  const std::int64_t timeoutMs =
      a.timeoutSeconds > 0 ? std::int64_t{a.timeoutSeconds} * 1000 : std::int64_t{30000};
  x.timeoutMs = static_cast<long>(std::min<std::int64_t>(timeoutMs, INT_MAX));
  if (!a.serverUser.empty() && !a.serverPassword.empty()) {
    x.serverUser = a.serverUser;
    x.serverPassword = a.serverPassword;
  }
  if (!a.proxyUser.empty() && !a.proxyPassword.empty()) {
    x.proxyUser = a.proxyUser;
    x.proxyPassword = a.proxyPassword;
  }
  // Without caller cookies, cookies set by redirect responses are not sent on to the target.
  x.cookies = cookies.empty() ? http::CookieStore::kOff : http::CookieStore::kExchange;
  x.followRedirects = !a.forbidRedirect;

  Text block = a.headers;
  if (!block.empty()) block += "\r\n";
  if (a.defaultHeaders) {
    for (const DefaultLine& d : kDefaultLines) {
      if (d.postOnly && a.method != 1) continue;
      if (!ContainsIgnoreCase(block, d.key)) block += Text(d.line) + "\r\n";
    }
  }
  if (a.normalizeNames) block = NormalizeHeaderNames(block);
  block = http_common::RemoveKeepAliveLines(block);
  if (!ContainsIgnoreCase(block, "Cookie:") && !cookies.empty()) {
    block += "\r\n";
    if (!ContainsIgnoreCase(cookies, "Cookie:")) block += "Cookie: ";
    block += cookies + "\r\n";
  }
  // Empty lines (an empty block, or the CR LF before an appended Cookie line) are not sent.
  x.headerLines = http_common::BlockLines(block);
  x.body = !a.bodyBytes.empty() ? a.bodyBytes : TextOf(a.body);
  x.onHeaderLine = [](std::string_view) { PumpPendingEvents(); };

  const http::Response r = http::Perform(x);
  if (r.failed != http::Stage::kNone && r.failed != http::Stage::kBody) {
    return failWith(MessageFor(r.failed));
  }
  if (r.failed == http::Stage::kBody && a.statusText) *a.statusText = Message(713);
  if (r.statusLine.empty()) return Text();

  const Text head = http_common::RawHeaderText(r);
  if (a.returnedHeaders) *a.returnedHeaders = head;
  if (a.statusText) {
    // From the tenth character of the first line up to its CR LF: "HTTP/1.1 200 OK" gives "200 OK".
    *a.statusText = head.size() > 9 ? head.substr(9, head.find("\r\n", 9) - 9) : Text();
  }
  Text returned = CollectSetCookies(head);
  for (const std::string& line : http_common::BlockLines(head)) {
    if (a.location && line.size() >= 10 &&
        ContainsIgnoreCase(std::string_view(line).substr(0, 10), "Location: ")) {
      *a.location = line.substr(10);
    }
  }
  if (a.mergeCookies && a.cookies && !a.cookies->empty())
    returned = MergeCookies(a.cookies, returned);
  if (a.returnedCookies) *a.returnedCookies = returned;
  if (a.responseBytes) *a.responseBytes = r.body;
  return RecodeDeclaredCharset(TextOf(r.body), r.body);
}

}  // namespace xlpush
