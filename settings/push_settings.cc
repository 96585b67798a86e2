#include "settings/push_settings.h"

#include "platform/gbk.h"
#include "platform/profile_file.h"

namespace xlpush::settings {
namespace {

// A decimal number with an optional sign and surrounding blanks; false for anything else.
bool ParseNumber(std::string_view text, int* out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  *out = negative ? -value : value;
  return true;
}

}  // namespace

Text PushSection() { return Gbk(u"推送设置"); }

const std::vector<PushSettingKey>& PushSettingKeys() {
  static const auto* keys = new std::vector<PushSettingKey>{
      {Setting::kLog, Gbk(u"日志"), 1},
      {Setting::kAlertCount, Gbk(u"告警次数"), 3},
      {Setting::kDryRun, Gbk(u"试运行"), 0},
      {Setting::kCatchUpLimit, Gbk(u"追赶上限"), 20},
      {Setting::kPostsPerMessage, Gbk(u"每条最多"), 10},
      {Setting::kSendInterval, Gbk(u"发送间隔"), 3},
      {Setting::kRandomInterval, Gbk(u"随机间隔"), 2},
      {Setting::kRetryAttempts, Gbk(u"重试次数"), 5},
      {Setting::kRetryHours, Gbk(u"重试时限"), 24},
      {Setting::kOutboxLimit, Gbk(u"发件箱上限"), 200},
  };
  return *keys;
}

PushSettingValues ReadPushSettings(const Text& path) {
  PushSettingValues values;
  for (const PushSettingKey& k : PushSettingKeys()) {
    int value = k.defaultValue;
    if (!ParseNumber(profile::ReadProfileString(path, PushSection(), k.key), &value) || value < 0) {
      value = k.defaultValue;
    }
    values[k.setting] = std::to_string(value);
  }
  return values;
}

bool WritePushSettings(const Text& path, const PushSettingValues& values, std::string* error) {
  for (const PushSettingKey& k : PushSettingKeys()) {
    const auto it = values.find(k.setting);
    const Text value = it != values.end() ? it->second : Text(std::to_string(k.defaultValue));
    std::string reason;
    if (!profile::WriteProfileString(path, PushSection(), k.key, value, &reason)) {
      if (error) *error = path + Gbk(u"：") + reason;
      return false;
    }
  }
  return true;
}

}  // namespace xlpush::settings
