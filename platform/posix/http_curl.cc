// The HTTP stack on libcurl (OpenSSL). libcurl adds header lines of its own (Accept, Expect,
// a form Content-Type, Proxy-Connection); each is switched off unless the operation's lines carry
// it, so that only the operation's lines, Host, Content-Length and the Basic authorisation the
// exchange asks for reach the wire.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dev_switches.h"
#include "platform/http_stack.h"

namespace xlpush::http {
namespace {

constexpr long kDefaultConnectMs = 60000;
constexpr long kDefaultIdleMs = 30000;

bool GlobalInit() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

// The process-wide cookie store. Never released: calls may come until the process ends, and the
// library's own teardown at exit would race with them.
CURLSH* NewCookieShare() {
  CURLSH* s = curl_share_init();
  if (s && curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
    curl_share_cleanup(s);
    return nullptr;
  }
  return s;
}

CURLSH* ProcessCookieShare() {
  static CURLSH* const share = NewCookieShare();
  return share;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Name of a header line (text before its first colon, blanks trimmed); empty without a colon.
std::string_view LineName(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return TrimOws(line.substr(0, colon));
}

class Slist {
 public:
  Slist() = default;
  Slist(const Slist&) = delete;
  Slist& operator=(const Slist&) = delete;
  ~Slist() { curl_slist_free_all(list_); }
  bool Append(const std::string& line) {
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (!next) return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

int StatusOf(std::string_view statusLine) {
  // "HTTP/1.1 200 OK": the three digits after the first blank.
  const auto blank = statusLine.find(' ');
  if (blank == std::string_view::npos || statusLine.substr(0, 5) != "HTTP/") return 0;
  int status = 0;
  std::size_t i = blank + 1;
  for (int digits = 0; digits < 3; ++digits, ++i) {
    if (i >= statusLine.size() || statusLine[i] < '0' || statusLine[i] > '9') return 0;
    status = status * 10 + (statusLine[i] - '0');
  }
  return status;
}

struct TransferState {
  const Exchange* exchange = nullptr;
  Response* response = nullptr;
  // The head being received.
  std::string status;
  std::vector<std::string> lines;
  std::size_t headBytes = 0;
  bool headComplete = false;  // a complete head has been received (of any response)
  bool anyReceived = false;
  bool headOverflow = false;
  bool bodyOverflow = false;
  bool idleExpired = false;
  long idleMs = kDefaultIdleMs;
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  curl_off_t lastDown = 0, lastUp = 0;
};

void Touch(TransferState* s) { s->lastActivity = std::chrono::steady_clock::now(); }

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  s->anyReceived = true;
  Touch(s);
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new response: an earlier one was a redirect or an interim answer.
    s->status.assign(line);
    s->lines.clear();
    s->headBytes = 0;
    s->headComplete = false;
    s->response->body.clear();
  } else if (line.empty()) {
    s->response->statusLine = s->status;
    s->response->headerLines = s->lines;
    s->response->status = StatusOf(s->status);
    s->headComplete = true;
    return n;
  } else {
    s->lines.emplace_back(line);
  }
  s->headBytes += n;
  if (s->headBytes > kMaxHeadBytes) {
    s->headOverflow = true;
    return 0;
  }
  if (s->exchange->onHeaderLine) s->exchange->onHeaderLine(line);
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<TransferState*>(user);
  const std::size_t n = size * count;
  Touch(s);
  Bytes& body = s->response->body;
  if (body.size() + n > kMaxBodyBytes) {
    body.append(data, kMaxBodyBytes - body.size());
    s->bodyOverflow = true;
    return 0;
  }
  body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* s = static_cast<TransferState*>(user);
  if (down != s->lastDown || up != s->lastUp) {
    s->lastDown = down;
    s->lastUp = up;
    Touch(s);
    return 0;
  }
  const auto idle = std::chrono::steady_clock::now() - s->lastActivity;
  if (idle >= std::chrono::milliseconds(s->idleMs)) {
    s->idleExpired = true;
    return 1;
  }
  return 0;
}

bool HasLine(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return EqualsIgnoreCase(LineName(l), name); });
}

// connectionCookies: the Connection's own cookie store (used for CookieStore::kConnection).
Response PerformOn(CURL* curl, CURLSH* connectionCookies, const Exchange& x) {
  Response r;
  TransferState state;
  state.exchange = &x;
  state.response = &r;
  state.idleMs = x.timeoutMs > 0 ? x.timeoutMs : kDefaultIdleMs;
  char errorText[CURL_ERROR_SIZE] = {};

  auto fail = [&](Stage stage, CURLcode code) {
    r.failed = stage;
    r.error = curl_easy_strerror(code);
    return r;
  };
  auto set = [&](CURLoption option, auto value) { return curl_easy_setopt(curl, option, value); };

  CURLcode c = CURLE_OK;
  if ((c = set(CURLOPT_NOSIGNAL, 1L)) || (c = set(CURLOPT_ERRORBUFFER, errorText)) ||
      (c = set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1})) ||
      (c = set(CURLOPT_PROTOCOLS_STR, "http,https")) ||
      (c = set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) ||
      (c = set(CURLOPT_SSL_VERIFYPEER, 1L)) || (c = set(CURLOPT_SSL_VERIFYHOST, 2L)))
    return fail(Stage::kSession, c);
  if (const std::string bundle = dev::CaBundle(); !bundle.empty()) {
    if ((c = set(CURLOPT_CAINFO, bundle.c_str())) || (c = set(CURLOPT_CAPATH, nullptr)))
      return fail(Stage::kSession, c);
  }

  // Proxy. An empty proxy is set explicitly so that the *_proxy environment variables play no part.
  if ((c = set(CURLOPT_PROXY, x.proxy.c_str())) ||
      (c = set(CURLOPT_PROXYTYPE, x.proxyKind == ProxyKind::kSocks5
                                      ? long{CURLPROXY_SOCKS5_HOSTNAME}
                                      : long{CURLPROXY_HTTP})) ||
      (c = set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)) ||
      (c = set(CURLOPT_HEADEROPT, long{CURLHEADER_SEPARATE})))
    return fail(Stage::kSession, c);

  if ((c = set(CURLOPT_URL, x.url.c_str()))) return fail(Stage::kRequest, c);
  if (x.method == "GET" && x.body.empty()) {
    c = set(CURLOPT_HTTPGET, 1L);
  } else if (x.method == "HEAD") {
    c = set(CURLOPT_NOBODY, 1L);
  } else {
    if (x.method == "POST") {
      c = set(CURLOPT_POST, 1L);
    } else {
      c = set(CURLOPT_CUSTOMREQUEST, x.method.c_str());
    }
    if (!c && (x.method == "POST" || x.method == "PUT" || !x.body.empty())) {
      if (!(c = set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.body.size()))))
        c = set(CURLOPT_POSTFIELDS, x.body.data());
    }
  }
  if (c) return fail(Stage::kRequest, c);

  const long connectMs = x.timeoutMs > 0 ? x.timeoutMs : kDefaultConnectMs;
  if ((c = set(CURLOPT_CONNECTTIMEOUT_MS, connectMs))) return fail(Stage::kTimeouts, c);

  if (!x.serverUser.empty()) {
    if ((c = set(CURLOPT_HTTPAUTH, long{CURLAUTH_BASIC})) ||
        (c = set(CURLOPT_USERNAME, x.serverUser.c_str())) ||
        (c = set(CURLOPT_PASSWORD, x.serverPassword.c_str())))
      return fail(Stage::kCredentials, c);
  }
  if (!x.proxyUser.empty()) {
    if ((c = set(CURLOPT_PROXYAUTH, long{CURLAUTH_BASIC})) ||
        (c = set(CURLOPT_PROXYUSERNAME, x.proxyUser.c_str())) ||
        (c = set(CURLOPT_PROXYPASSWORD, x.proxyPassword.c_str())))
      return fail(Stage::kCredentials, c);
  }

  // Cookies that outlive an exchange live in share handles: the easy handle's own store does not
  // survive curl_easy_reset cleanly.
  CURLSH* share = x.cookies == CookieStore::kProcess      ? ProcessCookieShare()
                  : x.cookies == CookieStore::kConnection ? connectionCookies
                                                          : nullptr;
  if (x.cookies == CookieStore::kProcess || x.cookies == CookieStore::kConnection) {
    if (!share) return fail(Stage::kCookies, CURLE_OUT_OF_MEMORY);
  }
  if ((c = set(CURLOPT_SHARE, share))) return fail(Stage::kCookies, c);
  if (x.cookies != CookieStore::kOff && (c = set(CURLOPT_COOKIEFILE, ""))) {
    return fail(Stage::kCookies, c);
  }

  if ((c = set(CURLOPT_FOLLOWLOCATION, x.followRedirects ? 1L : 0L)) ||
      (c = set(CURLOPT_MAXREDIRS, 10L)))
    return fail(Stage::kRedirect, c);

  // Header lines. curl drops a line "Name:" (it means "do not send Name"), so an empty value is
  // written "Name;", curl's form for a line with an empty value.
  Slist serverHeaders, proxyHeaders;
  bool listsOk = true;
  for (const std::string& line : x.headerLines) {
    const std::string_view name = LineName(line);
    if (name.empty()) continue;
    const std::string_view value = TrimOws(std::string_view(line).substr(line.find(':') + 1));
    std::string wire = value.empty() ? std::string(name) + ";" : line;
    listsOk &= EqualsIgnoreCase(name, "Proxy-Authorization") ? proxyHeaders.Append(wire)
                                                             : serverHeaders.Append(wire);
  }
  for (const char* own : {"Accept", "Expect", "Content-Type", "Proxy-Connection"}) {
    if (!HasLine(x.headerLines, own)) listsOk &= serverHeaders.Append(std::string(own) + ":");
  }
  listsOk &= proxyHeaders.Append("Proxy-Connection:");
  if (!listsOk) return fail(Stage::kHeaders, CURLE_OUT_OF_MEMORY);
  if ((c = set(CURLOPT_HTTPHEADER, serverHeaders.get())) ||
      (c = set(CURLOPT_PROXYHEADER, proxyHeaders.get())) ||
      (c = set(CURLOPT_USERAGENT, x.agent.empty() ? nullptr : x.agent.c_str())))
    return fail(Stage::kHeaders, c);

  if ((c = set(CURLOPT_HEADERFUNCTION, &OnHeader)) || (c = set(CURLOPT_HEADERDATA, &state)) ||
      (c = set(CURLOPT_WRITEFUNCTION, &OnBody)) || (c = set(CURLOPT_WRITEDATA, &state)) ||
      (c = set(CURLOPT_NOPROGRESS, 0L)) || (c = set(CURLOPT_XFERINFOFUNCTION, &OnProgress)) ||
      (c = set(CURLOPT_XFERINFODATA, &state)))
    return fail(Stage::kSession, c);

  c = curl_easy_perform(curl);
  // Nothing below may point into this frame once it returns.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (c == CURLE_OK && state.headComplete) return r;

  r.error = errorText[0] ? errorText : curl_easy_strerror(c);
  if (state.idleExpired) r.error = "idle timeout";
  long requestBytes = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
  if (state.headOverflow) {
    r.failed = Stage::kReceive;
  } else if (state.headComplete && r.status >= 200) {
    r.failed = Stage::kBody;
  } else if (state.anyReceived || requestBytes > 0) {
    r.failed = Stage::kReceive;
  } else if (c == CURLE_URL_MALFORMAT || c == CURLE_UNSUPPORTED_PROTOCOL) {
    r.failed = Stage::kRequest;
  } else {
    r.failed = Stage::kSend;
  }
  if (r.failed != Stage::kBody) {
    r.statusLine.clear();
    r.headerLines.clear();
    r.status = 0;
    r.body.clear();
  }
  return r;
}

}  // namespace

