// The part of the HTTP stack interface that every adapter shares.
#include "platform/http_stack.h"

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

}  // namespace xlpush::http
