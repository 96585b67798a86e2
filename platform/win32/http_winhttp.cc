// The HTTP stack on WinHTTP (the text and object request operations); exchanges marked
// simpleStack go to WinINet (http_wininet.cc). WinHTTP adds lines of its own to every request
// (Connection: Keep-Alive, and Content-Length where the body needs it); the operation's lines go
// out in their order after Host. Certificates are checked against the system's trusted roots:
// chain, dates and host name, no setting turns that off (extra roots for tests: http_win32.h).
#include <windows.h>
//
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_stack.h"
#include "platform/win32/http_win32.h"
#include "platform/win32/win32_util.h"

namespace xlpush::http {
namespace {

using xlpush::win32::FromWide;
using xlpush::win32::SystemReason;
using xlpush::win32::Wide;

constexpr DWORD kDefaultConnectMs = 60000;
constexpr DWORD kDefaultIdleMs = 30000;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HINTERNET h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(nullptr); }
  void Reset(HINTERNET h) {
    if (h_) WinHttpCloseHandle(h_);
    h_ = h;
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_ = nullptr;
};

HINTERNET OpenSession(const std::string& proxy) {
  const std::wstring proxyW = Wide(proxy);
  return WinHttpOpen(
      nullptr, proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
      proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxyW.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
}

bool SetDword(HINTERNET h, DWORD option, DWORD value) {
  return WinHttpSetOption(h, option, &value, sizeof value) != FALSE;
}

Response Fail(Response r, Stage stage) {
  r.failed = stage;
  r.error = SystemReason(GetLastError());
  if (stage != Stage::kBody) {
    r.statusLine.clear();
    r.headerLines.clear();
    r.status = 0;
    r.body.clear();
  }
  return r;
}

// The raw response head as GBK text. WinHTTP widens the received bytes with the system's code
// page; 936 turns them back into the bytes that came.
bool QueryRawHead(HINTERNET request, std::string* out) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
  if (size > kMaxHeadBytes * sizeof(wchar_t)) return false;
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &bytes, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  raw.resize(bytes / sizeof(wchar_t));
  *out = FromWide(raw);
  return out->size() <= kMaxHeadBytes;
}

struct Target {
  std::wstring host, pathAndQuery;
  INTERNET_PORT port = 0;
  bool secure = false;
};

bool CrackUrl(const std::string& url, Target* t) {
  const std::wstring urlW = Wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(urlW.c_str(), static_cast<DWORD>(urlW.size()), 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
  t->secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  t->host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t->port = parts.nPort;
  t->pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  t->pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (t->pathAndQuery.empty()) t->pathAndQuery = L"/";
  return !t->host.empty();
}

// The request's header block. A Proxy-Authorization line is for the proxy alone: it goes out
// only on a plain-http request through a proxy that has no credentials of its own (those are
// sent by the stack, also to a CONNECT tunnel, and never into it).
std::wstring HeaderBlock(const Exchange& x, bool secure) {
  std::wstring block;
  bool hasAgent = false;
  for (const std::string& line : x.headerLines) {
    if (line.empty() || line.find(':') == std::string::npos) continue;
    if (win32::LineNamed(line, "Proxy-Authorization") &&
        (secure || x.proxy.empty() || !x.proxyUser.empty())) {
      continue;
    }
    hasAgent |= win32::LineNamed(line, "User-Agent");
    block += Wide(line) + L"\r\n";
  }
  if (!hasAgent && !x.agent.empty()) block += Wide("User-Agent: " + x.agent) + L"\r\n";
  return block;
}

// The URL the request ended at (after redirects); `fallback` when the stack does not tell.
std::string FinalUrl(HINTERNET request, const std::string& fallback) {
  std::wstring url(4096, L'\0');
  DWORD size = static_cast<DWORD>(url.size() * sizeof(wchar_t));
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size) || size == 0) {
    return fallback;
  }
  url.resize(size / sizeof(wchar_t));
  while (!url.empty() && url.back() == L'\0') url.pop_back();
  return url.empty() ? fallback : FromWide(url);
}

// What the stacks report when the server's certificate is refused at the handshake.
bool CertificateRefused(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:  // Wine's answer to every refused certificate
      return true;
    default:
      return false;
  }
}

