/*
 * Carries out the administrator's chat commands on a background thread of its own and hands the
 * command desk the services it needs. An offered message goes to the desk, whose tasks come back
 * through Post and run one command's work against the listener, the cycle runner and the host.
 * Post starts the thread on first need, Stop closes the queue and Open lets it accept tasks again.
 * Commands that start a push note the listener's cycle count first, then poll until it has grown.
 */
#include "host/plugin_commands.h"

#include <chrono>
#include <ctime>
#include <string>

#include "host/host_sender.h"
#include "host/process_objects.h"
#include "host/robot_groups.h"
#include "host/robot_presence.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/task_thread.h"
#include "push/cycle_log.h"
#include "push/cycle_runner.h"
#include "push/heartbeat.h"
#include "push/listener.h"
#include "push/listener_interval.h"
#include "push/outbox.h"
#include "push/push_numbers.h"
#include "push/system_services.h"
#include "settings/config_file.h"
#include "settings/listening_state.h"

namespace xlpush {
namespace {

// The thread a command runs on, for its waits.
thread_local TaskThread* t_commandThread = nullptr;

// The settings in force: the listening run's, else the saved ones.
ListenerSettings SettingsInForce(const ListenerState& state) {
  // The file is read afresh on each call, so outside a listening run a saved change counts from
  // the next command on.
  return state.listening && !state.settings.empty()
             ? state.settings
             : settings::SettingsFromFile(settings::ConfigPath());
}

// "YYYY-MM-DD HH:MM:SS" in local time; empty for 0.
Text TimeText(int64_t seconds) {
  // Negative times also give the empty text, as does a time the C library cannot convert.
  if (seconds <= 0) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
#ifdef _WIN32
  // The two variants take their arguments in opposite order and report failure differently. Both
  // fill the caller's own tm, so threads share no static buffer.
  if (localtime_s(&tm, &t) != 0) return {};
#else
  if (localtime_r(&t, &tm) == nullptr) return {};
#endif
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  return DateTimeText(
      LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

Text Outcome(const ListenerState& state) {
  return state.status.empty() ? Gbk(u"（没有结果）") : state.status;
}

}  // namespace

// The services capture this and look up settings at each call, so none of them holds on to an old
// setting. The host pointer and the pacer's address are taken here, however: host and runner must
// exist before this object and outlive it, and o_ must be initialised before desk_.
PluginCommands::PluginCommands(ProcessObjects* objects)
    : o_(objects),
      admin_(HostFriendLister(objects->host.get())),
      desk_(CommandDesk::Services{
          .post = [this](std::function<void()> task) { return Post(std::move(task)); },
          .enabled =
              [this] {
                const FixedSettings s(SettingsInForce(o_->listener->State()));
                return ReadPushNumbers(s).remoteCommands != 0;
              },
          .administrator = [this] { return Administrator(); },
          .status = [this] { return Status(); },
          .pause = [this] { return Pause(); },
          .resume = [this] { return Resume(); },
          .pushNow = [this] { return PushNow(); },
          .send =
              [this](const Text& target, const Text& text) {
                const FixedSettings s(SettingsInForce(o_->listener->State()));
                return o_->gatedSender->SendText(s.Get(Setting::kRobot), target, text, nullptr);
              },
          .secrets =
              [this] {
                const FixedSettings s(SettingsInForce(o_->listener->State()));
                return std::vector<Text>{s.Get(Setting::kSecret)};
              },
          .log =
              [this](const Text& line) {
                const FixedSettings s(SettingsInForce(o_->listener->State()));
                o_->runner->Note(s, line);
              },
          .now = [this] { return o_->clock->NowSeconds(); },
          .pacer = &o_->runner->SendPacer(),
          .keepWaiting =
              [] { return t_commandThread == nullptr || !t_commandThread->StopRequested(); },
      }) {}

// Waiting here lets a running task finish while the members it uses still exist.
PluginCommands::~PluginCommands() { Stop(/*wait=*/true); }

void PluginCommands::Offer(const MsgEvent& event) {
  desk_.Offer(event.fromWxid, event.finalFromWxid, event.msg);
}

// Returns false when closed or when the thread cannot start; a failed start leaves thread_ empty,
// so the next task tries again.
bool PluginCommands::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return false;
  if (!thread_) {
    auto thread = std::make_unique<TaskThread>();
    if (!thread->Start()) return false;
    thread_ = std::move(thread);
  }
  TaskThread* thread = thread_.get();
  // The raw pointer stays valid because Stop joins the thread before destroying it.
  return thread_->Post([thread, task = std::move(task)] {
    t_commandThread = thread;
    task();
    t_commandThread = nullptr;
  });
}

void PluginCommands::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = false;
}

// Without wait the thread object stays in thread_, so that a later call with wait can still join
// it. A call with wait must not come from the command thread, which would then join itself.
void PluginCommands::Stop(bool wait) {
  std::unique_ptr<TaskThread> ending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    if (!thread_) return;
    thread_->RequestStop();
    if (!wait) return;
    ending = std::move(thread_);
  }
  // Joined outside the lock: a task that is still running may call Post, which needs the mutex and
  // would otherwise deadlock.
  ending->Join();
}

