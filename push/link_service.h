// WeChat's server API as the push cycle sees it: an access token for the mini-program's APPID and
// AppSecret, and a short link to a post's page. LinkService is the seam the cycle is tested at;
// WeChatLinkService speaks the API over the request operations (the request bodies, the answers'
// JSON). An implementation may keep a token across cycles while it is valid (in memory only); the
// cycle asks for one every cycle and does not care where it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/text.h"
#include "push/failure.h"
#include "push/kept_token.h"

namespace xlpush {

class RequestOperations;
class ScriptJson;

struct TokenResult {
  Text token;       // empty on failure
  Failure failure;  // a kWeChat* reason; its detail never holds the AppSecret
};

// A short-link answer with one of these errcodes says the token is no longer valid (40001
// invalid, 40014 not a token, 42001 expired): a new token may make the link.
bool TokenRefused(const Failure& failure);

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
  // Forgets a token kept from earlier calls: WeChat refused it, or listening stopped.
  virtual void DropToken() {}
  // The cycle about to ask for a token runs in listening run `run` (SettingsReader::
  // ListeningStarts): a token kept from another run is forgotten, so none outlives a stop.
  virtual void ListeningRun(int /*run*/) {}
};

// Keeps the token of an answer in memory (push/kept_token.h) and answers Token from it, without a
// request, while it is valid and the APPID and AppSecret are the same.
class WeChatLinkService final : public LinkService {
 public:
  // Seconds on a clock that does not jump, for the kept token's validity.
  using SteadySeconds = std::function<int64_t()>;

  // `apiBase`: the API's HTTPS base (scheme and host, no trailing slash). Answers read as JSON are
  // loaded into `json`, the process's shared script object.
  WeChatLinkService(RequestOperations* requests, ScriptJson* json, Text apiBase,
                    SteadySeconds now = {})
      : requests_(requests), json_(json), apiBase_(std::move(apiBase)), now_(std::move(now)) {}
  TokenResult Token(const Text& appid, const Text& secret) override;
  ShortLinkResult ShortLink(const Text& token, const Text& postId) override;
  void DropToken() override { kept_.Drop(); }
  void ListeningRun(int run) override {
    if (run != run_) kept_.Drop();
    run_ = run;
  }

 private:
  // Why an answer that carried no result failed: what was parsed out of it (errcode, errmsg
  // masked and cut to 120 bytes) or its kind and size, never its raw text.
  Failure Diagnose(std::string_view answer, std::string_view secret, std::string_view token);

  int64_t Now() const;

  RequestOperations* requests_;
  ScriptJson* json_;
  Text apiBase_;
  SteadySeconds now_;
  KeptToken kept_;
  int run_ = 0;
};

}  // namespace xlpush