// With extra roots (see http_win32.h): the servers accepted so far in this exchange, and whether
// the last attempt's handshake refused a certificate the adapter then accepted.
struct ExtraRootsState {
  win32::AcceptedServers accepted;
  bool refusalAccepted = false;
};

// Lets the stack accept an unknown root at the server `url` names only when the adapter has
// accepted that server's certificate; the stack's other checks stay on.
bool SetSecurityFor(HINTERNET request, const std::string& url, const ExtraRootsState& state) {
  std::string host;
  unsigned port = 0;
  if (!win32::SecureServerOf(url, &host, &port)) return true;
  DWORD flags = 0;
  if (state.accepted.Accepts(host, port)) {
    flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    // Some stacks match DNS names only; the adapter has matched the address already.
    if (win32::IsIpAddress(host)) flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  }
  return SetDword(request, WINHTTP_OPTION_SECURITY_FLAGS, flags);
}

// Each hop of a followed redirect gets the security setting of the server it goes to.
void CALLBACK OnRedirect(HINTERNET request, DWORD_PTR context, DWORD status, void* info, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_REDIRECT || !context || !info) return;
  SetSecurityFor(request, FromWide(static_cast<const wchar_t*>(info)),
                 *reinterpret_cast<const ExtraRootsState*>(context));
}

// After a refused handshake: the certificate the server (the one the request was going to when
// it failed) presented, checked against the extra roots. A stack that keeps no certificate of the
// refused handshake leaves it to a probe of the adapter's own (direct connections only).
void TakeRefusal(HINTERNET request, const Exchange& x, ExtraRootsState* state) {
  std::string host;
  unsigned port = 0;
  if (!win32::SecureServerOf(FinalUrl(request, x.url), &host, &port)) return;
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size)) {
    cert = nullptr;
  }
  if (!cert && x.proxy.empty()) {
    cert = static_cast<PCCERT_CONTEXT>(win32::ProbeServerCertificate(host, port, x.timeoutMs));
  }
  state->refusalAccepted = state->accepted.Accept(cert, host, port);
  if (cert) CertFreeCertificateContext(cert);
}

