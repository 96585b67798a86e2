#include "push/cycle_watch.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/gbk.h"
#include "push/delivery_numbers.h"
#include "push/failure_texts.h"

namespace xlpush {
namespace {

// Line breaks of a composed message, shown on one log line.
Text OnOneLine(std::string_view message) {
  Text out;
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

Text CycleWatch::StatePath(const Text& runDirectory) {
  return files::JoinPath(runDirectory, Gbk(u"告警状态.txt"));
}

CycleWatch::CycleWatch(FileSystem& files, Options options)
    : files_(&files),
      options_(std::move(options)),
      alert_(files, StatePath(options_.runDirectory)) {}

int CycleWatch::Number(Setting setting, int fallback) const {
  if (settings_ == nullptr) return fallback;
  const Text text = settings_->Get(setting);
  if (text.empty() || text.find_first_not_of("0123456789") != Text::npos || text.size() > 9) {
    return fallback;
  }
  return std::atoi(text.c_str());
}

void CycleWatch::Log(std::string_view line) {
  if (log_) log_->Line(line);
}

void CycleWatch::PrepareLog(const SettingsReader& settings) {
  // The data directory may appear after start-up (the host's first Qx_Info creates it).
  const Text dir = LogDirectoryFor(*files_, options_.runDirectory);
  if (!log_ || log_->Directory() != dir) {
    log_ = std::make_unique<CycleLog>(
        *files_,
        CycleLog::Options{
            .directory = dir, .clock = options_.clock, .maxBytesPerDay = options_.logBytesPerDay});
  }
  const SettingsReader* running = settings_;
  settings_ = &settings;  // Number() reads the settings being prepared
  log_->SetEnabled(Number(Setting::kLog, 1) != 0);
  settings_ = running;
  secret_ = settings.Get(Setting::kSecret);
  log_->SetSecrets(secret_, Text());
}

void CycleWatch::Note(const SettingsReader& settings, std::string_view line) {
  if (settings_ != nullptr) return;  // never inside a cycle
  PrepareLog(settings);
  Log(line);
  secret_.clear();
}

bool CycleWatch::Begin(const SettingsReader& settings) {
  if (settings_ != nullptr) return false;  // a cycle is running; the one asked for will not start
  settings_ = &settings;
  started_ = std::chrono::steady_clock::now();
  PrepareLog(settings);
  Log(Number(Setting::kDryRun, 0) == 1 ? Gbk(u"试运行开始") : Gbk(u"一轮开始"));
  return true;
}

void CycleWatch::OnProgress(CycleProgress progress, int done, int total) {
  if (settings_ != nullptr) settings_->ShowStatus(ProgressText(progress, done, total));
}

void CycleWatch::OnSend(const SendEvent& event) {
  // Every retry is logged, and every send that failed.
  if (settings_ == nullptr || (event.ok && !event.retry)) return;
  const Text to = (event.retry ? Gbk(u"重发到 ") : Gbk(u"发送到 ")) + event.group;
  if (event.ok) {
    Log(to + Gbk(u" 成功"));
    return;
  }
  Log(to + Gbk(u" 失败：") + (event.reply.empty() ? Gbk(u"主机没有回答") : event.reply));
}

void CycleWatch::OnDryRunMessage(const Text& message) {
  if (settings_ == nullptr) return;
  Log(Gbk(u"试运行消息（未发送）：") + OnOneLine(message));
}

// Looked up once per listening run (and again when the box or the robot changed, which needs a
// stop anyway): a friend added after "not found" is found after the next start.
const AdminTarget& CycleWatch::Admin(const Text& box, const Text& robot, int run) {
  if (!admin_ || box != adminBox_ || robot != adminRobot_ || run != adminRun_) {
    admin_ = ResolveAdmin(box, robot, options_.friends);
    adminBox_ = box;
    adminRobot_ = robot;
    adminRun_ = run;
    if (!admin_->problem.empty()) Log(admin_->problem);
  }
  return *admin_;
}

bool CycleWatch::PauseBeforeSend(const SettingsReader& settings) {
  if (options_.pauseClock == nullptr) return true;
  const DeliveryNumbers numbers = ReadDeliveryNumbers(settings);
  const int64_t extra = numbers.randomInterval > 0 && options_.randomBelow
                            ? options_.randomBelow(int64_t{numbers.randomInterval} * 1000 + 1)
                            : 0;
  const auto pause = std::chrono::milliseconds(int64_t{numbers.sendInterval} * 1000 + extra);
  return options_.pauseClock->Wait(
      pause, [&settings] { return settings.Alive() && settings.Listening(); });
}

void CycleWatch::OnCycleEnd(const CycleReport& report) {
  if (settings_ == nullptr || !report.ran) return;
  const SettingsReader& settings = *settings_;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const bool failed = report.failedStep != FailedStep::kNone;
  // An answer may echo the request (an error page quoting the token body, say): the reason goes
  // to the window and to the administrator, so the secret is masked here too, not only in the log.
  const Text reason = MaskSecrets(FailureText(report.failure), secret_, Text());
  if (failed) Log(Gbk(u"失败（") + StepName(report.failedStep) + Gbk(u"）：") + reason);
  Log(OutcomeLogLine(report, seconds));

  Text status = StatusLine(options_.clock(), report, reason);
  // A stopped cycle (the window closing, listening stopped) says nothing about the services, and
  // a dry run sends nothing, alerts included.
  if (!report.stopped && !report.dryRun && settings.Alive()) {
    const Text robot = settings.Get(Setting::kRobot);
    const int alertAfter = Number(Setting::kAlertCount, 3);
    const AdminTarget& admin =
        alertAfter > 0 ? Admin(settings.Get(Setting::kAdmin), robot, settings.ListeningStarts())
                       : AdminTarget{};
    AdminAlert::Sender send;
    if (!admin.id.empty() && options_.sender != nullptr) {
      const bool afterSends = report.sent + report.sendFailures > 0;
      send = [this, &settings, robot, afterSends, id = admin.id](const Text& message) {
        // Stopping or closing the window during the pause leaves the alert owed.
        if (afterSends && !PauseBeforeSend(settings)) return false;
        return options_.sender->SendText(robot, id, message, nullptr);
      };
    }
    const Text note = alert_.AfterCycle(failed, reason, options_.clock(), alertAfter, send);
    if (!note.empty()) Log(note);
    if (!admin.problem.empty()) status += Gbk(u"；") + admin.problem;
  }
  settings_ = nullptr;
  secret_.clear();
  if (settings.Alive()) settings.ShowStatus(status);
}

}  // namespace xlpush
