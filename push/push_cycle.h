// One push cycle: new forum posts, their short links, one message to every configured group.
#pragma once

#include "push/cycle_report.h"
#include "push/push_numbers.h"
#include "push/push_services.h"

namespace xlpush {

class Pacer;

// Runs one cycle with the given services against the current settings and reports what it did;
// services.observer hears of its progress and each send as it happens. The steps are calls of
// the typed parts:
//   outbox -> retries -> token (LinkService) -> list pages (ForumClient) -> posts and short
//   links -> ComposeMessages -> keep (outbox, then ledger) -> send.
// `numbers` are the settings' 推送设置 as ReadPushNumbers read them; every send is admitted by
// `pacer` first. It does not guard against being called during a run of itself: the caller
// (push/cycle_runner.h) does.
//
// A failure only changes what the run composes (an empty token gives links reading "mp://", an
// unreadable post list ends the run, a post without text gives an empty snippet, a ledger that
// cannot be written lets the posts count as new again next time) and is named in the report.
//
// In a dry run (试运行 = 1) the run composes as usual, hands each message to the observer
// (OnDryRunMessage) and stops there: nothing is recorded and nothing is sent.
//
// Only posts whose ids are not empty and not yet whole lines of the ledger are new; each new id
// is taken once even when the list repeats it. The ids are recorded (in one atomic rewrite of
// id.txt) after the message is kept in the outbox and before the first send.
//
// When the settings die during the run (Alive() turns false while a request lets pending events
// through) the run stops before its next read of a setting: it sends nothing and records nothing,
// unless the ids were already recorded for sends that were under way.
CycleReport PushCycle(const PushServices& services, const PushNumbers& numbers, Pacer& pacer);

}  // namespace xlpush
