// One HTTP/1.1 exchange over the platform's HTTP stack (TLS, HTTP and SOCKS proxies, Basic
// authentication, redirects, a cookie store). The request operations build every header line
// themselves; the stack puts exactly those lines on the wire and adds only what HTTP itself needs
// (Host, Content-Length) plus what the proxy or authentication settings below ask for.
#pragma once

#include <atomic>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace xlpush::http {

enum class ProxyKind {
  kHttp,    // absolute-form requests for http URLs, a CONNECT tunnel for https URLs
  kSocks5,  // SOCKS version 5, host names resolved by the proxy
};

enum class CookieStore {
  kOff,         // no store: only the operation's own Cookie line is sent
  kExchange,    // cookies set by redirect responses go on to later hops of this exchange only
  kConnection,  // the Connection's store, kept across exchanges on that Connection
  kProcess,     // one store for the whole process, per host, kept across calls
};

// Where an exchange stopped. The stages follow the order in which an exchange proceeds, so that
// an operation can name the step that went wrong.
enum class Stage {
  kNone,         // the exchange completed
  kUnsupported,  // the stack cannot make requests at all
  kSession,      // the handle or the proxy setting was refused
  kRequest,      // the URL or method was refused
  kTimeouts,     // the timeouts were refused
  kCredentials,  // server or proxy credentials were refused
  kCookies,      // the cookie store setting was refused
  kRedirect,     // the redirect policy was refused
  kHeaders,      // the header lines were refused
  kSend,         // resolving, connecting, TLS verification or sending failed
  kReceive,      // the request went out but no complete response head came back
  kBody,         // the response head arrived but reading the body failed part-way
};

// Upper bound on a response body held in memory; a larger body ends the exchange with kBody,
// keeping the first kMaxBodyBytes bytes.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;
// Upper bound on one response head (status line and header lines); beyond it: kReceive.
inline constexpr std::size_t kMaxHeadBytes = std::size_t{1} << 20;

struct Exchange {
  std::string method = "GET";  // sent as given
  // Absolute http:// or https:// URL. Bytes that cannot stand in a request target (controls, the
  // blank, DEL, bytes above 0x7F and " < > \ ^ ` { | }) go out percent-encoded, "%" and all others
  // as given; a fragment is not sent (see UrlAsSent). A URL holding CR, LF or NUL is refused
  // (Stage::kRequest) before anything is sent: no stack can be trusted to encode it everywhere it
  // goes (a Host line, a proxy's CONNECT line).
  std::string url;
  // Header lines as "Name: value", in order, without CR LF. A line or an agent holding CR, LF or
  // NUL anywhere is refused (Stage::kHeaders) before anything is sent, so that no text of a
  // caller's can end a line and start one of its own. An empty line is skipped, a line
  // without a colon is not sent, a line whose value is empty is sent with an empty value. Lines
  // named Proxy-Authorization go to the proxy only (never into a tunnel to the server). Cookie
  // lines and a cookie store that has cookies for the request make one Cookie line: the lines'
  // cookies first, then the store's of other names.
  std::vector<std::string> headerLines;
  // User-Agent sent when no header line names one; empty: none.
  std::string agent;
  // Request body. It is sent (with Content-Length) when not empty; POST and PUT always carry a
  // Content-Length, 0 for an empty body. HEAD never carries a body.
  Bytes body;
  std::string proxy;  // "host:port"; empty: direct
  ProxyKind proxyKind = ProxyKind::kHttp;
  // Basic credentials, sent from the first request on when the user is not empty.
  std::string serverUser, serverPassword;
  std::string proxyUser, proxyPassword;
  bool followRedirects = true;  // between http and https in both directions
  CookieStore cookies = CookieStore::kOff;
  // Connect (resolve included) timeout and idle timeout (no byte sent or received) in ms;
  // 0: the stack's defaults of 60 s to connect and 30 s idle.
  long timeoutMs = 0;
  // Called once per header line received (status lines of every response of the exchange
  // included, without CR LF; not for the empty line that ends a head).
  std::function<void(std::string_view line)> onHeaderLine;
  // An exchange of the simple request operation. A platform with a second, simpler stack serves it
  // there (Windows: WinINet beside WinHTTP, with WinINet's own cookie store for kProcess); a
  // platform with one stack ignores it.
  bool simpleStack = false;
};

