#include "host/plugin_listener.h"

#include "host/process_objects.h"
#include "platform/gbk.h"
#include "settings/config_file.h"
#include "settings/listening_state.h"

namespace xlpush {

Listener& PluginListener() { return ProcessListener(); }

ListenerLink PluginListenerLink() {
  ListenerLink link;
  link.listener = &PluginListener();
  return link;
}

void ResumeListening() {
  Listener& listener = PluginListener();
  if (listener.Listening()) return;  // enabled twice: the run goes on
  const Text path = settings::ConfigPath();
  const settings::SavedListening saved = settings::ReadSavedListening(path);
  if (!saved.listening || !saved.autoResume) return;
  listener.Start(settings::SettingsFromFile(path), Gbk(u"自动恢复监听"));
}

void StopListeningAndWait() { PluginListener().Stop(/*wait=*/true); }

void OnAccountEvent(const WeChatEvent& event) { PluginListener().AccountEvent(event.wxid); }

}  // namespace xlpush
