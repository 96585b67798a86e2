// The numbers of the section 推送设置 of 配置.ini, read in one place: their keys, defaults and
// limits, and what a text that is not a number in range becomes. The window carries the texts as
// the file has them (a missing key as its default) and writes them back unchanged; the cycle, the
// pacer and the watch read them through ReadPushNumbers only, so they all take the same value.
//
// A blank text is a missing key: the default, silently (a file written before the key existed).
// A text that is no decimal number takes the default; a number outside the key's limits takes the
// nearest limit. Either way the value is not the one written, and the operator is told: each such
// value gives one problem text, for the status line and the log at the start of listening.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "push/quiet_hours.h"
#include "push/settings_reader.h"
#include "push/snippet.h"

namespace xlpush {

struct PushNumbers {
  int log = 1;               // 日志: 0 writes no log
  int alertCount = 3;        // 告警次数: failed cycles in a row before the alert; 0 never
  int dryRun = 0;            // 试运行: 1 composes and shows, sends and records nothing
  int catchUpLimit = 20;     // 追赶上限: posts looked at, across pages, for new ones
  int postsPerMessage = 10;  // 每条最多: posts in one message
  int sendInterval = 3;      // 发送间隔: seconds between two sends
  int randomInterval = 2;    // 随机间隔: up to this many seconds more, at random
  int retryAttempts = 30;    // 重试次数: attempts of one delivery, the first included
  int retryHours = 24;       // 重试时限: hours after its first attempt a delivery is given up
  int outboxLimit = 200;     // 发件箱上限: messages the outbox keeps; beyond, the oldest go
  int snippetLength = 10;    // 摘要长度: Chinese characters of a snippet
  int perMinute = 20;        // 每分钟最多: sends to groups in any 60 seconds; 0 no cap
  int perDay = 0;            // 每日最多: sends to groups in a calendar day; 0 no cap
  int tooOftenPause = 10;    // 频繁暂停: minutes without sends to groups after "too often"
  std::optional<QuietHours> quietHours;  // 免打扰; none when empty or malformed

  // The texts of the section: what a post's snippet keeps, and the keyword rules (GBK, words
  // separated by "|"; push/keyword_rules.h).
  SnippetMode snippetMode = SnippetMode::kHanzi;  // 摘要字符
  Text excludedWords, requiredWords;              // 屏蔽词, 必含词
  int remoteCommands = 1;  // 远程命令: 0 turns the administrator's commands off

  // One text (GBK) per value that is not the one written, in the order of the keys.
  std::vector<Text> problems;

  bool DryRun() const { return dryRun == 1; }
  SnippetOptions Snippet() const { return {.length = snippetLength, .mode = snippetMode}; }
};

struct PushNumberKey {
  Setting setting;
  const char16_t* name;  // the key in 配置.ini
  int defaultValue;
  int least, most;
  int PushNumbers::*member;
};

// The section's name ("推送设置") and its keys, in the order they are saved.
Text PushNumbersSection();
std::span<const PushNumberKey> PushNumberKeys();
// The key's name in GBK.
Text PushNumberName(const PushNumberKey& key);

struct PushNumberReading {
  int value = 0;
  Text problem;  // empty when the text is blank or a number within the limits
};

// The text keys of the section, saved after the numbers: a blank text is the default.
struct PushTextKey {
  Setting setting;
  const char16_t* name;          // the key in 配置.ini
  const char16_t* defaultValue;  // 摘要字符: 汉字; the word lists: empty
};
std::span<const PushTextKey> PushTextKeys();
Text PushTextName(const PushTextKey& key);
Text PushTextDefault(const PushTextKey& key);

// One key's text as the settings give it.
PushNumberReading ReadPushNumber(const PushNumberKey& key, std::string_view text);

// Every key of the settings.
PushNumbers ReadPushNumbers(const SettingsReader& settings);

}  // namespace xlpush
