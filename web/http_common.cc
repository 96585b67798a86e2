#include "web/http_common.h"

namespace xlpush::http_common {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
  if (needle.empty()) return Text(text);
  Text out;
  std::size_t from = 0;
  for (std::size_t at; (at = FindIgnoreCase(text, needle, from)) != std::string_view::npos;) {
    out.append(text.substr(from, at - from));
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

Text RemoveExact(std::string_view text, std::string_view needle) {
  if (needle.empty()) return Text(text);
  Text out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(needle, from)) != std::string_view::npos;) {
    out.append(text.substr(from, at - from));
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

std::vector<std::string> BlockLines(std::string_view block) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= block.size()) {
    std::size_t end = block.find("\r\n", from);
    if (end == std::string_view::npos) end = block.size();
    if (end > from) lines.emplace_back(block.substr(from, end - from));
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
  return out + "\r\n";
}

}  // namespace xlpush::http_common
