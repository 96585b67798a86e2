/*
 * Reads and writes the push section by walking two key tables, one of numbers and one of texts.
 * ReadPushSettings gives each table key an entry, so passing its map to WritePushSettings writes
 * the same texts back, defaults included. Values stay text throughout and are not parsed.
 */
#include "settings/push_settings.h"

#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "push/push_numbers.h"

namespace xlpush::settings {
namespace {

// Empty text counts as blank too, since the search then finds nothing.
bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

Text PushSection() { return PushNumbersSection(); }

PushSettingValues ReadPushSettings(const Text& path) {
  PushSettingValues values;
  for (const PushNumberKey& key : PushNumberKeys()) {
    Text text = profile::ReadProfileString(path, PushSection(), PushNumberName(key));
    // Only blankness is tested: "abc" is kept as it stands.
    values[key.setting] = Blank(text) ? Text(std::to_string(key.defaultValue)) : std::move(text);
  }
  for (const PushTextKey& key : PushTextKeys()) {
    Text text = profile::ReadProfileString(path, PushSection(), PushTextName(key));
    values[key.setting] = Blank(text) ? PushTextDefault(key) : std::move(text);
  }
  return values;
}

bool WritePushSettings(const Text& path, const PushSettingValues& values, std::string* error) {
  for (const PushNumberKey& key : PushNumberKeys()) {
    const auto it = values.find(key.setting);
    // The default replaces a missing entry only; an empty text in the map is written as empty.
    const Text value = it != values.end() ? it->second : Text(std::to_string(key.defaultValue));
    std::string reason;
    if (!profile::WriteProfileString(path, PushSection(), PushNumberName(key), value, &reason)) {
      if (error) *error = path + Gbk(u"：") + reason;
      // Keys earlier in the table are already written by then and stay so.
      return false;
    }
  }
  for (const PushTextKey& key : PushTextKeys()) {
    const auto it = values.find(key.setting);
    const Text value = it != values.end() ? it->second : PushTextDefault(key);
    std::string reason;
    if (!profile::WriteProfileString(path, PushSection(), PushTextName(key), value, &reason)) {
      if (error) *error = path + Gbk(u"：") + reason;
      return false;
    }
  }
  return true;
}

}  // namespace xlpush::settings
