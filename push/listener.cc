#include "push/listener.h"

#include <atomic>
#include <utility>

#include "platform/http_stack.h"
#include "platform/task_thread.h"
#include "push/failure_texts.h"
#include "push/listener_interval.h"

namespace xlpush {
namespace {

CycleOutcomeCode OutcomeOf(const CycleReport& report, bool robotAway) {
  if (robotAway) return CycleOutcomeCode::kRobotLoggedOut;
  if (!report.ran) return CycleOutcomeCode::kNone;
  if (report.stopped) return CycleOutcomeCode::kStopped;
  if (report.failedStep != FailedStep::kNone) return CycleOutcomeCode::kFailed;
  if (report.dryRun) return CycleOutcomeCode::kDryRun;
  return CycleOutcomeCode::kOk;
}

}  // namespace

// What one run's cycles read: the copy of the settings it started with. Gone (not Alive) once the
// run is asked to stop, so that a cycle ends at its next step and shows nothing more.
class Listener::RunSettings final : public SettingsReader {
 public:
  RunSettings(Listener* owner, const TaskThread* thread, ListenerSettings values, int run)
      : owner_(owner), thread_(thread), values_(std::move(values)), run_(run) {}

  bool Alive() const override { return !thread_->StopRequested(); }
  Text Get(Setting setting) const override {
    if (!Alive()) return Text();
    const auto it = values_.find(setting);
    return it != values_.end() ? it->second : Text();
  }
  void ShowStatus(std::string_view text) const override {
    if (!Alive()) return;
    owner_->state_.Update([&](ListenerState& s) { s.status = Text(text); });
  }
  bool Listening() const override { return Alive(); }
  int ListeningStarts() const override { return run_; }

 private:
  Listener* owner_;
  const TaskThread* thread_;
  const ListenerSettings values_;
  const int run_;
};

struct Listener::Run {
  Run(Listener* owner, ListenerSettings values, int number)
      : robot(values[Setting::kRobot]), settings(owner, &thread, std::move(values), number) {}
  // Asks the thread to stop and waits for it (and, through it, for the runs it took over).
  ~Run() {
    RequestStop();
    thread.Join();
  }
  // The cycle sees its settings gone at its next step; a request under way is abandoned.
  void RequestStop() {
    cancel = true;
    thread.RequestStop();
  }

  TaskThread thread;
  const Text robot;
  RunSettings settings;
  std::vector<std::unique_ptr<Run>> before;  // joined on this run's thread before its first cycle
  std::atomic<bool> robotAway{false};
  std::atomic<bool> cancel{false};  // the run's requests: set once it is asked to stop
};

Listener::Listener(Services services) : services_(std::move(services)) {}

Listener::~Listener() { Stop(/*wait=*/true); }

bool Listener::Start(ListenerSettings settings, Text note) {
  const int32_t interval = services_.timerMilliseconds > 0
                               ? services_.timerMilliseconds
                               : ListenerIntervalMilliseconds(settings[Setting::kInterval]);
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_) {
    current_->RequestStop();
    ending_.push_back(std::move(current_));
  }
  const int number = state_.Get().runs + 1;
  auto run = std::make_unique<Run>(this, settings, number);
  run->before = std::move(ending_);
  ending_.clear();
  Run* r = run.get();
  if (!r->thread.Start()) {
    ending_ = std::move(run->before);
    return false;
  }
  // The first cycle at once, once the runs before it have ended; the first tick one interval
  // after the start, not after the end of that first cycle.
  r->thread.Post([this, r, note] {
    http::SetThreadCancelFlag(&r->cancel);
    r->before.clear();  // each joins its thread here, off the caller's
    if (services_.started && !r->thread.StopRequested()) services_.started(r->settings, note);
    Tick(*r);
  });
  if (interval > 0) {
    r->thread.SetTimer(std::chrono::milliseconds(interval), [this, r] { Tick(*r); });
  }
  current_ = std::move(run);
  Publish([&](ListenerState& s) {
    s.listening = true;
    s.runs = number;
    s.settings = std::move(settings);
    s.status = std::move(note);
    s.cycleRunning = false;
    s.since = services_.now ? services_.now() : 0;
  });
  return true;
}

void Listener::Stop(bool wait) {
  std::vector<std::unique_ptr<Run>> joined;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasListening = current_ != nullptr;
    if (current_) {
      current_->RequestStop();
      ending_.push_back(std::move(current_));
    }
    if (wait) {
      joined = std::move(ending_);
      ending_.clear();
    }
    if (wasListening) {
      const int64_t now = services_.now ? services_.now() : 0;
      Publish([now](ListenerState& s) {
        s.listening = false;
        s.cycleRunning = false;
        s.settings.clear();
        s.since = now;
      });
    }
    if (!wait) {
      // Kept to be joined later; they end by themselves meanwhile.
      return;
    }
  }
  joined.clear();  // joins, outside the lock: a cycle's status update must not wait for it
}

bool Listener::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_) return false;
  for (const auto& run : ending_) {
    if (run->thread.Running()) return false;
  }
  return true;
}

void Listener::AccountEvent(const Text& wxid) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_ && current_->robotAway && !wxid.empty() && wxid == current_->robot) {
    current_->thread.TickNow();
  }
}

void Listener::TickNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (current_) current_->thread.TickNow();
}

bool Listener::CycleNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!current_) return false;
  Run* r = current_.get();
  return r->thread.Post([this, r] { Tick(*r); });
}

template <typename Change>
void Listener::Publish(Change&& change) {
  state_.Update(std::forward<Change>(change));
  if (services_.changed) services_.changed(state_.Get());
}

void Listener::Tick(Run& run) {
  if (run.thread.StopRequested()) return;
  state_.Update([](ListenerState& s) { s.cycleRunning = true; });
  const RobotPresence presence =
      services_.presence ? services_.presence(run.robot) : RobotPresence::kUnknown;
  run.robotAway = presence == RobotPresence::kLoggedOut;
  CycleReport report;
  if (run.robotAway) {
    report.ran = true;
    report.failedStep = FailedStep::kSend;
    report.failure.reason = FailureReason::kRobotLoggedOut;
    if (services_.robotAway) {
      services_.robotAway(run.settings, report);  // the watch shows it on the status line
    } else {
      run.settings.ShowStatus(FailureText(report.failure));
    }
  } else if (services_.cycle) {
    try {
      report = services_.cycle(run.settings);
    } catch (...) {
      // An internal fault ends that cycle only; listening goes on, the host process too.
      report = CycleReport{};
    }
  }
  const int64_t now = services_.now ? services_.now() : 0;
  const bool away = run.robotAway;
  // Only what the cycle found: whether listening goes on is the commands' to say, and a stop may
  // have been published meanwhile.
  Publish([&](ListenerState& s) {
    s.cycleRunning = false;
    if (presence != RobotPresence::kUnknown) {
      s.robotLoggedIn = presence == RobotPresence::kLoggedIn;
    } else {
      s.robotLoggedIn.reset();
    }
    s.lastCycle = now;
    ++s.cycles;
    s.failedStep = report.failedStep;
    s.newPosts = report.dryRun ? 0 : report.newPosts;
    s.outcome = OutcomeOf(report, away);
  });
}

int32_t ListenerIntervalMilliseconds(const Text& intervalBox) {
  return IntervalMilliseconds(ParseIntervalSeconds(intervalBox));
}

}  // namespace xlpush
