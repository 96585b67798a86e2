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

void* Open() {
  const std::string dir = ExecutableDirectory();
  if (!dir.empty()) {
    const std::string beside = dir + "/" + kLibraryName;
    if (void* handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
}

// Plain constant-initialised state: usable from module start-up to unload whatever order the
// runtime runs static constructors and destructors in, and nothing left behind after Release.
std::mutex g_mutex;
bool g_tried = false;
void* g_handle = nullptr;

class DlopenHostLibrary final : public HostLibrary {
 public:
  void* Find(const char* exported_name) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_tried) {
      g_tried = true;
      g_handle = Open();
    }
    if (g_handle == nullptr || exported_name == nullptr) return nullptr;
    return ::dlsym(g_handle, exported_name);
  }
};

DlopenHostLibrary g_library;  // stateless

}  // namespace

HostLibrary& SystemHostLibrary() { return g_library; }

void ReleaseSystemHostLibrary() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_handle != nullptr) ::dlclose(g_handle);
  g_handle = nullptr;
  g_tried = false;
}

}  // namespace xlpush
