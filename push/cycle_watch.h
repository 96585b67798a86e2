// What the operator sees of the push cycles: the status line while a cycle runs and after it, and
// the log. It hears the cycle as its observer and is told the rest by the runner
// (push/cycle_runner.h); it decides nothing and sends nothing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "push/cycle_log.h"
#include "push/cycle_report.h"
#include "push/push_numbers.h"
#include "push/settings_reader.h"

namespace xlpush {

class CycleWatch final : public CycleObserver {
 public:
  struct Options {
    Text runDirectory;  // id.txt's directory: the log goes below it
    std::function<LocalTime()> clock = LocalTimeNow;
    int64_t logBytesPerDay = 1 << 20;
  };

  // The log is kept in `files`, which must outlive the watch.
  CycleWatch(FileSystem& files, Options options);

  // Before each cycle, with the settings and numbers it runs against: from here until End the
  // status line and the log follow it.
  void Begin(const SettingsReader& settings, const PushNumbers& numbers);

  // One line of the listener's own (a start, a resume) into the log, between two cycles, as the
  // numbers' 日志 says.
  void Note(const SettingsReader& settings, const PushNumbers& numbers, std::string_view line);

  void OnProgress(CycleProgress progress, int done, int total) override;
  void OnSend(const SendEvent& event) override;
  void OnDryRunMessage(const Text& message) override;
  void OnPassedOver(const Text& id, const Text& excludedWord) override;

  // One line of the log (the cycle's AppSecret masked, as in every line).
  void Log(std::string_view line);

  // The report's failure in the operator's words, the AppSecret masked: an answer may echo the
  // request (an error page quoting the token body, say), and this text goes to the window and to
  // the administrator, not only to the log.
  Text Reason(const CycleReport& report) const;

  // After the cycle: the failure and outcome lines of the log.
  void LogOutcome(const CycleReport& report, const Text& reason);

  // Shows the status line of the outcome, each of `notes` after it, and lets go of the settings.
  void End(const CycleReport& report, const Text& reason, const std::vector<Text>& notes);

  // Lets go of the settings without showing anything (a fault inside the cycle).
  void Abandon();

 private:
  // Makes the log follow `settings` (its directory, 日志, the AppSecret to mask).
  void PrepareLog(const SettingsReader& settings, const PushNumbers& numbers);

  FileSystem* files_;
  Options options_;
  std::unique_ptr<CycleLog> log_;
  const SettingsReader* settings_ = nullptr;  // set between Begin and End
  std::chrono::steady_clock::time_point started_;
  Text secret_;  // the cycle's AppSecret: masked wherever an answer might echo it
};

}  // namespace xlpush
