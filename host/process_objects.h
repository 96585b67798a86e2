// The process-wide objects of the plug-in, held in one struct of owning pointers. Module start-up
// creates them in this order and unload releases them in the same order:
//   1. the shared ScriptJson object of the push cycle (created empty),
//   2. the HostApi object,
//   3. the PluginInfo record (empty until Qx_Info),
//   4. the push cycle's services: the request operations, the forum client and the link service
//      over them, the sender over HostApi, the id
//      ledger and the outbox in the run directory, the clock, the random source and the cycle
//      runner over them (status line, log, alerts, pacing),
//   5. the listener (push/listener.h) over the runner, with the heartbeat file it keeps; no
//      thread runs until the host enables the plug-in. Released first, and only when no thread
//      of it is left: a host that unloads the plug-in without Qx_EventDisable leaves the objects
//      in place (the entry point may not wait for a thread),
//   6. the administrator's commands (host/plugin_commands.h) over all of them, with their own
//      thread (started by the first command); released before the listener, on the same terms.
// together with the current information text that Qx_Info hands the host (released last).
//
// They are plain heap objects owned here: nothing depends on the order in which the runtime runs
// static constructors, and nothing is left to run after unload.
#pragma once

#include <memory>
#include <random>

#include "base/text.h"
#include "push/push_services.h"

namespace xlpush {

class CycleRunner;
class PluginCommands;
class HeartbeatFile;
class WebForumClient;
class WeChatLinkService;
class HostApi;
class Listener;
class RobotGatedSender;
class HostLibrary;
class HostSender;
class IdLedger;
class OutboxFile;
class ScriptJson;
class SystemClock;
class WebRequestOperations;
struct PluginInfo;

struct ProcessObjects {
  ProcessObjects();
  ~ProcessObjects();  // releases in the order of creation
  ProcessObjects(const ProcessObjects&) = delete;
  ProcessObjects& operator=(const ProcessObjects&) = delete;

  std::unique_ptr<ScriptJson> scriptJson;
  std::unique_ptr<HostApi> host;
  std::unique_ptr<PluginInfo> info;
  std::unique_ptr<WebRequestOperations> requests;
  std::unique_ptr<WebForumClient> forum;     // over requests and scriptJson
  std::unique_ptr<WeChatLinkService> links;  // over requests and scriptJson
  std::unique_ptr<HostSender> sender;
  std::unique_ptr<IdLedger> ledger;
  std::unique_ptr<OutboxFile> outbox;
  std::unique_ptr<SystemClock> clock;
  std::unique_ptr<std::mt19937_64> random;
  // Sends through the host, except while the robot is known to be logged out.
  std::unique_ptr<RobotGatedSender> gatedSender;
  // Runs the cycles with the services above: one at a time, with the status line, the log, the
  // alerts and the pacing of every send.
  std::unique_ptr<CycleRunner> runner;
  std::unique_ptr<HeartbeatFile> heartbeat;
  std::unique_ptr<Listener> listener;
  std::unique_ptr<PluginCommands> commands;
  Text weChatApiBase;
  std::unique_ptr<Text> infoText;
};

// Module start-up: determines the run directory, then creates the objects. `library` is the
// host library HostApi calls (nullptr: the system's). Objects that already exist are kept.
void CreateProcessObjects(HostLibrary* library = nullptr);

// Unload: releases the objects in their order of creation and lets the host library go.
void ReleaseProcessObjects();

// The objects. Used before start-up (in a test binary that links the components directly), an
// accessor first creates the objects with the system's host library.
ScriptJson& SharedScriptJson();
HostApi& Host();
PluginInfo& ThePluginInfo();
Listener& ProcessListener();

// The administrator's commands.
PluginCommands& ProcessCommands();

// The push cycle's services wired to the process's objects; the settings reader and the observer
// are left for the caller to set.
PushServices ProcessPushServices();

// The process's cycle runner.
CycleRunner& ProcessCycleRunner();

// The WeChat server API base: `override` when it is not empty (a development switch), else the
// build's XL_WECHAT_API_BASE. No trailing slash.
Text ChooseWeChatApiBase(const Text& override);

// Qx_Info: fills PluginInfo, makes sure the data directory exists, and keeps the freshly built
// information text as the current one (the previous one is released). The pointer stays valid
// until the next call or unload.
const char* RefreshInfoText();

// The current information text; "" before the first Qx_Info.
const char* CurrentInfoText();

}  // namespace xlpush
