/*
 * Moves the listening settings between the ini file, the window's boxes and the map a run takes.
 * SettingsFromFile and SettingsFromBoxes fill the same map from different sources: first the box
 * settings through ForEachBoxSetting, then the push settings on top. SaveBoxes writes what the
 * window holds, while WriteListening touches only the two flags, so recording a start takes both
 * calls.
 */
#include "settings/listening_state.h"

#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "settings/config_file.h"
#include "settings/control_names.h"

namespace xlpush::settings {
namespace {

Text ListeningKey() { return Gbk(u"监听中"); }
Text AutoResumeKey() { return Gbk(u"自动监听"); }

// Strips spaces only, so " 1 " reads as "1" while a tab stays and spoils the match.
Text Trimmed(Text text) {
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The box settings in the order of the file's keys.
template <typename Each>
void ForEachBoxSetting(Each&& each) {
  for (const Setting setting : {Setting::kForumDomain, Setting::kForumVersion, Setting::kForumAppId,
                                Setting::kAppid, Setting::kSecret, Setting::kGroups, Setting::kTail,
                                Setting::kRobot, Setting::kAdmin, Setting::kInterval}) {
    each(setting, controls::BoxOf(setting));
  }
}

}  // namespace

SavedListening ReadSavedListening(const Text& path) {
  SavedListening saved;
  // Only "1" means on, so a missing key or "01" means off. The next flag is compared with "0"
  // instead, so there the same texts mean on.
  saved.listening = Trimmed(profile::ReadProfileString(path, PushSection(), ListeningKey())) == "1";
  saved.autoResume =
      Trimmed(profile::ReadProfileString(path, PushSection(), AutoResumeKey())) != "0";
  return saved;
}

bool WriteListening(const Text& path, bool listening, std::string* error) {
  std::string reason;
  bool ok = profile::WriteProfileString(path, PushSection(), ListeningKey(), listening ? "1" : "0",
                                        &reason);
  // A value already there is kept, so an operator's "0" survives later starts and stops.
  if (ok && profile::ReadProfileString(path, PushSection(), AutoResumeKey()).empty()) {
    ok = profile::WriteProfileString(path, PushSection(), AutoResumeKey(), "1", &reason);
  }
  if (!ok && error != nullptr) *error = path + Gbk(u"：") + reason;
  return ok;
}

ListenerSettings SettingsFromFile(const Text& path) {
  const ConfigValues values = ReadConfig(path);
  ListenerSettings settings;
  ForEachBoxSetting([&](Setting setting, const Text& box) {
    // The control name links the two tables: a setting takes the value of the config key with the
    // same box, and stays out of the map when no key has it.
    for (size_t i = 0; i < kConfigKeyCount; ++i) {
      if (ConfigKeys()[i].box == box) settings[setting] = values[i];
    }
  });
  for (const auto& [setting, value] : ReadPushSettings(path)) settings[setting] = value;
  return settings;
}

ListenerSettings SettingsFromBoxes(const ui::WindowView& view, const PushSettingValues& numbers) {
  ListenerSettings settings;
  ForEachBoxSetting([&](Setting setting, const Text& box) {
    const Text text = view.GetText(box);
    // The line breaks typed into the tail box reach the cycle as the file holds them.
    settings[setting] = setting == Setting::kTail ? TailForFile(text) : text;
  });
  // Applied last, so a setting present in both places takes the value kept in `numbers`.
  for (const auto& [setting, value] : numbers) settings[setting] = value;
  return settings;
}

bool SaveBoxes(const ui::WindowView& view, const Text& path, const PushSettingValues& numbers,
               std::string* error) {
  ConfigValues values;
  for (size_t i = 0; i < kConfigKeyCount; ++i) values[i] = view.GetText(ConfigKeys()[i].box);
  std::string reason;
  // The second write runs only if the first succeeded; when the second fails, the boxes are
  // already in the file and stay there.
  const bool ok = WriteConfig(path, values, &reason) && WritePushSettings(path, numbers, &reason);
  if (!ok && error != nullptr) *error = reason;
  return ok;
}

}  // namespace xlpush::settings
