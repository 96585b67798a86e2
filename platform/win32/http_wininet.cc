// The simple request operation's exchanges over WinINet (narrow interface, GBK passed as it is).
// WinINet adds Host, the session's User-Agent, Content-Length and Connection lines of its own and
// keeps its own cookie store for the process. Certificates are checked against the system's
// trusted roots: chain, dates and host name.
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

// With extra roots: the server a request ended at (after redirects) is vouched for by one of
// them when the connection is secure.
bool ServerTrusted(HINTERNET request) {
  char url[INTERNET_MAX_URL_LENGTH + 1] = {};
  DWORD size = sizeof url - 1;
  if (!InternetQueryOptionA(request, INTERNET_OPTION_URL, url, &size)) return false;
  Target t;
  if (!SplitUrl(std::string_view(url, size), &t)) return false;
  if (!t.secure) return true;
  // The server's certificate itself, or (where the stack offers only that) the chain it built.
  PCCERT_CONTEXT cert = nullptr;
  size = sizeof cert;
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
  if (!cert) return false;
  const bool trusted = ChainsToExtraRoot(cert, t.host);
  CertFreeCertificateContext(cert);
  return trusted;
}

}  // namespace

Response WinInetPerform(const Exchange& x) {
  Response r;
  Target t;
  if (!SplitUrl(x.url, &t)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return Fail(r, Stage::kRequest);
  }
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
  Handle request(HttpOpenRequestA(connection.get(), x.method.c_str(), t.path.c_str(), "HTTP/1.1",
                                  nullptr, nullptr, flags, 0));
  if (!request) return Fail(r, Stage::kRequest);
  // Redirects between http and https pass in both directions; certificate checks stay on (an
  // unknown root passes only with extra roots, which are then checked below).
  const bool extraRoots = ExtraRootsConfigured();
  if (x.followRedirects || extraRoots) {
    DWORD security = 0;
    DWORD size = sizeof security;
    InternetQueryOptionA(request.get(), INTERNET_OPTION_SECURITY_FLAGS, &security, &size);
    if (x.followRedirects) {
      security |= SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTP | SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    }
    // With extra roots the adapter checks chain, dates and name itself (ChainsToExtraRoot).
    if (extraRoots) {
      security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_WRONG_USAGE |
                  SECURITY_FLAG_IGNORE_REVOCATION;
    }
    InternetSetOptionA(request.get(), INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);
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
  if (!sent) return Fail(r, Stage::kSend);
  if (extraRoots && !ServerTrusted(request.get())) {
    SetLastError(ERROR_INTERNET_INVALID_CA);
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

}  // namespace xlpush::http::win32
