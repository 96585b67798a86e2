// The simple request operation's exchanges over WinINet (narrow interface, GBK passed as it is).
// WinINet adds Host, the session's User-Agent, Content-Length and Connection lines of its own and
// keeps its own cookie store for the process. Certificates are checked against the system's
// trusted roots: chain, dates and host name (extra roots for tests: http_win32.h).
#include <windows.h>
//
#include <wincrypt.h>
#include <wininet.h>

#include <string>
#include <string_view>

#include "platform/http_stack.h"
#include "platform/win32/http_win32.h"
#include "platform/win32/win32_util.h"

// Missing from mingw-w64's wininet.h.
#ifndef INTERNET_OPTION_SERVER_CERT_CONTEXT
#define INTERNET_OPTION_SERVER_CERT_CONTEXT 78
#endif
#ifndef INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT
#define INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT 105
#endif

namespace xlpush::http::win32 {
namespace {

class Handle {
 public:
  explicit Handle(HINTERNET h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_) InternetCloseHandle(h_);
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

struct Target {
  std::string host, path;
  INTERNET_PORT port = 0;
  bool secure = false;
};

// The URL as the simple request operation builds it: scheme://host:port/path?query.
bool SplitUrl(std::string_view url, Target* t) {
  std::string_view rest;
  if (url.substr(0, 8) == "https://") {
    t->secure = true;
    rest = url.substr(8);
  } else if (url.substr(0, 7) == "http://") {
    rest = url.substr(7);
  } else {
    return false;
  }
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  t->path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const std::size_t colon = authority.rfind(':');
  t->host = std::string(authority.substr(0, colon));
  t->port = t->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (colon != std::string_view::npos) {
    unsigned port = 0;
    for (char c : authority.substr(colon + 1)) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + static_cast<unsigned>(c - '0');
      if (port > 65535) return false;
    }
    t->port = static_cast<INTERNET_PORT>(port);
  }
  return !t->host.empty();
}

Response Fail(Response r, Stage stage) {
  r.failed = stage;
  r.error = xlpush::win32::SystemReason(GetLastError());
  r.statusLine.clear();
  r.headerLines.clear();
  r.status = 0;
  if (stage != Stage::kBody) r.body.clear();
  return r;
}

bool QueryRawHead(HINTERNET request, std::string* out) {
  std::string raw(5000, '\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(raw.size());
    if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &size, nullptr)) {
      raw.resize(size);
      *out = raw;
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= raw.size() || size > kMaxHeadBytes) {
      return false;
    }
    raw.resize(size);
  }
}

// What HttpSendRequest reports when the server's certificate is refused at the handshake.
bool CertificateRefused(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      return true;
    default:
      return false;
  }
}

// With extra roots (see http_win32.h): the servers accepted so far in this exchange, and whether
// the last attempt's handshake refused a certificate the adapter then accepted.
struct ExtraRootsState {
  AcceptedServers accepted;
  bool refusalAccepted = false;
};

// The request's security flags: those the exchange needs, plus an unknown root accepted at the
// server `url` names only when the adapter has accepted that server's certificate.
void SetSecurityFor(HINTERNET request, std::string_view url, DWORD base,
                    const ExtraRootsState* extra) {
  DWORD security = 0;
  DWORD size = sizeof security;
  InternetQueryOptionA(request, INTERNET_OPTION_SECURITY_FLAGS, &security, &size);
  security =
      (security & ~(SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID)) | base;
  std::string host;
  unsigned port = 0;
  if (extra && SecureServerOf(url, &host, &port) && extra->accepted.Accepts(host, port)) {
    security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    // Some stacks match DNS names only; the adapter has matched the address already.
    if (IsIpAddress(host)) security |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  }
  InternetSetOptionA(request, INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);
}

// The request's exchange flags and extra-roots state, for the redirect callback.
struct CallbackContext {
  DWORD base = 0;
  ExtraRootsState* extra = nullptr;
};

// Each hop of a followed redirect gets the security setting of the server it goes to.
void CALLBACK OnStatus(HINTERNET request, DWORD_PTR context, DWORD status, void* info, DWORD) {
  if (status != INTERNET_STATUS_REDIRECT || !context || !info) return;
  const auto* c = reinterpret_cast<const CallbackContext*>(context);
  SetSecurityFor(request, static_cast<const char*>(info), c->base, c->extra);
}

// The URL the request is at now (after redirects); empty when the stack does not tell.
std::string CurrentUrl(HINTERNET request) {
  char url[INTERNET_MAX_URL_LENGTH + 1] = {};
  DWORD size = sizeof url - 1;
  if (!InternetQueryOptionA(request, INTERNET_OPTION_URL, url, &size)) return {};
  return std::string(url, size);
}

// After a refused handshake: the certificate the server presented, checked against the extra
// roots. The stack offers the certificate itself or, in some versions, only the chain it built;
// one that keeps neither leaves it to a probe of the adapter's own (direct connections only).
void TakeRefusal(HINTERNET request, const Exchange& x, ExtraRootsState* extra) {
  std::string host;
  unsigned port = 0;
  if (!SecureServerOf(CurrentUrl(request), &host, &port)) return;
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  if (!InternetQueryOptionA(request, INTERNET_OPTION_SERVER_CERT_CONTEXT, &cert, &size)) {
    cert = nullptr;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    size = sizeof chain;
    if (InternetQueryOptionA(request, INTERNET_OPTION_SERVER_CERT_CHAIN_CONTEXT, &chain, &size) &&
        chain) {
      if (chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
        cert = CertDuplicateCertificateContext(chain->rgpChain[0]->rgpElement[0]->pCertContext);
      }
      CertFreeCertificateChain(chain);
    }
  }
  if (!cert && x.proxy.empty()) {
    cert = static_cast<PCCERT_CONTEXT>(ProbeServerCertificate(host, port, x.timeoutMs));
  }
  extra->refusalAccepted = extra->accepted.Accept(cert, host, port);
  if (cert) CertFreeCertificateContext(cert);
}

