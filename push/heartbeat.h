// The heartbeat file 状态.json, for an operator's monitor: rewritten (atomically, so a reader never
// sees half of it) after every cycle of the listener and whenever listening starts or stops, in
// the plug-in's data directory beside the log. A monitor alerts when "updated" grows old while
// "listening" is true. It holds counts, codes and times only: no setting, no secret, no message.
//
//   {
//     "listening": true,          listening now
//     "robotLoggedIn": true,      as the last cycle found it; null: not known (no cycle yet, or
//                                 the host's answer could not be read)
//     "updated": 1798000000,      when this file was written (seconds since 1970, UTC)
//     "lastCycle": 1798000000,    when the last cycle ended; 0: none since the plug-in started
//     "cycles": 12,               cycles ended since the plug-in was loaded
//     "outcome": "ok",            the last cycle: none, ok, failed, stopped, dry_run,
//                                 robot_logged_out
//     "reason": "",               its failed step: token, list, post, short_link, ledger, outbox,
//                                 send; empty when nothing failed
//     "today": "2026-12-31",      the local date the next count belongs to
//     "pushedToday": 5,           new posts put into messages (and recorded) on that date
//     "waiting": 0                deliveries (one message to one group) waiting in the outbox
//   }
//
// The count of the day survives a restart: a file of the same date is read back first.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/text.h"
#include "push/cycle_log.h"
#include "push/listener.h"

namespace xlpush {

class FileSystem;
class OutboxFile;

struct HeartbeatContent {
  bool listening = false;
  std::optional<bool> robotLoggedIn;
  int64_t updated = 0, lastCycle = 0;
  int cycles = 0;
  CycleOutcomeCode outcome = CycleOutcomeCode::kNone;
  FailedStep failedStep = FailedStep::kNone;
  Text today;  // "YYYY-MM-DD"
  int pushedToday = 0;
  int waiting = 0;
};

// The file's text (UTF-8, ASCII only, CR LF line ends).
Text HeartbeatJson(const HeartbeatContent& content);

// The codes the file uses.
Text OutcomeCodeName(CycleOutcomeCode outcome);
Text FailedStepCode(FailedStep step);

class HeartbeatFile {
 public:
  struct Options {
    Text runDirectory;                   // the data directory is found from it as for the log
    const OutboxFile* outbox = nullptr;  // counted for "waiting"; nullptr: 0
    std::function<LocalTime()> clock = LocalTimeNow;
    std::function<int64_t()> now;  // seconds since 1970
  };
  HeartbeatFile(FileSystem& files, Options options);

  // Rewrites the file for `state`. Safe from any thread. False when it could not be written
  // (*error, when given, gets the system's reason, GBK); the old file is then left as it was.
  bool Write(const ListenerState& state, std::string* error = nullptr);

  // The file's path now (the data directory may appear after start-up).
  Text Path();

  // New posts pushed today as the file counts them (kept across restarts). Any thread.
  int PushedToday();

 private:
  FileSystem* files_;
  Options options_;
  std::mutex mutex_;
  bool loaded_ = false;
  Text day_;
  int pushedToday_ = 0;
  int cyclesSeen_ = 0;
};

}  // namespace xlpush
