// WeChat's server API as the push cycle sees it: an access token for the mini-program's APPID and
// AppSecret, and a short link to a post's page. LinkService is the seam the cycle is tested at;
// WeChatLinkService speaks the API over the request operations (the request bodies, the answers'
// JSON). An implementation may keep a token across cycles while it is valid (in memory only); the
// cycle asks for one every cycle and does not care where it came from.
#pragma once

#include <string_view>

#include "base/text.h"
#include "push/failure.h"

namespace xlpush {

class RequestOperations;
class ScriptJson;

struct TokenResult {
  Text token;       // empty on failure
  Failure failure;  // a kWeChat* reason; its detail never holds the AppSecret
};

struct ShortLinkResult {
  Text code;        // what follows "mp://" in a message; empty on failure
  Failure failure;  // a kWeChat* reason; nothing of it holds the token
};

class LinkService {
 public:
  virtual ~LinkService() = default;
  virtual TokenResult Token(const Text& appid, const Text& secret) = 0;
  // A short link to the page of post `postId`. Asked for with an empty token too (the answer
  // then names the error).
  virtual ShortLinkResult ShortLink(const Text& token, const Text& postId) = 0;
};

class WeChatLinkService final : public LinkService {
 public:
  // `apiBase`: the API's HTTPS base (scheme and host, no trailing slash). Answers read as JSON are
  // loaded into `json`, the process's shared script object.
  WeChatLinkService(RequestOperations* requests, ScriptJson* json, Text apiBase)
      : requests_(requests), json_(json), apiBase_(std::move(apiBase)) {}
  TokenResult Token(const Text& appid, const Text& secret) override;
  ShortLinkResult ShortLink(const Text& token, const Text& postId) override;

 private:
  // Why an answer that carried no result failed: what was parsed out of it (errcode, errmsg
  // masked and cut to 120 bytes) or its kind and size, never its raw text.
  Failure Diagnose(std::string_view answer, std::string_view secret, std::string_view token);

  RequestOperations* requests_;
  ScriptJson* json_;
  Text apiBase_;
};

}  // namespace xlpush
