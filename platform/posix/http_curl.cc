// The HTTP stack on libcurl (OpenSSL). libcurl adds header lines of its own (Accept, Expect,
// a form Content-Type, Proxy-Connection); each is switched off unless the operation's lines carry
// it, so that only the operation's lines, Host, Content-Length and the Basic authorisation the
// exchange asks for reach the wire.
//
// Connections are kept for the process in a multi handle every exchange runs on, TLS sessions and
// resolved names in share handles, and the easy handles themselves in pools (each keeps the CA
// store it loaded), so consecutive exchanges with one server use one connection whatever their
// cookie stores. See ProcessState below.
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dev_switches.h"
#include "platform/http_stack.h"
#include "platform/posix/curl_cookies.h"

namespace xlpush::http {
namespace {

constexpr long kDefaultConnectMs = 60000;
constexpr long kDefaultIdleMs = 30000;

bool GlobalInit() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

// The pools of easy handles, one per cookie store. A handle stays with its pool from exchange to
// exchange, and no handle ever carries cookies of one store into an exchange of another: libcurl
// keeps a handle's engine switched on across curl_easy_reset, so a handle that once had it on
// (kPoolExchange, kPoolProcess, kPoolOwnStore) never serves an exchange that must send no store's
// cookies. And a handle that has been attached to the share of an exchange's own store never
// gets a store of its own afterwards: on libcurl 7.88 that sequence loses the memory of the
// handle's store (LeakSanitizer found it).
enum Pool {
  kPoolOff,       // CookieStore::kOff: the engine is never switched on
  kPoolExchange,  // CookieStore::kExchange: the handle's own store, emptied before each exchange
  kPoolProcess,   // CookieStore::kProcess: the process cookie store of the cookie share
  kPoolOwnStore,  // kExchange with the exchange's own Cookie lines: a share made for the exchange
  kPools,
};

// Idle handles kept per pool; more exist only while exchanges nest (an exchange of a window event
// handled inside another exchange's event pumping).
constexpr std::size_t kIdleHandlesKept = 4;
// Connections a multi handle keeps open (libcurl's default is four times the handles added, and
// an exchange adds one).
constexpr long kConnectionsKept = 16;

// A share holding a cookie store alone; nullptr when it cannot be made.
CURLSH* NewCookieShare() {
  CURLSH* s = curl_share_init();
  if (s && curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
    curl_share_cleanup(s);
    return nullptr;
  }
  return s;
}

// What the stack keeps for the process:
// - the multi handles every transfer runs on. Connections live in a multi handle's connection
//   cache, so every exchange that runs on the first multi handle, whatever its cookie store and
//   its easy handle, reuses the connections of the exchanges before it (an easy handle can be
//   attached to one share only, and the cookie stores need shares of their own, so connections
//   are not kept in a share). A second multi handle serves only an exchange that starts while
//   the first one runs (nested, or on another thread);
// - two share handles for TLS sessions and resolved names, the second also holding the process
//   cookie store. A handle attached to the cookie share takes part in that store only while its
//   engine is on (CURLOPT_COOKIEFILE), which the pools above see to;
// - the idle easy handles of each pool. The CA store is loaded once per handle and kept by it
//   (libcurl's CA cache), which the pools keep alive.
//
// Created on the first exchange and released when the library is unloaded (or the process ends),
// by the destructor function below: a plain heap object, so no static destructor runs in an
// order of its own. The lock callbacks make the shares safe for exchanges on several threads.
class ProcessState {
 public:
  static ProcessState* Get() {
    std::lock_guard<std::mutex> hold(Mutex());
    if (!instance_ && GlobalInit()) instance_ = new ProcessState();
    return instance_;
  }

  static void Release() {
    std::lock_guard<std::mutex> hold(Mutex());
    if (!instance_) return;
    // A share or multi handle still in use (an exchange running) stays, reachable.
    if (!instance_->Clear()) return;
    delete instance_;
    instance_ = nullptr;
  }

