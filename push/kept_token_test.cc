#include "push/kept_token.h"

#include <gtest/gtest.h>

namespace xlpush {
namespace {

TEST(KeptTokenTest, KeptUntilFiveMinutesBeforeItExpiresForTheSameCredentialsOnly) {
  KeptToken kept;
  EXPECT_EQ(kept.Get("wx1", "s1", 0), "");
  kept.Keep("T", 7200, "wx1", "s1", 1000);
  EXPECT_EQ(kept.Get("wx1", "s1", 1000), "T");
  EXPECT_EQ(kept.Get("wx1", "s1", 1000 + 7200 - 301), "T");
  EXPECT_EQ(kept.Get("wx1", "s1", 1000 + 7200 - 300), "");
  EXPECT_FALSE(kept.Holds());

  // Another AppSecret or APPID saved: the token goes, also when the old one comes back.
  for (const auto& [appid, secret] : {std::pair{"wx1", "s2"}, std::pair{"wx2", "s1"}}) {
    kept.Keep("T", 7200, "wx1", "s1", 0);
    EXPECT_EQ(kept.Get(appid, secret, 1), "");
    EXPECT_EQ(kept.Get("wx1", "s1", 2), "");
  }

  // Without expires_in, or with no more than the margin, a token serves its own cycle only.
  for (const int64_t expiresIn : {-1, 0, 300}) {
    kept.Keep("T", expiresIn, "wx1", "s1", 0);
    EXPECT_EQ(kept.Get("wx1", "s1", 0), "") << expiresIn;
  }
  kept.Keep("T", 301, "wx1", "s1", 0);
  EXPECT_EQ(kept.Get("wx1", "s1", 0), "T");
  kept.Drop();
  EXPECT_EQ(kept.Get("wx1", "s1", 0), "");
}

}  // namespace
}  // namespace xlpush
