#include "push/push_numbers.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/gbk.h"
#include "push/failure_texts.h"

namespace xlpush {
namespace {

// The limits are what the plug-in can keep to: a day of pause at most, a month of retrying, a
// thousand pages of catch-up (a request each).
constexpr PushNumberKey kKeys[] = {
    {Setting::kLog, u"日志", 1, 0, 1, &PushNumbers::log},
    {Setting::kAlertCount, u"告警次数", 3, 0, 1000, &PushNumbers::alertCount},
    {Setting::kDryRun, u"试运行", 0, 0, 1, &PushNumbers::dryRun},
    {Setting::kCatchUpLimit, u"追赶上限", 20, 0, 10000, &PushNumbers::catchUpLimit},
    {Setting::kPostsPerMessage, u"每条最多", 10, 1, 100, &PushNumbers::postsPerMessage},
    {Setting::kSendInterval, u"发送间隔", 3, 0, 86400, &PushNumbers::sendInterval},
    {Setting::kRandomInterval, u"随机间隔", 2, 0, 86400, &PushNumbers::randomInterval},
    {Setting::kRetryAttempts, u"重试次数", 30, 1, 100, &PushNumbers::retryAttempts},
    {Setting::kRetryHours, u"重试时限", 24, 0, 720, &PushNumbers::retryHours},
    {Setting::kOutboxLimit, u"发件箱上限", 200, 1, 10000, &PushNumbers::outboxLimit},
    {Setting::kSnippetLength, u"摘要长度", 10, 1, 60, &PushNumbers::snippetLength},
    {Setting::kPerMinute, u"每分钟最多", 20, 0, 1000, &PushNumbers::perMinute},
    {Setting::kPerDay, u"每日最多", 0, 0, 100000, &PushNumbers::perDay},
    {Setting::kTooOftenPause, u"频繁暂停", 10, 0, 1440, &PushNumbers::tooOftenPause},
    {Setting::kRemoteCommands, u"远程命令", 1, 0, 1, &PushNumbers::remoteCommands},
};

constexpr PushTextKey kTextKeys[] = {
    {Setting::kSnippetChars, u"摘要字符", u"汉字"},
    {Setting::kExcludedWords, u"屏蔽词", u""},
    {Setting::kRequiredWords, u"必含词", u""},
    {Setting::kQuietHours, u"免打扰", u""},
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A decimal number with an optional sign; false for anything else. Digits beyond what an int64
// holds saturate, so a long run of digits is still a number (out of range).
bool Decimal(std::string_view text, int64_t* out) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  int64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    if (value < INT64_MAX / 100) value = value * 10 + (ch - '0');
  }
  *out = negative ? -value : value;
  return true;
}

}  // namespace

Text PushNumbersSection() { return Gbk(u"推送设置"); }

std::span<const PushNumberKey> PushNumberKeys() { return kKeys; }

Text PushNumberName(const PushNumberKey& key) { return Gbk(key.name); }

std::span<const PushTextKey> PushTextKeys() { return kTextKeys; }
Text PushTextName(const PushTextKey& key) { return Gbk(key.name); }
Text PushTextDefault(const PushTextKey& key) { return Gbk(key.defaultValue); }

PushNumberReading ReadPushNumber(const PushNumberKey& key, std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  if (trimmed.empty()) return {key.defaultValue, {}};
  int64_t value = 0;
  if (!Decimal(trimmed, &value)) {
    return {key.defaultValue,
            PushNumberNotANumberText(PushNumberName(key), trimmed, key.defaultValue)};
  }
  const int64_t kept = std::clamp<int64_t>(value, key.least, key.most);
  if (kept != value) {
    return {static_cast<int>(kept),
            PushNumberOutOfRangeText(PushNumberName(key), trimmed, key.least, key.most,
                                     static_cast<int>(kept))};
  }
  return {static_cast<int>(value), {}};
}

PushNumbers ReadPushNumbers(const SettingsReader& settings) {
  PushNumbers numbers;
  for (const PushNumberKey& key : kKeys) {
    PushNumberReading reading = ReadPushNumber(key, settings.Get(key.setting));
    numbers.*key.member = reading.value;
    if (!reading.problem.empty()) numbers.problems.push_back(std::move(reading.problem));
  }
  const Text charsText = settings.Get(Setting::kSnippetChars);
  const std::string_view chars = Trimmed(charsText);
  if (chars == Gbk(u"全部")) {
    numbers.snippetMode = SnippetMode::kAll;
  } else if (!chars.empty() && chars != Gbk(u"汉字")) {
    numbers.problems.push_back(SnippetCharsUnknownText(chars));
  }
  const Text quiet = settings.Get(Setting::kQuietHours);
  bool malformed = false;
  numbers.quietHours = QuietHours::Parse(quiet, &malformed);
  if (malformed) numbers.problems.push_back(QuietHoursMalformedText(quiet));
  numbers.excludedWords = settings.Get(Setting::kExcludedWords);
  numbers.requiredWords = settings.Get(Setting::kRequiredWords);
  return numbers;
}

}  // namespace xlpush
