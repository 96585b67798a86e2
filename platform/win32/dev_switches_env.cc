// Development switches from the process environment (development builds only). Read as UTF-16,
// so a path outside the ANSI code page arrives whole, and handed on as UTF-8.
#include <windows.h>

#include <string>

#include "platform/charset.h"
#include "platform/dev_switches.h"

namespace xlpush::dev {
namespace {

std::string Read(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return std::string();
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return charset::Utf16ToUtf8(std::u16string(value.begin(), value.end()));
}

}  // namespace

std::string RunDir() { return Read(L"XLPUSH_RUN_DIR"); }
std::string WeChatApiBase() { return Read(L"XLPUSH_WECHAT_API_BASE"); }
std::string CaBundle() { return Read(L"XLPUSH_CA_BUNDLE"); }
std::string KeyDir() { return Read(L"XLPUSH_KEY_DIR"); }
std::string TimerMilliseconds() { return Read(L"XLPUSH_TIMER_MS"); }

}  // namespace xlpush::dev
