// Names of the settings window's controls (GBK), shared by the form, the configuration file and
// the listening control.
#pragma once

#include <array>

#include "platform/gbk.h"
#include "push/settings_reader.h"

namespace xlpush::controls {

inline Text DomainBox() { return Gbk(u"编辑框_域名"); }
inline Text VersionBox() { return Gbk(u"编辑框_版本号"); }
inline Text AppIdBox() { return Gbk(u"编辑框_应用ID"); }
inline Text AppidBox() { return Gbk(u"编辑框_APPID"); }
inline Text SecretBox() { return Gbk(u"编辑框_scret"); }
inline Text GroupBox() { return Gbk(u"编辑框_群名"); }
inline Text TailBox() { return Gbk(u"编辑框_尾巴"); }
inline Text RobotBox() { return Gbk(u"编辑框_机器人ID"); }
inline Text AdminBox() { return Gbk(u"编辑框_管理员"); }
inline Text IntervalBox() { return Gbk(u"编辑框_时间"); }
inline Text SaveButton() { return Gbk(u"按钮1"); }
inline Text ListenButton() { return Gbk(u"按钮2"); }
inline Text PushTimer() { return Gbk(u"时钟1"); }
inline Text StatusLabel() { return Gbk(u"标签_状态"); }
inline Text PreviewButton() { return Gbk(u"按钮3"); }
inline Text PreviewLabel() { return Gbk(u"标签_预览"); }

// The boxes locked while listening, in the order they are locked and unlocked. The APPID box
// goes into the token request, so it is locked too, last.
inline std::array<Text, 10> LockedBoxes() {
  return {GroupBox(), TailBox(),  IntervalBox(), DomainBox(), SecretBox(),
          AdminBox(), AppIdBox(), VersionBox(),  RobotBox(),  AppidBox()};
}

// The box that holds a setting of the push cycle.
inline Text BoxOf(Setting setting) {
  switch (setting) {
    case Setting::kForumDomain:
      return DomainBox();
    case Setting::kForumVersion:
      return VersionBox();
    case Setting::kForumAppId:
      return AppIdBox();
    case Setting::kAppid:
      return AppidBox();
    case Setting::kSecret:
      return SecretBox();
    case Setting::kGroups:
      return GroupBox();
    case Setting::kTail:
      return TailBox();
    case Setting::kRobot:
      return RobotBox();
    case Setting::kAdmin:
      return AdminBox();
    case Setting::kInterval:
      return IntervalBox();
    case Setting::kLog:
    case Setting::kAlertCount:
    case Setting::kDryRun:
    case Setting::kCatchUpLimit:
    case Setting::kPostsPerMessage:
    case Setting::kSendInterval:
    case Setting::kRandomInterval:
    case Setting::kRetryAttempts:
    case Setting::kRetryHours:
    case Setting::kOutboxLimit:
    case Setting::kSnippetLength:
    case Setting::kPerMinute:
    case Setting::kPerDay:
    case Setting::kTooOftenPause:
    case Setting::kQuietHours:
    case Setting::kSnippetChars:
    case Setting::kExcludedWords:
    case Setting::kRequiredWords:
    case Setting::kRemoteCommands:
      return Text();  // kept with the window, not in a box (settings/push_settings.h)
  }
  return Text();
}

}  // namespace xlpush::controls
