#include "devhost/qxhost_cli.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "devhost/qxhost.h"
#include "platform/gbk.h"

namespace xlpush::devhost {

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
  std::FILE* f = OpenInput(path);
  if (f == nullptr) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  // The loop above ends alike at end of file and on a read error; ferror tells them apart and must
  // be asked before fclose.
  const bool ok = !std::ferror(f);
  if (f != stdin) std::fclose(f);
  return ok;
}

namespace {

struct Command {
  const char* name;
  int (*run)(Host& host, int argc, char** argv);
};

// The command list is expanded a second time here, now into rows of name and function instead of
// declarations.
constexpr Command kCommands[] = {
#define QXHOST_COMMAND(name) {#name, &Qxhost_##name},
#include "qxhost_command_list.inc"
#undef QXHOST_COMMAND
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: qxhost [--plugin FILE] [--run-dir DIR] [--raw] COMMAND [ARGS...]\n"
               "commands:");
  for (const Command& c : kCommands) std::fprintf(out, " %s", c.name);
  std::fprintf(out, "\n");
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// qxhost --help: the options and every command's help, on standard output.
int FullHelp() {
  PrintUsage(stdout);
  std::printf(
      "options:\n"
      "  --plugin FILE  the plug-in to load (default: the build's own)\n"
      "  --run-dir DIR  the plug-in's run directory (配置.ini, id.txt, the outbox)\n"
      "  --raw          print the plug-in's texts as GBK bytes instead of UTF-8\n"
      "  --help, -h     this text; COMMAND --help shows one command's\n");
  for (const Command& c : kCommands) {
    const char* help = CommandHelp(c.name);
    std::printf("\n%s", help ? help : (std::string(c.name) + ": no description yet\n").c_str());
  }
  return 0;
}

}  // namespace

int RunQxhost(int argc, char** argv, const PluginLoading& loading) {
  std::string plugin;
  bool raw = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--plugin" && i + 1 < argc) {
      plugin = argv[++i];
    } else if (arg == "--run-dir" && i + 1 < argc) {
      loading.setRunDirectory(argv[++i]);
    } else if (arg == "--raw") {
      raw = true;
    } else if (IsHelp(arg)) {
      return FullHelp();
    } else if (arg.starts_with("--")) {
      return Usage();
    } else {
      break;
    }
  }
  if (i >= argc) return Usage();
  // Command names with a dash are registered with an underscore.
  std::string wanted = argv[i];
  for (char& ch : wanted) ch = ch == '-' ? '_' : ch;
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (wanted == c.name) command = &c;
  }
  if (command == nullptr) return Usage();
  // A command's help needs no plug-in and opens no window.
  for (int k = i + 1; k < argc; ++k) {
    if (!IsHelp(argv[k])) continue;
    const char* help = CommandHelp(command->name);
    std::printf("%s", help ? help : "no description yet\n");
    return 0;
  }

  if (plugin.empty()) plugin = loading.defaultPlugin();
  std::string error;
  void* handle = loading.load(plugin, &error);
  if (handle == nullptr) {
    std::fprintf(stderr, "qxhost: cannot load %s: %s\n", plugin.c_str(), error.c_str());
    return 1;
  }
  Host host(handle, plugin, raw);
  const int status = command->run(host, argc - i, argv + i);
  std::fflush(stdout);
  loading.unload(handle);
  return status;
}

}  // namespace xlpush::devhost
