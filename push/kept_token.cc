#include "push/kept_token.h"

namespace xlpush {

Text KeptToken::Get(std::string_view appid, std::string_view secret, int64_t now) {
  if (token_.empty()) return Text();
  if (appid != appid_ || secret != secret_ || now >= until_) {
    Drop();
    return Text();
  }
  return token_;
}

void KeptToken::Keep(const Text& token, int64_t expiresIn, std::string_view appid,
                     std::string_view secret, int64_t now) {
  Drop();
  if (token.empty() || expiresIn <= kMarginSeconds) return;
  token_ = token;
  appid_ = Text(appid);
  secret_ = Text(secret);
  until_ = now + expiresIn - kMarginSeconds;
}

void KeptToken::Drop() {
  // Overwritten before release, so that no copy of the credentials lingers in freed memory.
  for (Text* t : {&token_, &appid_, &secret_}) {
    t->assign(t->size(), '\0');
    t->clear();
  }
  until_ = 0;
}

}  // namespace xlpush