bool PluginCommands::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !thread_ || !thread_->Running();
}

Text PluginCommands::Administrator() {
  const ListenerState state = o_->listener->State();
  const FixedSettings s(SettingsInForce(state));
  return admin_.For(s.Get(Setting::kAdmin), s.Get(Setting::kRobot), state.runs).id;
}

// When the groups are not known, returns before touching the standing note, so the earlier one
// remains.
GroupCheck PluginCommands::CheckGroups(const SettingsReader& settings, bool logLater) {
  // Qualified because the plain name would find this member function instead.
  const GroupCheck check =
      xlpush::CheckGroups(settings.Get(Setting::kGroups), settings.Get(Setting::kRobot),
                          HostGroupLister(o_->host.get()));
  if (!check.known) return check;
  const Text missing = MissingGroupsText(check);
  // Set even when empty, which replaces a note about groups that are no longer missing.
  o_->runner->SetStandingNote(missing);
  if (!missing.empty()) settings.ShowStatus(missing);
  std::vector<Text> lines{Gbk(u"推送群：") + NamedGroupsText(check)};
  if (!missing.empty()) lines.push_back(missing);
  if (!logLater) {
    for (const Text& line : lines) o_->runner->Note(settings, line);
    return check;
  }
  ListenerSettings copy;
  // The caller's reader may be gone when the task runs, so the settings are copied. A further
  // setting needed for these notes must be added to this list.
  for (const Setting key : {Setting::kLog, Setting::kSecret, Setting::kGroups, Setting::kRobot}) {
    copy[key] = settings.Get(key);
  }
  Post([this, copy = std::move(copy), lines = std::move(lines)] {
    const FixedSettings s(copy);
    for (const Text& line : lines) o_->runner->Note(s, line);
  });
  return check;
}

StatusFacts PluginCommands::Status() {
  const ListenerState state = o_->listener->State();
  const FixedSettings s(SettingsInForce(state));
  StatusFacts f;
  f.listening = state.listening;
  f.since = TimeText(state.since);
  f.lastCycle = TimeText(state.lastCycle);
  f.lastStatus = state.status;
  const int64_t now = o_->clock->NowSeconds();
  const int32_t interval = ListenerIntervalMilliseconds(s.Get(Setting::kInterval));
  // Milliseconds are rounded up to whole seconds: an interval of 90500 gives a period of 91.
  if (state.listening && interval > 0) {
    // Ticks keep their rhythm from the start.
    const int64_t period = (interval + 999) / 1000;
    // A clock set back behind the start counts as 0 elapsed.
    const int64_t elapsed = state.since > 0 && now > state.since ? now - state.since : 0;
    // With period 91 and 200 seconds elapsed, 200 % 91 = 18 leaves 73. On an exact multiple the
    // result is the full period, never 0.
    f.nextCycleIn = period - elapsed % period;
  }
  f.pushedToday = o_->heartbeat->PushedToday();
  Outbox outbox;
  if (o_->outbox->Read(&outbox)) f.waiting = outbox.Waiting();
  f.streak = AdminAlert(SystemFileSystem(), CycleRunner::StatePath(files::RunDirectory())).Streak();
  if (state.listening && state.robotLoggedIn) {
    f.robotLoggedIn = state.robotLoggedIn;
  } else {
    // Outside a listening run the stored login state is not used and the host is asked; an unknown
    // answer leaves the field at its default.
    const RobotPresence presence = AskRobotPresence(*o_->host, s.Get(Setting::kRobot));
    if (presence != RobotPresence::kUnknown) f.robotLoggedIn = presence == RobotPresence::kLoggedIn;
  }
  // Calls the free function, so asking for the status changes no standing note and logs nothing.
  const GroupCheck check = xlpush::CheckGroups(s.Get(Setting::kGroups), s.Get(Setting::kRobot),
                                               HostGroupLister(o_->host.get()));
  f.groups = NamedGroupsText(check);
  f.missingGroups = MissingGroupsText(check);
  return f;
}

