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

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // False once the settings are gone (the window destroyed); a running cycle checks it at each
  // step and stops.
  virtual bool Alive() const = 0;
  // The setting's current text, unchanged; the empty text once the settings are gone.
  virtual Text Get(Setting setting) const = 0;
};

// The cycle a settings window runs on start and on each tick.
using PushCycleFn = std::function<void(const SettingsReader&)>;

}  // namespace xlpush
