// What the operator sees of the push cycles: the status line while a cycle runs and after it,
// the log, and the administrator's alert. It watches the cycle as its observer; the settings
// window's reader shows the status line and gives the settings 日志, 告警次数, 试运行 and the
// administrator box.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "push/admin_alert.h"
#include "push/cycle_log.h"
#include "push/cycle_report.h"
#include "push/push_services.h"
#include "push/settings_reader.h"
#include "push/status_text.h"

namespace xlpush {

class CycleWatch final : public CycleObserver {
 public:
  struct Options {
    Text runDirectory;  // id.txt's directory: the log goes below it, the streak beside
    MessageSender* sender = nullptr;  // sends the alerts; nullptr: no alert can go out
    FriendLister friends{};           // the robot's friends, for an administrator given by name
    std::function<LocalTime()> clock = LocalTimeNow;
    int64_t logBytesPerDay = 1 << 20;
    // An alert that follows the cycle's own sends waits the pause between sends (发送间隔 and up
    // to 随机间隔) on this clock first, as any other send does; nullptr: it goes at once.
    Clock* pauseClock = nullptr;
    std::function<int64_t(int64_t bound)> randomBelow{};  // empty: no random extra
  };

  // The log and the streak file are kept in `files`, which must outlive the watch.
  CycleWatch(FileSystem& files, Options options);

  // Before each cycle, with the settings it runs against; until OnCycleEnd (or End) the status
  // line and the log follow it. False, changing nothing, while another cycle is being watched.
  bool Begin(const SettingsReader& settings);
  // After a cycle that Begin accepted, whether or not it reached OnCycleEnd (a fault inside it).
  void End() { settings_ = nullptr; }

  // One line of the listener's own (a start, a resume) into the log, as the settings' 日志 says.
  // On the thread that runs the cycles, never during one.
  void Note(const SettingsReader& settings, std::string_view line);

  void OnProgress(CycleProgress progress, int done, int total) override;
  void OnSend(const SendEvent& event) override;
  void OnDryRunMessage(const Text& message) override;
  void OnCycleEnd(const CycleReport& report) override;

  // The streak file beside id.txt.
  static Text StatePath(const Text& runDirectory);

 private:
  void Log(std::string_view line);
  // Makes the log follow `settings` (its directory, 日志, the secret to mask).
  void PrepareLog(const SettingsReader& settings);
  // The pause between two sends; false when the settings died or listening stopped during it.
  bool PauseBeforeSend(const SettingsReader& settings);
  int Number(Setting setting, int fallback) const;
  const AdminTarget& Admin(const Text& box, const Text& robot, int run);

  FileSystem* files_;
  Options options_;
  std::unique_ptr<CycleLog> log_;
  AdminAlert alert_;
  const SettingsReader* settings_ = nullptr;  // set between Begin and OnCycleEnd
  std::chrono::steady_clock::time_point started_;
  Text secret_;  // the cycle's AppSecret: masked wherever an answer might echo it
  // The administrator as last resolved, and for which box text, robot and listening run.
  std::optional<AdminTarget> admin_;
  Text adminBox_, adminRobot_;
  int adminRun_ = 0;
};

}  // namespace xlpush