Text PluginCommands::Pause() {
  Listener& listener = *o_->listener;
  const bool was = listener.Listening();
  // Not waiting keeps a cycle in progress from holding up the reply.
  listener.Stop(/*wait=*/false);
  std::string error;
  // Written even when nothing was listening; a failed write leaves the pause in force and adds a
  // warning to the reply.
  const bool saved = settings::WriteListening(settings::ConfigPath(), false, &error);
  Text reply = Gbk(was ? u"已暂停推送：监听已停止，重启后也不会自动恢复；发“恢复推送”继续"
                       : u"已暂停推送：本来就没有在监听");
  if (!saved) reply += Gbk(u"（配置.ini 未能写入：") + Text(error) + Gbk(u"，重启后可能恢复监听）");
  return reply;
}

Text PluginCommands::Resume() {
  Listener& listener = *o_->listener;
  const ListenerState before = listener.State();
  if (before.listening) {
    return Gbk(u"正在监听（自 ") + TimeText(before.since) + Gbk(u" 起），无需恢复");
  }
  const Text path = settings::ConfigPath();
  std::string error;
  const bool saved = settings::WriteListening(path, true, &error);
  if (!listener.Start(settings::SettingsFromFile(path), Gbk(u"管理员恢复推送"))) {
    return Gbk(u"未能恢复推送：监听无法开始");
  }
  Text reply = Gbk(u"已恢复推送");
  if (!saved) reply += Gbk(u"（配置.ini 未能写入：") + Text(error) + Gbk(u"，重启后不会自动恢复）");
  // The count dates from before Start, so a first cycle that ends quickly is not missed.
  if (!WaitForCycle(before.cycles)) return reply + Gbk(u"，第一次推送还没有结束");
  return reply + Gbk(u"。第一次推送：") + Outcome(listener.State());
}

Text PluginCommands::PushNow() {
  Listener& listener = *o_->listener;
  const ListenerState before = listener.State();
  if (!before.listening) return Gbk(u"未在监听，没有推送；发“恢复推送”开始监听");
  if (before.cycleRunning || o_->runner->Running()) return Gbk(u"正在推送，稍后再试");
  // Listening may have ended since the snapshot was taken, hence the same reply as above.
  if (!listener.CycleNow()) return Gbk(u"未在监听，没有推送；发“恢复推送”开始监听");
  if (!WaitForCycle(before.cycles)) return Gbk(u"已开始推送，还没有结束");
  return Gbk(u"立即推送：") + Outcome(listener.State());
}

// Returns true once a cycle beyond the given count has ended: with 4, when the count is 5 or more
// and none is running. Off the command thread it returns false at once.
bool PluginCommands::WaitForCycle(int cycles) {
  // A cycle is bounded by its requests' timeouts and the pauses between its sends; the reply
  // waits for it as long as the plug-in is enabled.
  while (t_commandThread != nullptr) {
    const ListenerState state = o_->listener->State();
    // Tested before listening, so a cycle that finished just as listening ended still counts.
    if (state.cycles > cycles && !state.cycleRunning) return true;
    if (!state.listening) return false;
    if (!t_commandThread->Sleep(std::chrono::milliseconds(100))) return false;
  }
  return false;
}

}  // namespace xlpush
