#include "push/ledger.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/memory_file_system.h"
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
  IdLedger Ledger() const { return IdLedger(SystemFileSystem(), Utf8ToGbk(path_)); }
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

// The same on any system: a ledger that exists but cannot be read says why and is not replaced.
TEST(LedgerFaultTest, AnUnreadableLedgerSaysWhyAndIsNotWrittenOver) {
  test_support::MemoryFileSystem fs;
  fs.AddFile("run/id.txt", "1\r\n2");
  fs.Fail({.call = test_support::MemoryFileSystem::Call::kRead, .reason = "Input/output error"});
  const IdLedger ledger(fs, "run/id.txt");
  std::string why;
  LedgerSnapshot snapshot = ledger.Read(&why);
  EXPECT_FALSE(snapshot.readable());
  EXPECT_EQ(why, "Input/output error");
  EXPECT_FALSE(ledger.Record({"3"}, &snapshot, &why));
  EXPECT_EQ(fs.File("run/id.txt"), "1\r\n2");
  // A missing ledger is an empty one, no failure.
  fs.ClearFaults();
  const IdLedger fresh(fs, "run/new.txt");
  EXPECT_TRUE(fresh.Read().readable());
  EXPECT_TRUE(fresh.Record({"3"}));
  EXPECT_EQ(fs.File("run/new.txt"), "3");
}

TEST(LedgerSnapshotTest, GreatestNumberAndNumbersAboveIt) {
  struct Case {
    const char* text;
    const char* greatest;
  };
  const Case cases[] = {
      {"", ""},
      {"abc\r\nx1", ""},
      {"9\r\n123\r\n45", "123"},
      {"0099\r\n100", "100"},
      {"00\r\n0", "0"},
      {"12a\r\n7\n-8\r99999999999999999999999", "99999999999999999999999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LedgerSnapshot(c.text).GreatestNumber(), c.greatest) << c.text;
  }
  EXPECT_TRUE(NumberAbove("124", "123"));
  EXPECT_TRUE(NumberAbove("1000", "999"));
  EXPECT_FALSE(NumberAbove("0124", "200"));
  EXPECT_FALSE(NumberAbove("123", "123"));
  EXPECT_FALSE(NumberAbove("99", "123"));
  EXPECT_FALSE(NumberAbove("12a", "1"));
  EXPECT_FALSE(NumberAbove("", "1"));
  EXPECT_FALSE(NumberAbove("5", ""));  // no recorded number: nothing is above it
}

TEST(LedgerSnapshotTest, LookupsInALargeLedgerAreExact) {
  // Every id of a range, recorded or not: near misses share most of their digits with their
  // neighbours.
  std::string text;
  for (int i = 0; i < 500; ++i) text += (i ? "\r\n" : "") + std::to_string(100000 + 7 * i);
  const LedgerSnapshot snapshot(text);
  int recorded = 0;
  for (int id = 100000; id < 100000 + 7 * 500; ++id) {
    const bool isNew = snapshot.IsNew(std::to_string(id));
    EXPECT_EQ(isNew, (id - 100000) % 7 != 0) << id;
    recorded += isNew ? 0 : 1;
  }
  EXPECT_EQ(recorded, 500);
  EXPECT_EQ(snapshot.GreatestNumber(), std::to_string(100000 + 7 * 499));
}

TEST_F(LedgerTest, RecordOverASnapshotReadsTheFileOnce) {
  Write("1\r\n2");
  LedgerSnapshot snapshot = Ledger().Read();
  Write("1\r\n2\r\n3");  // changed behind the snapshot: the snapshot's text is what is kept
  ASSERT_TRUE(Ledger().Record({"4", "", "5"}, &snapshot));
  EXPECT_EQ(Read(), "1\r\n2\r\n4\r\n5");
  EXPECT_FALSE(snapshot.IsNew("5"));
  EXPECT_EQ(snapshot.GreatestNumber(), "5");
  EXPECT_EQ(snapshot.text(), "1\r\n2\r\n4\r\n5");
}

TEST(LedgerSnapshotTest, FindLastLineAgreesWithALineByLineSearch) {
  // Small alphabets give many near misses, repeated pairs and lines that are prefixes or
  // suffixes of each other.
  auto naive = [](std::string_view text, std::string_view line) {
    size_t found = std::string_view::npos, begin = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
        if (text.substr(begin, i - begin) == line) found = begin;
        begin = i + 1;
      }
    }
    return found;
  };
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const char alphabet[] = "0012\r\n";
  for (int round = 0; round < 3000; ++round) {
    std::string text, line;
    for (uint32_t n = next() % 40; n > 0; --n) text += alphabet[next() % 6];
    for (uint32_t n = 1 + next() % 5; n > 0; --n) line += alphabet[next() % 4];
    ASSERT_EQ(FindLastLine(text, line), naive(text, line))
        << testing::PrintToString(text) << " " << line;
  }
}

}  // namespace
}  // namespace xlpush
