// qxhost.exe, the Windows twin of qxhost_main.cc: the plug-in DLL (by default xlpush.dll beside
// qxhost.exe, else the development twin in ..\dev\, else the one in the directory above it) is
// loaded with LoadLibrary; --run-dir reaches it as XLPUSH_RUN_DIR. Arguments are taken as UTF-16
// from the command line and handed to the commands as UTF-8, as on Linux; standard output is binary
// (no CR added).
#include <fcntl.h>
#include <io.h>
#include <windows.h>
//
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/qxhost.h"
#include "devhost/qxhost_cli.h"
#include "platform/charset.h"

namespace xlpush::devhost {

std::wstring Utf8Path(std::string_view utf8) {
  const std::u16string units = charset::Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Utf8Of(std::wstring_view wide) {
  return charset::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

void* Host::Find(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                 : nullptr;
}

std::FILE* OpenInput(const std::string& utf8_path) {
  if (utf8_path == "-") {
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
  }
  return _wfopen(Utf8Path(utf8_path).c_str(), L"rb");
}

}  // namespace xlpush::devhost

namespace {

using xlpush::devhost::Utf8Of;
using xlpush::devhost::Utf8Path;

std::wstring ExecutableDirectory() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return L".";
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const auto slash = exe.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : exe.substr(0, slash);
}

std::string DefaultPlugin() {
  const std::wstring dir = ExecutableDirectory();
  for (const std::wstring& candidate :
       {dir + L"\\xlpush.dll", dir + L"\\..\\dev\\xlpush.dll", dir + L"\\..\\xlpush.dll"}) {
    if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return Utf8Of(candidate);
  }
  return Utf8Of(dir + L"\\xlpush.dll");
}

void SetRunDirectory(const std::string& utf8) {
  SetEnvironmentVariableW(L"XLPUSH_RUN_DIR", Utf8Path(utf8).c_str());
}

void* Load(const std::string& path, std::string* error) {
  HMODULE handle = LoadLibraryExW(Utf8Path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (handle == nullptr) *error = "error " + std::to_string(GetLastError());
  return handle;
}

void Unload(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  int wargc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  if (wargv == nullptr) return 2;
  std::vector<std::string> args;
  for (int k = 0; k < wargc; ++k) args.push_back(Utf8Of(wargv[k]));
  LocalFree(wargv);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const xlpush::devhost::PluginLoading loading{&DefaultPlugin, &SetRunDirectory, &Load, &Unload};
  return xlpush::devhost::RunQxhost(wargc, argv.data(), loading);
}
