// qxhost.exe [--plugin FILE] [--run-dir DIR] [--raw] COMMAND [ARGS...]
//
// The Windows twin of qxhost_main.cc: loads the plug-in DLL (by default xlpush.dll beside
// qxhost.exe or in the directory above it) with LoadLibrary, after setting XLPUSH_RUN_DIR when
// --run-dir is given, runs one command and frees the DLL again, so that module start-up and
// unload run as they do in the host. Arguments are taken as UTF-16 from the command line and
// handed to the commands as UTF-8, as on Linux; standard output is binary (no CR added).
#include <fcntl.h>
#include <io.h>
#include <windows.h>
//
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/gbk.h"
#include "devhost/qxhost.h"
#include "platform/charset.h"

namespace xlpush::devhost {

std::wstring Utf8Path(std::string_view utf8) {
  const std::u16string units = charset::Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

void* Host::Find(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                 : nullptr;
}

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
  if (path == "-") _setmode(_fileno(stdin), _O_BINARY);
  FILE* f = path == "-" ? stdin : _wfopen(Utf8Path(path).c_str(), L"rb");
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
using xlpush::devhost::Utf8Path;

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

std::wstring DefaultPlugin() {
  const std::wstring dir = ExecutableDirectory();
  for (const std::wstring& candidate : {dir + L"\\xlpush.dll", dir + L"\\..\\xlpush.dll"}) {
    if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) return candidate;
  }
  return dir + L"\\xlpush.dll";
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  int wargc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  if (wargv == nullptr) return 2;
  std::vector<std::string> args;
  for (int k = 0; k < wargc; ++k) {
    const std::wstring_view w = wargv[k];
    args.push_back(xlpush::charset::Utf16ToUtf8(std::u16string(w.begin(), w.end())));
  }
  LocalFree(wargv);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = wargc;

  std::wstring plugin;
  bool raw = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--plugin" && i + 1 < argc) {
      plugin = Utf8Path(argv[++i]);
    } else if (arg == "--run-dir" && i + 1 < argc) {
      SetEnvironmentVariableW(L"XLPUSH_RUN_DIR", Utf8Path(argv[++i]).c_str());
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
  HMODULE handle = LoadLibraryExW(plugin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (handle == nullptr) {
    std::fprintf(stderr, "qxhost: cannot load the plug-in: error %lu\n", GetLastError());
    return 1;
  }
  std::string path = xlpush::charset::Utf16ToUtf8(std::u16string(plugin.begin(), plugin.end()));
  Host host(handle, path, raw);
  const int status = command->run(host, argc - i, argv.data() + i);
  std::fflush(stdout);
  FreeLibrary(handle);
  return status;
}
