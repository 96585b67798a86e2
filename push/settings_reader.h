// What the push cycle reads of the live settings. The settings window implements it over its
// boxes; tests implement it over a map. Nothing here knows about controls or files.
#pragma once

#include <functional>
#include <string_view>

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
  kInterval,      // seconds between two cycles while listening (the interval box)
  // Numbers of the section 推送设置 of 配置.ini, as decimal texts (read when the window is
  // created, kept with it, written back by the save button).
  kLog,         // 日志: 1 writes the log, 0 nothing
  kAlertCount,  // 告警次数: failed cycles in a row before the administrator is alerted; 0 never
  kDryRun,      // 试运行: 1 composes and shows but sends and records nothing
  kCatchUpLimit,     // 追赶上限: posts looked at, across pages, for new ones
  kPostsPerMessage,  // 每条最多: posts in one message
  kSendInterval,     // 发送间隔: seconds between two sends
  kRandomInterval,   // 随机间隔: up to this many seconds more between two sends, at random
  kRetryAttempts,    // 重试次数: attempts of one delivery to one group, the first included
  kRetryHours,       // 重试时限: hours after its first attempt a delivery is given up
  kOutboxLimit,      // 发件箱上限: messages the outbox holds at most; beyond, the oldest go
  kSnippetLength,    // 摘要长度: Chinese characters of a post's snippet
  kPerMinute,        // 每分钟最多: sends to groups in any 60 seconds; 0 no cap
  kPerDay,           // 每日最多: sends to groups in a calendar day; 0 no cap
  kTooOftenPause,   // 频繁暂停: minutes without sends to groups after the host says "too often"
  kRemoteCommands,  // 远程命令: 0 turns the administrator's commands by private message off
  // Texts of the section 推送设置, kept and written back like its numbers.
  kSnippetChars,  // 摘要字符: 汉字 (only Chinese characters) or 全部 (letters and signs too)
  kExcludedWords,  // 屏蔽词: a post holding any of these words ("|" between them) is passed over
  kRequiredWords,  // 必含词: when set, only posts holding one of these words are pushed
  kQuietHours,     // 免打扰: "HH:MM-HH:MM" of local time in which nothing is sent to groups
};

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // False once the settings are gone (the window destroyed); a running cycle checks it at each
  // step and stops.
  virtual bool Alive() const = 0;
  // The setting's current text, unchanged; the empty text once the settings are gone.
  virtual Text Get(Setting setting) const = 0;
  // Shows one line (GBK) of what the cycle is doing or did: the settings window's status line.
  // Readers without a place to show it ignore it.
  virtual void ShowStatus(std::string_view /*text*/) const {}
  // False once listening was stopped (or the settings are gone): a cycle pausing between two
  // sends ends there.
  virtual bool Listening() const { return Alive(); }
  // How many times listening has started over these settings: a new value means a new listening
  // run (the administrator's name is looked up again for each).
  virtual int ListeningStarts() const { return 0; }
};

// The cycle a settings window runs on start and on each tick.
using PushCycleFn = std::function<void(const SettingsReader&)>;

}  // namespace xlpush
