// The libsodium protector beyond platform/secret_protector_test.cc: its per-user key file.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "platform/secret_protector.h"
#include "tests/support/test_support.h"

namespace xlpush::secrets {
namespace {

namespace fs = std::filesystem;

class SodiumTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  void UseKeyDir(const std::string& relative) {
    test_support::SetEnv("XLPUSH_KEY_DIR", scratch_.Sub(relative));
  }
  test_support::ScratchDir scratch_{"xlkey"};
  test_support::ScopedEnv key_dir_{"XLPUSH_KEY_DIR", std::nullopt};
};

TEST_F(SodiumTest, FirstProtectionCreatesAPrivateKeyFile) {
  UseKeyDir("user1/xlpush");
  // Reading plain values needs no key and creates none.
  EXPECT_EQ(UnprotectSecret("plain"), "plain");
  EXPECT_FALSE(fs::exists(scratch_.Sub("user1")));
  Text stored;
  ASSERT_TRUE(ProtectSecret("s", &stored));
  struct stat st;
  ASSERT_EQ(stat(scratch_.Sub("user1/xlpush/secret.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_F(SodiumTest, AnotherUsersKeyDoesNotDecrypt) {
  UseKeyDir("user1");
  Text stored;
  ASSERT_TRUE(ProtectSecret("the secret", &stored));
  UseKeyDir("user2");  // or a lost key
  bool ok = true;
  EXPECT_EQ(UnprotectSecret(stored, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(scratch_.Sub("user2/secret.key")));  // reading creates no key
}

TEST_F(SodiumTest, UnusableKeyFileFailsProtection) {
  UseKeyDir("bad");
  fs::create_directories(scratch_.Sub("bad/secret.key"));  // a directory, not a key
  Text stored = "unchanged";
  std::string error;
  EXPECT_FALSE(ProtectSecret("s", &stored, &error));
  EXPECT_EQ(stored, "unchanged");
  EXPECT_NE(error.find("secret.key"), std::string::npos) << error;
}

}  // namespace
}  // namespace xlpush::secrets
