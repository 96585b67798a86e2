// What the push cycle reads of the live settings. The settings window implements it over its
// boxes; tests implement it over a map. Nothing here knows about controls or files.
#pragma once

#include <functional>

#include "base/text.h"

namespace xlpush {

// The texts the cycle reads, each the current text of one settings box.
enum class Setting {
  kForumDomain,   // forum base address, no trailing slash
  kForumVersion,  // forum version value ("version")
  kForumAppId,    // forum application id ("much_id")
  kAppid,         // the mini-program's APPID
  kSecret,        // the mini-program's AppSecret
  kGroups,        // target group ids separated by "|"
  kTail,          // tail text of the message
  kRobot,         // robot account id
  kAdmin,         // administrator's WeChat name or id
};

// The numbers of section 推送设置 of 配置.ini, read when the window is created and kept with it.
// A missing key, or a text that is no number in range, takes the default.
struct PushSettings {
  int catchUpLimit = 20;     // 追赶上限: posts looked at, across pages, for new ones
  int postsPerMessage = 10;  // 每条最多: posts in one message (at least 1)
  int sendInterval = 3;      // 发送间隔: seconds between two sends
  int randomInterval = 2;    // 随机间隔: up to this many seconds more, at random
  int retryAttempts = 5;  // 重试次数: attempts of one delivery, the first included (at least 1)
  int retryHours = 24;    // 重试时限: hours after its first attempt a delivery is given up
};

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // False once the settings are gone (the window destroyed); a running cycle checks it at each
  // step and stops.
  virtual bool Alive() const = 0;
  // The setting's current text, unchanged; the empty text once the settings are gone.
  virtual Text Get(Setting setting) const = 0;
  // The numbers of 推送设置.
  virtual PushSettings Numbers() const { return {}; }
  // False once listening was stopped (or the settings are gone): a cycle pausing between two
  // sends ends there.
  virtual bool Listening() const { return Alive(); }
};

// The cycle a settings window runs on start and on each tick.
using PushCycleFn = std::function<void(const SettingsReader&)>;

}  // namespace xlpush
