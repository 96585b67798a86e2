// The community forum as the push cycle sees it: one page of the newest posts gives the ids of its
// entries, one post gives its text. ForumClient is the seam the cycle is tested at; WebForumClient
// speaks the forum's protocol over the request operations (the URLs, the form, the base64 and
// percent-encoded answers read as JSON).
#pragma once

#include <string_view>
#include <vector>

#include "base/text.h"
#include "push/failure.h"

namespace xlpush {

class RequestOperations;
class ScriptJson;

// Where the forum is and which of its applications to ask: the three settings boxes, read by the
// cycle before each request (the window may go away during one).
struct ForumSite {
  Text domain;   // base address, no trailing slash
  Text version;  // "version"
  Text appId;    // "much_id"
};

struct ForumPage {
  // The ids of the page's entries in list order, as the list writes them; an entry without an id
  // gives the empty text (it still counts as an entry).
  std::vector<Text> ids;
  // kNone when the page held at least one entry; else why not (unreachable, not base64, not
  // JSON, no posts in it).
  Failure failure;
};

struct ForumPost {
  Text text;  // GBK; empty on failure
  // kPostUnreadable (subject: the id) when no answer came or it does not decode to JSON;
  // kPostWithoutText when the answer held no text (a picture post, say).
  Failure failure;
};

class ForumClient {
 public:
  virtual ~ForumClient() = default;
  // Page `page` (1 first) of the newest posts. Lets the window's pending events through while
  // it waits, so the settings may be gone when it returns.
  virtual ForumPage ListPage(const ForumSite& site, int page) = 0;
  // The post with id `id`, as a page listed it.
  virtual ForumPost Post(const ForumSite& site, const Text& id) = 0;
};

// The forum's own protocol. Every answer is loaded into `json` (the process's shared script
// object); a failed load empties it, so nothing of an earlier answer is read as part of a later
// one.
class WebForumClient final : public ForumClient {
 public:
  WebForumClient(RequestOperations* requests, ScriptJson* json)
      : requests_(requests), json_(json) {}
  ForumPage ListPage(const ForumSite& site, int page) override;
  ForumPost Post(const ForumSite& site, const Text& id) override;

 private:
  bool Load(std::string_view text);

  RequestOperations* requests_;
  ScriptJson* json_;
};

// The newest-posts and post answers of the forum: base64, then raw percent decoding ("+" is a
// blank), the result used as GBK text. Empty when the answer is not base64.
Text ForumDecode(std::string_view answer);

}  // namespace xlpush
