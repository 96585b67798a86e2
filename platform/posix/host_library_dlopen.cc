// The host's API library through dlopen.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/host_library.h"

namespace xlpush {
namespace {

constexpr const char kLibraryName[] = "libQxWeChatApi.so";

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

class DlopenHostLibrary final : public HostLibrary {
 public:
  void* Find(const char* exported_name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tried_) {
      tried_ = true;
      handle_ = Open();
    }
    if (handle_ == nullptr || exported_name == nullptr) return nullptr;
    return ::dlsym(handle_, exported_name);
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
    tried_ = false;
  }

 private:
  static void* Open() {
    const std::string dir = ExecutableDirectory();
    if (!dir.empty()) {
      const std::string beside = dir + "/" + kLibraryName;
      if (void* handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
    return ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  }

  std::mutex mutex_;
  bool tried_ = false;
  void* handle_ = nullptr;
};

// Allocated once and never destroyed, so it is usable during module start-up and at unload
// whatever order the runtime runs static constructors and destructors in.
DlopenHostLibrary* TheLibrary() {
  static DlopenHostLibrary* const library = new DlopenHostLibrary;
  return library;
}

}  // namespace

HostLibrary& SystemHostLibrary() { return *TheLibrary(); }

void ReleaseSystemHostLibrary() { TheLibrary()->Release(); }

}  // namespace xlpush
