// Helpers shared by the Windows adapters: GBK <-> UTF-16 for the W functions and the system's
// reason for an error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/charset.h"

namespace xlpush::win32 {

inline std::wstring Wide(std::string_view gbk) {
  const std::u16string units = charset::GbkToUtf16(gbk);
  return std::wstring(units.begin(), units.end());
}

inline Text FromWide(std::wstring_view wide) {
  return charset::Utf16ToGbk(std::u16string(wide.begin(), wide.end()));
}

// "error N: <the system's message>", the message in GBK.
inline std::string SystemReason(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = n > 0 && message != nullptr ? std::wstring(message, n) : std::wstring();
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  std::string reason = "error " + std::to_string(code);
  if (!text.empty()) reason += ": " + FromWide(text);
  return reason;
}

}  // namespace xlpush::win32