  // An idle easy handle of the pool, or a new one; nullptr when none can be made.
  CURL* Take(Pool pool) {
    CURL* curl = nullptr;
    {
      std::lock_guard<std::mutex> hold(Mutex());
      std::vector<CURL*>& idle = idle_[pool];
      if (!idle.empty()) {
        curl = idle.back();
        idle.pop_back();
      }
    }
    if (!curl) curl = curl_easy_init();
    return curl;
  }

  void Give(Pool pool, CURL* curl) {
    if (!curl) return;
    {
      std::lock_guard<std::mutex> hold(Mutex());
      std::vector<CURL*>& idle = idle_[pool];
      if (idle.size() < kIdleHandlesKept) {
        idle.push_back(curl);
        return;
      }
    }
    curl_easy_cleanup(curl);
  }

  // The first idle multi handle in the order they were made (the first one holds the
  // connections the earlier exchanges left), or a new one; nullptr when none can be made.
  CURLM* TakeMulti() {
    std::lock_guard<std::mutex> hold(Mutex());
    for (MultiSlot& slot : multis_) {
      if (!slot.busy) {
        slot.busy = true;
        return slot.multi;
      }
    }
    CURLM* multi = curl_multi_init();
    if (multi && curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kConnectionsKept) != CURLM_OK) {
      curl_multi_cleanup(multi);
      return nullptr;
    }
    if (multi) multis_.push_back({multi, true});
    return multi;
  }

  void GiveMulti(CURLM* multi) {
    std::lock_guard<std::mutex> hold(Mutex());
    for (MultiSlot& slot : multis_) {
      if (slot.multi == multi) slot.busy = false;
    }
  }

  // The share of a pool; nullptr when it could not be made.
  CURLSH* Share(Pool pool) const { return pool == kPoolProcess ? cookieShare_ : plainShare_; }

 private:
  ProcessState() {
    plainShare_ = NewShare(false);
    cookieShare_ = NewShare(true);
  }

  static std::mutex& Mutex() {
    static std::mutex mutex;  // trivially destructible: nothing runs at exit
    return mutex;
  }

  CURLSH* NewShare(bool cookies) {
    CURLSH* s = curl_share_init();
    if (!s) return nullptr;
    bool ok = curl_share_setopt(s, CURLSHOPT_LOCKFUNC, &Lock) == CURLSHE_OK &&
              curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, &Unlock) == CURLSHE_OK &&
              curl_share_setopt(s, CURLSHOPT_USERDATA, this) == CURLSHE_OK;
    for (curl_lock_data data : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
      ok = ok && curl_share_setopt(s, CURLSHOPT_SHARE, data) == CURLSHE_OK;
    }
    if (cookies) {
      ok = ok && curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
    }
    if (!ok) {
      curl_share_cleanup(s);
      return nullptr;
    }
    return s;
  }

  // Frees the idle handles, the multi handles and the shares; false when a share is still in use.
  bool Clear() {
    for (std::vector<CURL*>& idle : idle_) {
      for (CURL* curl : idle) curl_easy_cleanup(curl);
      idle.clear();
    }
    bool freed = true;
    for (const MultiSlot& slot : multis_) freed = freed && !slot.busy;
    if (!freed) return false;
    for (const MultiSlot& slot : multis_) curl_multi_cleanup(slot.multi);
    multis_.clear();
    for (CURLSH** share : {&plainShare_, &cookieShare_}) {
      if (*share && curl_share_cleanup(*share) == CURLSHE_OK) *share = nullptr;
      freed = freed && *share == nullptr;
    }
    return freed;
  }

