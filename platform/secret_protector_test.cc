#include "platform/secret_protector.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush::secrets {
namespace {

// The per-user state of the adapter (a key file on POSIX) goes to a scratch directory.
class SecretTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  test_support::ScratchDir scratch_{"xlkey"};
  test_support::ScopedEnv key_dir_{"XLPUSH_KEY_DIR", scratch_.Sub("user1/xlpush")};
};

TEST_F(SecretTest, RoundTrip) {
  const Text secret = "0123456789abcdef0123456789abcdef" + Gbk(u"密");
  Text stored, again;
  ASSERT_TRUE(ProtectSecret(secret, &stored));
  ASSERT_TRUE(ProtectSecret(secret, &again));

  EXPECT_TRUE(IsProtected(stored));
  EXPECT_NE(stored, again);  // a fresh nonce each time
  EXPECT_EQ(stored.find(secret.substr(0, 8)), std::string::npos);
  for (char c : stored) EXPECT_TRUE(c >= 0x21 && c <= 0x7E) << stored;  // printable, INI-safe
  bool ok = false;
  EXPECT_EQ(UnprotectSecret(stored, &ok), secret);
  EXPECT_TRUE(ok);
  EXPECT_EQ(UnprotectSecret(again), secret);
}

TEST_F(SecretTest, PlainValuesLoadAsThemselves) {
  for (const Text& plain : {Text(), Text("0123456789abcdef0123456789abcdef"), Text("{json}")}) {
    bool ok = false;
    EXPECT_EQ(UnprotectSecret(plain, &ok), plain);
    EXPECT_TRUE(ok);
  }
}

TEST_F(SecretTest, ValuesThatDoNotDecryptLoadEmpty) {
  Text stored;
  ASSERT_TRUE(ProtectSecret("the secret", &stored));
  std::string tampered = stored;
  // Away from the end, where a base64 digit before "=" may carry padding bits only.
  char& digit = tampered[tampered.size() - 6];
  digit = digit == 'A' ? 'B' : 'A';
  const std::string prefix(kProtectedPrefix);
  for (const std::string& bad : {tampered, prefix, prefix + "sodium:", prefix + "sodium:!!!",
                                 prefix + "sodium:QUJD", prefix + "other:" + stored}) {
    bool ok = true;
    EXPECT_EQ(UnprotectSecret(bad, &ok), "") << bad;
    EXPECT_FALSE(ok);
  }
}

}  // namespace
}  // namespace xlpush::secrets
