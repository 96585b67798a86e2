// The preview of the settings window: what a message would look like with the boxes and the
// numbers as they are now, composed from the newest posts of the forum the way a dry run composes
// (token, the first list page, each post's text, the keyword rules, the snippet, short links, the
// tail). Nothing is sent, recorded, kept in the outbox or read from the ledger: the newest posts
// are shown whether or not they went out already, so the operator sees a message even when nothing
// is new.
#pragma once

#include "base/text.h"
#include "push/cycle_report.h"
#include "push/failure.h"
#include "push/push_numbers.h"
#include "push/settings_reader.h"

namespace xlpush {

class ForumClient;
class LinkService;

// The newest posts of the first list page a preview looks at.
inline constexpr int kPreviewPosts = 5;

struct PreviewResult {
  bool stopped = false;  // the settings went away before the preview was done
  int lookedAt = 0;      // newest posts whose text was asked for
  int passedOver = 0;    // of them, passed over by 屏蔽词 or 必含词
  Text message{};        // GBK, lines broken by CR: the first message; empty when none
  // The first step that failed and why. A failed token or short link still gives a message (its
  // links read "mp://"), as it would go out.
  FailedStep failedStep = FailedStep::kNone;
  Failure failure{};
};

// Asks `links` for a token, `forum` for page 1 and the first kPreviewPosts posts of it, and
// `links` for the short links of the posts that go into the first message only (a passed-over
// post, or one beyond it, costs none of the day's links). Reads the settings before each request:
// the window may go away while one lets its events through.
PreviewResult PreviewMessage(const SettingsReader& settings, const PushNumbers& numbers,
                             ForumClient& forum, LinkService& links);

// The preview in the operator's words (GBK): a head line with the counts, then the message with
// its line breaks as "\n", or why there is none.
Text PreviewText(const PreviewResult& result);

}  // namespace xlpush
