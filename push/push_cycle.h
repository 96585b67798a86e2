// One push cycle: new forum posts, their short links, one message to every configured group.
#pragma once

#include "base/text.h"
#include "push/cycle_report.h"
#include "push/push_services.h"

namespace xlpush {

// Runs one cycle with the given services against the current settings, on the window's thread,
// and reports what it did (also to services.observer, which hears of its progress and each send
// as it happens and is what shows and logs it: push/cycle_watch.h). The steps are calls of the
// typed parts: outbox -> retries -> token (LinkService) -> list pages (ForumClient) -> posts and
// short links -> ComposeMessages -> keep (outbox, ledger) -> send. A failure only changes what the
// run composes (an empty token gives links reading "mp://", an unreadable post list ends the run, a
// post without text gives an empty snippet, a ledger that cannot be written lets the posts count
// as new again next time) and is named in the report, in the operator's words.
//
// With the setting 试运行 = "1" the run composes as usual, hands each message to the observer
// (OnDryRunMessage) and stops there: nothing is recorded and nothing is sent.
//
// Only posts whose ids are not empty and not yet whole lines of the ledger are new; each new id
// is taken once even when the list repeats it. The ids are recorded (in one atomic rewrite of
// id.txt) after the message is composed and before the first send.
//
// A cycle asked for while one is running returns at once (report.ran false). When the settings
// die during the run (Alive() turns false while a request lets pending events through) the run
// stops before its next read of a setting: it sends nothing and records nothing, unless the ids
// were already recorded for sends that were under way.
CycleReport PushCycle(const PushServices& services);

}  // namespace xlpush
