/*
 * Turns the listener's state into the heartbeat JSON and keeps the day's count of pushed posts.
 * Write takes the lock, reads back the old count once, resets it on a new day, adds the posts of a
 * new cycle and only then builds and rewrites the file. That order matters, because each step
 * works on the count the one before it left. PushedToday reads the same count under the same lock.
 */
#include "push/heartbeat.h"

#include <cstdio>

#include "formats/json_document.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "push/outbox.h"

namespace xlpush {
namespace {

Text DateText(const LocalTime& t) {
  // The date takes 10 characters and a terminating zero; snprintf would cut a longer one to fit
  // the buffer.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

Text Bool(const std::optional<bool>& value) {
  if (!value) return "null";
  return *value ? "true" : "false";
}

}  // namespace

Text OutcomeCodeName(CycleOutcomeCode outcome) {
  switch (outcome) {
    case CycleOutcomeCode::kNone:
      return "none";
    case CycleOutcomeCode::kOk:
      return "ok";
    case CycleOutcomeCode::kFailed:
      return "failed";
    case CycleOutcomeCode::kStopped:
      return "stopped";
    case CycleOutcomeCode::kDryRun:
      return "dry_run";
    case CycleOutcomeCode::kRobotLoggedOut:
      return "robot_logged_out";
  }
  // Reached only by a value that is none of the enumerators; a switch without a default lets
  // compilers warn when a new one is not handled.
  return "none";
}

Text FailedStepCode(FailedStep step) {
  switch (step) {
    case FailedStep::kNone:
      return "";
    case FailedStep::kToken:
      return "token";
    case FailedStep::kList:
      return "list";
    case FailedStep::kPost:
      return "post";
    case FailedStep::kShortLink:
      return "short_link";
    case FailedStep::kLedger:
      return "ledger";
    case FailedStep::kOutboxRead:
    // Reading and writing the outbox are separate steps in the program but share one code in the
    // file.
    case FailedStep::kOutbox:
      return "outbox";
    case FailedStep::kSend:
      return "send";
  }
  return "";
}

Text HeartbeatJson(const HeartbeatContent& c) {
  // A logged-out robot takes precedence over failedStep, so the reason is then filled even if no
  // step failed.
  const Text reason = c.outcome == CycleOutcomeCode::kRobotLoggedOut ? Text("robot_logged_out")
                                                                     : FailedStepCode(c.failedStep);
  Text out = "{\r\n";
  const auto member = [&out](std::string_view name, const Text& value, bool last = false) {
    out += "  \"" + Text(name) + "\": " + value + (last ? "\r\n" : ",\r\n");
  };
  // Adds quotes but escapes nothing. That suits the fixed codes and the digits-and-dashes date
  // passed here; a text holding quotes, backslashes or control characters would need escaping
  // first.
  const auto quoted = [](const Text& text) { return "\"" + text + "\""; };
  member("listening", c.listening ? "true" : "false");
  member("robotLoggedIn", Bool(c.robotLoggedIn));
  member("updated", std::to_string(c.updated));
  member("lastCycle", std::to_string(c.lastCycle));
  member("cycles", std::to_string(c.cycles));
  member("outcome", quoted(OutcomeCodeName(c.outcome)));
  member("reason", quoted(reason));
  member("today", quoted(c.today));
  member("pushedToday", std::to_string(c.pushedToday));
  member("waiting", std::to_string(c.waiting), /*last=*/true);
  out += "}\r\n";
  return out;
}

HeartbeatFile::HeartbeatFile(FileSystem& files, Options options)
    : files_(&files), options_(std::move(options)) {}

// Worked out anew on each call and without taking mutex_, so Write can call it while holding the
// lock.
Text HeartbeatFile::Path() {
  return files::JoinPath(LogDirectoryFor(*files_, options_.runDirectory), Gbk(u"状态.json"));
}

bool HeartbeatFile::Write(const ListenerState& state, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Text path = Path();
  const Text today = DateText(options_.clock());
  if (!loaded_) {
    // Set before the read, so the old file is consulted once per object even if it is absent,
    // unreadable or from another day. Later writes rely on the count in memory.
    loaded_ = true;
    // The day's count goes on across a restart.
    Bytes old;
    JsonDocument doc;
    if (files_->ReadWholeFile(path, &old) && doc.Load(TextOf(old)) &&
        doc.GetText("today") == today) {
      day_ = today;
      pushedToday_ = static_cast<int>(doc.GetInt64("pushedToday"));
    }
  }
  // Also true on a first write that found no count for today, since day_ is still empty then.
  if (day_ != today) {
    day_ = today;
    pushedToday_ = 0;
  }
  // Starting or stopping writes the file again with the same cycle count, and this keeps those
  // posts from being added twice. For example, cycles 1 with newPosts 3 gives 3, and a second
  // write with cycles still 1 leaves it at 3.
  if (state.cycles != cyclesSeen_) {
    cyclesSeen_ = state.cycles;
    pushedToday_ += state.newPosts;
  }
  HeartbeatContent content{.listening = state.listening,
                           .robotLoggedIn = state.robotLoggedIn,
                           .updated = options_.now ? options_.now() : 0,
                           .lastCycle = state.lastCycle,
                           .cycles = state.cycles,
                           .outcome = state.outcome,
                           .failedStep = state.failedStep,
                           .today = day_,
                           .pushedToday = pushedToday_};
  if (options_.outbox != nullptr) {
    Outbox outbox;
    // If the outbox cannot be read, waiting keeps its default of 0 and the file is still written.
    if (options_.outbox->Read(&outbox)) content.waiting = outbox.Waiting();
  }
  const Text json = HeartbeatJson(content);
  // The count in memory has already moved on, so after a failed write the next one that succeeds
  // still includes these posts.
  const FileStatus written = files_->RewriteFile(path, Bytes(json.begin(), json.end()));
  if (!written && error != nullptr) *error = written.reason();
  return written.ok();
}

int HeartbeatFile::PushedToday() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Before the first write of this process, and on a new day, the file's count is not today's.
  return loaded_ && day_ == DateText(options_.clock()) ? pushedToday_ : 0;
}

}  // namespace xlpush
