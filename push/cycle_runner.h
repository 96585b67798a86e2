// The cycle runner: runs one push cycle at a time with everything around it. It owns the watch
// (status line and log), the administrator's alert and the one Pacer every send of a cycle and its
// alert goes through, and it is the one guard against overlapping cycles: a cycle asked for while
// one runs (a tick or a click handled while a request or a pause lets events through, say) does
// not run.
//
// It holds no window type and starts no thread: it is driven by calls (Run), on whatever thread
// owns it, with the clock and its wait injected through the services. Behind Run:
//   ReadPushNumbers -> watch.Begin (and, at the start of listening, the numbers' problems to the
//   log) -> pacer.BeginRun -> PushCycle -> watch.LogOutcome -> the alert (admitted by the pacer)
//   -> watch.End (the status line) -> the outside observer's OnCycleEnd.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "push/admin_alert.h"
#include "push/cycle_report.h"
#include "push/cycle_watch.h"
#include "push/pacer.h"
#include "push/push_services.h"
#include "push/settings_reader.h"

namespace xlpush {

class CycleRunner {
 public:
  struct Options {
    // What the cycle uses; its settings and observer are set by Run. The sender also sends the
    // alerts; nullptr: no alert can go out.
    PushServices services{};
    // Where the log and the streak file are kept; must outlive the runner. Required.
    FileSystem* files = nullptr;
    Text runDirectory{};     // id.txt's directory: the log goes below it, the streak file beside
    FriendLister friends{};  // the robot's friends, for an administrator given by name
    std::function<LocalTime()> localTime = LocalTimeNow;
    int64_t logBytesPerDay = 1 << 20;
    std::function<int64_t(int64_t bound)> randomBelow{};  // the pauses' random part; empty: none
    // Hears the cycles too (progress, sends, dry-run messages and each cycle's end); may be null.
    CycleObserver* observer = nullptr;
  };

  explicit CycleRunner(Options options);

  // One cycle against `settings`. While a cycle runs, returns at once a report with ran false and
  // changes nothing. A fault thrown inside the cycle passes through and leaves the runner ready
  // for the next one.
  CycleReport Run(const SettingsReader& settings);

  // A cycle held back before it asked any service (the robot logged out): shown, logged and
  // counted for the administrator's alert like a cycle that failed at sending, with `failure` as
  // its reason. Nothing of the outbox is touched, no delivery attempt spent. Returns at once
  // while a cycle runs, as Run does.
  CycleReport Hold(const SettingsReader& settings, const Failure& failure);

  // A line of the listener's own (a start, a resume) into the log, as the settings' 日志 says.
  // On the thread of a running cycle: nothing. From another thread (the administrator's commands)
  // while a cycle runs there: kept, and written by that cycle before its end (or by the next
  // note); never waits for the cycle.
  void Note(const SettingsReader& settings, std::string_view line);

  // A note shown after every cycle's status line until replaced (the groups the robot is not in,
  // say); empty: none. Callable from any thread.
  void SetStandingNote(Text note);

  bool Running() const { return running_.load(); }

  // The pacer of every send: the replies to the administrator's commands go through it too
  // (Pacer::AdmitReply may be called from another thread).
  Pacer& SendPacer() { return pacer_; }

  // The streak file beside id.txt.
  static Text StatePath(const Text& runDirectory);

 private:
  class Tee;
  // Run and Hold: the cycle, or (with `held`) a cycle held back for that failure.
  CycleReport Cycle(const SettingsReader& settings, const Failure* held);
  // The alert after a cycle that ran to its end; adds what the status line must say to `notes`.
  void Alert(const SettingsReader& settings, const PushNumbers& numbers, const CycleReport& report,
             const Text& reason, std::vector<Text>* notes);

  Options options_;
  CycleWatch watch_;
  AdminContact admin_;
  AdminAlert alert_;
  Pacer pacer_;
  std::atomic<bool> running_{false};  // read from any thread
  // Held while a cycle runs, and by a note from another thread; the running cycle's thread.
  std::mutex cycleMutex_;
  std::atomic<std::thread::id> cycleThread_{};
  mutable std::mutex noteMutex_;
  Text standingNote_;
  std::vector<Text> pendingNotes_;  // notes from other threads that came during a cycle
  int listeningRun_ = -1;           // ListeningStarts() of the last cycle; -1 before the first
};

}  // namespace xlpush
