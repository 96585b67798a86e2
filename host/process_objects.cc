#include "host/process_objects.h"

#include <cstdlib>
#include <functional>
#include <random>

#include "formats/script_json.h"
#include "host/host_api.h"
#include "host/host_sender.h"
#include "host/plugin_commands.h"
#include "host/plugin_info.h"
#include "host/robot_presence.h"
#include "platform/dev_switches.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/host_library.h"
#include "push/cycle_runner.h"
#include "push/forum_client.h"
#include "push/heartbeat.h"
#include "push/ledger.h"
#include "push/link_service.h"
#include "push/listener.h"
#include "push/outbox.h"
#include "push/system_services.h"

#ifndef XL_WECHAT_API_BASE
#define XL_WECHAT_API_BASE "https://api.weixin.qq.com"
#endif

namespace xlpush {
namespace {

ProcessObjects* g_objects = nullptr;

// The development override of the WeChat API base; empty in normal use and in shipped builds.
Text WeChatApiBaseOverride() { return Text(dev::WeChatApiBase()); }

// A number in [0, bound) from the process's generator, for the random part of the send pauses.
std::function<int64_t(int64_t)> RandomBelow(std::mt19937_64* random) {
  // The distribution includes both ends, hence bound - 1: a bound of 5 gives 0 to 4. It also needs
  // a non-empty range, so a bound of zero or less gives 0 without drawing. The function borrows
  // the generator and must not be called after release.
  return [random](int64_t bound) {
    return bound > 0 ? std::uniform_int_distribution<int64_t>(0, bound - 1)(*random) : 0;
  };
}

// An accessor used after a release also lands here and builds a fresh set.
ProcessObjects& Objects() {
  if (g_objects == nullptr) CreateProcessObjects();
  return *g_objects;
}

// The listener's services over the process's objects. Everything here runs on the listener's
// thread, one cycle at a time.
Listener::Services ListenerServices(ProcessObjects* o) {
  Listener::Services s;
  s.cycle = [o](const SettingsReader& settings) { return o->runner->Run(settings); };
  s.presence = [o](const Text& robot) {
    const RobotPresence presence = AskRobotPresence(*o->host, robot);
    o->gatedSender->SetLoggedOut(presence == RobotPresence::kLoggedOut);
    return presence;
  };
  s.robotAway = [o](const SettingsReader& settings, const CycleReport& report) {
    o->runner->Hold(settings, report.failure);
  };
  s.started = [o](const SettingsReader& settings, const Text& note) {
    if (!note.empty()) o->runner->Note(settings, note);
    // The group box against the robot's groups, at every start.
    if (o->commands) o->commands->CheckGroups(settings, /*logLater=*/false);
  };
  s.timerMilliseconds =
      static_cast<int32_t>(std::strtol(dev::TimerMilliseconds().c_str(), nullptr, 10));
  s.now = [o] { return o->clock->NowSeconds(); };
  s.changed = [o](const ListenerState& state) { o->heartbeat->Write(state); };
  return s;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the types,
// and unique_ptr needs them complete to delete them.
ProcessObjects::ProcessObjects() = default;

ProcessObjects::~ProcessObjects() {
  commands.reset();  // first: its thread uses the others
  listener.reset();
  heartbeat.reset();
  scriptJson.reset();
  host.reset();
  info.reset();
  requests.reset();
  forum.reset();
  links.reset();
  sender.reset();
  ledger.reset();
  outbox.reset();
  clock.reset();
  random.reset();
  runner.reset();
  gatedSender.reset();
  infoText.reset();
}

void CreateProcessObjects(HostLibrary* library) {
  // The run directory is determined once, now, before anything else needs it; every file the
  // cycle keeps lies in it or below it.
  const Text runDirectory = files::RunDirectory();
  FileSystem& fileSystem = SystemFileSystem();
  if (g_objects == nullptr) g_objects = new ProcessObjects();
  ProcessObjects& o = *g_objects;
  if (!o.scriptJson) o.scriptJson = std::make_unique<ScriptJson>();
  if (!o.host) o.host = std::make_unique<HostApi>(library);
  if (!o.info) o.info = std::make_unique<PluginInfo>();
  if (!o.requests) o.requests = std::make_unique<WebRequestOperations>();
  o.weChatApiBase = ChooseWeChatApiBase(WeChatApiBaseOverride());
  if (!o.forum) o.forum = std::make_unique<WebForumClient>(o.requests.get(), o.scriptJson.get());
  if (!o.links) {
    o.links =
        std::make_unique<WeChatLinkService>(o.requests.get(), o.scriptJson.get(), o.weChatApiBase);
  }
  if (!o.sender) o.sender = std::make_unique<HostSender>(o.host.get());
  if (!o.ledger) {
    o.ledger = std::make_unique<IdLedger>(fileSystem, files::JoinPath(runDirectory, "id.txt"));
  }
  if (!o.outbox) {
    o.outbox =
        std::make_unique<OutboxFile>(fileSystem, files::JoinPath(runDirectory, "outbox.txt"));
  }
  if (!o.clock) o.clock = std::make_unique<SystemClock>();
  if (!o.random) o.random = std::make_unique<std::mt19937_64>(std::random_device()());
  if (!o.gatedSender) o.gatedSender = std::make_unique<RobotGatedSender>(o.sender.get());
  if (!o.runner) {
    o.runner = std::make_unique<CycleRunner>(
        CycleRunner::Options{.services = ProcessPushServices(),
                             .files = &fileSystem,
                             .runDirectory = runDirectory,
                             .friends = HostFriendLister(o.host.get()),
                             .randomBelow = RandomBelow(o.random.get())});
  }
  if (!o.heartbeat) {
    SystemClock* clock = o.clock.get();
    o.heartbeat = std::make_unique<HeartbeatFile>(
        fileSystem, HeartbeatFile::Options{.runDirectory = runDirectory,
                                           .outbox = o.outbox.get(),
                                           .now = [clock] { return clock->NowSeconds(); }});
  }
  if (!o.listener) o.listener = std::make_unique<Listener>(ListenerServices(&o));
  if (!o.commands) o.commands = std::make_unique<PluginCommands>(&o);
}

void ReleaseProcessObjects() {
  if (g_objects != nullptr && ((g_objects->listener && !g_objects->listener->Idle()) ||
                               (g_objects->commands && !g_objects->commands->Idle()))) {
    // Still listening: the host unloads without having disabled the plug-in. Waiting for the
    // thread here could hang the loader; it is asked to stop and what it uses is left alone.
    if (g_objects->commands) g_objects->commands->Stop(/*wait=*/false);
    g_objects->listener->Stop(/*wait=*/false);
    g_objects = nullptr;
    return;
  }
  delete g_objects;
  g_objects = nullptr;
  ReleaseSystemHostLibrary();
}

ScriptJson& SharedScriptJson() { return *Objects().scriptJson; }

HostApi& Host() { return *Objects().host; }

PluginInfo& ThePluginInfo() { return *Objects().info; }

Listener& ProcessListener() { return *Objects().listener; }

PluginCommands& ProcessCommands() { return *Objects().commands; }

PushServices ProcessPushServices() {
  ProcessObjects& o = Objects();
  PushServices services;
  services.forum = o.forum.get();
  services.links = o.links.get();
  services.sender = o.gatedSender.get();
  services.ledger = o.ledger.get();
  services.outbox = o.outbox.get();
  services.clock = o.clock.get();
  return services;
}

CycleRunner& ProcessCycleRunner() { return *Objects().runner; }

Text ChooseWeChatApiBase(const Text& override) {
  return override.empty() ? Text(XL_WECHAT_API_BASE) : override;
}

const char* RefreshInfoText() {
  PluginInfo& info = ThePluginInfo();
  FillPluginInfo(&info);
  const Text run_dir = files::RunDirectory();
  EnsureDataDirectory(run_dir, info);
  // The new text is built in full before the old one is freed, so a failure while building leaves
  // the pointer given out earlier valid.
  auto fresh = std::make_unique<Text>(InfoText(info));
  Objects().infoText = std::move(fresh);
  return Objects().infoText->c_str();
}

const char* CurrentInfoText() {
  // Reads g_objects directly instead of through Objects(), so that merely asking for the text does
  // not create the objects.
  return g_objects != nullptr && g_objects->infoText ? g_objects->infoText->c_str() : "";
}

}  // namespace xlpush
