#include "push/cycle_runner.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "push/failure_texts.h"
#include "push/push_cycle.h"

namespace xlpush {

// The watch and the outside observer both hear the cycle.
class CycleRunner::Tee final : public CycleObserver {
 public:
  Tee(CycleObserver& first, CycleObserver* second) : first_(first), second_(second) {}
  void OnSend(const SendEvent& event) override {
    first_.OnSend(event);
    if (second_) second_->OnSend(event);
  }
  void OnProgress(CycleProgress progress, int done, int total) override {
    first_.OnProgress(progress, done, total);
    if (second_) second_->OnProgress(progress, done, total);
  }
  void OnDryRunMessage(const Text& message) override {
    first_.OnDryRunMessage(message);
    if (second_) second_->OnDryRunMessage(message);
  }
  void OnPassedOver(const Text& id, const Text& excludedWord) override {
    first_.OnPassedOver(id, excludedWord);
    if (second_) second_->OnPassedOver(id, excludedWord);
  }

 private:
  CycleObserver& first_;
  CycleObserver* second_;
};

Text CycleRunner::StatePath(const Text& runDirectory) {
  return files::JoinPath(runDirectory, Gbk(u"告警状态.txt"));
}

CycleRunner::CycleRunner(Options options)
    : options_(std::move(options)),
      watch_(*options_.files, {.runDirectory = options_.runDirectory,
                               .clock = options_.localTime,
                               .logBytesPerDay = options_.logBytesPerDay}),
      admin_(options_.friends),
      alert_(*options_.files, StatePath(options_.runDirectory), options_.localTime()),
      pacer_(options_.services.clock, options_.randomBelow, options_.localTime) {}

CycleReport CycleRunner::Run(const SettingsReader& settings) { return Cycle(settings, nullptr); }

CycleReport CycleRunner::Hold(const SettingsReader& settings, const Failure& failure) {
  return Cycle(settings, &failure);
}

void CycleRunner::Note(const SettingsReader& settings, std::string_view line) {
  if (cycleThread_.load() == std::this_thread::get_id()) return;
  std::unique_lock<std::mutex> lock(cycleMutex_, std::try_to_lock);
  std::vector<Text> pending;
  {
    std::lock_guard<std::mutex> notes(noteMutex_);
    if (!lock.owns_lock()) {
      // A cycle runs on another thread: it writes the line before its end.
      pendingNotes_.emplace_back(line);
      return;
    }
    pending.swap(pendingNotes_);
  }
  const PushNumbers numbers = ReadPushNumbers(settings);
  for (const Text& earlier : pending) watch_.Note(settings, numbers, earlier);
  watch_.Note(settings, numbers, line);
}

void CycleRunner::SetStandingNote(Text note) {
  std::lock_guard<std::mutex> lock(noteMutex_);
  standingNote_ = std::move(note);
}

CycleReport CycleRunner::Cycle(const SettingsReader& settings, const Failure* held) {
  // A cycle asked for while one runs on this thread (a tick handled during a request's wait) does
  // not run; one on another thread, or a note being written there, is waited for.
  if (cycleThread_.load() == std::this_thread::get_id()) return CycleReport{};
  std::unique_lock<std::mutex> cycleLock(cycleMutex_);
  running_ = true;
  cycleThread_ = std::this_thread::get_id();
  struct Reset {
    CycleRunner& runner;
    ~Reset() {
      runner.running_ = false;
      runner.cycleThread_ = std::thread::id();
      runner.pacer_.EndRun();
      runner.watch_.Abandon();
    }
  } reset{*this};

  const PushNumbers numbers = ReadPushNumbers(settings);
  watch_.Begin(settings, numbers);
  // At the start of listening the log says which numbers are not taken as written.
  if (settings.ListeningStarts() != listeningRun_) {
    listeningRun_ = settings.ListeningStarts();
    for (const Text& problem : numbers.problems) watch_.Log(problem);
  }
  pacer_.BeginRun(numbers, [&settings] { return settings.Alive() && settings.Listening(); });

  Tee tee(watch_, options_.observer);
  PushServices services = options_.services;
  services.settings = &settings;
  if (!services.localTime) services.localTime = options_.localTime;
  services.observer = &tee;
  CycleReport report;
  if (held == nullptr) {
    report = PushCycle(services, numbers, pacer_);
    report.nextRetryClock = pacer_.ClockAt(report.nextRetry);
  } else {
    report.ran = true;
    report.failedStep = FailedStep::kSend;
    report.failure = *held;
  }

  const Text reason = watch_.Reason(report);
  watch_.LogOutcome(report, reason);
  std::vector<Text> notes;
  // A damaged streak file is told once, on the status line and in the log.
  if (const Text note = alert_.TakeNote(); !note.empty()) {
    watch_.Log(note);
    notes.push_back(note);
  }
  // A stopped cycle (the window closing, listening stopped) says nothing about the services, and
  // a dry run sends nothing, alerts included.
  if (!report.stopped && !report.dryRun && settings.Alive()) {
    Alert(settings, numbers, report, reason, &notes);
  }
  notes.insert(notes.end(), numbers.problems.begin(), numbers.problems.end());
  std::vector<Text> pending;
  {
    std::lock_guard<std::mutex> lock(noteMutex_);
    if (!standingNote_.empty()) notes.push_back(standingNote_);
    pending.swap(pendingNotes_);
  }
  for (const Text& line : pending) watch_.Log(line);
  watch_.End(report, reason, notes);
  if (options_.observer) options_.observer->OnCycleEnd(report);
  return report;
}

void CycleRunner::Alert(const SettingsReader& settings, const PushNumbers& numbers,
                        const CycleReport& report, const Text& reason, std::vector<Text>* notes) {
  const Text robot = settings.Get(Setting::kRobot);
  bool fresh = false;
  const AdminTarget none;
  const AdminTarget& admin =
      numbers.alertCount > 0
          ? admin_.For(settings.Get(Setting::kAdmin), robot, settings.ListeningStarts(), &fresh)
          : none;
  if (fresh && !admin.problem.empty()) watch_.Log(admin.problem);
  AdminAlert::Sender send;
  MessageSender* sender = options_.services.sender;
  if (!admin.id.empty() && sender != nullptr) {
    send = [this, sender, &robot, &admin](const Text& message) {
      // Stopping or closing the window during the pause leaves the alert owed.
      if (pacer_.Admit(SendKind::kAlert, admin.id) == PaceVerdict::kStopped) return false;
      return sender->SendText(robot, admin.id, message, nullptr);
    };
  }
  // A damaged outbox lost what could not be read of it: the administrator hears of it now, not
  // only after a streak of failures.
  if (report.failure.reason == FailureReason::kOutboxDamaged) {
    if (const Text note = alert_.Notice(reason, send); !note.empty()) watch_.Log(note);
  }
  const bool failed = report.failedStep != FailedStep::kNone;
  const Text note =
      alert_.AfterCycle(failed, reason, options_.localTime(), numbers.alertCount, send);
  if (!note.empty()) watch_.Log(note);
  // The host said the robot sends too often: logged, and the administrator told once a pause.
  if (pacer_.TakeNewTooOftenPause()) {
    const Text pause = TooOftenAlertText(pacer_.HeldUntilClock());
    watch_.Log(pause);
    if (send && !send(pause)) watch_.Log(Gbk(u"向管理员发送告警失败"));
  }
  if (!admin.problem.empty()) notes->push_back(admin.problem);
}

}  // namespace xlpush