// One attempt at an exchange. session: an open session to use (its cookies and connections
// outlive the exchange), or null for a session of this exchange's own. extra: with extra roots
// configured, the servers accepted so far; a refused handshake is recorded there.
Response Attempt(HINTERNET session, const Exchange& x, ExtraRootsState* extra) {
  Response r;
  Target t;
  Handle ownSession;
  if (!session) {
    ownSession.Reset(OpenSession(x.proxy));
    if (!ownSession) return Fail(r, Stage::kSession);
    session = ownSession.get();
  }
  if (!CrackUrl(UrlAsSent(x.url), &t)) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return Fail(r, Stage::kRequest);
  }
  Handle connection(WinHttpConnect(session, t.host.c_str(), t.port, 0));
  if (!connection) return Fail(r, Stage::kRequest);
  const std::wstring method = Wide(x.method);
  Handle request(WinHttpOpenRequest(connection.get(), method.c_str(), t.pathAndQuery.c_str(),
                                    nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                    t.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return Fail(r, Stage::kRequest);

  const DWORD connectMs = x.timeoutMs > 0 ? static_cast<DWORD>(x.timeoutMs) : kDefaultConnectMs;
  const DWORD idleMs = x.timeoutMs > 0 ? static_cast<DWORD>(x.timeoutMs) : kDefaultIdleMs;
  if (!WinHttpSetTimeouts(request.get(), static_cast<int>(connectMs), static_cast<int>(connectMs),
                          static_cast<int>(idleMs), static_cast<int>(idleMs))) {
    return Fail(r, Stage::kTimeouts);
  }
  // Waiting for the response head has a timeout of its own (90 s unless set).
  if (!SetDword(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, idleMs)) {
    return Fail(r, Stage::kTimeouts);
  }

  if (!x.serverUser.empty()) {
    const std::wstring user = Wide(x.serverUser), password = Wide(x.serverPassword);
    if (!WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC,
                               user.c_str(), password.c_str(), nullptr)) {
      return Fail(r, Stage::kCredentials);
    }
  }
  if (!x.proxyUser.empty() && !x.proxy.empty()) {
    const std::wstring user = Wide(x.proxyUser), password = Wide(x.proxyPassword);
    if (!WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                               user.c_str(), password.c_str(), nullptr)) {
      return Fail(r, Stage::kCredentials);
    }
  }

  // The session's cookie store serves kExchange (a session of the exchange's own), kConnection
  // (the Connection's session) and kProcess alike.
  if (x.cookies == CookieStore::kOff &&
      !SetDword(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES)) {
    return Fail(r, Stage::kCookies);
  }
  if (!x.followRedirects) {
    if (!SetDword(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS)) {
      return Fail(r, Stage::kRedirect);
    }
  } else {
    // The default policy refuses a redirect from https to http. Stacks that know no policy
    // follow every redirect anyway, so a refusal here is no failure.
    SetDword(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS);
  }

  const std::wstring block = HeaderBlock(x, t.secure);
  if (!block.empty() &&
      !WinHttpAddRequestHeaders(request.get(), block.c_str(), static_cast<DWORD>(block.size()),
                                WINHTTP_ADDREQ_FLAG_ADD)) {
    return Fail(r, Stage::kHeaders);
  }

  if (extra) {
    // The context is read by the redirect callback while this function waits in the stack.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(extra);
    if (!SetSecurityFor(request.get(), x.url, *extra) ||
        !WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
        WinHttpSetStatusCallback(request.get(), OnRedirect, WINHTTP_CALLBACK_FLAG_REDIRECT, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
      return Fail(r, Stage::kSession);
    }
  }

  const DWORD bodyLength = static_cast<DWORD>(x.body.size());
  void* body = x.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(x.body.data());
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodyLength,
                          bodyLength, 0)) {
    const DWORD error = GetLastError();
    if (extra && CertificateRefused(error)) TakeRefusal(request.get(), x, extra);
    SetLastError(error);
    return Fail(r, Stage::kSend);
  }
  // A refused handshake at a redirect's target shows here.
  if (!WinHttpReceiveResponse(request.get(), nullptr)) {
    const DWORD error = GetLastError();
    if (extra && CertificateRefused(error)) TakeRefusal(request.get(), x, extra);
    SetLastError(error);
    return Fail(r, Stage::kReceive);
  }

  std::string raw;
  if (!QueryRawHead(request.get(), &raw) || !win32::TakeRawHead(raw, x, &r)) {
    return Fail(r, Stage::kReceive);
  }
  if (x.method == "HEAD") return r;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.get(), &available)) return Fail(r, Stage::kBody);
    if (available == 0) break;
    if (r.body.size() + available > kMaxBodyBytes) {
      available = static_cast<DWORD>(kMaxBodyBytes - r.body.size());
      if (available == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return Fail(r, Stage::kBody);
      }
    }
    const std::size_t at = r.body.size();
    r.body.resize(at + available);
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), r.body.data() + at, available, &read)) {
      r.body.resize(at);
      return Fail(r, Stage::kBody);
    }
    r.body.resize(at + read);
    if (read == 0) break;
  }
  return r;
}

// With extra roots, an attempt refused at a server whose certificate the adapter then accepted is
// repeated, with the stack told to accept that server's root. Nothing went to that server in
// the refused attempt; a refused redirect target means the hops before it are sent again.
Response PerformOn(HINTERNET session, const Exchange& x) {
  if (!win32::ExtraRootsConfigured()) return Attempt(session, x, nullptr);
  ExtraRootsState extra;
  for (;;) {
    extra.refusalAccepted = false;
    Response r = Attempt(session, x, &extra);
    if (!extra.refusalAccepted) return r;
  }
}

