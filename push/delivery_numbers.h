// The numbers of section 推送设置 the delivery of the push cycle works with, read from the
// settings' decimal texts.
#pragma once

#include "push/settings_reader.h"

namespace xlpush {

struct DeliveryNumbers {
  int catchUpLimit = 20;     // 追赶上限
  int postsPerMessage = 10;  // 每条最多, at least 1
  int sendInterval = 3;      // 发送间隔, seconds
  int randomInterval = 2;    // 随机间隔, seconds
  int retryAttempts = 5;     // 重试次数, at least 1
  int retryHours = 24;       // 重试时限
  int outboxLimit = 200;     // 发件箱上限, at least 1
};

// The settings' numbers; a text that is no decimal number of at most seven digits, or one below
// the least value a number takes, gives the default.
DeliveryNumbers ReadDeliveryNumbers(const SettingsReader& settings);

}  // namespace xlpush
