// The loopback servers of the HTTP tests in the Windows build. A program under Wine cannot start
// the Python servers itself, so tests/servers/with_loopback_servers.sh starts them beside it and
// describes them in XLPUSH_LOOPBACK ("DIR HTTP HTTPS BADHOST PROXY SOCKS UNTRUSTED", DIR a Unix
// path, seen by Wine on drive Z:). The stacks trust only the system's roots, so the test CA is
// added to the current user's root store for the life of the test program and taken out again at
// its end.
#include <windows.h>
//
#include <wincrypt.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/servers/loopback_servers.h"

namespace xlpush {
namespace testing {
namespace {

namespace fs = std::filesystem;

std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The certificate of a PEM file, added to the current user's trusted roots; null on failure.
PCCERT_CONTEXT TrustRoot(const std::string& pemFile) {
  std::ifstream in(pemFile, std::ios::binary);
  std::stringstream pem;
  pem << in.rdbuf();
  const std::string text = pem.str();
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return nullptr;
  }
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                            CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                            nullptr, nullptr)) {
    return nullptr;
  }
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!root) return nullptr;
  PCCERT_CONTEXT added = nullptr;
  CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                   reinterpret_cast<const BYTE*>(der.data()), size,
                                   CERT_STORE_ADD_REPLACE_EXISTING, &added);
  CertCloseStore(root, 0);
  return added;
}

PCCERT_CONTEXT g_trusted = nullptr;

}  // namespace

LoopbackServers& LoopbackServers::Get() {
  static LoopbackServers servers;
  return servers;
}

LoopbackServers::LoopbackServers() {
  const char* described = std::getenv("XLPUSH_LOOPBACK");
  if (!described) return;
  std::istringstream in(described);
  std::string unixDir;
  in >> unixDir >> httpPort >> httpsPort >> badhostPort >> proxyPort >> socksPort >> untrustedPort;
  if (!in) {
    httpPort = httpsPort = badhostPort = proxyPort = socksPort = untrustedPort = 0;
    return;
  }
  dir_ = WindowsPath(unixDir);
  caFile = dir_ + "\\certs\\ca.pem";
  otherCaFile = dir_ + "\\certs\\other-ca.pem";
  g_trusted = TrustRoot(caFile);
  test_support::SetEnv("XLPUSH_CA_BUNDLE", caFile);
}

LoopbackServers::~LoopbackServers() {
  // The servers belong to the script that started them; only the trust goes.
  if (g_trusted) {
    CertDeleteCertificateFromStore(g_trusted);
    g_trusted = nullptr;
  }
}

}  // namespace testing
}  // namespace xlpush
