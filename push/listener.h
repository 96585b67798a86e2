// Listening: the push cycles the plug-in runs for as long as it is enabled, on a thread of its
// own (platform/task_thread.h) with its own timer, so that it needs no window and no host thread
// pumping messages. The settings window is only a view of it: it starts and stops the listener
// and shows State(); the two meet only through the calls below, which are safe from any thread.
//
// A listening run works with a copy of the settings taken when it starts (nothing reads boxes
// that may be destroyed). It runs one cycle at once, then one at every tick of its interval (the
// interval box's seconds, read with the window's rules: 0 or less, or too large, gives no ticks).
// Cycles never overlap: they all run on the run's thread, and a new run waits, on its own thread,
// for the runs before it to end before its first cycle.
//
// Before each cycle the robot account of the settings must be logged in: when the host lists the
// accounts and the robot is not among them, the cycle asks no service and sends nothing (no
// attempt of any delivery is spent, the outbox is left as it is); the run reports it as a failed
// cycle ("机器人账号未登录"). When the host's answer cannot be read, the cycle goes ahead. An
// account event for the robot while it is away lets the next tick run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/latest_value.h"
#include "push/cycle_report.h"
#include "push/settings_reader.h"

namespace xlpush {

// Whether the host has the robot account logged in.
enum class RobotPresence {
  kLoggedIn,
  kLoggedOut,
  kUnknown,  // the host's answer could not be read, or the host library lacks the call
};

// Every setting's text, as a listening run reads it.
using ListenerSettings = std::map<Setting, Text>;

// A copy of the settings as a reader that is always alive (the saved settings, a stopped run's),
// for what reads settings outside any run: a log line, the administrator's commands.
class FixedSettings final : public SettingsReader {
 public:
  explicit FixedSettings(ListenerSettings values) : values_(std::move(values)) {}
  bool Alive() const override { return true; }
  Text Get(Setting setting) const override {
    const auto it = values_.find(setting);
    return it != values_.end() ? it->second : Text();
  }

 private:
  ListenerSettings values_;
};

// What a cycle came to, for monitors (the heartbeat file).
enum class CycleOutcomeCode { kNone, kOk, kFailed, kStopped, kDryRun, kRobotLoggedOut };

// The listener as the window and the heartbeat see it; a snapshot, copied out under a lock.
struct ListenerState {
  bool listening = false;
  bool cycleRunning = false;
  Text status{};                // the status line (GBK) as the last cycle or command left it
  ListenerSettings settings{};  // what the current run works with (empty when stopped)
  int runs = 0;                 // listening runs started so far
  std::optional<bool> robotLoggedIn{};  // as the last cycle found it; empty: not known
  int64_t lastCycle = 0;                // seconds since 1970 of the end of the last cycle; 0: none
  CycleOutcomeCode outcome = CycleOutcomeCode::kNone;
  FailedStep failedStep = FailedStep::kNone;
  int newPosts = 0;   // new posts the last cycle put into messages (0 for a dry run)
  int cycles = 0;     // cycles ended since the plug-in started, over every run
  int64_t since = 0;  // seconds since 1970 of the last start or stop; 0: neither yet
};

class Listener {
 public:
  struct Services {
    // One push cycle against `settings`, on the listener's thread; its report.
    std::function<CycleReport(const SettingsReader& settings)> cycle;
    // Whether `robot` is logged in; empty: always kUnknown.
    std::function<RobotPresence(const Text& robot)> presence;
    // A cycle held back because the robot is logged out: shown, logged and counted by whoever
    // watches the cycles, like any failed cycle. May be empty.
    std::function<void(const SettingsReader& settings, const CycleReport& report)> robotAway;
    // When a run starts, on its thread before its first cycle, with the note it started with
    // (empty when none). May be empty.
    std::function<void(const SettingsReader& settings, const Text& note)> started;
    // A fixed timer period in milliseconds whatever the interval says (a development build's
    // switch, for cycles back to back); 0: the interval's.
    int32_t timerMilliseconds = 0;
    // Seconds since 1970, for the state's times.
    std::function<int64_t()> now;
    // After each cycle and each start or stop, with the state then (on the listener's thread after
    // a cycle, on the caller's after a start or stop). May be empty.
    std::function<void(const ListenerState& state)> changed;
  };

  explicit Listener(Services services);
  // Stops and waits for every run: nothing of the listener runs after it.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Starts listening with `settings`; a run already listening is stopped first (without waiting:
  // the new run waits for it on its own thread). `note` (GBK) is the status line until the first
  // cycle shows more. False when no thread could be started (then nothing listens).
  bool Start(ListenerSettings settings, Text note = {});

  // Stops listening: a cycle pausing between sends ends there, one in a request ends when that
  // request returns (within its timeout). With `wait`, returns only once every run's thread has
  // ended; without, returns at once and the threads end by themselves (the next Start or a
  // waiting Stop joins them).
  void Stop(bool wait);

  // The host reported an account event for `wxid`. When it is the robot's and the robot was
  // found logged out, the next tick runs at once.
  void AccountEvent(const Text& wxid);

  // The next tick runs at once (no-op when the run has no interval, or nothing listens).
  void TickNow();

  // One cycle now on the run's thread, after whatever it is doing, whether or not the run has an
  // interval; its ticks keep their rhythm. False when nothing listens.
  bool CycleNow();

  ListenerState State(uint64_t* version = nullptr) const { return state_.Get(version); }
  // True when no thread of the listener exists (none listening, none still ending).
  bool Idle();
  bool Listening() const { return State().listening; }

 private:
  struct Run;
  class RunSettings;
  void Tick(Run& run);
  // Changes the state under its lock, then tells services_.changed.
  template <typename Change>
  void Publish(Change&& change);

  Services services_;
  std::mutex mutex_;  // guards current_ and ending_ (the commands may come from many threads)
  std::unique_ptr<Run> current_;
  std::vector<std::unique_ptr<Run>> ending_;  // stopped runs not yet joined
  LatestValue<ListenerState> state_;
};

// The interval of a run in milliseconds, from the interval box's text, as the window's timer had
// it: full-width digits allowed, seconds * 1000 taken as a signed 32-bit number; 0 or less: none.
int32_t ListenerIntervalMilliseconds(const Text& intervalBox);

}  // namespace xlpush
