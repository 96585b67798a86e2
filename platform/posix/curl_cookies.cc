#include "platform/posix/curl_cookies.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace xlpush::http::curl_cookies {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && SameIgnoringCase(text.substr(0, start.size()), start);
}

// Empty parts are kept and an empty text gives one empty part, so the result has at least one
// element, which FromSetCookie relies on. The parts are views into s and live only as long as its
// text.
std::vector<std::string_view> Split(std::string_view s, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t end = s.find(at, from);
    parts.push_back(s.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) return parts;
    from = end + 1;
  }
}

constexpr std::string_view kHttpOnly = "#HttpOnly_";

// The seven fields of a store line (domain, subdomains too, path, Secure, expiry, name, value)
// and the "#HttpOnly_" mark before them; false for a line that holds no cookie.
bool FieldsOf(std::string_view line, std::string_view* mark,
              std::vector<std::string_view>* fields) {
  *mark = {};
  if (line.substr(0, kHttpOnly.size()) == kHttpOnly) {
    *mark = line.substr(0, kHttpOnly.size());
    line.remove_prefix(kHttpOnly.size());
  } else if (!line.empty() && line.front() == '#') {
    return false;
  }
  *fields = Split(line, '\t');
  return fields->size() == 7;
}

// The line the engine's request for `secure` is asked with in place of `line`: its value replaced
// by `position`, and for a secure request no Secure mark and no prefix that asks for one.
std::string AskingLine(std::string_view line, std::size_t position, bool secure) {
  std::string_view mark;
  std::vector<std::string_view> f;
  if (!FieldsOf(line, &mark, &f)) return {};
  std::string name(f[5]);
  if (secure && (StartsIgnoringCase(name, "__Secure-") || StartsIgnoringCase(name, "__Host-"))) {
    name[0] = 'x';
  }
  std::string value = std::to_string(position);
  if (value.size() < f[6].size()) value.insert(0, f[6].size() - value.size(), '0');
  std::string out(mark);
  for (std::size_t i = 0; i < 3; ++i) out += std::string(f[i]) + "\t";
  out += secure ? "FALSE" : std::string(f[3]);
  out += "\t" + std::string(f[4]) + "\t" + name + "\t" + value;
  return out;
}

// A listener on a free port of 127.0.0.1 that answers the one request of the engine's that
// connects to it with "204 No Content" and keeps what it was sent.
class OneAnswer {
 public:
  OneAnswer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* a = reinterpret_cast<sockaddr*>(&address);
    if (listener_ < 0 || bind(listener_, a, size) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, a, &size) != 0 ||
        fcntl(listener_, F_SETFL, fcntl(listener_, F_GETFL) | O_NONBLOCK) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~OneAnswer() {
    if (peer_ >= 0) close(peer_);
    if (listener_ >= 0) close(listener_);
  }
  OneAnswer(const OneAnswer&) = delete;
  OneAnswer& operator=(const OneAnswer&) = delete;

  int port() const { return port_; }