  // One lock per kind of shared data. Recursive: a callback of an exchange may run another
  // exchange on the same thread (window events pumped while headers arrive).
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ProcessState*>(self)->locks_[LockSlot(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ProcessState*>(self)->locks_[LockSlot(data)].unlock();
  }
  static std::size_t LockSlot(curl_lock_data data) {
    const auto slot = static_cast<std::size_t>(data);
    return slot < kLockSlots ? slot : 0;
  }

  static constexpr std::size_t kLockSlots = CURL_LOCK_DATA_LAST;
  static inline ProcessState* instance_ = nullptr;
  CURLSH* plainShare_ = nullptr;
  CURLSH* cookieShare_ = nullptr;
  std::array<std::vector<CURL*>, kPools> idle_;
  struct MultiSlot {
    CURLM* multi;
    bool busy;
  };
  std::vector<MultiSlot> multis_;
  std::array<std::recursive_mutex, kLockSlots> locks_;
};

// Runs the transfer `curl` is set up for to its end, on a multi handle of the process (so that it
// finds the connections earlier exchanges left open), as curl_easy_perform would.
CURLcode Transfer(CURL* curl) {
  ProcessState* process = ProcessState::Get();
  CURLM* multi = process ? process->TakeMulti() : nullptr;
  if (!multi) return curl_easy_perform(curl);
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
    process->GiveMulti(multi);
    return curl_easy_perform(curl);
  }
  CURLcode result = CURLE_FAILED_INIT;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
        result = message->data.result;
        done = true;
      }
    }
    // libcurl's own timers (connect timeout, the progress callback's idle check) wake it sooner.
    if (!done && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
  }
  curl_multi_remove_handle(multi, curl);
  process->GiveMulti(multi);
  return result;
}

__attribute__((destructor)) void ReleaseProcessState() { ProcessState::Release(); }

// Name of a header line (text before its first colon, blanks trimmed); empty without a colon.
std::string_view LineName(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return curl_cookies::Trim(line.substr(0, colon));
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
  // A request went out and no response head has come since (set before each request is sent,
  // cleared by the status line of an answer).
  bool awaitingAnswer = false;
  bool resendRefused = false;
  int socketsOpened = 0;          // since the last request went out
  bool closedBeforeSend = false;  // the last request's kept connection was closed by the server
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
    s->awaitingAnswer = false;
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
  if (ThreadCancelled()) return 1;  // the thread's owner gave up on it (a stopping listener)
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

// The sockets libcurl's connections use, opened and closed through the callbacks below, so that
// the socket of a kept connection can be found again by its local and remote ports. Plain arrays
// under a trivially destructible mutex: nothing to destroy at exit, whatever closes last. A socket
// beyond the capacity is not listed (and is then never taken for one the server closed).
// Descriptor 0 is never a socket of libcurl's while the process has its standard input.
constexpr int kNoSocket = 0;

struct SocketSlot {
  int fd = kNoSocket;
  int local = -1, remote = -1;  // -1: not asked yet (or not connected when asked)
};

class SocketList {
 public:
  static void Add(curl_socket_t fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (SocketSlot& slot : slots_) {
      if (slot.fd == kNoSocket) {
        slot = {fd, -1, -1};
        return;
      }
    }
  }
  static void Remove(curl_socket_t fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (SocketSlot& slot : slots_) {
      if (slot.fd == fd) slot = {kNoSocket, -1, -1};
    }
  }
  // The listed socket from local port `local` to remote port `remote`; CURL_SOCKET_BAD if none.
  // The ports of a connected socket do not change: they are asked once and kept.
  static curl_socket_t Find(int local, int remote) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (SocketSlot& slot : slots_) {
      if (slot.fd == kNoSocket) continue;
      if (slot.remote < 0) {
        slot.local = PortOf(slot.fd, false);
        slot.remote = PortOf(slot.fd, true);
      }
      if (slot.local == local && slot.remote == remote) return slot.fd;
    }
    return CURL_SOCKET_BAD;
  }

 private:
  static int PortOf(curl_socket_t fd, bool peer) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    auto* a = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? getpeername(fd, a, &size) : getsockname(fd, a, &size)) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(a)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(a)->sin6_port);
    return -1;
  }

  static inline std::mutex mutex_;
  static inline std::array<SocketSlot, 256> slots_{};
};

curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t fd = socket(address->family, address->socktype, address->protocol);
  if (fd != CURL_SOCKET_BAD) {
    SocketList::Add(fd);
    ++static_cast<TransferState*>(user)->socketsOpened;
  }
  return fd;
}

// Called for a connection long after the exchange that opened it: no exchange's data here.
int OnCloseSocket(void*, curl_socket_t fd) {
  SocketList::Remove(fd);
  return close(fd);
}

// True when the server has sent something on a kept connection that waits idle for our next
// request: its end of the connection (FIN, or a TLS close_notify before it) or anything else a
// server only sends when it gives the connection up.
bool ClosedByServer(curl_socket_t fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Called before every request goes out: the first one, one per followed redirect, and one more
// when libcurl sends a request again on a fresh connection because a kept one gave no answer.
// That last case is refused (the server may have acted on the request before the connection
// died, so it is never sent twice) unless the server had closed the kept connection before the
// request went out: then the request is kept from going out on it at all, libcurl's write fails
// and it goes out once, on a fresh connection. libcurl itself drops kept connections whose end it
// sees, but takes a TLS connection with a close_notify waiting for a live one.
int OnPrerequest(void* user, char*, char*, int remotePort, int localPort) {
  auto* s = static_cast<TransferState*>(user);
  const bool kept = s->socketsOpened == 0;
  s->socketsOpened = 0;
  if (s->awaitingAnswer && !s->closedBeforeSend) {
    s->resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  s->awaitingAnswer = true;
  s->closedBeforeSend = false;
  if (kept) {
    const curl_socket_t fd = SocketList::Find(localPort, remotePort);
    if (fd != CURL_SOCKET_BAD && ClosedByServer(fd)) {
      s->closedBeforeSend = true;
      shutdown(fd, SHUT_RDWR);
    }
  }
  return CURL_PREREQFUNC_OK;
}

bool HasLine(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return curl_cookies::SameIgnoringCase(LineName(l), name);
  });
}

