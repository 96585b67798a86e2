// The part of the HTTP stack interface that every adapter shares.
#include "platform/http_stack.h"

#include <algorithm>

namespace xlpush::http {
namespace {
thread_local const std::atomic<bool>* t_cancel = nullptr;
}  // namespace

void SetThreadCancelFlag(const std::atomic<bool>* flag) { t_cancel = flag; }

bool ThreadCancelled() { return t_cancel != nullptr && t_cancel->load(); }

int StatusOf(std::string_view statusLine) {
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

bool FitsInHead(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<Response> RefusedBeforeSending(const Exchange& exchange) {
  Response r;
  r.error = "a line break or zero byte in the request head";
  if (!FitsInHead(exchange.url)) {
    r.failed = Stage::kRequest;
    return r;
  }
  const bool linesFit = std::all_of(exchange.headerLines.begin(), exchange.headerLines.end(),
                                    [](const std::string& line) { return FitsInHead(line); });
  if (!linesFit || !FitsInHead(exchange.agent)) {
    r.failed = Stage::kHeaders;
    return r;
  }
  return std::nullopt;
}

std::string UrlAsSent(std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  url = url.substr(0, url.find('#'));
  std::string out;
  out.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F ||
        std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace xlpush::http