  // Called by the engine once connected and before it sends its request.
  static int OnConnected(void* self, char*, char*, int, int) {
    auto* me = static_cast<OneAnswer*>(self);
    if (me->peer_ >= 0) return CURL_PREREQFUNC_ABORT;  // a second request: not ours to answer
    me->peer_ = accept4(me->listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    constexpr std::string_view kAnswer = "HTTP/1.1 204 No Content\r\n\r\n";
    if (me->peer_ < 0 || send(me->peer_, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL) !=
                             static_cast<ssize_t>(kAnswer.size())) {
      return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
  }

  // The request head received, once the engine's request has ended.
  std::string Received() const {
    std::string head;
    char buffer[4096];
    for (ssize_t n; peer_ >= 0 && (n = recv(peer_, buffer, sizeof buffer, 0)) > 0;) {
      head.append(buffer, static_cast<std::size_t>(n));
    }
    return head.substr(0, head.find("\r\n\r\n"));
  }

 private:
  int listener_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// `url` over plain http, host, port and target kept; empty when libcurl cannot read it.
std::string PlainHttpUrl(const std::string& url) {
  std::string out;
  CURLU* u = curl_url();
  char* text = nullptr;
  if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_SCHEME, "http", 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
    out = text;
  }
  curl_free(text);
  curl_url_cleanup(u);
  return out;
}

// The value of the head's Cookie line; empty without one.
std::string_view CookieValue(std::string_view head) {
  constexpr std::string_view kLine = "\r\nCookie: ";
  const std::size_t at = head.find(kLine);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = head.substr(at + kLine.size());
  return rest.substr(0, rest.find("\r\n"));
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

namespace {

// The positions of the cookies the engine sends for `url`, in its order; one request of its own.
std::vector<std::size_t> EngineSends(const std::vector<std::string>& storeLines,
                                     const std::string& url, bool secure) {
  std::vector<std::size_t> chosen;
  if (storeLines.empty()) return chosen;
  const std::string plain = PlainHttpUrl(url);
  OneAnswer answer;
  CURL* curl = plain.empty() || answer.port() == 0 ? nullptr : curl_easy_init();
  if (!curl) return chosen;
  const std::string connectTo = "::127.0.0.1:" + std::to_string(answer.port());
  curl_slist* target = curl_slist_append(nullptr, connectTo.c_str());
  auto set = [&](CURLoption option, auto value) { return curl_easy_setopt(curl, option, value); };
  bool ok = target && !set(CURLOPT_NOSIGNAL, 1L) && !set(CURLOPT_URL, plain.c_str()) &&
            !set(CURLOPT_PROTOCOLS_STR, "http") && !set(CURLOPT_PROXY, "") &&
            !set(CURLOPT_CONNECT_TO, target) && !set(CURLOPT_FORBID_REUSE, 1L) &&
            !set(CURLOPT_CONNECTTIMEOUT_MS, 5000L) && !set(CURLOPT_TIMEOUT_MS, 10000L) &&
            !set(CURLOPT_PREREQFUNCTION, &OneAnswer::OnConnected) &&
            !set(CURLOPT_PREREQDATA, &answer) && !set(CURLOPT_WRITEFUNCTION, &Discard) &&
            !set(CURLOPT_COOKIEFILE, "");
  for (std::size_t i = 0; ok && i < storeLines.size(); ++i) {
    const std::string line = AskingLine(storeLines[i], i, secure);
    if (!line.empty()) ok = !set(CURLOPT_COOKIELIST, line.c_str());
  }
  if (ok && curl_easy_perform(curl) == CURLE_OK) {
    const std::string head = answer.Received();
    for (const std::string_view item : Split(CookieValue(head), ';')) {
      const std::string_view pair = Trim(item);
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string_view value = pair.substr(equals + 1);
      std::size_t position = 0;
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), position);
      if (error == std::errc() && end == value.data() + value.size() &&
          position < storeLines.size()) {
        chosen.push_back(position);
      }
    }
  }
  curl_easy_cleanup(curl);
  curl_slist_free_all(target);
  return chosen;
}

}  // namespace

Choice EngineChoice(const std::vector<std::string>& storeLines, const std::string& url,
                    bool secure) {
  Choice choice;
  choice.sent = EngineSends(storeLines, url, secure);
  choice.matching = choice.sent;
  for (std::vector<std::size_t> more = choice.sent; !more.empty();) {
    std::vector<std::string> rest;
    std::vector<std::size_t> restAt;
    for (std::size_t i = 0; i < storeLines.size(); ++i) {
      if (std::find(choice.matching.begin(), choice.matching.end(), i) != choice.matching.end())
        continue;
      rest.push_back(storeLines[i]);
      restAt.push_back(i);
    }
    more.clear();
    for (const std::size_t j : EngineSends(rest, url, secure)) more.push_back(restAt[j]);
    choice.matching.insert(choice.matching.end(), more.begin(), more.end());
  }
  return choice;
}

std::string ItemOf(std::string_view storeLine) {
  std::string_view mark;
  std::vector<std::string_view> f;
  if (!FieldsOf(storeLine, &mark, &f) || f[5].empty()) return {};
  return std::string(f[5]) + "=" + std::string(f[6]);
}

// The request's own cookies win over stored ones of the same name, compared with case. Own text
// "a=1; b=2;" with items "b=9" and "c=3" gives "a=1; b=2; c=3".
std::string MergedValue(std::string_view own, const std::vector<std::string>& items) {
  std::vector<std::string> names;
  for (const std::string_view piece : Split(own, ';')) {
    const std::string_view item = Trim(piece);
    if (!item.empty()) names.emplace_back(Trim(item.substr(0, item.find('='))));
  }
  // Our own text goes out as it is; the store's items follow it.
  std::string merged(Trim(own));
  for (const std::string& item : items) {
    const std::string name(Trim(std::string_view(item).substr(0, item.find('='))));
    // Item names are not added to the list, so two stored cookies of one name, say for different
    // paths, both go out.
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    while (!merged.empty() && (merged.back() == ';' || merged.back() == ' ')) merged.pop_back();
    merged += (merged.empty() ? "" : "; ") + item;
  }
  return merged;
}

}  // namespace xlpush::http::curl_cookies