// libcurl keeps the CA store it loaded (for a day) only when no CA directory is set; loading the
// system's bundle costs some 16 ms of CPU for every new TLS connection otherwise. The library's
// default is both the bundle file and the directory, which hold the same roots (the system's
// certificate tool writes both), so the directory is left out where the bundle file exists.
bool SystemBundleHoldsTheRoots(CURL* curl) {
  static const bool holds = [curl] {
    char* bundle = nullptr;
    return curl_easy_getinfo(curl, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle && *bundle &&
           access(bundle, R_OK) == 0;
  }();
  return holds;
}

// One exchange on `curl` (reset here) attached to `share` (nullptr: the handle's own caches). With
// redirects not followed, `*redirect` receives the URL a redirect response points to.
Response PerformOn(CURL* curl, CURLSH* share, const Exchange& x, std::string* redirect = nullptr) {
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

  // Settings do not carry over from an earlier exchange; connections, TLS sessions and cookies in
  // a share do. The cookie file list is released first: curl_easy_reset would drop it without
  // freeing it. (That also empties a store of the handle's own, which is why stores that outlive
  // an exchange live in shares.)
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, nullptr);
  curl_easy_reset(curl);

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
  } else if (SystemBundleHoldsTheRoots(curl) && (c = set(CURLOPT_CAPATH, nullptr))) {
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

  const std::string url = UrlAsSent(x.url);
  if ((c = set(CURLOPT_URL, url.c_str()))) return fail(Stage::kRequest, c);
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

  // The share carries the connections (and the process cookie store or a Connection's); a store
  // of the exchange's own is the handle's, emptied with the cookie file list above.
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
    const std::string_view value =
        curl_cookies::Trim(std::string_view(line).substr(line.find(':') + 1));
    std::string wire = value.empty() ? std::string(name) + ";" : line;
    listsOk &= curl_cookies::SameIgnoringCase(name, "Proxy-Authorization")
                   ? proxyHeaders.Append(wire)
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
      (c = set(CURLOPT_XFERINFODATA, &state)) || (c = set(CURLOPT_PREREQFUNCTION, &OnPrerequest)) ||
      (c = set(CURLOPT_PREREQDATA, &state)) ||
      (c = set(CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket)) ||
      (c = set(CURLOPT_OPENSOCKETDATA, &state)) ||
      (c = set(CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket)) ||
      (c = set(CURLOPT_CLOSESOCKETDATA, nullptr)))
    return fail(Stage::kSession, c);

  c = Transfer(curl);
  // Nothing below may point into this frame once it returns.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (redirect) {
    char* next = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
    redirect->assign(next ? next : "");
  }
  if (c == CURLE_OK && state.headComplete) return r;

  r.error = errorText[0] ? errorText : curl_easy_strerror(c);
  if (state.idleExpired) r.error = "idle timeout";
  long requestBytes = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
  if (state.resendRefused) r.error = "no answer on a reused connection; not sent again";
  if (state.headOverflow || state.resendRefused) {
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

// Scheme, host and port of a URL; empty when it cannot be parsed.
struct Place {
  std::string scheme, host, port;
  bool SameOrigin(const Place& o) const {
    return scheme == o.scheme && curl_cookies::SameIgnoringCase(host, o.host) && port == o.port;
  }
};

Place PlaceOf(const std::string& url) {
  Place p;
  CURLU* u = curl_url();
  if (!u) return p;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    const std::pair<CURLUPart, std::string*> parts[] = {
        {CURLUPART_SCHEME, &p.scheme}, {CURLUPART_HOST, &p.host}, {CURLUPART_PORT, &p.port}};
    for (const auto& [part, out] : parts) {
      char* text = nullptr;
      if (curl_url_get(u, part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text) *out = text;
      curl_free(text);
    }
  }
  curl_url_cleanup(u);
  return p;
}

// A handle of its own on the engine store of a share, apart from the handle whose transfer uses
// that store, so that the store can be read and rewritten while the transfer runs.
class StoreAccess {
 public:
  explicit StoreAccess(CURLSH* share) : curl_(curl_easy_init()) {
    if (curl_ && curl_easy_setopt(curl_, CURLOPT_SHARE, share) != CURLE_OK) {
      curl_easy_cleanup(curl_);
      curl_ = nullptr;
    }
  }
  ~StoreAccess() {
    if (!curl_) return;
    curl_easy_setopt(curl_, CURLOPT_SHARE, nullptr);
    curl_easy_cleanup(curl_);
  }
  StoreAccess(const StoreAccess&) = delete;
  StoreAccess& operator=(const StoreAccess&) = delete;

  bool Valid() const { return curl_ != nullptr; }

  // The store's cookies as the engine lists them (CURLINFO_COOKIELIST).
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(curl_, CURLINFO_COOKIELIST, &list) != CURLE_OK) return lines;
    for (const curl_slist* l = list; l; l = l->next) lines.emplace_back(l->data);
    curl_slist_free_all(list);
    return lines;
  }

  // Makes the store hold `lines` (as Lines() gave them) but those at the positions `leftOut`,
  // in their order, so that the engine sorts them as before.
  void Hold(const std::vector<std::string>& lines, const std::vector<std::size_t>& leftOut) {
    curl_easy_setopt(curl_, CURLOPT_COOKIELIST, "ALL");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (std::find(leftOut.begin(), leftOut.end(), i) != leftOut.end()) continue;
      curl_easy_setopt(curl_, CURLOPT_COOKIELIST, lines[i].c_str());
    }
  }

 private:
  CURL* curl_;
};

constexpr int kMaxRedirects = 10;

