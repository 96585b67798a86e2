// Peak resident memory of qxhost running the plug-in for many push cycles against few: the
// plug-in keeps nothing per cycle, so the peak must not grow with the number of cycles. The
// window is listening under a private Xvfb with a timer of a few milliseconds; the forum stand-in
// publishes five new posts for every list request, so every cycle pushes five posts (and the
// ledger grows by five ids a cycle, a few kilobytes in all). The WeChat stand-in speaks plain
// HTTP here: its TLS handshakes would stretch 1000 cycles to minutes.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/bench_registry.h"
#include "bench/standins.h"
#include "platform/gbk.h"

namespace xlpush::bench {
namespace {

// The development build's timer period (XLPUSH_TIMER_MS): cycles back to back.
constexpr const char* kEightMilliseconds = "8";
constexpr int kFewCycles = 10;
constexpr int kManyCycles = 1000;

int CountSends(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.find("\"Api_SendTextMsg\"") != std::string::npos;
  return n;
}

// A "VmHWM:"-style line of /proc/PID/status in kilobytes, or -1.
long StatusKb(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

struct Memory {
  long peak_kb = -1;     // VmHWM: the peak resident set
  long current_kb = -1;  // VmRSS at the end
};

// Runs qxhost until `cycles` cycles have sent to both groups and reads its memory then.
Memory RunCycles(int cycles, std::string* error) {
  Memory memory;
  StandIns standins(5, /*plain=*/true, /*list_mode=*/"fresh");
  if (!standins.ok()) {
    *error = "the stand-in services did not start";
    return memory;
  }
  test_support::Process xvfb;
  const std::string display = StartReadingLine(
      {"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
      &xvfb);
  if (display.empty()) {
    *error = "Xvfb did not start";
    return memory;
  }
  const std::string run_dir = standins.dir() + "/run";
  const std::string log = standins.dir() + "/api.log";
  std::filesystem::create_directories(run_dir);
  // No pause between the two groups' sends and no cap on sends a minute, so that a thousand
  // cycles take seconds.
  std::ofstream(run_dir + "/配置.ini", std::ios::binary)
      << Gbk(u"[推送设置]\r\n发送间隔=0\r\n随机间隔=0\r\n每分钟最多=0\r\n");

  const std::vector<std::string> args = {
      XL_BENCH_QXHOST, "--plugin",
      XL_BENCH_PLUGIN, "--run-dir",
      run_dir,         "run",
      "--set",         "编辑框_域名=" + standins.forum(),
      "--set",         std::string("编辑框_版本号=") + kVersion,
      "--set",         std::string("编辑框_应用ID=") + kMuchId,
      "--set",         std::string("编辑框_scret=") + kSecret,
      "--set",         "编辑框_群名=20001@chatroom|20002@chatroom",
      "--set",         "编辑框_机器人ID=wxid_robot01",
      "--set",         "编辑框_时间=1",
      "--click",       "按钮2",
      "--seconds",     "3600"};
  test_support::Process host;
  const bool started = host.Start(args, {.env = {{"DISPLAY", ":" + display},
                                                 {"XLPUSH_WECHAT_API_BASE", standins.wechat()},
                                                 {"XLPUSH_RUN_DIR", run_dir},
                                                 {"XLPUSH_TIMER_MS", kEightMilliseconds},
                                                 {"QXHOST_API_LOG", log},
                                                 {"NO_AT_BRIDGE", "1"}},
                                         .quiet_stderr = true,
                                         .quiet_stdout = true});
  if (started) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool exited = false;
    while (CountSends(log) < 2 * cycles) {
      if (host.Exited()) {
        exited = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited) {
      memory.peak_kb = StatusKb(host.id(), "VmHWM:");
      memory.current_kb = StatusKb(host.id(), "VmRSS:");
      host.Stop();
    }
    if (exited || CountSends(log) < 2 * cycles) {
      *error = "qxhost did not run the cycles";
      memory = {};
    }
  }
  return memory;
}

void RssCase(benchmark::State& state, int cycles) {
  for (auto _ : state) {
    std::string error;
    const Memory m = RunCycles(cycles, &error);
    if (m.peak_kb < 0 || m.current_kb < 0) {
      state.SkipWithError(error.empty() ? "no memory figures" : error.c_str());
      break;
    }
    state.counters["peak_rss_kb"] = static_cast<double>(m.peak_kb);
    state.counters["rss_kb"] = static_cast<double>(m.current_kb);
  }
}

}  // namespace

void AddRssCases() {
  AddCase("qxhost peak RSS", "1000 cycles", kOurs, Metric::kMemory, 0,
          [](benchmark::State& state) { RssCase(state, kManyCycles); })
      ->Iterations(1)
      ->Repetitions(1)
      ->Unit(benchmark::kSecond);
  AddCase("qxhost peak RSS", "1000 cycles", "after 10 cycles", Metric::kMemory, 0,
          [](benchmark::State& state) { RssCase(state, kFewCycles); })
      ->Iterations(1)
      ->Repetitions(1)
      ->Unit(benchmark::kSecond);
}

}  // namespace xlpush::bench
