// Pieces the two Windows HTTP stacks share. winhttp.h and wininet.h declare the same names, so
// each stack lives in a file of its own (http_winhttp.cc, http_wininet.cc) and they meet here.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http_stack.h"

namespace xlpush::http::win32 {

// One exchange over WinINet (the simple request operation's stack). Its cookie store is
// WinINet's own, which lives as long as the process; CookieStore::kOff keeps it out.
Response WinInetPerform(const Exchange& exchange);

// Splits raw response headers (CR LF separated, an empty line at the end) into the status line
// and the header lines of `response`, calling `exchange.onHeaderLine` for each. False when the
// text holds no status line.
bool TakeRawHead(std::string_view raw, const Exchange& exchange, Response* response);

// True when `line` is a header line of that name (letter case ignored).
bool LineNamed(std::string_view line, std::string_view name);

}  // namespace xlpush::http::win32

namespace xlpush::http::win32 {

// Extra trusted roots for development and tests: the PEM certificates of the file named by
// XLPUSH_CA_BUNDLE. The stacks keep their own checks on, so a server that is not trusted by the
// system refuses the handshake before a byte of the request goes out. The adapter then checks the
// certificate that server presented against the extra roots itself (chain, dates, host name,
// server-authentication usage) and, when it passes, repeats the exchange with the stack told to
// accept an unknown root at that server only (and, at an IP address, to leave the name to the
// adapter's check: some stacks match DNS names only). The repeated handshake is not compared with
// the checked one, which is why this is no production setting. Without the variable the stacks
// verify against the system's roots alone.
//
// The check (http_extra_roots.cc) and the adapter's own handshake (http_certificate_probe.cc) are
// linked only into programs that read the development switches. The shipped DLL links
// http_extra_roots_off.cc instead: ExtraRootsConfigured() and ChainsToExtraRoot() answer false
// and ProbeServerCertificate() null there.
bool ExtraRootsConfigured();

// True when `certificate` (a PCCERT_CONTEXT) has a chain without faults that ends in one of the
// extra roots, is valid for server authentication, and names `host` (a DNS name or an IP address).
bool ChainsToExtraRoot(const void* certificate, std::string_view host);

// The servers (host name as in the URL, letter case ignored, and port) whose certificates the
// adapter accepted under the extra roots during one exchange.
class AcceptedServers {
 public:
  // Checks `certificate` (a PCCERT_CONTEXT, may be null) presented at host:port with
  // ChainsToExtraRoot; remembers the server and returns true when it passes. A server accepted
  // already and refused again is not accepted a second time, so an exchange's repetitions are
  // bounded.
  bool Accept(const void* certificate, std::string_view host, unsigned port);
  bool Accepts(std::string_view host, unsigned port) const;

 private:
  std::vector<std::pair<std::string, unsigned>> servers_;
};

// The certificate (a PCCERT_CONTEXT, freed with CertFreeCertificateContext) that the TLS server at
// host:port presents, learnt by a handshake of the adapter's own that ends the connection without
// sending anything else; null when none could be had. For stacks that keep no certificate of a
// refused handshake (Wine's). Direct connections only; timeoutMs 0: 30 s.
const void* ProbeServerCertificate(const std::string& host, unsigned port, long timeoutMs);

// True when `host` is a dotted IPv4 address.
bool IsIpAddress(std::string_view host);

// The four bytes of a dotted IPv4 address (in `out`); false, `out` undefined, for anything else.
bool ParseIpv4(std::string_view text, unsigned char out[4]);

// True when `url` is an absolute https URL; its host (without credentials) and port (443 when it
// names none) then go to the out-arguments.
bool SecureServerOf(std::string_view url, std::string* host, unsigned* port);

}  // namespace xlpush::http::win32
