// qxhost run: opens the settings window with Qx_Set and drives it the way an operator would.
//
//   qxhost ... run [ACTION]... [--seconds N] [--screenshot FILE]
//   actions, done in order:
//     --set CONTROL=TEXT   types TEXT (UTF-8) into the box named CONTROL
//     --click CONTROL      clicks the button named CONTROL
//     --wait N             runs the event loop for N seconds (fractions allowed)
//     --until FILE         runs the event loop until FILE exists (looked for every 50 ms), so
//                          that a script ends the run when what it waits for has happened
//     --until-cycles N     runs the event loop until the plug-in's heartbeat file (状态.json in
//                          the run directory or in a data directory below data/plugin) says that
//                          N cycles have ended since it was loaded (looked for every 50 ms), then
//                          0.3 s more for the window to show it: the cycles run on the plug-in's
//                          own thread, this waits for them. For the first cycle, the status
//                          line showing a cycle's outcome ends the wait too (a run directory that
//                          cannot be written may hold no heartbeat of it); so does the window's
//                          button offering 开始监听 (nothing listens).
//     --dump               prints the window's caption and size and every control's state
//     --close              closes the window as an operator would (its close button)
//     --disable            calls Qx_EventDisable
//     --open               calls Qx_Set again
//     --answer yes|no|cancel  how later questions (是/否/取消) are answered; 取消 until then
//     --event KIND FILE    calls Qx_Event<KIND> with the file's bytes now (as `qxhost event`)
//   and timed actions (devhost/qxhost_timed.h: --event-at T KIND FILE, --login-at T WXID,
//   --logout-at T WXID), each at its second after Qx_Set, done while the event loop runs (in
//   --wait, --until, --until-cycles and --seconds; those still due at the end are done then).
//
// Message boxes are answered with OK as soon as they appear; each is printed as
//   message caption="..." text="..."
// and questions as
//   question caption="..." text="..." answer=是
// After the actions the event loop runs for --seconds, the window is saved as a PNG with
// --screenshot, and Qx_EventDisable is called (which also stops listening and waits for it), as a
// host does before it unloads a plug-in. Controls are found by the names the window gives them; a
// disabled control is not operated (as for an operator) and makes the exit status 1. The toolkit's
// side is behind WindowDriver.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "devhost/qxhost.h"
#include "devhost/qxhost_timed.h"
#include "devhost/window_driver.h"
#include "host/qx_export.h"

namespace xlpush::devhost {
namespace {

bool FileExists(const std::string& utf8) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(std::u8string(utf8.begin(), utf8.end())),
                                 error);
}

// The window looks at the listener's state every 200 ms: waited for after a cycle, so that what
// is dumped next shows what the cycle left.
constexpr double kViewCatchUpSeconds = 0.3;

