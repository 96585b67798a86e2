/*
 * Checks protecting and unprotecting secrets with real key files in a temporary directory made for
 * each test. XLPUSH_KEY_DIR points at a subdirectory that does not exist yet, so the first
 * protection has to create it; changing the variable within a test plays another user. The
 * variable belongs to the whole process, so these tests cannot share one in parallel.
 */
#include "platform/secret_protector.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush::secrets {
namespace {

class SecretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/xlkeyXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    UseKeyDir(root_ + "/user1/xlpush");
  }
  void TearDown() override {
    unsetenv("XLPUSH_KEY_DIR");
    std::filesystem::remove_all(root_);
  }
  void UseKeyDir(const std::string& dir) { setenv("XLPUSH_KEY_DIR", dir.c_str(), 1); }
  std::string root_;
};

TEST_F(SecretTest, RoundTripCreatesAPrivateKeyFileOnFirstUse) {
  const std::string key_file = root_ + "/user1/xlpush/secret.key";
  EXPECT_FALSE(std::filesystem::exists(key_file));
  // The double-byte character at the end checks that bytes beyond ASCII survive the round trip.
  const Text secret = "0123456789abcdef0123456789abcdef" + Gbk(u"密");
  Text stored, again;
  ASSERT_TRUE(ProtectSecret(secret, &stored));
  ASSERT_TRUE(ProtectSecret(secret, &again));
  struct stat st;
  ASSERT_EQ(stat(key_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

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
  // None of these carries the protected prefix, so each comes back unchanged and counts as a
  // success, the empty text included.
  for (const Text& plain : {Text(), Text("0123456789abcdef0123456789abcdef"), Text("{json}")}) {
    bool ok = false;
    EXPECT_EQ(UnprotectSecret(plain, &ok), plain);
    EXPECT_TRUE(ok);
  }
  // Reading plain values needs no key and creates none.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/user1"));
}

TEST_F(SecretTest, ValuesThatDoNotDecryptLoadEmpty) {
  Text stored;
  ASSERT_TRUE(ProtectSecret("the secret", &stored));
  std::string tampered = stored;
  // The stored text differs from run to run, so the replacement is picked to differ from whatever
  // character stands there.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  const std::string prefix(kProtectedPrefix);
  for (const std::string& bad : {tampered, prefix, prefix + "sodium:", prefix + "sodium:!!!",
                                 prefix + "sodium:QUJD", prefix + "other:" + stored}) {
    // Starts as true so that the check below proves the call wrote false.
    bool ok = true;
    EXPECT_EQ(UnprotectSecret(bad, &ok), "") << bad;
    EXPECT_FALSE(ok);
  }
  // Another user's key (or a lost one).
  UseKeyDir(root_ + "/user2");
  bool ok = true;
  EXPECT_EQ(UnprotectSecret(stored, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/user2/secret.key"));  // reading creates no key
}

TEST_F(SecretTest, UnusableKeyFileFailsProtection) {
  UseKeyDir(root_ + "/bad");
  // A directory in the key's place cannot be read or written as a file, even by root, whom
  // permission bits would not stop.
  std::filesystem::create_directories(root_ + "/bad/secret.key");  // a directory, not a key
  Text stored = "unchanged";
  std::string error;
  EXPECT_FALSE(ProtectSecret("s", &stored, &error));
  EXPECT_EQ(stored, "unchanged");
  EXPECT_NE(error.find("secret.key"), std::string::npos) << error;
}

}  // namespace
}  // namespace xlpush::secrets
