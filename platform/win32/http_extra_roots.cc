// Chain checks against the extra roots of XLPUSH_CA_BUNDLE (see http_win32.h). Linked only into
// programs that read the development switches; the shipped DLL links http_extra_roots_off.cc.
#include <windows.h>
//
#include <wincrypt.h>

#include <cstring>
#include <string>

#include "platform/charset.h"
#include "platform/dev_switches.h"
#include "platform/file_system.h"
#include "platform/win32/http_win32.h"
#include "platform/win32/win32_util.h"

namespace xlpush::http::win32 {
namespace {

// SECURITY_FLAG_IGNORE_UNKNOWN_CA of winhttp.h and wininet.h, which this file does not include.
constexpr DWORD kIgnoreUnknownCa = 0x00000100;

// The certificates of a PEM file (a UTF-8 path) in a memory store; null when none could be read.
HCERTSTORE LoadBundle(const std::string& path) {
  Bytes pem;  // stays empty when the file cannot be read: no extra roots then
  SystemFileSystem().ReadWholeFile(charset::Utf16ToGbk(charset::Utf8ToUtf16(path)), &pem);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (!store) return nullptr;
  int count = 0;
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string one = pem.substr(at, end + kEnd.size() - at);
    at = end;
    DWORD size = 0;
    if (!CryptStringToBinaryA(one.c_str(), static_cast<DWORD>(one.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::string der(size, '\0');
    if (CryptStringToBinaryA(one.c_str(), static_cast<DWORD>(one.size()), CRYPT_STRING_BASE64HEADER,
                             reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr) &&
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()), size,
                                         CERT_STORE_ADD_ALWAYS, nullptr)) {
      ++count;
    }
  }
  if (count == 0) {
    CertCloseStore(store, 0);
    return nullptr;
  }
  return store;
}

// Some policy providers match only DNS names; an IP address is looked up in the subject
// alternative names here.
bool NamesIpAddress(PCCERT_CONTEXT cert, std::string_view host) {
  unsigned char ip[4];
  // Any host that is not dotted IPv4 stops here, so a DNS name never passes by this route.
  if (!ParseIpv4(host, ip)) return false;
  PCERT_EXTENSION ext = CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                                          cert->pCertInfo->rgExtension);
  if (!ext) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, ext->Value.pbData,
                           ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& e = names->rgAltEntry[i];
    // An IPv4 entry holds four bytes in the order ParseIpv4 writes them; a 16-byte IPv6 entry
    // fails the length test.
    found = e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && e.IPAddress.cbData == 4 &&
            std::memcmp(e.IPAddress.pbData, ip, 4) == 0;
  }
  // CRYPT_DECODE_ALLOC_FLAG had the decoder allocate the names, and LocalFree is its counterpart.
  LocalFree(names);
  return found;
}

}  // namespace

// Tells only that a path is set; whether the file yields certificates shows when LoadBundle reads
// it.
bool ExtraRootsConfigured() { return !dev::CaBundle().empty(); }

bool ChainsToExtraRoot(const void* certificate, std::string_view host) {
  const auto* cert = static_cast<PCCERT_CONTEXT>(certificate);
  const std::string path = dev::CaBundle();
  if (!cert || path.empty()) return false;
  HCERTSTORE bundle = LoadBundle(path);
  if (!bundle) return false;

  bool trusted = false;
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  // Flags a certificate that is not for server authentication (CERT_TRUST_IS_NOT_VALID_FOR_USAGE).
  LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  // The bundle is passed as an additional store: it supplies certificates for building the chain
  // but makes none of them trusted, so the root is matched separately below.
  if (CertGetCertificateChain(nullptr, cert, nullptr, bundle, &para, 0, nullptr, &chain) &&
      chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
    const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    // The elements run from the server's certificate at index 0 up to the top of the chain.
    PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
    // The root must be one of the bundle's certificates, byte for byte.
    PCCERT_CONTEXT match =
        CertFindCertificateInStore(bundle, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, top, nullptr);
    // An untrusted root is expected here, and no revocation check is requested, so those bits are
    // masked out. Others remain, such as an expired certificate, a bad signature or a partial
    // chain, and one is enough to refuse.
    const DWORD faults = chain->TrustStatus.dwErrorStatus &
                         ~(CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                           CERT_TRUST_IS_OFFLINE_REVOCATION);
    if (match && faults == 0) {
      // Host name (or IP address) and the server-authentication usage, the root's trust aside.
      std::wstring name = xlpush::win32::Wide(host);
      SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
      ssl.cbSize = sizeof ssl;
      ssl.dwAuthType = AUTHTYPE_SERVER;
      ssl.fdwChecks = kIgnoreUnknownCa;
      // The policy structure keeps only this pointer, so name has to live until the verify call
      // returns.
      ssl.pwszServerName = name.data();
      CERT_CHAIN_POLICY_PARA policy{};
      policy.cbSize = sizeof policy;
      policy.pvExtraPolicyPara = &ssl;
      CERT_CHAIN_POLICY_STATUS status{};
      status.cbSize = sizeof status;
      // The call's result says only that the check ran; the verdict is in status.dwError. A name
      // mismatch is forgiven only when the certificate lists the host's IPv4 address.
      trusted = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
                (status.dwError == 0 || (status.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH) &&
                                         NamesIpAddress(cert, host)));
    }
    if (match) CertFreeCertificateContext(match);
  }
  if (chain) CertFreeCertificateChain(chain);
  CertCloseStore(bundle, 0);
  return trusted;
}

}  // namespace xlpush::http::win32
