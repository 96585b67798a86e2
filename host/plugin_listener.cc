#include "host/plugin_listener.h"

#include "host/plugin_commands.h"
#include "host/preview_for_window.h"
#include "host/process_objects.h"
#include "platform/gbk.h"
#include "push/cycle_runner.h"
#include "push/failure_texts.h"
#include "settings/config_file.h"
#include "settings/listening_checks.h"
#include "settings/listening_state.h"

namespace xlpush {

Listener& PluginListener() { return ProcessListener(); }

ListenerLink PluginListenerLink() {
  ListenerLink link;
  link.listener = &PluginListener();
  link.preview = &PluginPreview();
  link.saved = [](const ListenerSettings& saved) {
    return MissingGroupsText(
        ProcessCommands().CheckGroups(FixedSettings(saved), /*logLater=*/true));
  };
  return link;
}

void ResumeListening() {
  ProcessCommands().Open();
  Listener& listener = PluginListener();
  if (listener.Listening()) return;  // enabled twice: the run goes on
  const Text path = settings::ConfigPath();
  const settings::SavedListening saved = settings::ReadSavedListening(path);
  if (!saved.listening || !saved.autoResume) return;
  const ListenerSettings values = settings::SettingsFromFile(path);
  // Checked as a start by the operator is: a finding that blocks keeps it from resuming.
  const auto findings =
      settings::CheckListening(settings::ListeningTextsOf(settings::ReadConfig(path)));
  if (settings::AnyBlocking(findings)) {
    ProcessCycleRunner().Note(FixedSettings(values),
                              Say(Words::kNotResumed, {settings::JoinFindings(findings)}));
    return;
  }
  listener.Start(values, Say(Words::kResumed));
}

void StopListeningAndWait() {
  // The commands first: one may be waiting for a cycle of the listener.
  ProcessCommands().Stop(/*wait=*/true);
  PluginListener().Stop(/*wait=*/true);
  PluginPreview().StopAndWait();
}

void OnMessageEvent(const MsgEvent& event) { ProcessCommands().Offer(event); }

void OnAccountEvent(const WeChatEvent& event) { PluginListener().AccountEvent(event.wxid); }

}  // namespace xlpush
