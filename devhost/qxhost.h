// qxhost, the development host: it loads the plug-in the way the real host does and calls its
// exports. Commands are listed in qxhost_command_list.inc and implemented as `int
// Qxhost_<name>(Host& host, int argc, char** argv)`, where argv[0] is the command's own name; the
// answer is the process's exit status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "host/qx_export.h"

namespace xlpush::devhost {

// The loaded plug-in.
class Host {
 public:
  Host(void* handle, std::string plugin_path, bool raw)
      : handle_(handle), plugin_path_(std::move(plugin_path)), raw_(raw) {}

  // The dlopen handle of the plug-in.
  void* handle() const { return handle_; }
  const std::string& plugin_path() const { return plugin_path_; }
  // --raw was given: print the plug-in's texts as their GBK bytes instead of UTF-8.
  bool raw() const { return raw_; }

  // The address of an export, nullptr when the plug-in lacks it.
  void* Find(const char* name) const;

  // The export cast to its function pointer type, nullptr when missing:
  //   auto info = host.Export<const char* (*)()>("Qx_Info");
  template <typename Fn>
  Fn Export(const char* name) const {
    return reinterpret_cast<Fn>(Find(name));
  }

  // Prints a GBK text of the plug-in to standard output: its bytes unchanged with raw(), else as
  // UTF-8 followed by a line break.
  void PrintText(const Text& gbk) const;

 private:
  void* handle_;
  std::string plugin_path_;
  bool raw_;
};

// The shapes of the plug-in's exports, as the host calls them.
using InfoFn = const char*(QX_STDCALL*)();    // Qx_Info
using ArgFn = int32_t(QX_STDCALL*)(int32_t);  // Qx_EventPluginIns, Qx_EventEnable
using NoArgFn = int32_t(QX_STDCALL*)();       // Qx_EventDisable, Qx_EventUninstall
using SetFn = void(QX_STDCALL*)();            // Qx_Set
using EventFn = int32_t(QX_STDCALL*)(const char*, const char*);  // Qx_Event<KIND>

// The first argument the host passes with every event; the plug-in does not read it.
inline constexpr char kEventFirstArgument[] = "wxid_qxhost";

// The help text of a command (UTF-8, ending with a line break); nullptr when it has none.
const char* CommandHelp(std::string_view command);

// Reads a whole file ("-" = standard input). False when it cannot be read.
bool ReadInput(const std::string& path, std::string* out);

}  // namespace xlpush::devhost

#define QXHOST_COMMAND(name) int Qxhost_##name(Host& host, int argc, char** argv);
namespace xlpush::devhost {
#include "qxhost_command_list.inc"
}  // namespace xlpush::devhost
#undef QXHOST_COMMAND
