// What a restart needs to resume listening, kept in 配置.ini beside the other settings: the key
// 监听中 of section 推送设置 (1 while the operator has listening on; written when the operator
// starts or stops it, never when the host disables the plug-in) and 自动监听 (default 1; 0 turns
// the resume at the host's enable off). And the settings a listening run takes: from the window's
// boxes when the operator starts it, from the file when it resumes.
#pragma once

#include <string>

#include "base/text.h"
#include "platform/window_toolkit.h"
#include "push/listener.h"
#include "settings/push_settings.h"

namespace xlpush::settings {

struct SavedListening {
  bool listening = false;  // 监听中 = 1
  bool autoResume = true;  // 自动监听 is not 0 (missing, empty or any other text: on)
};

SavedListening ReadSavedListening(const Text& path);

// Writes 监听中 (and 自动监听 with its current value when the file lacks it, so that operators find
// the key). False on failure, *error (GBK) then names the file and the reason.
bool WriteListening(const Text& path, bool listening, std::string* error);

// The settings of a run from the file: the ten keys (the AppSecret in plain form), the numbers
// of 推送设置 and the interval.
ListenerSettings SettingsFromFile(const Text& path);

// The settings of a run from the window: the boxes' current texts and the numbers kept with it.
ListenerSettings SettingsFromBoxes(const ui::WindowView& view, const PushSettingValues& numbers);

// Writes the boxes (as the save button does, without its message box) and the numbers. False on
// the first failure, *error (GBK) receiving the reason.
bool SaveBoxes(const ui::WindowView& view, const Text& path, const PushSettingValues& numbers,
               std::string* error);

}  // namespace xlpush::settings
