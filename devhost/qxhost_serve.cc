// qxhost serve: the host's lifecycle without the settings window, as a real host runs a plug-in
// it has enabled: Qx_Info, Qx_EventEnable, the given seconds, Qx_EventDisable (timed), and the
// unload. A second serve on the same run directory is a host restart.
//
//   qxhost ... serve [--seconds N] [--until FILE] [ACTION AT]...
//   timed actions, each at its second after Qx_EventEnable (fractions allowed):
//     --login-at T WXID    WXID becomes a logged-in account (added to the file named by
//                          QXHOST_WECHAT_ACCOUNTS, which the stand-in's Api_GetWeChatList answers
//                          from) and Qx_EventWeChat tells the plug-in:
//                          {"type":1,"wxid":WXID,"port":0}
//     --logout-at T WXID   WXID leaves that file, and Qx_EventWeChat says {"type":0,...}
//     --event-at T KIND FILE  calls Qx_Event<KIND> with the file's bytes (as `qxhost event`)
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
#include "host/qx_export.h"

namespace xlpush::devhost {
namespace {

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The logged-in accounts of the stand-in: one wxid a line.
std::vector<std::string> ReadAccounts(const std::string& file) {
  std::vector<std::string> accounts;
  std::ifstream in(PathOf(file));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) accounts.push_back(line);
  }
  return accounts;
}

void WriteAccounts(const std::string& file, const std::vector<std::string>& accounts) {
  std::ofstream out(PathOf(file), std::ios::binary | std::ios::trunc);
  for (const std::string& a : accounts) out << a << "\n";
}

struct Action {
  double at = 0;
  std::string kind;  // "login", "logout", "event"
  std::string wxid, event, file;
};

void Perform(const Host& host, const Action& a) {
  std::string kind = a.event, payload;
  if (a.kind == "event") {
    if (!ReadInput(a.file, &payload)) {
      std::fprintf(stderr, "qxhost: cannot read %s\n", a.file.c_str());
      return;
    }
  } else {
    const char* file = std::getenv("QXHOST_WECHAT_ACCOUNTS");
    if (file != nullptr && *file != '\0') {
      std::vector<std::string> accounts = ReadAccounts(file);
      std::erase(accounts, a.wxid);
      if (a.kind == "login") accounts.push_back(a.wxid);
      WriteAccounts(file, accounts);
    }
    kind = "WeChat";
    payload = "{\"type\":" + std::string(a.kind == "login" ? "1" : "0") + ",\"wxid\":\"" + a.wxid +
              "\",\"port\":0}";
  }
  const std::string name = "Qx_Event" + kind;
  const auto fn = host.Export<EventFn>(name.c_str());
  if (fn == nullptr) {
    std::printf("%s missing\n", name.c_str());
    return;
  }
  std::printf("%s(%s) = %d\n", name.c_str(), a.kind == "event" ? a.file.c_str() : a.wxid.c_str(),
              fn(kEventFirstArgument, payload.c_str()));
  std::fflush(stdout);
}

}  // namespace

int Qxhost_serve(Host& host, int argc, char** argv) {
  double seconds = 0;
  std::string until;
  std::vector<Action> actions;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const int left = argc - i - 1;
    if (arg == "--seconds" && left >= 1) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--until" && left >= 1) {
      until = argv[++i];
    } else if ((arg == "--login-at" || arg == "--logout-at") && left >= 2) {
      Action a;
      a.kind = arg == "--login-at" ? "login" : "logout";
      a.at = std::atof(argv[++i]);
      a.wxid = argv[++i];
      actions.push_back(a);
    } else if (arg == "--event-at" && left >= 3) {
      Action a;
      a.kind = "event";
      a.at = std::atof(argv[++i]);
      a.event = argv[++i];
      a.file = argv[++i];
      actions.push_back(a);
    } else {
      std::fprintf(stderr, "qxhost: serve: unknown or incomplete argument %s\n", argv[i]);
      return 2;
    }
  }
  std::stable_sort(actions.begin(), actions.end(),
                   [](const Action& a, const Action& b) { return a.at < b.at; });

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
    while (next < actions.size() && actions[next].at <= elapsed()) Perform(host, actions[next++]);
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
