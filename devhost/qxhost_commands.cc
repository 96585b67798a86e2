// qxhost's own commands: info, lifecycle, event.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/qxhost.h"
#include "host/qx_export.h"

namespace xlpush::devhost {
namespace {

constexpr const char* kEventKinds[] = {"GroupMsg", "SendMsg", "FriendReq", "WeChat",
                                       "Transfer", "QrcPay",  "GroupReq",  "Recall"};

int Missing(const char* name) {
  std::printf("%s missing\n", name);
  return 1;
}

}  // namespace

// qxhost info: calls Qx_Info and prints its text.
int Qxhost_info(Host& host, int /*argc*/, char** /*argv*/) {
  const auto info = host.Export<InfoFn>("Qx_Info");
  if (info == nullptr) return Missing("Qx_Info");
  const char* text = info();
  if (text == nullptr) {
    std::fprintf(stderr, "qxhost: Qx_Info returned a null pointer\n");
    return 1;
  }
  host.PrintText(text);
  return 0;
}

// qxhost lifecycle: calls the four lifecycle exports and prints one line per call,
// e.g. "Qx_EventEnable(-1) = 10". Exit status 1 when an export is missing.
int Qxhost_lifecycle(Host& host, int /*argc*/, char** /*argv*/) {
  int status = 0;
  for (const char* name : {"Qx_EventPluginIns", "Qx_EventEnable"}) {
    const auto fn = host.Export<ArgFn>(name);
    if (fn == nullptr) {
      status = Missing(name);
      continue;
    }
    for (const int32_t value : {0, 1, -1, 10, INT32_MAX, INT32_MIN}) {
      std::printf("%s(%d) = %d\n", name, value, fn(value));
    }
  }
  for (const char* name : {"Qx_EventDisable", "Qx_EventUninstall"}) {
    const auto fn = host.Export<NoArgFn>(name);
    if (fn == nullptr) {
      status = Missing(name);
      continue;
    }
    std::printf("%s() = %d\n", name, fn());
  }
  return status;
}

// qxhost event [--null] KIND FILE: calls Qx_Event<KIND> with the file's bytes ("-" = standard
// input) as payload and prints the answer. --null passes null pointers for both arguments.
int Qxhost_event(Host& host, int argc, char** argv) {
  bool null = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--null") {
      null = true;
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != (null ? 1u : 2u) && positional.size() != 2u) {
    std::fprintf(stderr, "usage: qxhost event [--null] KIND FILE|-\nkinds:");
    for (const char* kind : kEventKinds) std::fprintf(stderr, " %s", kind);
    std::fprintf(stderr, "\n");
    return 2;
  }
  bool known = false;
  for (const char* kind : kEventKinds) known = known || positional[0] == kind;
  if (!known) {
    std::fprintf(stderr, "qxhost: unknown event kind %s\n", positional[0].c_str());
    return 2;
  }
  const std::string name = "Qx_Event" + positional[0];
  const auto fn = host.Export<EventFn>(name.c_str());
  if (fn == nullptr) return Missing(name.c_str());
  std::string payload;
  if (!null && !ReadInput(positional[1], &payload)) {
    std::fprintf(stderr, "qxhost: cannot read %s\n", positional[1].c_str());
    return 1;
  }
  const int32_t answer = null ? fn(nullptr, nullptr) : fn(kEventFirstArgument, payload.c_str());
  std::printf("%d\n", answer);
  return 0;
}

}  // namespace xlpush::devhost
