/*
 * Turns the events of a push cycle into status texts and log lines. Begin stores the settings
 * pointer, which doubles as the mark that a cycle is being watched: the observer callbacks do
 * nothing while it is null, and End or Abandon resets it. Reason masks with the secret held for
 * the cycle, so it has to be called before either of them.
 */
#include "push/cycle_watch.h"

#include "push/failure_texts.h"
#include "push/secret_mask.h"
#include "push/status_text.h"

namespace xlpush {
namespace {

// Line breaks of a composed message, shown on one log line.
Text OnOneLine(std::string_view message) {
  Text out;
  // Works byte by byte: "a\r\nb" becomes "a / b", and a lone line feed vanishes. The second byte
  // of a GBK character is 0x40 or above, so it is not mistaken for a break.
  for (const char ch : message) {
    if (ch == '\r') {
      out += " / ";
    } else if (ch != '\n') {
      out += ch;
    }
  }
  return out;
}

}  // namespace

CycleWatch::CycleWatch(FileSystem& files, Options options)
    : files_(&files), options_(std::move(options)) {}

void CycleWatch::Log(std::string_view line) {
  // Until Begin or Note has prepared a log there is none, and the line is dropped.
  if (log_) log_->Line(line);
}

void CycleWatch::Begin(const SettingsReader& settings, const PushNumbers& numbers) {
  settings_ = &settings;
  // A steady clock, so that setting the system time during a cycle does not distort its duration.
  started_ = std::chrono::steady_clock::now();
  // Must precede the start line, which would otherwise go to a missing log or the previous
  // directory's.
  PrepareLog(settings, numbers);
  Log(Say(numbers.DryRun() ? Words::kDryRunStart : Words::kCycleStart));
}

void CycleWatch::Note(const SettingsReader& settings, const PushNumbers& numbers,
                      std::string_view line) {
  if (settings_ != nullptr) return;  // never inside a cycle
  PrepareLog(settings, numbers);
  Log(line);
  secret_.clear();
}

void CycleWatch::PrepareLog(const SettingsReader& settings, const PushNumbers& numbers) {
  // The data directory may appear after start-up (the host's first Qx_Info creates it).
  const Text dir = LogDirectoryFor(*files_, options_.runDirectory);
  if (!log_ || log_->Directory() != dir) {
    log_ = std::make_unique<CycleLog>(
        *files_,
        CycleLog::Options{
            .directory = dir, .clock = options_.clock, .maxBytesPerDay = options_.logBytesPerDay});
  }
  // Set anew for each cycle, so a changed 日志 or AppSecret takes effect without a new log object.
  log_->SetEnabled(numbers.log != 0);
  secret_ = settings.Get(Setting::kSecret);
  log_->SetSecrets(secret_, Text());
}

void CycleWatch::OnProgress(CycleProgress progress, int done, int total) {
  if (settings_ != nullptr) settings_->ShowStatus(ProgressText(progress, done, total));
}

void CycleWatch::OnSend(const SendEvent& event) {
  // Every retry is logged, and every send that failed.
  if (settings_ == nullptr || (event.ok && !event.retry)) return;
  if (event.ok) {
    Log(Say(event.retry ? Words::kResentOk : Words::kSentOk, {event.group}));
    return;
  }
  // A refusal without any reply text is logged with the words for a silent host.
  Log(Say(event.retry ? Words::kResendFailed : Words::kSendFailed,
          {event.group, event.reply.empty() ? Say(Words::kHostSilent) : event.reply}));
}

void CycleWatch::OnDryRunMessage(const Text& message) {
  if (settings_ != nullptr) Log(Say(Words::kDryRunMessage, {OnOneLine(message)}));
}

void CycleWatch::OnPassedOver(const Text& id, const Text& excludedWord) {
  if (settings_ == nullptr) return;
  Log(PassedOverText(id, excludedWord));
}

Text CycleWatch::Reason(const CycleReport& report) const {
  return RedactSecrets(FailureText(report.failure), {secret_});
}

void CycleWatch::LogOutcome(const CycleReport& report, const Text& reason) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  if (report.failedStep != FailedStep::kNone) {
    Log(Say(Words::kFailedAt, {StepName(report.failedStep), reason}));
  }
  // What the cycle gave up (held posts, the oldest messages of a full outbox), one line each.
  for (const Text& note : report.notes) Log(note);
  Log(OutcomeLogLine(report, seconds));
}

void CycleWatch::End(const CycleReport& report, const Text& reason,
                     const std::vector<Text>& notes) {
  // Copied first because Abandon clears the member; the watch thus lets go even when the window is
  // gone and nothing can be shown.
  const SettingsReader* settings = settings_;
  Abandon();
  if (settings == nullptr || !settings->Alive()) return;
  Text status = StatusLine(options_.clock(), report, reason);
  for (const Text& note : notes) status += Say(Words::kAlso, {note});
  settings->ShowStatus(status);
}

void CycleWatch::Abandon() {
  settings_ = nullptr;
  secret_.clear();
}

}  // namespace xlpush
