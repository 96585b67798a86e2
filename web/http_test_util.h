// Helpers shared by the request-operation tests.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace xlpush::http_test {

// A port of 127.0.0.1 on which nothing listens (bound once, then released).
inline int RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Replaces every "{host}" in `text` by `host`.
inline std::string WithHost(std::string text, const std::string& host) {
  for (std::size_t at; (at = text.find("{host}")) != std::string::npos;) {
    text.replace(at, 6, host);
  }
  return text;
}

}  // namespace xlpush::http_test
