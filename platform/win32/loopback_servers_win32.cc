// The loopback servers of the HTTP tests in the Windows build. A program under Wine cannot start
// the Python servers itself, so platform/win32/with_loopback_servers.sh starts them beside it and
// describes them in XLPUSH_LOOPBACK ("DIR HTTP HTTPS BADHOST PROXY SOCKS", DIR a Unix path, seen
// by Wine on drive Z:). The stacks trust only the system's roots, so the test CA is added to the
// current user's root store for the life of the test program and taken out again at its end.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <wincrypt.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/servers/loopback_servers.h"
#include "web/http_test_util.h"

namespace xlpush {
namespace http_test {

int RefusedPort() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  closesocket(s);
  WSACleanup();
  return ntohs(addr.sin_port);
}

}  // namespace http_test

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
  in >> unixDir >> httpPort >> httpsPort >> badhostPort >> proxyPort >> socksPort;
  if (!in) {
    httpPort = httpsPort = badhostPort = proxyPort = socksPort = 0;
    return;
  }
  dir_ = WindowsPath(unixDir);
  caFile = dir_ + "\\certs\\ca.pem";
  otherCaFile = dir_ + "\\certs\\other-ca.pem";
  g_trusted = TrustRoot(caFile);
  setenv("XLPUSH_CA_BUNDLE", caFile.c_str(), 1);
}

LoopbackServers::~LoopbackServers() {
  // The servers belong to the script that started them; only the trust goes.
  if (g_trusted) {
    CertDeleteCertificateFromStore(g_trusted);
    g_trusted = nullptr;
  }
}

std::string LoopbackServers::Http() const { return "http://127.0.0.1:" + std::to_string(httpPort); }
std::string LoopbackServers::Https() const {
  return "https://127.0.0.1:" + std::to_string(httpsPort);
}

void LoopbackServers::Script(const std::string& json) {
  {
    std::ofstream out(dir_ + "\\script.json.tmp", std::ios::binary);
    out << json;
  }
  std::error_code ignored;
  fs::rename(dir_ + "\\script.json.tmp", dir_ + "\\script.json", ignored);
  for (const auto& entry : fs::directory_iterator(dir_ + "\\log", ignored)) {
    fs::remove(entry.path(), ignored);
  }
}

std::vector<RecordedRequest> LoopbackServers::Requests() const {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir_ + "\\log", ignored)) {
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<RecordedRequest> requests;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    const std::string stem = file.stem().string();
    requests.push_back({stem.substr(stem.find('-') + 1), raw.str()});
  }
  return requests;
}

std::string LoopbackServers::Last(const std::string& listener) const {
  std::string raw;
  for (const auto& r : Requests()) {
    if (r.kind == listener || r.kind.rfind(listener + "-", 0) == 0) raw = r.raw;
  }
  return raw;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace testing
}  // namespace xlpush
