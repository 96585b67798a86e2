// qxhost on POSIX: the plug-in (by default libxlpush.so beside qxhost, else the development twin
// of a build whose product leaves the switches out, ../dev/, else the one in the directory above)
// is loaded with dlopen; --run-dir reaches it as XLPUSH_RUN_DIR, which only a plug-in built with
// the development switches reads.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "devhost/qxhost.h"
#include "devhost/qxhost_cli.h"

namespace xlpush::devhost {

void* Host::Find(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

std::FILE* OpenInput(const std::string& utf8_path) {
  return utf8_path == "-" ? stdin : std::fopen(utf8_path.c_str(), "rb");
}

}  // namespace xlpush::devhost

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the plug-in stays mapped after dlclose (its unload routine then
// runs at exit), so that the leak report can still name the plug-in's frames and the
// suppressions for the window toolkit's own caches can tell them apart from ours.
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

std::string ExecutableDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::string DefaultPlugin() {
  const std::string dir = ExecutableDirectory();
  for (const std::string& candidate :
       {dir + "/libxlpush.so", dir + "/../dev/libxlpush.so", dir + "/../libxlpush.so"}) {
    if (::access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  return dir + "/libxlpush.so";
}

void SetRunDirectory(const std::string& utf8) { ::setenv("XLPUSH_RUN_DIR", utf8.c_str(), 1); }

void* Load(const std::string& path, std::string* error) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
  if (handle == nullptr) *error = ::dlerror();
  return handle;
}

void Unload(void* handle) { ::dlclose(handle); }

}  // namespace

int main(int argc, char** argv) {
  const xlpush::devhost::PluginLoading loading{&DefaultPlugin, &SetRunDirectory, &Load, &Unload};
  return xlpush::devhost::RunQxhost(argc, argv, loading);
}