// An exchange that carries Cookie lines of its own while a cookie store is on. libcurl's engine
// would add the store's cookies as a second Cookie line, and a server reads one of them only;
// libcurl offers no way to put the exchange's own cookies first in the engine's line. So the
// exchange's hops are made one by one, each with one Cookie line: the exchange's own cookies,
// then those the engine picks from the store for the hop (curl_cookies::EngineChoice) that carry
// other names. While the hop's request goes out, the store holds all its cookies but those that
// match the hop, so that the engine adds no line of its own; from the hop's first status line on it
// holds all of them again, so that the response's cookies meet the whole store under the engine's
// own rules (which cookie replaces which, Secure, prefixes, public suffixes, limits).
//
// `store`: the share whose engine store the exchange uses; nullptr: a store of the exchange's
// own, for its hops alone. Redirects follow libcurl's: POST becomes GET after 301 and 302, every
// method but HEAD after 303; the exchange's own cookies and credentials go to the first host
// alone; at most ten are followed.
Response PerformWithOwnCookies(CURL* curl, CURLSH* store, const Exchange& x) {
  // A store of the exchange's own goes when the handles on it have left it (declared first, so
  // that it is released last).
  struct OwnStore {
    CURLSH* share = nullptr;
    ~OwnStore() {
      if (share) curl_share_cleanup(share);
    }
  } own;
  if (!store) store = own.share = NewCookieShare();
  Response result;
  StoreAccess access(store);
  if (!store || !access.Valid()) {
    result.failed = Stage::kCookies;
    return result;
  }
  std::string ownCookies;
  std::vector<std::string> lines;
  std::size_t cookieAt = std::string::npos;
  for (const std::string& line : x.headerLines) {
    if (!curl_cookies::SameIgnoringCase(LineName(line), "Cookie")) {
      lines.push_back(line);
      continue;
    }
    if (cookieAt == std::string::npos) cookieAt = lines.size();
    const std::string_view value =
        curl_cookies::Trim(std::string_view(line).substr(line.find(':') + 1));
    if (!value.empty()) ownCookies += (ownCookies.empty() ? "" : "; ") + std::string(value);
  }
  const Place first = PlaceOf(UrlAsSent(x.url));

  Exchange hop = x;
  hop.followRedirects = false;
  Response previous;
  for (int followed = 0;; ++followed) {
    const std::string url = UrlAsSent(hop.url);
    const Place here = PlaceOf(url);
    const bool firstHost = here.SameOrigin(first);
    const std::vector<std::string> kept = access.Lines();
    const curl_cookies::Choice choice =
        curl_cookies::EngineChoice(kept, url, here.scheme == "https");
    std::vector<std::string> items;
    for (const std::size_t i : choice.sent) items.push_back(curl_cookies::ItemOf(kept[i]));
    const std::string value = curl_cookies::MergedValue(firstHost ? ownCookies : "", items);
    hop.headerLines.clear();
    for (std::size_t i = 0; i <= lines.size(); ++i) {
      if (i == cookieAt && !value.empty()) hop.headerLines.push_back("Cookie: " + value);
      if (i == lines.size()) break;
      if (!firstHost && curl_cookies::SameIgnoringCase(LineName(lines[i]), "Authorization"))
        continue;
      hop.headerLines.push_back(lines[i]);
    }
    if (!firstHost) {
      hop.serverUser.clear();
      hop.serverPassword.clear();
    }

    access.Hold(kept, choice.matching);
    bool whole = choice.matching.empty();
    auto holdAll = [&] {
      if (!whole) access.Hold(kept, {});
      whole = true;
    };
    hop.onHeaderLine = [&holdAll, &x](std::string_view line) {
      if (line.substr(0, 5) == "HTTP/") holdAll();
      if (x.onHeaderLine) x.onHeaderLine(line);
    };
    std::string next;
    Response r = PerformOn(curl, store, hop, &next);
    holdAll();
    if (r.failed != Stage::kNone) {
      // A later hop that fails leaves the last response that came, cut short (as libcurl's own
      // redirects do).
      if (followed > 0 && r.failed != Stage::kBody) {
        previous.failed = Stage::kBody;
        previous.error = r.error;
        r = std::move(previous);
      }
      result = std::move(r);
      break;
    }
    if (!x.followRedirects || next.empty()) {
      result = std::move(r);
      break;
    }
    const std::string scheme = PlaceOf(next).scheme;
    if (followed == kMaxRedirects || (scheme != "http" && scheme != "https")) {
      r.failed = Stage::kBody;
      r.error = followed == kMaxRedirects ? "too many redirects" : "redirect to another protocol";
      result = std::move(r);
      break;
    }
    const bool toGet = (r.status == 303 && hop.method != "GET" && hop.method != "HEAD") ||
                       ((r.status == 301 || r.status == 302) && hop.method == "POST");
    if (toGet) {
      hop.method = "GET";
      hop.body.clear();
    }
    hop.url = next;
    previous = std::move(r);
  }
  if (own.share) curl_easy_setopt(curl, CURLOPT_SHARE, nullptr);
  return result;
}