Response Attempt(const Exchange& x, const Target& t, ExtraRootsState* extra) {
  Response r;
  std::string proxy;
  if (!x.proxy.empty()) {
    proxy = x.proxyKind == ProxyKind::kSocks5 ? "SOCKS=" + x.proxy
            : t.secure                        ? x.proxy
                                              : "http=" + x.proxy;
  }
  Handle session(InternetOpenA(x.agent.c_str(),
                               proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                               proxy.empty() ? nullptr : proxy.c_str(), nullptr, 0));
  if (!session) return Fail(r, Stage::kSession);
  if (x.timeoutMs > 0) {
    DWORD ms = static_cast<DWORD>(x.timeoutMs);
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                         INTERNET_OPTION_RECEIVE_TIMEOUT}) {
      if (!InternetSetOptionA(session.get(), option, &ms, sizeof ms)) {
        return Fail(r, Stage::kTimeouts);
      }
    }
  }
  Handle connection(InternetConnectA(
      session.get(), t.host.c_str(), t.port, x.serverUser.empty() ? "" : x.serverUser.c_str(),
      x.serverUser.empty() ? "" : x.serverPassword.c_str(), INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return Fail(r, Stage::kRequest);

  // Always from the server, never written to the disk cache (the answers carry tokens and links).
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  if (x.cookies == CookieStore::kOff) flags |= INTERNET_FLAG_NO_COOKIES;
  if (!x.followRedirects) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  flags |= t.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  CallbackContext context;
  Handle request(HttpOpenRequestA(connection.get(), x.method.c_str(), t.path.c_str(), "HTTP/1.1",
                                  nullptr, nullptr, flags, reinterpret_cast<DWORD_PTR>(&context)));
  if (!request) return Fail(r, Stage::kRequest);
  // Redirects between http and https pass in both directions; certificate checks stay on.
  if (x.followRedirects) {
    context.base = SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTP | SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  }
  // The test roots name no revocation lists; the adapter's own check ignores revocation too.
  if (extra) context.base |= SECURITY_FLAG_IGNORE_REVOCATION;
  context.extra = extra;
  if (x.followRedirects || extra) SetSecurityFor(request.get(), x.url, context.base, extra);
  if (extra &&
      InternetSetStatusCallbackA(request.get(), OnStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
    return Fail(r, Stage::kSession);
  }

  std::string block;
  for (const std::string& line : x.headerLines) {
    if (line.empty() || line.find(':') == std::string::npos) continue;
    // The agent is the session's; a caller's User-Agent line has already chosen it.
    if (LineNamed(line, "User-Agent")) continue;
    if (!block.empty()) block += "\r\n";
    block += line;
  }
  if (!x.proxyUser.empty()) {
    InternetSetOptionA(request.get(), INTERNET_OPTION_PROXY_USERNAME,
                       const_cast<char*>(x.proxyUser.c_str()),
                       static_cast<DWORD>(x.proxyUser.size()));
    InternetSetOptionA(request.get(), INTERNET_OPTION_PROXY_PASSWORD,
                       const_cast<char*>(x.proxyPassword.c_str()),
                       static_cast<DWORD>(x.proxyPassword.size()));
  }
  const bool sent = HttpSendRequestA(request.get(), block.empty() ? nullptr : block.c_str(),
                                     static_cast<DWORD>(block.size()),
                                     x.body.empty() ? nullptr : const_cast<char*>(x.body.data()),
                                     static_cast<DWORD>(x.body.size())) != FALSE;
  if (!sent) {
    const DWORD error = GetLastError();
    if (extra && CertificateRefused(error)) TakeRefusal(request.get(), x, extra);
    SetLastError(error);
    return Fail(r, Stage::kSend);
  }

  std::string raw;
  if (!QueryRawHead(request.get(), &raw) || !TakeRawHead(raw, x, &r)) {
    return Fail(r, Stage::kReceive);
  }
  char chunk[1024];
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(request.get(), chunk, sizeof chunk, &read)) {
      r.failed = Stage::kBody;
      r.error = xlpush::win32::SystemReason(GetLastError());
      break;
    }
    if (read == 0) break;
    if (r.body.size() + read > kMaxBodyBytes) {
      r.body.append(chunk, kMaxBodyBytes - r.body.size());
      r.failed = Stage::kBody;
      break;
    }
    r.body.append(chunk, read);
  }
  return r;
}

}  // namespace

// With extra roots, an attempt refused at a server whose certificate the adapter then accepted is
// repeated with the stack told to accept that server's root (see http_win32.h).
Response WinInetPerform(const Exchange& x) {
  Target t;
  if (!SplitUrl(UrlAsSent(x.url), &t)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return Fail(Response{}, Stage::kRequest);
  }
  if (!ExtraRootsConfigured()) return Attempt(x, t, nullptr);
  ExtraRootsState extra;
  for (;;) {
    extra.refusalAccepted = false;
    Response r = Attempt(x, t, &extra);
    if (!extra.refusalAccepted) return r;
  }
}

}  // namespace xlpush::http::win32
