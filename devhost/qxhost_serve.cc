// qxhost serve: the host's lifecycle without the settings window, as a real host runs a plug-in
// it has enabled: Qx_Info, Qx_EventEnable, the given seconds, Qx_EventDisable (timed), and the
// unload. A second serve on the same run directory is a host restart.
//
//   qxhost ... serve [--seconds N] [--until FILE] [ACTION AT]...
//   timed actions (devhost/qxhost_timed.h), each at its second after Qx_EventEnable (fractions
//   allowed): --login-at T WXID, --logout-at T WXID, --event-at T KIND FILE
//   --until FILE ends the run once FILE exists (looked for every 50 ms), early when --seconds is
//   given too.
//
// Prints one line per call, e.g. "Qx_EventEnable(0) = 10", and at the end
// "Qx_EventDisable() = 10 in 0.012 s", the time the export took to stop listening.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "devhost/qxhost.h"
#include "devhost/qxhost_timed.h"
#include "host/qx_export.h"

namespace xlpush::devhost {
namespace {

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

int Qxhost_serve(Host& host, int argc, char** argv) {
  double seconds = 0;
  std::string until;
  std::vector<TimedAction> actions;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const int left = argc - i - 1;
    if (arg == "--seconds" && left >= 1) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--until" && left >= 1) {
      until = argv[++i];
    } else if (!ParseTimedAction(argc, argv, &i, &actions)) {
      std::fprintf(stderr, "qxhost: serve: unknown or incomplete argument %s\n", argv[i]);
      return 2;
    }
  }
  SortTimedActions(&actions);

  const auto info = host.Export<InfoFn>("Qx_Info");
  const auto enable = host.Export<ArgFn>("Qx_EventEnable");
  const auto disable = host.Export<NoArgFn>("Qx_EventDisable");
  if (info == nullptr || enable == nullptr || disable == nullptr) {
    std::fprintf(stderr, "qxhost: the plug-in lacks Qx_Info, Qx_EventEnable or Qx_EventDisable\n");
    return 1;
  }
  info();
  std::printf("Qx_EventEnable(0) = %d\n", enable(0));
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  size_t next = 0;
  for (;;) {
    while (next < actions.size() && actions[next].at <= elapsed())
      PerformTimedAction(host, actions[next++]);
    std::error_code error;
    if (!until.empty() && std::filesystem::exists(PathOf(until), error)) break;
    // With --until alone the file ends the run; otherwise the seconds and the actions do.
    const bool timed = seconds > 0 || until.empty();
    if (timed && elapsed() >= seconds && next >= actions.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  const Clock::time_point before = Clock::now();
  const int32_t answer = disable();
  std::printf("Qx_EventDisable() = %d in %.3f s\n", answer,
              std::chrono::duration<double>(Clock::now() - before).count());
  return 0;
}

}  // namespace xlpush::devhost
