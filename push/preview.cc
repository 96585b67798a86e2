/*
 * Composes a sample message from the newest posts and puts the outcome into words. PreviewMessage
 * runs one Preview object, which fetches the token, then the list page, then post after post with
 * their short links, and hands the collected parts to ComposeMessages. Settings are read again
 * before the requests, and once they are gone the run ends with a result that says only "stopped".
 * Other failures are noted in the result, and only a failed list page ends the run early.
 */
#include "push/preview.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "push/compose.h"
#include "push/failure_texts.h"
#include "push/forum_client.h"
#include "push/keyword_rules.h"
#include "push/link_service.h"
#include "push/snippet.h"

namespace xlpush {
namespace {

// Good for one Run only, since Run moves result_ out. It keeps references, so its arguments must
// outlive it.
class Preview {
 public:
  Preview(const SettingsReader& settings, const PushNumbers& numbers, ForumClient& forum,
          LinkService& links)
      : settings_(settings), numbers_(numbers), forum_(forum), links_(links) {}

  PreviewResult Run() {
    const auto token = Token();
    if (!token) return Stopped();
    const auto site = Site();
    if (!site) return Stopped();
    ForumPage listed = forum_.ListPage(*site, 1);
    if (listed.failure.failed()) {
      Fail(FailedStep::kList, std::move(listed.failure));
      return std::move(result_);
    }
    // At least 1, because with 0 the size check below would match at once and no post would ever
    // be taken.
    const int perMessage = std::max(1, numbers_.postsPerMessage);
    std::vector<PostPart> parts;
    for (const Text& id : listed.ids) {
      if (result_.lookedAt == kPreviewPosts) break;
      const auto postSite = Site();
      if (!postSite) return Stopped();
      // Counted before the request, so a post that fails to load counts as looked at.
      ++result_.lookedAt;
      ForumPost post = forum_.Post(*postSite, id);
      // A failed post skips the keyword rules but still takes its place in the message. With two
      // posts per message and five that pass, all five are read and two links are asked for.
      if (post.failure.failed()) {
        Fail(FailedStep::kPost, std::move(post.failure));
      } else if (rules_.Decide(post.text).verdict != KeywordRules::Verdict::kPush) {
        ++result_.passedOver;
        continue;
      }
      // Only the first message is shown: the links of the posts beyond it are not asked for.
      if (static_cast<int>(parts.size()) == perMessage) continue;
      ShortLinkResult link = links_.ShortLink(*token, id);
      if (link.failure.failed()) Fail(FailedStep::kShortLink, std::move(link.failure));
      parts.push_back({id, MakeSnippet(post.text, numbers_.Snippet()), std::move(link.code)});
    }
    const auto tail = Get(Setting::kTail);
    if (!tail) return Stopped();
    const std::vector<ComposedMessage> messages = ComposeMessages(parts, *tail, perMessage);
    if (!messages.empty()) result_.message = messages.front().text;
    return std::move(result_);
  }

 private:
  // nullopt means that the settings are gone; an empty text is an ordinary value.
  std::optional<Text> Get(Setting setting) const {
    if (!settings_.Alive()) return std::nullopt;
    return settings_.Get(setting);
  }

  std::optional<ForumSite> Site() const {
    auto domain = Get(Setting::kForumDomain);
    auto version = Get(Setting::kForumVersion);
    auto appId = Get(Setting::kForumAppId);
    if (!domain || !version || !appId) return std::nullopt;
    return ForumSite{std::move(*domain), std::move(*version), std::move(*appId)};
  }

  // An empty token when the service gave none: the links then read "mp://", as they would go out.
  std::optional<Text> Token() {
    const auto secret = Get(Setting::kSecret);
    const auto appid = Get(Setting::kAppid);
    if (!secret || !appid) return std::nullopt;
    TokenResult result = links_.Token(*appid, *secret);
    if (result.failure.failed()) Fail(FailedStep::kToken, std::move(result.failure));
    return std::move(result.token);
  }

  // Keeps the first failure only, as later ones often follow from it.
  void Fail(FailedStep step, Failure failure) {
    if (result_.failedStep != FailedStep::kNone) return;
    result_.failedStep = step;
    result_.failure = std::move(failure);
  }

  // Starts from a fresh result, so counts and failures gathered so far are not shown.
  PreviewResult Stopped() {
    PreviewResult stopped;
    stopped.stopped = true;
    return stopped;
  }

  const SettingsReader& settings_;
  const PushNumbers& numbers_;
  ForumClient& forum_;
  LinkService& links_;
  // Initialised from numbers_, which must therefore stay declared above it.
  const KeywordRules rules_{numbers_.excludedWords, numbers_.requiredWords};
  PreviewResult result_;
};

}  // namespace

PreviewResult PreviewMessage(const SettingsReader& settings, const PushNumbers& numbers,
                             ForumClient& forum, LinkService& links) {
  return Preview(settings, numbers, forum, links).Run();
}

Text PreviewText(const PreviewResult& result) {
  Text text = Say(Words::kPreviewHead) +
              Say(Words::kPreviewCounts,
                  {std::to_string(result.lookedAt), std::to_string(result.passedOver)});
  if (result.failedStep != FailedStep::kNone) {
    text +=
        Say(Words::kAlso,
            {Say(Words::kFailedAt, {StepName(result.failedStep), FailureText(result.failure)})});
  }
  if (result.message.empty()) return text + Say(Words::kPreviewNoMessage);
  text += "\n";
  // Each CR becomes one "\n", so the length stays the same.
  for (const char c : result.message) text += c == '\r' ? '\n' : c;
  return text;
}

}  // namespace xlpush