// One exchange attached to `share`: on its own when it carries its own Cookie lines under a
// cookie store (whose engine store is `store`'s, or, with nullptr, the exchange's own),
// otherwise as one transfer.
Response PerformExchange(CURL* curl, CURLSH* share, CURLSH* store, const Exchange& x) {
  if (x.cookies != CookieStore::kOff && HasLine(x.headerLines, "Cookie")) {
    return PerformWithOwnCookies(curl, store, x);
  }
  return PerformOn(curl, share, x);
}

// The pool of an exchange's handle.
Pool PoolOf(const Exchange& x) {
  switch (x.cookies) {
    case CookieStore::kOff:
      return kPoolOff;
    case CookieStore::kExchange:
    case CookieStore::kConnection:  // outside a Connection: a store for the exchange alone
      return HasLine(x.headerLines, "Cookie") ? kPoolOwnStore : kPoolExchange;
    case CookieStore::kProcess:
      break;
  }
  return kPoolProcess;
}

// An exchange on a handle of the pool of its cookie store, given back afterwards.
Response PerformPooled(const Exchange& exchange) {
  if (auto refused = RefusedBeforeSending(exchange)) return *refused;
  ProcessState* process = ProcessState::Get();
  const Pool pool = PoolOf(exchange);
  CURL* curl = process ? process->Take(pool) : nullptr;
  if (!curl) {
    Response r;
    r.failed = GlobalInit() ? Stage::kSession : Stage::kUnsupported;
    return r;
  }
  CURLSH* share = process->Share(pool);
  Response r;
  if (share) {
    r = PerformExchange(curl, share, pool == kPoolProcess ? share : nullptr, exchange);
  } else {
    r.failed = Stage::kCookies;
  }
  process->Give(pool, curl);
  return r;
}

}  // namespace

// A Connection has a handle of its own (its CA store and TLS sessions stay with it) and a cookie
// share of its own for CookieStore::kConnection, made on first use. Its transfers run on the
// process's multi handle like every other, so it uses the connections the other exchanges keep.
struct Connection::Impl {
  CURL* curl = nullptr;
  CURLSH* cookies = nullptr;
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
  // The other stores are not the Connection's: their exchanges go to the pools.
  if (exchange.cookies != CookieStore::kConnection) return PerformPooled(exchange);
  if (auto refused = RefusedBeforeSending(exchange)) return *refused;
  if (!impl_->cookies) impl_->cookies = NewCookieShare();
  if (!impl_->cookies) {
    Response r;
    r.failed = Stage::kCookies;
    return r;
  }
  return PerformExchange(impl_->curl, impl_->cookies, impl_->cookies, exchange);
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

Response Perform(const Exchange& exchange) { return PerformPooled(exchange); }

}  // namespace xlpush::http
