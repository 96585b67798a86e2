// INI behaviour expected from the Windows profile functions (GetPrivateProfileStringA and
// WritePrivateProfileStringA as documented: case-insensitive names, trimmed values, in-place
// replacement, created files and sections), checked on real files.
#include "platform/profile_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush::profile {
namespace {

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.path();
    path_ = files::JoinPath(Utf8ToGbk(dir_), Gbk(u"配置.ini"));
  }
  void Put(const std::string& bytes) { ASSERT_TRUE(files::RewriteFile(path_, bytes)); }
  std::string Content() const {
    Bytes bytes;
    files::ReadWholeFile(path_, &bytes);
    return bytes;
  }
  test_support::ScratchDir scratch_{"xlprofile"};
  std::string dir_;
  Text path_;
};

TEST_F(ProfileFileTest, MissingFileSectionOrKeyReadsEmpty) {
  EXPECT_EQ(ReadProfileString(path_, "a", "k"), "");
  Put("[a]\r\nk=v\r\n");
  EXPECT_EQ(ReadProfileString(path_, "b", "k"), "");
  EXPECT_EQ(ReadProfileString(path_, "a", "other"), "");
  EXPECT_EQ(ReadProfileString(path_, "a", "k"), "v");
}

TEST_F(ProfileFileTest, ReadsRegardlessOfCaseTrimsBlanksAndQuotes) {
  Put("; comment=x\r\n[Other]\r\nKey=wrong\r\n  [ MySection ]  \r\n  MyKey  =  two words  \r\n"
      "quoted=\" kept \"\r\nhalf=\"open\r\nempty=\r\n[Next]\nlf=unix\n");
  EXPECT_EQ(ReadProfileString(path_, "mysection", "MYKEY"), "two words");
  EXPECT_EQ(ReadProfileString(path_, "MySection", "quoted"), " kept ");
  EXPECT_EQ(ReadProfileString(path_, "MySection", "half"), "\"open");
  EXPECT_EQ(ReadProfileString(path_, "MySection", "empty"), "");
  EXPECT_EQ(ReadProfileString(path_, "next", "LF"), "unix");
  EXPECT_EQ(ReadProfileString(path_, "mysection", "lf"), "");  // keys belong to their section
}

TEST_F(ProfileFileTest, GbkNamesAreComparedExactly) {
  // D2 41 and D2 61 are two GBK characters whose trail bytes are the letters 'A' and 'a':
  // folding trail bytes like letters would make these two names equal.
  const Text upper("\xD2\x41", 2), lower("\xD2\x61", 2);
  ASSERT_NE(GbkToUtf8(upper), GbkToUtf8(lower));
  const Text section = Gbk(u"其他配置");
  ASSERT_TRUE(WriteProfileString(path_, section, upper, "U"));
  ASSERT_TRUE(WriteProfileString(path_, section, lower, "L"));
  EXPECT_EQ(ReadProfileString(path_, section, upper), "U");
  EXPECT_EQ(ReadProfileString(path_, section, lower), "L");
  EXPECT_EQ(ReadProfileString(path_, Gbk(u"其他配置"), Gbk(u"小尾巴")), "");
}

TEST_F(ProfileFileTest, WritesCreateFileAndSectionsWithCrLf) {
  ASSERT_TRUE(WriteProfileString(path_, "a", "k1", "v1"));
  ASSERT_TRUE(WriteProfileString(path_, "b", "k", ""));
  ASSERT_TRUE(WriteProfileString(path_, "a", "k2", "v2"));
  EXPECT_EQ(Content(), "[a]\r\nk1=v1\r\nk2=v2\r\n[b]\r\nk=\r\n");
  // The file has a GBK name and is found under that name's characters.
  EXPECT_TRUE(std::filesystem::exists(test_support::FsPath(scratch_.Sub("配置.ini"))));
}

