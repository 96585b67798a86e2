// The section 推送设置 of 配置.ini in the window: the push cycle's numeric settings, which have no
// box. The window reads their texts when it is created (a missing or blank key as its default),
// keeps them with it, and writes them back unchanged by the save button, so that operators find
// every key in the file and a value the cycle does not take as written is not replaced behind
// their back. Keys, defaults and what each text means are push/push_numbers.h's: the cycle reads
// the texts through it, and says so when a value is not taken as written.
#pragma once

#include <map>
#include <string>

#include "base/text.h"
#include "push/settings_reader.h"

namespace xlpush::settings {

// The section's name.
Text PushSection();

using PushSettingValues = std::map<Setting, Text>;

// Every key's text as the file has it; a missing or blank key gives its default's text.
PushSettingValues ReadPushSettings(const Text& path);

// Writes every key; false on the first failure (*error, GBK, names the file and the reason).
bool WritePushSettings(const Text& path, const PushSettingValues& values, std::string* error);

}  // namespace xlpush::settings
