// Stored secrets under the user's data protection (DPAPI): the stored form is the prefix,
// "dpapi:" and the base64 of the protected blob. Only the same user on the same machine (or with
// a roaming profile) can read it back.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <string>

#include "platform/secret_protector.h"
#include "platform/win32/win32_util.h"

namespace xlpush::secrets {
namespace {

// Turns a secret into printable text and back. ProtectSecret encrypts the bytes, encodes the blob
// and puts the general prefix and then this method's tag in front; UnprotectSecret peels these off
// in the same order before decoding and decrypting. Text without the general prefix comes back
// unchanged and counts as success.
constexpr std::string_view kMethod = "dpapi:";

std::string ToBase64(const BYTE* data, DWORD size) {
  DWORD n = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  // The first call only measures, and its count includes the terminating null; the second sets n
  // without it. Three bytes give 5, then 4.
  if (!CryptBinaryToStringA(data, size, flags, nullptr, &n) || n == 0) return {};
  std::string out(n, '\0');
  if (!CryptBinaryToStringA(data, size, flags, out.data(), &n)) return {};
  out.resize(n);
  while (!out.empty() && (out.back() == '\0' || out.back() == '\r' || out.back() == '\n')) {
    out.pop_back();
  }
  return out;
}

bool FromBase64(std::string_view text, std::string* out) {
  DWORD n = 0;
  // The length is passed explicitly because a string_view need not end in a null.
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            nullptr, &n, nullptr, nullptr)) {
    return false;
  }
  out->assign(n, '\0');
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                            reinterpret_cast<BYTE*>(out->data()), &n, nullptr, nullptr)) {
    return false;
  }
  out->resize(n);
  return true;
}

}  // namespace

bool ProtectSecret(std::string_view secret, Text* stored, std::string* error) {
  DATA_BLOB in{static_cast<DWORD>(secret.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
  DATA_BLOB out{0, nullptr};
  // No extra entropy is given, and UnprotectSecret passes none either: the two must match or
  // stored secrets stop decrypting. The flag makes the call fail instead of showing a prompt.
  if (!CryptProtectData(&in, L"xlpush", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    if (error) *error = win32::SystemReason(GetLastError());
    return false;
  }
  const std::string base64 = ToBase64(out.pbData, out.cbData);
  LocalFree(out.pbData);
  if (base64.empty()) {
    if (error) *error = win32::SystemReason(GetLastError());
    return false;
  }
  *stored = std::string(kProtectedPrefix) + std::string(kMethod) + base64;
  return true;
}

Text UnprotectSecret(std::string_view stored, bool* ok) {
  // Set first, so that each early return below reports failure; the empty text alone doesn't show
  // it.
  if (ok) *ok = false;
  if (!IsProtected(stored)) {
    if (ok) *ok = true;
    return Text(stored);
  }
  std::string_view rest = stored.substr(kProtectedPrefix.size());
  if (!rest.starts_with(kMethod)) return {};
  std::string blob;
  if (!FromBase64(rest.substr(kMethod.size()), &blob) || blob.empty()) return {};
  DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return {};
  }
  Text secret(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // LocalFree does not clear memory, so the plaintext is wiped before its buffer is released.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  if (ok) *ok = true;
  return secret;
}

}  // namespace xlpush::secrets
