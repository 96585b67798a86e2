// The POSIX profile adapter beyond platform/profile_file_test.cc: its reasons are the system's
// own error texts.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile_file.h"
#include "tests/support/test_support.h"

namespace xlpush::profile {
namespace {

TEST(ProfileFilePosixTest, ReasonsAreTheSystemsErrorTexts) {
  test_support::ScratchDir scratch("xlprofile");
  ASSERT_TRUE(scratch.ok());
  const Text dir = Utf8ToGbk(scratch.path());
  const Text path = files::JoinPath(dir, Gbk(u"配置.ini"));
  ASSERT_TRUE(files::CreateDirectory(path));
  std::string error;
  EXPECT_FALSE(WriteProfileString(path, "s", "k", "v", &error));
  EXPECT_EQ(error, "Is a directory");  // reading it fails with EISDIR
  const Text nowhere = files::JoinPath(files::JoinPath(dir, "missing"), "x.ini");
  EXPECT_FALSE(WriteProfileString(nowhere, "s", "k", "v", &error));
  EXPECT_EQ(error, "No such file or directory");  // the rewrite fails
}

}  // namespace
}  // namespace xlpush::profile
