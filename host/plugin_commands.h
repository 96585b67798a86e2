// The administrator's commands (push/command_desk.h) wired to the plug-in: the listener, the
// cycle runner and its pacer, the host's friend and group lists, 配置.ini.
//
// Threads: Offer runs on the host's thread (the message event) and only parses and queues. The
// commands run one at a time on a thread of their own (platform/task_thread.h), started with the
// first command; a command waits there for the cycle it asked for (恢复推送, 立即推送) before it
// replies. Stop with waiting (Qx_EventDisable, Qx_EventUninstall) ends a command's wait at once
// and joins the thread; Open (Qx_EventEnable) lets commands in again.
#pragma once

#include <memory>
#include <mutex>

#include "host/host_events.h"
#include "push/admin_alert.h"
#include "push/command_desk.h"
#include "push/group_check.h"
#include "push/settings_reader.h"

namespace xlpush {

struct ProcessObjects;
class TaskThread;

class PluginCommands {
 public:
  // Over the process's objects, which must outlive it.
  explicit PluginCommands(ProcessObjects* objects);
  ~PluginCommands();  // stops and joins
  PluginCommands(const PluginCommands&) = delete;
  PluginCommands& operator=(const PluginCommands&) = delete;

  // A received message (Qx_EventGroupMsg); returns at once.
  void Offer(const MsgEvent& event);

  // Commands are taken (again).
  void Open();
  // No more commands; the one running ends its wait. With `wait`, returns once the thread ended.
  void Stop(bool wait);
  // True when no thread of the commands exists.
  bool Idle();

  // The group box of `settings` against the robot's groups: the groups it is not in go on the
  // status line (settings.ShowStatus, and after every cycle's) and into the log, the names beside
  // the ids into the log. Any thread but the host's event thread (it asks the host). The log lines
  // are written on the commands' thread when `logLater` (the window's thread must not wait for a
  // cycle's end), else at once. An unreadable answer changes nothing.
  GroupCheck CheckGroups(const SettingsReader& settings, bool logLater);

 private:
  bool Post(std::function<void()> task);
  Text Administrator();
  StatusFacts Status();
  Text Pause();
  Text Resume();
  Text PushNow();
  // Waits on the commands' thread until the listener ended a cycle after `cycles` (or stopped).
  bool WaitForCycle(int cycles);

  ProcessObjects* o_;
  std::mutex mutex_;  // guards thread_ and closed_
  std::unique_ptr<TaskThread> thread_;
  bool closed_ = false;
  AdminContact admin_;  // the commands' thread only
  CommandDesk desk_;
};

}  // namespace xlpush
