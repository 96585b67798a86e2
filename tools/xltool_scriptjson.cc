// xltool scriptjson [--direct] [--json] [PATH...] < FILE
// Loads the GBK text from standard input into a ScriptJson and prints, for each path, its text
// (GetText), or with --json the JSON text of the sub-object taken at the path (Sub, then ToJson),
// one result per line. Without paths it prints the JSON text of the whole value. Exits 1 when the
// text loads to null or no value (the reason goes to standard error), 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/script_json.h"
#include "tools/xltool_commands.h"

namespace xlpush::tools {

int Xltool_scriptjson(int argc, char** argv) {
  bool direct = false;
  bool as_json = false;
  std::vector<std::string> paths;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg == "--direct") {
      direct = true;
    } else if (!options_done && arg == "--json") {
      as_json = true;
    } else if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      std::fprintf(stderr, "usage: xltool scriptjson [--direct] [--json] [--] [PATH...] < FILE\n");
      return 2;
    } else {
      paths.push_back(arg);
    }
  }
  ScriptJson json;
  ScriptError error;
  error.Number = 0;
  const bool loaded = json.Load(ReadStdin(), direct, &error);
  std::string out;
  if (paths.empty()) {
    out += json.ToJson();
    out += '\n';
  }
  for (const std::string& path : paths) {
    out += as_json ? json.Sub(path).ToJson() : json.GetText(path);
    out += '\n';
  }
  WriteStdout(out);
  if (!loaded) {
    if (error.Number != 0) {
      std::fprintf(stderr, "scriptjson: %s\n", error.Description.c_str());
    } else {
      std::fprintf(stderr, "scriptjson: the text holds null or no value\n");
    }
    return 1;
  }
  return 0;
}

}  // namespace xlpush::tools
