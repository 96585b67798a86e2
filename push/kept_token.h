// The access token of WeChat's server API, kept in memory from one cycle to the next while it is
// valid, so that a cycle with nothing new asks WeChat nothing. It is never written to a file or a
// log. WeChat keeps a token valid for its answer's expires_in seconds and hands out the next one
// 5 minutes before that, so the kept token is used until then only.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace xlpush {

class KeptToken {
 public:
  // The margin before expiry after which a kept token is no longer used.
  static constexpr int64_t kMarginSeconds = 300;

  // The token kept for this APPID and AppSecret that is still to be used at `now` (seconds on a
  // clock that does not jump); empty when there is none. A token kept for other credentials (a
  // new AppSecret or APPID was saved) is dropped.
  Text Get(std::string_view appid, std::string_view secret, int64_t now);

  // Keeps `token`, which arrived at `now` with `expiresIn` seconds of validity (negative when the
  // answer had no expires_in), for these credentials. A token valid for no more than the margin
  // is not kept: it serves the cycle that asked for it only.
  void Keep(const Text& token, int64_t expiresIn, std::string_view appid, std::string_view secret,
            int64_t now);

  // Forgets the token: WeChat refused it, or listening stopped.
  void Drop();

  bool Holds() const { return !token_.empty(); }

 private:
  Text token_, appid_, secret_;
  int64_t until_ = 0;
};

}  // namespace xlpush
