// xltool: diagnostic commands for the data formats. Every command reads its input from standard
// input and writes GBK bytes unchanged, so operators can look at what a service or the host sent.
// The commands are listed in xltool_command_list.inc.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/xltool_commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
#define XLTOOL_COMMAND(name) {#name, &xlpush::tools::Xltool_##name},
#include "xltool_command_list.inc"
#undef XLTOOL_COMMAND
};

int Usage() {
  std::fprintf(stderr, "usage: xltool COMMAND [ARGS...] < FILE\ncommands:");
  for (const Command& c : kCommands) std::fprintf(stderr, " %s", c.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string_view name = argv[1];
  for (const Command& c : kCommands) {
    // Command names with a dash (forum-decode) are registered with an underscore.
    std::string wanted(name);
    for (char& ch : wanted) ch = ch == '-' ? '_' : ch;
    if (wanted == c.name) return c.run(argc - 1, argv + 1);
  }
  return Usage();
}
