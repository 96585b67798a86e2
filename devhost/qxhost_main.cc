// qxhost [--plugin FILE] [--run-dir DIR] [--raw] COMMAND [ARGS...]
//
// Loads the plug-in (by default libxlpush.so beside qxhost or in the directory above it), after
// setting XLPUSH_RUN_DIR when --run-dir is given, runs one command and unloads the plug-in again,
// so module start-up and unload run as they do in the host.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/gbk.h"
#include "devhost/qxhost.h"

namespace xlpush::devhost {

void* Host::Find(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void Host::PrintText(const Text& gbk) const {
  if (raw_) {
    std::fwrite(gbk.data(), 1, gbk.size(), stdout);
  } else {
    const std::string utf8 = GbkToUtf8(gbk);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
  }
}

bool ReadInput(const std::string& path, std::string* out) {
  out->clear();
  FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  const bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  return ok;
}

}  // namespace xlpush::devhost

namespace {

using xlpush::devhost::Host;

struct Command {
  const char* name;
  int (*run)(Host& host, int argc, char** argv);
};

constexpr Command kCommands[] = {
#define QXHOST_COMMAND(name) {#name, &xlpush::devhost::Qxhost_##name},
#include "qxhost_command_list.inc"
#undef QXHOST_COMMAND
};

int Usage() {
  std::fprintf(stderr,
               "usage: qxhost [--plugin FILE] [--run-dir DIR] [--raw] COMMAND [ARGS...]\n"
               "commands:");
  for (const Command& c : kCommands) std::fprintf(stderr, " %s", c.name);
  std::fprintf(stderr, "\n");
  return 2;
}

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
  for (const std::string& candidate : {dir + "/libxlpush.so", dir + "/../libxlpush.so"}) {
    if (::access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  return dir + "/libxlpush.so";
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the plug-in stays mapped after dlclose (its unload routine then
// runs at exit), so that the leak report can still name the plug-in's frames and the
// suppressions for the window toolkit's own caches can tell them apart from ours.
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif

int main(int argc, char** argv) {
  std::string plugin;
  bool raw = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--plugin" && i + 1 < argc) {
      plugin = argv[++i];
    } else if (arg == "--run-dir" && i + 1 < argc) {
      ::setenv("XLPUSH_RUN_DIR", argv[++i], 1);
    } else if (arg == "--raw") {
      raw = true;
    } else if (arg.starts_with("--")) {
      return Usage();
    } else {
      break;
    }
  }
  if (i >= argc) return Usage();
  std::string wanted = argv[i];
  for (char& ch : wanted) ch = ch == '-' ? '_' : ch;
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (wanted == c.name) command = &c;
  }
  if (command == nullptr) return Usage();

  if (plugin.empty()) plugin = DefaultPlugin();
  void* handle = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
  if (handle == nullptr) {
    std::fprintf(stderr, "qxhost: cannot load %s: %s\n", plugin.c_str(), ::dlerror());
    return 1;
  }
  Host host(handle, plugin, raw);
  const int status = command->run(host, argc - i, argv + i);
  std::fflush(stdout);
  ::dlclose(handle);
  return status;
}
