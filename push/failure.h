// Why a push cycle failed, as the failing step found it: which step, a reason from a closed list,
// and what the other side said. The step that meets the failure fills this in once; the operator's
// words for it come from push/failure_texts.h, never from a second look at the answer.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace xlpush {

// The first step of a cycle that failed. Finding nothing new is no failure.
enum class FailedStep {
  kNone,        // nothing failed
  kToken,       // no access token
  kList,        // the first page of the newest posts gave no posts
  kPost,        // a post answer held no text
  kShortLink,   // a short-link answer held no code
  kLedger,      // id.txt could not be read or written
  kOutboxRead,  // the outbox could not be read, or was damaged
  kOutbox,      // the outbox could not be written
  kSend,        // a send failed (a retry included), or there is no group to send to
};

enum class FailureReason {
  kNone,
  kWeChatUnreachable,   // WeChat's server API gave no answer at all
  kWeChatNotJson,       // its answer is no JSON (detail: its kind and size)
  kWeChatError,         // it named an errcode (errcode, errmsg)
  kWeChatNoResult,      // JSON without an errcode and without the result (detail: its size)
  kForumUnreachable,    // the forum gave no answer (detail: the request's numbered message)
  kForumNotBase64,      // the forum's answer is not base64
  kForumNotJson,        // decoded, it is no JSON
  kForumEmptyList,      // decoded JSON, but no posts in it
  kPostWithoutText,     // a post's answer held no text (subject: the post's id)
  kPostUnreadable,      // a post's answer was missing or no JSON (subject: the post's id)
  kSendRefused,         // the host refused a send (detail: its msg, may be empty)
  kHostLibraryMissing,  // the host's API library is missing: nothing can be sent
  kRobotLoggedOut,      // the host lists its logged-in accounts, the robot is not among them
  kLedgerNotWritable,   // id.txt (subject: its path; detail: the system's error text)
  kOutboxNotWritable,   // the outbox (subject: its path; detail: the system's error text)
  kLedgerUnreadable,    // id.txt exists but cannot be read (subject, detail: as above)
  kOutboxUnreadable,    // the outbox exists but cannot be read (subject, detail: as above)
  // The outbox held lines its writer never writes (errcode: how many; detail: the first line
  // numbers; subject: the name of the copy kept aside, empty when it could not be written).
  kOutboxDamaged,
  kNoGroups,  // the group box holds no group id: nothing to send to, nothing recorded
};

struct Failure {
  FailureReason reason = FailureReason::kNone;
  // What the failing side said, GBK, for the log and the operator's text: the kind and size of an
  // answer (never its text), a request's status message, the host's msg, the system's error.
  Text detail{};
  int64_t errcode = 0;  // kWeChatError
  Text errmsg{};        // kWeChatError: as sent, credentials masked, cut to 120 bytes
  Text subject{};       // what failed: a post's id, a file's path

  bool failed() const { return reason != FailureReason::kNone; }
};

}  // namespace xlpush
