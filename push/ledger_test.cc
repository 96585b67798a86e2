#include "push/ledger.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    dir_ = scratch_.path();
    path_ = scratch_.Sub("id.txt");
  }
  void Write(const std::string& bytes) {
    std::ofstream(test_support::FsPath(path_), std::ios::binary) << bytes;
  }
  std::string Read() const {
    Bytes got;
    files::ReadWholeFile(Utf8ToGbk(path_), &got);
    return got;
  }
  IdLedger Ledger() const { return IdLedger(Utf8ToGbk(path_)); }
  test_support::ScratchDir scratch_{"xlledger"};
  std::string dir_, path_;
};

TEST_F(LedgerTest, MatchesWholeIdsOnlyWhateverTheLineEnds) {
  // CR LF is what the ledger writes; LF and lone CR come from files edited by hand.
  for (const char* content : {"123\r\n45", "123\n45\n", "123\r45", "\r\n123\r\n\r\n45\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(content));
    Write(content);
    const IdLedger ledger = Ledger();
    EXPECT_EQ(ledger.Ids(), (std::vector<Text>{"123", "45"}));
    EXPECT_FALSE(ledger.IsNew("123"));
    EXPECT_FALSE(ledger.IsNew("45"));
    for (const char* id : {"12", "23", "1234", "4", "3\r\n4"}) EXPECT_TRUE(ledger.IsNew(id)) << id;
  }
}

TEST_F(LedgerTest, EmptyIdIsNeverNewAndNeverRecorded) {
  EXPECT_FALSE(Ledger().IsNew(""));
  ASSERT_TRUE(Ledger().Record({"7", "", "8", ""}));
  EXPECT_EQ(Read(), "7\r\n8");
  ASSERT_TRUE(Ledger().Record({""}));
  EXPECT_EQ(Read(), "7\r\n8");
}

// Found by the ledger fuzz target: an id holding a zero byte was written whole, and the zero then
// ended the ledger's text, hiding every id recorded after it.
TEST_F(LedgerTest, IdsEndAtTheirFirstZeroByte) {
  Write("123");
  ASSERT_TRUE(Ledger().Record({std::string("12\0\0", 4), "1234", std::string("\0x", 2)}));
  EXPECT_EQ(Read(), "123\r\n12\r\n1234");
  EXPECT_FALSE(Ledger().IsNew(std::string("12\0z", 4)));
  EXPECT_FALSE(Ledger().IsNew("1234"));
  EXPECT_FALSE(Ledger().IsNew(std::string("\0", 1)));
}

TEST_F(LedgerTest, RecordKeepsTheFormat) {
  struct Case {
    const char* before;  // nullptr: no file
    std::vector<Text> ids;
    const char* after;
  };
  const Case cases[] = {
      {nullptr, {"101", "102", "103"}, "101\r\n102\r\n103"},
      {"", {"5"}, "5"},
      {"1\r\n2", {"3"}, "1\r\n2\r\n3"},
      // Old bytes are kept as they are; no empty line after a trailing line break.
      {"1\n2\n", {"3", "4"}, "1\n2\n3\r\n4"},
      {"1\r\n", {"3"}, "1\r\n3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    std::filesystem::remove(test_support::FsPath(path_));
    if (c.before) Write(c.before);
    ASSERT_TRUE(Ledger().Record(c.ids));
    EXPECT_EQ(Read(), c.after);
    for (const Text& id : c.ids) EXPECT_FALSE(Ledger().IsNew(id));
  }
}

TEST_F(LedgerTest, FailedRewriteLeavesTheLedgerWhole) {
  // The ledger's place is taken by a directory: nothing can be written, nothing is lost.
  ASSERT_TRUE(std::filesystem::create_directory(test_support::FsPath(path_)));
  EXPECT_FALSE(Ledger().Record({"9"}));
  EXPECT_TRUE(std::filesystem::is_directory(test_support::FsPath(path_)));
  EXPECT_TRUE(Ledger().IsNew("9"));

  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(test_support::FsPath(dir_)),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(LedgerTest, UnreadableLedgerIsNotReplacedByTheNewIdsAlone) {
  Write("1\r\n2");
  std::filesystem::permissions(test_support::FsPath(path_), std::filesystem::perms::none);
  EXPECT_TRUE(test_support::AsUnprivilegedUser(dir_, [&] { return !Ledger().Record({"3"}); }));
  std::filesystem::permissions(
      test_support::FsPath(path_),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Read(), "1\r\n2");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(test_support::FsPath(dir_)),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(LedgerTest, DefaultLedgerLiesInTheRunDirectory) {
  EXPECT_EQ(IdLedger().Path(), files::JoinPath(files::RunDirectory(), "id.txt"));
}

}  // namespace
}  // namespace xlpush
