#include "web/http_common.h"

namespace xlpush::http_common {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns the first match at or after `from`. The bound adds to `i` rather than subtracting from
// the text size, so the unsigned sizes cannot wrap. An empty needle matches at `from` itself.
std::size_t FindIgnoreCase(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && Lower(text[i + k]) == Lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

const char* MethodName(int method) {
  static const char* const kNames[] = {"GET",     "POST",   "HEAD",  "PUT",
                                       "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  return (method >= 0 && method <= 7) ? kNames[method] : "GET";
}

bool ContainsIgnoreCase(std::string_view text, std::string_view needle) {
  return FindIgnoreCase(text, needle, 0) != std::string_view::npos;
}

Text RemoveIgnoreCase(std::string_view text, std::string_view needle) {
  // An empty needle would match at `from` without moving it, and the loop below would never end.
  if (needle.empty()) return Text(text);
  Text out;
  std::size_t from = 0;
  // Matches are sought in the original text, so pieces joined by a removal are not searched again.
  // Taking "Cookie:" out of "Cookie: a=1" leaves " a=1", blank included.
  for (std::size_t at; (at = FindIgnoreCase(text, needle, from)) != std::string_view::npos;) {
    out.append(text.substr(from, at - from));
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

namespace {

std::string_view TrimmedBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsKeepAliveLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = TrimmedBlanks(line.substr(0, colon));
  constexpr std::string_view kName = "connection";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (Lower(name[i]) != kName[i]) return false;
  }
  // Unlike the name, the value is compared with its letter case, so "Connection: Keep-Alive" stays
  // in the block.
  return TrimmedBlanks(line.substr(colon + 1)) == "keep-alive";
}

}  // namespace

Text RemoveKeepAliveLines(std::string_view block) {
  Text out;
  std::size_t from = 0;
  while (from < block.size()) {
    std::size_t end = block.find("\r\n", from);
    // Worked out before `end` is replaced below, because npos is what tells a last line without CR
    // LF from the others.
    const std::size_t next = end == std::string_view::npos ? block.size() : end + 2;
    if (end == std::string_view::npos) end = block.size();
    if (!IsKeepAliveLine(block.substr(from, end - from))) {
      out.append(block.substr(from, next - from));
    }
    from = next;
  }
  return out;
}

bool TextsFitInHead(std::string_view url, std::string_view headers, std::string_view cookies) {
  if (!http::FitsInHead(url) || !http::FitsInHead(cookies)) return false;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const char c = headers[i];
    if (c == '\0') return false;
    if (c == '\r' && (i + 1 == headers.size() || headers[i + 1] != '\n')) return false;
    if (c == '\n' && (i == 0 || headers[i - 1] != '\r')) return false;
  }
  return true;
}

http::Response RefusedExchange() {
  http::Response r;
  r.failed = http::Stage::kHeaders;
  r.error = "a line break or zero byte in the request head";
  return r;
}

std::vector<std::string> BlockLines(std::string_view block) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= block.size()) {
    std::size_t end = block.find("\r\n", from);
    if (end == std::string_view::npos) end = block.size();
    if (end > from) lines.emplace_back(block.substr(from, end - from));
    // After a last line without CR LF this lands two past the size and ends the loop. A block
    // ending in CR LF gets one more round, with an empty line that is dropped.
    from = end + 2;
  }
  return lines;
}

Text RawHeaderText(const http::Response& response) {
  if (response.statusLine.empty()) return {};
  return response.statusLine + "\r\n" + HeaderLinesText(response);
}

Text HeaderLinesText(const http::Response& response) {
  if (response.statusLine.empty()) return {};
  Text out;
  for (const std::string& line : response.headerLines) out += line + "\r\n";
  // A status line without header lines therefore gives just CR LF, not empty text.
  return out + "\r\n";
}

}  // namespace xlpush::http_common