struct Response {
  Stage failed = Stage::kNone;
  // The last response head received (after followed redirects, the final one): the status line
  // and the header lines, without CR LF. Empty when no response head came back.
  std::string statusLine;
  std::vector<std::string> headerLines;
  int status = 0;     // numeric status of statusLine, 0 without one
  Bytes body;         // as received (no content decoding); what arrived before a kBody failure
  std::string error;  // the stack's own description of a failure, for diagnostics only
};

// Who shares what. Each request operation picks a cookie store and a path through the stack;
// connections (with their TLS sessions) are kept by the stack for the process and reused by any
// later exchange with the same server, proxy and scheme while the server keeps them open. A
// request that got no answer on a kept connection is not sent again.
//
//   operation (web/)                 | cookie store                      | connections (libcurl)
//   ---------------------------------+-----------------------------------+----------------------
//   text request                     | kOff; kExchange with own cookies  | the process's
//   object request, no object        | kExchange                         | the process's
//   object request with an object    | kConnection: the object's store   | the process's
//   simple request, cookies given    | kOff                              | the process's
//   simple request, cookies left out | kProcess                          | the process's
//
// So on libcurl every exchange with one server, of whichever operation, uses the same kept
// connection: the WeChat API requests of a push cycle (the token by object request, the short
// links by simple request) go over one connection. On Windows the simple request runs on WinINet
// and the others on WinHTTP, and each stack keeps its own connections and cookies: WinINet one
// store and one set of connections for the process; WinHTTP one session per proxy for kOff and
// kProcess exchanges, and a session of their own (its own connections) for kExchange and for a
// Connection.
//
// A Connection holds the kConnection cookie store between its exchanges; exchanges with any
// other store on it behave as with Perform. Not copyable; one exchange at a time.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // False when the stack could not create the handle; Perform then answers Stage::kSession.
  bool Valid() const;
  Response Perform(const Exchange& exchange);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One exchange outside any Connection (see "Who shares what" above).
Response Perform(const Exchange& exchange);

// False when `text` holds CR, LF or NUL, which would end a line of a request head (or cut it).
bool FitsInHead(std::string_view text);

// The response of an exchange that is refused before anything is sent because a text of its own
// would not fit in the request head (see FitsInHead): failed at kRequest for the URL, at kHeaders
// for a header line or the agent. Nothing when every text fits.
std::optional<Response> RefusedBeforeSending(const Exchange& exchange);

// `url` as every stack sends it: without its fragment, and the bytes that cannot stand in a
// request target percent-encoded (controls, the blank, DEL, bytes above 0x7F and " < > \ ^ ` { |
// }). "%" and every other byte stay as they are, so an encoded URL is never encoded twice.
std::string UrlAsSent(std::string_view url);

// The numeric status of a status line such as "HTTP/1.1 200 OK" (the three digits after the first
// blank); 0 when the line is none.
int StatusOf(std::string_view statusLine);

// False when the stack cannot make HTTP and HTTPS requests at all.
bool StackAvailable();

// Lets another thread abandon this thread's exchanges (a listener being stopped): once `*flag`
// reads true, the calling thread's exchanges (the one under way and any later one) end within
// about a second, as failed. nullptr removes it. The libcurl stack
// honours it; the Windows stacks end at their timeouts.
void SetThreadCancelFlag(const std::atomic<bool>* flag);
// True when the calling thread's flag is set and reads true.
bool ThreadCancelled();

}  // namespace xlpush::http