// "cycles" of the plug-in's heartbeat file; -1 while there is none.
int HeartbeatCycles() {
  const char* run = std::getenv("XLPUSH_RUN_DIR");
  if (run == nullptr) return -1;
  namespace fs = std::filesystem;
  const auto path = [](std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
  };
  std::vector<fs::path> candidates{path(run) / path("状态.json")};
  std::error_code error;
  for (fs::directory_iterator it(path(run) / "data" / "plugin", error), end; !error && it != end;
       it.increment(error)) {
    candidates.push_back(it->path() / path("状态.json"));
  }
  int most = -1;
  for (const fs::path& candidate : candidates) {
    std::ifstream in(candidate, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("\"cycles\": ");
    if (at != std::string::npos) most = std::max(most, std::atoi(text.c_str() + at + 10));
  }
  return most;
}

// A cycle's outcome on the window's status line begins with the time it ended ("09:05 ...").
bool StatusShowsAnOutcome(WindowDriver& driver) {
  WindowState window;
  if (!driver.Read(&window)) return false;
  for (const ControlState& c : window.controls) {
    if (c.name != "标签_状态") continue;
    const std::string& t = c.text;
    const auto digit = [&t](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    return digit(0) && digit(1) && t.size() > 2 && t[2] == ':' && digit(3) && digit(4);
  }
  return false;
}

// The open window's button offers to start: nothing listens, so no cycle will come (a start the
// checks refused, say).
bool NotListening(WindowDriver& driver) {
  WindowState window;
  if (!driver.Read(&window)) return false;
  for (const ControlState& c : window.controls) {
    if (c.name == "按钮2") return c.text == "开始监听";
  }
  return false;
}

void Dump(WindowDriver& driver) {
  WindowState window;
  if (!driver.Read(&window)) {
    std::printf("window none\n");
    return;
  }
  std::printf("window caption=\"%s\" x=%d y=%d w=%d h=%d\n", window.caption.c_str(), window.x,
              window.y, window.w, window.h);
  for (const ControlState& c : window.controls) {
    std::printf("control %s %s x=%d y=%d w=%d h=%d enabled=%d", c.name.c_str(), c.kind, c.x, c.y,
                c.w, c.h, c.enabled ? 1 : 0);
    if (c.masked >= 0) std::printf(" masked=%d", c.masked);
    std::printf(" text=\"%s\"", c.text.c_str());
    if (!c.tip.empty()) std::printf(" tip=\"%s\"", c.tip.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

// The named control when an operator could use it; else nullptr, and the status becomes 1.
WindowDriver::Control Operable(WindowDriver& driver, const std::string& name, int* status) {
  WindowDriver::Control control = driver.Find(name);
  if (control == nullptr) {
    std::fprintf(stderr, "qxhost: no control %s\n", name.c_str());
  } else if (!driver.Enabled(control)) {
    std::printf("disabled %s\n", name.c_str());
    control = nullptr;
  }
  if (control == nullptr) *status = 1;
  return control;
}

}  // namespace

int Qxhost_run(Host& host, int argc, char** argv) {
  const auto set = host.Export<SetFn>("Qx_Set");
  const auto disable = host.Export<NoArgFn>("Qx_EventDisable");
  if (set == nullptr || disable == nullptr) {
    std::fprintf(stderr, "qxhost: the plug-in lacks Qx_Set or Qx_EventDisable\n");
    return 1;
  }
  // The host owns the toolkit: bring it up before the plug-in opens its window.
  const std::unique_ptr<WindowDriver> driver = NewWindowDriver();
  if (!driver->Start()) return 1;
  set();
  driver->Pump();
  if (!driver->WindowOpen()) {
    std::fprintf(stderr, "qxhost: Qx_Set opened no window\n");
    return 1;
  }

  // The timed actions first, so that the waits below can do them when they fall due.
  std::vector<TimedAction> timed;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!ParseTimedAction(argc, argv, &i, &timed)) rest.push_back(argv[i]);
  }
  SortTimedActions(&timed);
  argc = static_cast<int>(rest.size());
  argv = rest.data();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  size_t nextTimed = 0;
  const auto doDue = [&] {
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    while (nextTimed < timed.size() && timed[nextTimed].at <= now) {
      PerformTimedAction(host, timed[nextTimed++]);
    }
  };
  // The event loop for `duration` seconds, doing the timed actions as they fall due.
  const auto runFor = [&](double duration) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(duration));
    do {
      doDue();
      const double left = std::chrono::duration<double>(end - Clock::now()).count();
      driver->RunFor(std::min(0.05, std::max(0.0, left)));
    } while (Clock::now() < end);
    doDue();
  };

  int status = 0;
  double seconds = 0;
  const char* screenshot = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--set" && has_value) {
      const std::string assignment = argv[++i];
      const size_t eq = assignment.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "qxhost: --set needs CONTROL=TEXT\n");
        return 2;
      }
      const std::string name = assignment.substr(0, eq);
      if (WindowDriver::Control box = Operable(*driver, name, &status)) {
        if (!driver->SetText(box, assignment.substr(eq + 1))) {
          std::fprintf(stderr, "qxhost: %s is no box\n", name.c_str());
          status = 1;
        }
      }
    } else if (arg == "--click" && has_value) {
      if (WindowDriver::Control button = Operable(*driver, argv[++i], &status)) {
        driver->Click(button);
      }
    } else if (arg == "--wait" && has_value) {
      runFor(std::atof(argv[++i]));
    } else if (arg == "--until" && has_value) {
      const std::string file = argv[++i];
      while (!FileExists(file)) runFor(0.05);
    } else if (arg == "--until-cycles" && has_value) {
      const int cycles = std::atoi(argv[++i]);
      for (;;) {
        const int ended = HeartbeatCycles();
        if (ended >= cycles || (cycles == 1 && StatusShowsAnOutcome(*driver)) ||
            NotListening(*driver)) {
          break;
        }
        runFor(0.05);
      }
      runFor(kViewCatchUpSeconds);
    } else if (arg == "--seconds" && has_value) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--screenshot" && has_value) {
      screenshot = argv[++i];
    } else if (arg == "--dump") {
      driver->Pump();
      Dump(*driver);
    } else if (arg == "--close") {
      driver->Close();
    } else if (arg == "--disable") {
      std::printf("Qx_EventDisable() = %d\n", disable());
    } else if (arg == "--open") {
      set();
    } else if (arg == "--answer" && has_value) {
      const std::string_view answer = argv[++i];
      if (answer != "yes" && answer != "no" && answer != "cancel") {
        std::fprintf(stderr, "qxhost: --answer takes yes, no or cancel\n");
        return 2;
      }
      driver->SetAnswer(answer[0]);
    } else if (arg == "--event" && i + 2 < argc) {
      TimedAction now{
          .at = 0, .kind = "event", .wxid = {}, .event = argv[i + 1], .file = argv[i + 2]};
      i += 2;
      PerformTimedAction(host, now);
    } else {
      std::fprintf(stderr, "qxhost: run: unknown argument %s\n", argv[i]);
      return 2;
    }
    driver->Pump();
  }
  if (seconds > 0) runFor(seconds);
  // Actions still due: done now, in order, each after the time it was given.
  while (nextTimed < timed.size()) runFor(std::min(0.05, timed[nextTimed].at));
  if (screenshot != nullptr && !driver->Screenshot(screenshot)) {
    std::fprintf(stderr, "qxhost: no screenshot taken\n");
    status = 1;
  }
  // As the host does before it unloads a plug-in: listening may go on without a window.
  std::printf("Qx_EventDisable() = %d\n", disable());
  driver->Pump();
  std::printf("window %s\n", driver->WindowOpen() ? "open" : "closed");
  return status;
}

}  // namespace xlpush::devhost
