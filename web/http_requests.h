// The three request operations. Each sends one HTTP or HTTPS request and hands back the response;
// they differ in the header lines they add and in what they report. Arguments come in one struct
// per operation, fields in the operations' argument order, for designated initialisers:
//   HttpTextRequest({.url = u, .method = 1, .body = form});
// Method numbers: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; any other
// number is GET. Out-arguments are pointers (nullptr: left out) and are written only where a
// function's contract says so. Header blocks are lines "Name: value" joined by CR LF; cookie texts
// are items "name=value" joined by "; ". Texts are GBK and end at their first zero byte, except
// the ones that go into the request head: a URL, header block or cookie text that would put CR,
// LF or NUL into it (any of them in the URL or the cookies, NUL or a CR or LF outside a CR LF
// pair in the header block) makes the request fail before anything is sent, in the way each
// operation reports a failure (the text request: 701 for the URL, 710 for the others).
//
// Every field has a default member initialiser, so that designated initialisers may leave any
// of them out without -Wmissing-field-initializers.
//
// A response body is read whole, at most 256 MiB of it (larger bodies count as a read that failed
// part-way). Every operation runs to completion on the calling thread.
#pragma once

#include <memory>

#include "base/text.h"

namespace xlpush {

struct HttpTextArgs {
  Text url{};  // absolute http:// or https:// URL
  int method = 0;
  Text body{};                      // sent whatever the method
  Text* cookies = nullptr;          // in and out: sent; after a merge, the merged cookies
  Text* returnedCookies = nullptr;  // out: the cookies the response sets (merged, see below)
  Text headers{};                   // extra header block
  Text* returnedHeaders = nullptr;  // out: status line and header lines, CR LF each, empty line
  bool forbidRedirect = false;
  Text serverUser{}, serverPassword{};  // Basic credentials, used when both are given
  Text proxy{};                         // "host:port" of an HTTP proxy
  Text proxyUser{}, proxyPassword{};    // Basic credentials for the proxy, used when both are given
  int timeoutSeconds = 0;               // 0 or less: 30 s (connect and idle)
  Text* location = nullptr;             // out: the value of the last "Location: " line, if any
  Text* statusText = nullptr;           // out: "200 OK", or a numbered message "7nn ..."
  Bytes* responseBytes = nullptr;       // out: the body as received
  bool mergeCookies = true;
  bool defaultHeaders = true;
  Bytes bodyBytes{};  // used instead of body when not empty
  bool normalizeNames = true;
};

// The response body as text (up to its first zero byte), recoded from the charset an HTML page
// declares in its first 1024 bytes into GBK. Adds the default header lines User-Agent, Accept,
// Accept-Encoding, Accept-Language, Content-Type (method 1) and Cache-Control when the caller's
// block lacks them, and a Cookie line from `cookies`.
// On failure: empty text, the numbered message in *statusText and no other out-argument written
// ("700 ..." to "713 ..."; 711 when the request cannot be sent, TLS verification failures
// included; 712 when no response comes back). A body that fails part-way keeps what was read and
// ends with the response's status text when its head was read. HTTP error statuses are no failure.
// Lets the window handle its pending events once per response header line and before returning.
Text HttpTextRequest(const HttpTextArgs& args);

// A request object for HttpObjectRequest: keeps its connection, its cookies and the settings of
// earlier calls (proxy, timeouts, the redirect switch) between requests. One request at a time.
class HttpRequestObject {
 public:
  HttpRequestObject();
  ~HttpRequestObject();
  HttpRequestObject(const HttpRequestObject&) = delete;
  HttpRequestObject& operator=(const HttpRequestObject&) = delete;

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

struct HttpObjectArgs {
  Text url{};
  int method = 0;
  Text body{};
  Text* cookies = nullptr;  // in and out; nullptr: left out, pointer to empty text: given, empty
  Text* returnedCookies = nullptr;  // out
  Text headers{};
  Text* returnedHeaders = nullptr;  // out: header lines without status line, CR LF each, empty line
  int* statusCode = nullptr;        // out: numeric status, 0 after a failed exchange
  bool forbidRedirect = false;
  Bytes bodyBytes{};
  Text proxy{};            // "host:port"; empty: the object's earlier proxy, or none
  int timeoutSeconds = 0;  // -1: keep the object's timeouts; 0 or less otherwise: 15 s
  Text proxyUser{}, proxyPassword{};
  int credentialTarget = 1;  // 1: the credentials are the proxy's, 0: the server's
  HttpRequestObject* requestObject = nullptr;  // nullptr: a new object for this call
  bool mergeCookies = true;
  bool defaultHeaders = true;
  bool normalizeNames = true;
};

// The response body. Never reports an error: after a failed exchange the body, the header lines
// and the cookies come back empty and the status 0 (the out-arguments are still written).
// Default header lines: Accept, Referer (the URL as sent: percent-encoded, without its fragment),
// Accept-Language, User-Agent and Content-Type (method 1), each when the caller's block lacks it.
Bytes HttpObjectRequest(const HttpObjectArgs& args);

struct HttpSimpleArgs {
  Text url{};  // "https://" at its start (letter case ignored) makes it secure; no scheme: http
  int method = 0;
  Text body{};                      // not sent for method 0
  Text* cookies = nullptr;          // in and out; nullptr: left out (the process's cookie store)
  Text* returnedCookies = nullptr;  // out
  Text headers{};
  Text* returnedHeaders = nullptr;  // out: raw headers; empty when 5000 bytes or more
  bool forbidRedirect = false;
  Bytes bodyBytes{};  // used instead of body when not empty
  Text proxy{};       // "host:port"
  bool mergeCookies = true;
  bool defaultHeaders = true;
  bool normalizeNames = true;
  bool socksProxy = false;  // proxy is a SOCKS (version 5) proxy
};

// The response body; empty when nothing came back. Reports no error and no status. With
// `cookies` left out, a per-host cookie store kept for the life of the process sends and keeps
// cookies; with `cookies` given, that store is neither read nor written. Its default Referer line
// is the URL as sent, as the object request's.
Bytes HttpSimpleRequest(const HttpSimpleArgs& args);

// URL pieces the simple request uses; see web/url_parts.h.
Text UrlHost(std::string_view url);
int UrlPort(std::string_view url);
Text UrlPath(std::string_view url);

}  // namespace xlpush
