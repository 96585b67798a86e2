// The section 推送设置 of 配置.ini: the push cycle's numeric settings, which have no box in the
// window. They are read when the window is created (a missing key, or a text that is not a
// number, takes its default), kept with the window, and written back by the save button with
// their current values, so that operators find every key in the file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "push/settings_reader.h"

namespace xlpush::settings {

struct PushSettingKey {
  Setting setting;
  Text key;  // GBK
  int defaultValue;
};

// The section's name and its keys in the order they are saved.
Text PushSection();
const std::vector<PushSettingKey>& PushSettingKeys();

using PushSettingValues = std::map<Setting, Text>;

// Every key's value as a decimal text.
PushSettingValues ReadPushSettings(const Text& path);

// Writes every key; false on the first failure (*error, GBK, names the file and the reason).
bool WritePushSettings(const Text& path, const PushSettingValues& values, std::string* error);

}  // namespace xlpush::settings
