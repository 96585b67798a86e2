// Why the sends to groups of a cycle wait in the outbox, though nothing failed.
#pragma once

namespace xlpush {

enum class HoldReason {
  kNone,
  kQuietHours,  // inside 免打扰
  kMinuteCap,   // 每分钟最多 reached
  kDayCap,      // 每日最多 reached
  kTooOften,    // the host said the robot sends too often: a pause of 频繁暂停 minutes
};

}  // namespace xlpush