struct Connection::Impl {
  CURL* curl = nullptr;
  CURLSH* cookies = nullptr;  // created on first use
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {
  if (GlobalInit()) impl_->curl = curl_easy_init();
}

Connection::~Connection() {
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
  if (impl_->cookies) curl_share_cleanup(impl_->cookies);
}

bool Connection::Valid() const { return impl_->curl != nullptr; }

Response Connection::Perform(const Exchange& exchange) {
  if (!impl_->curl) {
    Response r;
    r.failed = GlobalInit() ? Stage::kSession : Stage::kUnsupported;
    return r;
  }
  if (exchange.cookies == CookieStore::kConnection && !impl_->cookies) {
    impl_->cookies = NewCookieShare();
  }
  // Settings do not carry over from an earlier exchange; connections and shared cookies do. The
  // cookie file list is released first: curl_easy_reset would drop it without freeing it.
  curl_easy_setopt(impl_->curl, CURLOPT_COOKIEFILE, nullptr);
  curl_easy_reset(impl_->curl);
  return PerformOn(impl_->curl, impl_->cookies, exchange);
}

bool StackAvailable() {
  if (!GlobalInit()) return false;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  bool http = false, https = false;
  for (const char* const* p = info ? info->protocols : nullptr; p && *p; ++p) {
    http |= std::string_view(*p) == "http";
    https |= std::string_view(*p) == "https";
  }
  return http && https;
}

Response Perform(const Exchange& exchange) {
  Connection connection;
  return connection.Perform(exchange);
}

}  // namespace xlpush::http
