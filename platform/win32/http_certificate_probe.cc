// A TLS handshake of the adapter's own, to learn the certificate a server presents without
// sending it anything (see ProbeServerCertificate in http_win32.h).
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <windows.h>
//
#include <wincrypt.h>
//
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <string>

#include "platform/win32/http_win32.h"
#include "platform/win32/win32_util.h"

namespace xlpush::http::win32 {
namespace {

// Connects to a server over TCP, runs the client side of a TLS handshake and hands back the
// certificate it was shown. ProbeServerCertificate drives the steps: Socket connects, then
// Schannel's Handshake alternates between sending tokens through SendAll and feeding Schannel the
// bytes ReceiveMore collects, and ServerCertificate queries the finished context. Each step needs
// the one before it, and a failure at any of them gives null. Both classes release what they hold
// in their destructors, so the early returns need no cleanup.
constexpr long kDefaultProbeMs = 30000;

class Socket {
 public:
  Socket() : started_(WSAStartup(MAKEWORD(2, 2), &wsa_) == 0) {}
  // A copy would close the same socket and call WSACleanup a second time.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    // The socket goes first, since closesocket needs Winsock still started.
    if (s_ != INVALID_SOCKET) closesocket(s_);
    if (started_) WSACleanup();
  }

  bool Connect(const std::string& host, unsigned port, long timeoutMs) {
    if (!started_) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    // Tries the resolved addresses in order, IPv6 or IPv4, and stops at the first that connects; a
    // failed one puts s_ back to INVALID_SOCKET, which keeps the loop going.
    for (addrinfo* a = found; a && s_ == INVALID_SOCKET; a = a->ai_next) {
      s_ = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s_ == INVALID_SOCKET) continue;
      // Winsock takes these timeouts as a DWORD of milliseconds. Each bounds a single recv or
      // send, so a handshake of several rounds can last longer than timeoutMs.
      const DWORD ms = static_cast<DWORD>(timeoutMs);
      setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
      setsockopt(s_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
      if (connect(s_, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
        closesocket(s_);
        s_ = INVALID_SOCKET;
      }
    }
    freeaddrinfo(found);
    return s_ != INVALID_SOCKET;
  }

  bool SendAll(const char* data, std::size_t size) {
    while (size > 0) {
      // send may take only part of the data, so the loop moves on by what was taken until nothing
      // is left.
      const int sent = send(s_, data, static_cast<int>(size), 0);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  // Appends what arrives next; false when the peer closed or the wait timed out.
  bool ReceiveMore(std::string* into) {
    char chunk[16384];
    const int got = recv(s_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    into->append(chunk, static_cast<std::size_t>(got));
    return true;
  }

 private:
  // Declared before started_ because members are initialized in this order: wsa_ is zeroed first,
  // then WSAStartup fills it while started_ is being set.
  WSADATA wsa_{};
  bool started_;
  SOCKET s_ = INVALID_SOCKET;
};

// The handshake tokens Schannel produces, held until the context is done.
class Schannel {
 public:
  Schannel() {
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    // The certificate is only looked at, never judged here: the caller checks it.
    cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    haveCred_ =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND,
                                  nullptr, &cred, nullptr, nullptr, &cred_, nullptr) == SEC_E_OK;
  }
  Schannel(const Schannel&) = delete;
  Schannel& operator=(const Schannel&) = delete;
  ~Schannel() {
    // The context was made from the credentials, so it is deleted before they are freed.
    if (haveContext_) DeleteSecurityContext(&context_);
    if (haveCred_) FreeCredentialsHandle(&cred_);
  }

  // Runs the client side of the handshake over `socket` up to its end.
  bool Handshake(Socket* socket, const std::wstring& serverName) {
    if (!haveCred_) return false;
    // With ISC_REQ_ALLOCATE_MEMORY Schannel allocates each output token itself, which is why
    // outBuffer starts out null and is released with FreeContextBuffer.
    constexpr ULONG kFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                             ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                             ISC_REQ_MANUAL_CRED_VALIDATION;
    // Received bytes that Schannel has not consumed yet; they carry over from round to round.
    std::string in;
    // The limit ends the exchange with false if a server keeps it going without ever finishing.
    for (int round = 0; round < 64; ++round) {
      SecBuffer inBuffers[2] = {
          {static_cast<ULONG>(in.size()), SECBUFFER_TOKEN, in.data()},
          {0, SECBUFFER_EMPTY, nullptr},
      };
      SecBufferDesc inDesc{SECBUFFER_VERSION, 2, inBuffers};
      SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
      SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
      ULONG attributes = 0;
      // The first call has no context and no input and creates context_; later calls pass context_
      // in along with the received bytes.
      const SECURITY_STATUS status = InitializeSecurityContextW(
          &cred_, haveContext_ ? &context_ : nullptr, const_cast<wchar_t*>(serverName.c_str()),
          kFlags, 0, 0, haveContext_ ? &inDesc : nullptr, 0, haveContext_ ? nullptr : &context_,
          &outDesc, &attributes, nullptr);
      haveContext_ = true;
      // Sent before the status is examined, because the client's last token can come together with
      // SEC_E_OK and the server still needs it.
      if (outBuffer.pvBuffer) {
        const bool sent =
            outBuffer.cbBuffer == 0 ||
            socket->SendAll(static_cast<const char*>(outBuffer.pvBuffer), outBuffer.cbBuffer);
        FreeContextBuffer(outBuffer.pvBuffer);
        if (!sent) return false;
      }
      if (status == SEC_E_OK) return true;
      // Schannel needs the whole message at once, so the bytes in hand stay and the next round
      // offers them again with more appended.
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        if (!socket->ReceiveMore(&in)) return false;
        continue;
      }
      if (status != SEC_I_CONTINUE_NEEDED) return false;
      // Schannel reports how many bytes at the end it left unused. With 1500 bytes in hand and 200
      // extra, the first 1300 are erased and the next round starts on the other 200 without
      // waiting for the network.
      if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0) {
        in.erase(0, in.size() - inBuffers[1].cbBuffer);
      } else {
        in.clear();
        if (!socket->ReceiveMore(&in)) return false;
      }
    }
    return false;
  }

  // The certificate context is the caller's to free; it stays valid after this object is gone.
  PCCERT_CONTEXT ServerCertificate() {
    PCCERT_CONTEXT cert = nullptr;
    if (!haveContext_ ||
        QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK) {
      return nullptr;
    }
    return cert;
  }

 private:
  CredHandle cred_{};
  CtxtHandle context_{};
  bool haveCred_ = false;
  bool haveContext_ = false;
};

}  // namespace

const void* ProbeServerCertificate(const std::string& host, unsigned port, long timeoutMs) {
  // Declared before tls, so the connection is closed only after the TLS context has been deleted.
  Socket socket;
  if (!socket.Connect(host, port, timeoutMs > 0 ? timeoutMs : kDefaultProbeMs)) return nullptr;
  Schannel tls;
  if (!tls.Handshake(&socket, xlpush::win32::Wide(host))) return nullptr;
  return tls.ServerCertificate();
}

}  // namespace xlpush::http::win32