// Sessions kept for the process, one per proxy, for the exchanges that keep no cookies of their
// own (CookieStore::kOff, and kProcess, whose store is the session's). WinHTTP keeps its
// connections per session, so consecutive exchanges with one server reuse one connection; a
// connection the server has closed is replaced by the stack. Exchanges with a store of their own
// (kExchange, kConnection) need a session of their own, since WinHTTP keeps cookies per session
// too. Created on first use; released when the library is unloaded (or the process ends) by the
// destructor function below, which no request can outlive.
class ProcessSessions {
 public:
  // The process's session for `proxy`; null when none could be opened or too many proxies are
  // in use already (the exchange then opens one of its own).
  static HINTERNET For(const std::string& proxy) {
    std::lock_guard<std::mutex> lock(Mutex());
    if (!sessions_) sessions_ = new std::map<std::string, HINTERNET>();
    if (const auto it = sessions_->find(proxy); it != sessions_->end()) return it->second;
    if (sessions_->size() >= kMaxSessions) return nullptr;
    HINTERNET session = OpenSession(proxy);
    if (session) sessions_->emplace(proxy, session);
    return session;
  }

  static void Release() {
    std::lock_guard<std::mutex> lock(Mutex());
    if (!sessions_) return;
    for (const auto& [proxy, session] : *sessions_) WinHttpCloseHandle(session);
    delete sessions_;
    sessions_ = nullptr;
  }

 private:
  static constexpr std::size_t kMaxSessions = 8;
  static std::mutex& Mutex() {
    static std::mutex mutex;  // trivially destructible: nothing runs at exit
    return mutex;
  }
  static inline std::map<std::string, HINTERNET>* sessions_ = nullptr;
};

__attribute__((destructor)) void ReleaseProcessSessions() { ProcessSessions::Release(); }

}  // namespace

struct Connection::Impl {
  Handle session;
  std::string proxy;  // the proxy the session was opened with
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {
  impl_->session.Reset(OpenSession({}));
}

Connection::~Connection() = default;

bool Connection::Valid() const { return static_cast<bool>(impl_->session); }

Response Connection::Perform(const Exchange& exchange) {
  if (auto refused = RefusedBeforeSending(exchange)) return *refused;
  if (exchange.simpleStack) return win32::WinInetPerform(exchange);
  if (!WinHttpCheckPlatform()) {
    Response r;
    r.failed = Stage::kUnsupported;
    return r;
  }
  // The proxy is a setting of the WinHTTP session: another proxy needs another session (and
  // starts with an empty cookie store).
  if (exchange.proxy != impl_->proxy) {
    impl_->session.Reset(OpenSession(exchange.proxy));
    impl_->proxy = exchange.proxy;
  }
  if (!impl_->session) {
    Response r;
    r.failed = Stage::kSession;
    return r;
  }
  return PerformOn(impl_->session.get(), exchange);
}

bool StackAvailable() { return WinHttpCheckPlatform() != FALSE; }

Response Perform(const Exchange& exchange) {
  if (auto refused = RefusedBeforeSending(exchange)) return *refused;
  if (exchange.simpleStack) return win32::WinInetPerform(exchange);
  if (!WinHttpCheckPlatform()) {
    Response r;
    r.failed = Stage::kUnsupported;
    return r;
  }
  const bool shared =
      exchange.cookies == CookieStore::kOff || exchange.cookies == CookieStore::kProcess;
  return PerformOn(shared ? ProcessSessions::For(exchange.proxy) : nullptr, exchange);
}

namespace win32 {

bool TakeRawHead(std::string_view raw, const Exchange& exchange, Response* response) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < raw.size()) {
    std::size_t end = raw.find("\r\n", from);
    if (end == std::string_view::npos) end = raw.size();
    if (end == from) break;  // the empty line that ends the head
    lines.emplace_back(raw.substr(from, end - from));
    from = end + 2;
  }
  if (lines.empty() || lines.front().substr(0, 5) != "HTTP/") return false;
  for (const std::string& line : lines) {
    if (exchange.onHeaderLine) exchange.onHeaderLine(line);
  }
  response->statusLine = lines.front();
  response->status = StatusOf(lines.front());
  response->headerLines.assign(lines.begin() + 1, lines.end());
  return true;
}

bool LineNamed(std::string_view line, std::string_view name) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view n = line.substr(0, colon);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
  if (n.size() != name.size()) return false;
  for (std::size_t i = 0; i < n.size(); ++i) {
    const char a = n[i] >= 'A' && n[i] <= 'Z' ? static_cast<char>(n[i] - 'A' + 'a') : n[i];
    const char b =
        name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (a != b) return false;
  }
  return true;
}

}  // namespace win32
}  // namespace xlpush::http
