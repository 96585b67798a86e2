// The host's API library on Windows: QxWeChatApi.DLL from the directory of the host's executable
// only. A full path with LOAD_WITH_ALTERED_SEARCH_PATH keeps the loader from looking in the
// current directory or along PATH, where a planted DLL of that name could be picked up.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/host_library.h"

namespace xlpush {
namespace {

std::wstring ExecutableDirectory() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return {};
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const auto slash = exe.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash);
}

class Win32HostLibrary : public HostLibrary {
 public:
  void* Find(const char* exported_name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tried_) {
      tried_ = true;
      const std::wstring dir = ExecutableDirectory();
      if (!dir.empty()) {
        const std::wstring path = dir + L"\\QxWeChatApi.DLL";
        module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      }
    }
    if (module_ == nullptr || exported_name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module_, exported_name));
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
    tried_ = false;
  }

 private:
  std::mutex mutex_;
  bool tried_ = false;
  HMODULE module_ = nullptr;
};

Win32HostLibrary& Instance() {
  // Never destroyed: the host may call exports during its own shutdown.
  static auto* library = new Win32HostLibrary;
  return *library;
}

}  // namespace

HostLibrary& SystemHostLibrary() { return Instance(); }

void ReleaseSystemHostLibrary() { Instance().Release(); }

}  // namespace xlpush
