// The command line of qxhost, the same on every system: options, the command table, loading the
// plug-in around one command. What differs between the systems (how the plug-in is found, loaded
// and freed, how the run directory reaches it) comes in through PluginLoading.
#pragma once

#include <cstdio>
#include <string>

namespace xlpush::devhost {

struct PluginLoading {
  // The plug-in to load when --plugin is not given (a UTF-8 path).
  std::string (*defaultPlugin)();
  // Makes --run-dir (UTF-8) the run directory of the plug-in about to be loaded.
  void (*setRunDirectory)(const std::string& utf8);
  // Loads the plug-in; nullptr with *error set when it cannot be loaded.
  void* (*load)(const std::string& utf8, std::string* error);
  void (*unload)(void* handle);
};

// qxhost [--plugin FILE] [--run-dir DIR] [--raw] COMMAND [ARGS...], with UTF-8 arguments: loads
// the plug-in, runs the command, frees the plug-in again (so module start-up and unload run as
// they do in the host), and answers the process's exit status.
int RunQxhost(int argc, char** argv, const PluginLoading& loading);

// Opens a file for binary reading ("-" = standard input); nullptr when it cannot be opened.
// Each system provides its own (file names are UTF-8).
std::FILE* OpenInput(const std::string& utf8_path);

}  // namespace xlpush::devhost