TEST_F(ProfileFileTest, ReplacesInPlaceAndKeepsOtherLines) {
  Put("; keep me\n[A]\nK = old \r\nz=1\n\n[B]\nk=other");
  ASSERT_TRUE(WriteProfileString(path_, "a", "k", "new"));
  ASSERT_TRUE(WriteProfileString(path_, "A", "added", " spaced "));  // written unchanged
  ASSERT_TRUE(WriteProfileString(path_, "B", "k2", "x"));            // last line had no end
  EXPECT_EQ(Content(),
            "; keep me\n[A]\nk=new\r\nz=1\nadded= spaced \r\n\n[B]\nk=other\r\nk2=x\r\n");
  EXPECT_EQ(ReadProfileString(path_, "a", "added"), "spaced");
}

// A file an editor saved as UTF-8, with and without a byte order mark: every key is read, and the
// first write leaves the whole file in GBK. A GBK file of the same text is not taken for UTF-8.
TEST_F(ProfileFileTest, Utf8FilesAreReadAndTheFirstWriteMakesThemGbk) {
  const std::string text =
      "[溪岚汇配置]\r\n溪岚汇域名=https://bbs.test\r\n[推送设置]\r\n试运行=1\r\n"
      "[其他配置]\r\n小尾巴=欢迎关注\r\n";
  for (const char* bom : {"\xEF\xBB\xBF", ""}) {
    SCOPED_TRACE(*bom ? "with BOM" : "without BOM");
    Put(std::string(bom) + text);
    EXPECT_TRUE(IsUtf8File(path_));
    EXPECT_EQ(ReadProfileString(path_, Gbk(u"溪岚汇配置"), Gbk(u"溪岚汇域名")), "https://bbs.test");
    EXPECT_EQ(ReadProfileString(path_, Gbk(u"推送设置"), Gbk(u"试运行")), "1");
    EXPECT_EQ(ReadProfileString(path_, Gbk(u"其他配置"), Gbk(u"小尾巴")), Gbk(u"欢迎关注"));
    ASSERT_TRUE(WriteProfileString(path_, Gbk(u"其他配置"), Gbk(u"机器人id"), "wxid_r"));
    EXPECT_FALSE(IsUtf8File(path_));
    EXPECT_EQ(GbkToUtf8(Content()), text + "机器人id=wxid_r\r\n");
    EXPECT_EQ(ReadProfileString(path_, Gbk(u"推送设置"), Gbk(u"试运行")), "1");
  }
  Put(Utf8ToGbk(text));
  EXPECT_FALSE(IsUtf8File(path_));
  Put("[a]\r\nk=ascii only\r\n");
  EXPECT_FALSE(IsUtf8File(path_));
}

TEST_F(ProfileFileTest, LongValuesAreCutOnReading) {
  const std::string value(kMaxValueBytes + 5, 'x');
  ASSERT_TRUE(WriteProfileString(path_, "s", "k", value));
  EXPECT_EQ(ReadProfileString(path_, "s", "k"), value.substr(0, kMaxValueBytes));
}

TEST_F(ProfileFileTest, WriteFailureGivesTheReasonAndChangesNothing) {
  // A directory in the file's place cannot be written (whoever runs the test).
  ASSERT_TRUE(files::CreateDirectory(path_));
  std::string error;
  EXPECT_FALSE(WriteProfileString(path_, "s", "k", "v", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadProfileString(path_, "s", "k"), "");
  EXPECT_TRUE(std::filesystem::is_directory(test_support::FsPath(scratch_.Sub("配置.ini"))));
  // Nor can a file in a missing directory.
  const Text nowhere = files::JoinPath(files::JoinPath(Utf8ToGbk(dir_), "missing"), "x.ini");
  error.clear();
  EXPECT_FALSE(WriteProfileString(nowhere, "s", "k", "v", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(files::Exists(nowhere));
}

}  // namespace
}  // namespace xlpush::profile
