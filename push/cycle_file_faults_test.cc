// What push cycles do when the disk lets them down: the ledger and the outbox on the in-memory
// file system, one rewrite failing, the disk filling up, or a rewrite torn as a crash leaves it,
// at every rewrite a cycle makes (the outbox before and after a retry, the outbox with the new
// messages, the ledger, the outbox after each send); then cycles on a disk that works again. No
// group gets a post more than once per failed rewrite, and every post arrives in the end.
#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "push/failure_texts.h"
#include "tests/push_support/cycle_fixture.h"
#include "tests/support/memory_file_system.h"

namespace xlpush {
namespace {

using test_support::MemoryFileSystem;
using Call = MemoryFileSystem::Call;
using Tear = MemoryFileSystem::Tear;

// The file system of the test with a hook before the n-th rewrite (counting from 0), where the
// fault is put in place, and one after each rewrite and flush.
class RewriteHook final : public FileSystem {
 public:
  explicit RewriteHook(MemoryFileSystem& fs) : fs_(fs) {}
  std::function<void(int n, const Text& path)> before;
  std::function<void()> after;

  FileStatus ReadWholeFile(const Text& path, Bytes* out) override {
    return fs_.ReadWholeFile(path, out);
  }
  FileStatus RewriteFile(const Text& path, const Bytes& bytes) override {
    if (before) before(rewrites_, path);
    ++rewrites_;
    const FileStatus status = fs_.RewriteFile(path, bytes);
    if (after) after();
    return status;
  }
  FileStatus Persist(const Text& path) override {
    const FileStatus status = fs_.Persist(path);
    if (after) after();
    return status;
  }
  FileStatus AppendFile(const Text& path, const Bytes& bytes) override {
    return fs_.AppendFile(path, bytes);
  }
  FileStatus ListDirectory(const Text& dir, std::vector<Text>* names) override {
    return fs_.ListDirectory(dir, names);
  }
  FileStatus RemoveFile(const Text& path) override { return fs_.RemoveFile(path); }
  FileStatus CreateDirectories(const Text& path) override { return fs_.CreateDirectories(path); }
  bool Exists(const Text& path) override { return fs_.Exists(path); }
  int64_t FileSize(const Text& path) override { return fs_.FileSize(path); }
  int rewrites() const { return rewrites_; }

 private:
  MemoryFileSystem& fs_;
  int rewrites_ = 0;
};

class CycleFileFaultsTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    fs_.AddDirectory("run");
    ledger_ = std::make_unique<IdLedger>(hook_, "run/id.txt");
    outbox_ = std::make_unique<OutboxFile>(hook_, "run/outbox.txt");
    services_.ledger = ledger_.get();
    services_.outbox = outbox_.get();
    services_.localTime = [] { return LocalTime{2026, 12, 31, 20, 15, 0}; };
    // The clock stands still across the many cycles here: no cap on the sends of a minute.
    settings_.numbers.perMinute = 0;
  }
  void TearDown() override {
    // The kept files refer to the file system of this class.
    ledger_.reset();
    outbox_.reset();
    CycleFixture::TearDown();
  }

  // A fresh start: 105 was pushed and g2 still lacks it; 107 and 106 are new.
  void Start() {
    for (const Text& path : fs_.FilePaths()) fs_.RemoveFile(path);
    fs_.AddFile("run/id.txt", "103\r\n104\r\n105");
    Outbox earlier;
    earlier.messages.push_back({clock_.now - 60, {"105"}, Message({105}), {{"g2", 1, clock_.now}}});
    fs_.AddFile("run/outbox.txt", OutboxText(earlier));
    Publish(107, 103);
    sender_.sent.clear();
  }
  // How often each post reached each group: "105>g2" -> 1.
  std::map<std::string, int> Deliveries() const {
    std::map<std::string, int> out;
    for (const auto& s : sender_.sent) {
      if (!s.ok) continue;
      for (const int id : {105, 106, 107}) {
        if (s.message.find("mp://C" + std::to_string(id)) != Text::npos) {
          ++out[std::to_string(id) + ">" + s.group];
        }
      }
    }
    return out;
  }
  // Every post reached every group, none more than twice, and of all the sends at most one was
  // a repeat; the ledger holds each id once and the outbox is empty.
  void ExpectAllDeliveredWithAtMostOneRepeat() const {
    const std::map<std::string, int> got = Deliveries();
    for (const auto& [delivery, count] : kOnce) {
      const auto it = got.find(delivery);
      ASSERT_NE(it, got.end()) << delivery << " never arrived";
      EXPECT_LE(it->second, 2) << delivery;
    }
    std::map<std::string, int> sends;
    for (const std::string& send : Sends()) ++sends[send];
    int repeats = 0;
    for (const auto& [send, count] : sends) repeats += count - 1;
    EXPECT_LE(repeats, 1);
    EXPECT_EQ(LedgerIds(*fs_.File("run/id.txt")),
              (std::vector<Text>{"103", "104", "105", "107", "106"}));
    EXPECT_EQ(ReadOutboxText(*fs_.File("run/outbox.txt")).outbox.Waiting(), 0);
  }

  // The deliveries of Start()'s scene, each once.
  const std::map<std::string, int> kOnce = {
      {"105>g2", 1}, {"106>g1", 1}, {"106>g2", 1}, {"107>g1", 1}, {"107>g2", 1}};
  MemoryFileSystem fs_;
  RewriteHook hook_{fs_};
};

TEST_F(CycleFileFaultsTest, NoPostTwicePerFailedRewriteAndNoneLost) {
  // How many rewrites a cycle without faults makes.
  Start();
  Run();
  const int rewrites = hook_.rewrites();
  ASSERT_GE(rewrites, 6);
  ASSERT_EQ(Deliveries(), kOnce);

  const struct {
    const char* name;
    std::function<void(MemoryFileSystem&, const Text& path)> fault;
  } faults[] = {
      {"the rewrite fails",
       [](MemoryFileSystem& fs, const Text& path) {
         fs.Fail({.call = Call::kRewrite, .path = path, .times = 1});
       }},
      {"the disk is full from here on",
       [](MemoryFileSystem& fs, const Text&) { fs.LimitSpace(0); }},
      {"the disk fills up after 40 bytes",
       [](MemoryFileSystem& fs, const Text&) { fs.LimitSpace(40); }},
      {"killed before the rename",
       [](MemoryFileSystem& fs, const Text& path) { fs.TearNextRewrite(path, Tear::kOldKept, 9); }},
  };
  for (const auto& fault : faults) {
    for (int at = 0; at < rewrites; ++at) {
      SCOPED_TRACE(std::string(fault.name) + " at rewrite " + std::to_string(at));
      Start();
      fs_.ClearFaults();
      // The hook counts on from earlier cycles: the fault goes at this cycle's rewrite `at`.
      const int first = hook_.rewrites();
      hook_.before = [&, at, first](int n, const Text& path) {
        if (n - first == at) fault.fault(fs_, path);
      };
      const CycleReport faulty = Run();
      EXPECT_TRUE(faulty.failure.failed());
      hook_.before = nullptr;
      fs_.ClearFaults();
      for (int k = 0; k < 3; ++k) Run();
      // One failed rewrite may leave one send whose outcome was not saved: one repeat.
      ExpectAllDeliveredWithAtMostOneRepeat();
    }
  }
}

TEST_F(CycleFileFaultsTest, APowerLossAnywhereInACycleLosesNoPostAndRepeatsAtMostOneSend) {
  // What the disk holds at each moment of a cycle without faults (after each rewrite and flush,
  // after each send the host took, and once the cycle is over), with the sends made by then.
  struct Moment {
    std::map<Text, Bytes> files;
    size_t sends;
  };
  std::vector<Moment> moments;
  const auto remember = [&] { moments.push_back({fs_.DurableFiles(), sender_.sent.size()}); };
  Start();
  hook_.after = remember;
  sender_.duringSend = remember;
  Run();
  remember();
  hook_.after = nullptr;
  sender_.duringSend = nullptr;
  ASSERT_EQ(Deliveries(), kOnce);
  const std::vector<fakes::FakeSender::Sent> sent = sender_.sent;

  for (size_t k = 0; k < moments.size(); ++k) {
    SCOPED_TRACE("the power lost at moment " + std::to_string(k));
    // The machine starts again from what had reached the disk.
    for (const Text& path : fs_.FilePaths()) fs_.RemoveFile(path);
    for (const auto& [path, bytes] : moments[k].files) fs_.AddFile(path, bytes);
    sender_.sent.assign(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(moments[k].sends));
    for (int r = 0; r < 3; ++r) Run();
    ExpectAllDeliveredWithAtMostOneRepeat();
  }
}

TEST_F(CycleFileFaultsTest, AFlushThatFailsBeforeASendEndsTheSendsUntilItWorks) {
  Start();
  // The retry of 105 and the first new send go out; the outcome of the latter cannot be made
  // sure of before the second.
  fs_.Fail({.call = Call::kPersist, .reason = "EIO", .times = 1});
  const CycleReport report = Run();
  EXPECT_EQ(report.failedStep, FailedStep::kOutbox);
  EXPECT_EQ(report.failure.detail, "EIO");
  EXPECT_EQ(report.sent, 2);
  Run();
  EXPECT_EQ(Deliveries(), kOnce);
}

TEST_F(CycleFileFaultsTest, AReadOnlyDiskSendsNothingOverManyCyclesThenEverythingOnce) {
  Start();
  fs_.SetReadOnly(true);
  for (int k = 0; k < 4; ++k) {
    const CycleReport report = Run();
    EXPECT_EQ(report.failedStep, FailedStep::kOutbox);
    EXPECT_EQ(report.sent, 0);
  }
  EXPECT_EQ(Sends(), std::vector<std::string>{});
  fs_.SetReadOnly(false);
  Run();
  Run();
  EXPECT_EQ(Deliveries(),
            (std::map<std::string, int>{
                {"105>g2", 1}, {"106>g1", 1}, {"106>g2", 1}, {"107>g1", 1}, {"107>g2", 1}}));
}

TEST_F(CycleFileFaultsTest, AnUnwritableLedgerKeepsTheMessagesUnsentUntilItCanBeWritten) {
  Start();
  fs_.Fail({.call = Call::kRewrite, .path = "run/id.txt"});
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Run().failedStep, FailedStep::kLedger);
  // Only the retry whose ids were recorded long ago went out.
  EXPECT_EQ(Deliveries(), (std::map<std::string, int>{{"105>g2", 1}}));
  fs_.ClearFaults();
  Run();
  EXPECT_EQ(Deliveries(),
            (std::map<std::string, int>{
                {"105>g2", 1}, {"106>g1", 1}, {"106>g2", 1}, {"107>g1", 1}, {"107>g2", 1}}));
}

TEST_F(CycleFileFaultsTest, ATornOutboxIsReportedKeptAsideAndNothingIsSentTwice) {
  // A file system that lets the rename reach the disk before the data: the outbox written with
  // the new messages holds only its first bytes.
  Start();
  hook_.before = [this, n = 0](int, const Text& path) mutable {
    if (path == "run/outbox.txt" && ++n == 3) fs_.TearNextRewrite(path, Tear::kNewCut, 200);
  };
  Run();
  hook_.before = nullptr;
  const CycleReport after = Run();
  EXPECT_EQ(after.failure.reason, FailureReason::kOutboxDamaged);
  EXPECT_EQ(after.failure.subject, "outbox.damaged-20261231-201500.txt");
  EXPECT_TRUE(fs_.File("run/outbox.damaged-20261231-201500.txt"));
  Run();
  for (const auto& [delivery, count] : Deliveries()) EXPECT_EQ(count, 1) << delivery;
  // The ids the cut file still shows stay recorded.
  const std::vector<Text> ids = LedgerIds(*fs_.File("run/id.txt"));
  EXPECT_NE(std::find(ids.begin(), ids.end(), "107"), ids.end());
}

TEST_F(CycleFileFaultsTest, ADamagedOutboxDeliversWhatItCanReadAndRecordsEveryIdItShows) {
  Start();
  // A misspelled record between two good ones: 108's message cannot be trusted.
  Outbox good;
  good.messages.push_back({clock_.now - 60, {"105"}, Message({105}), {{"g2", 1, clock_.now}}});
  Text file = OutboxText(good);
  file += "mesage 1800000000\r\nid 108\r\ntext x\r\ngroup 0 0 g1\r\n";
  fs_.AddFile("run/outbox.txt", file);
  Publish(108, 106);
  const CycleReport report = Run();
  EXPECT_EQ(report.failedStep, FailedStep::kOutboxRead);
  EXPECT_EQ(report.failure.reason, FailureReason::kOutboxDamaged);
  EXPECT_EQ(GbkToUtf8(FailureText(report.failure)),
            "发件箱 outbox.txt 有 4 行无法识别（第 6,7,8,9 行），原文件已另存为 "
            "outbox.damaged-20261231-201500.txt：能读出的消息照常发送，读不出的请对照副本处理");
  EXPECT_EQ(fs_.File("run/outbox.damaged-20261231-201500.txt"), file);
  // 105 reached g2; 108 stays recorded and is not pushed again; 107 and 106 are new.
  EXPECT_EQ(Deliveries(),
            (std::map<std::string, int>{
                {"105>g2", 1}, {"106>g1", 1}, {"106>g2", 1}, {"107>g1", 1}, {"107>g2", 1}}));
  EXPECT_EQ(LedgerIds(*fs_.File("run/id.txt")),
            (std::vector<Text>{"103", "104", "105", "108", "107", "106"}));
  EXPECT_FALSE(ReadOutboxText(*fs_.File("run/outbox.txt")).damaged());
  // Reported once: the next cycle finds a sound outbox.
  EXPECT_EQ(Run().failedStep, FailedStep::kNone);
}

TEST_F(CycleFileFaultsTest, UnreadableFilesStopTheCycleBeforeAnythingNew) {
  // Read as empty, an unreadable id.txt would make every post new; an unreadable outbox would be
  // written over and lose what it holds.
  for (const Text path : {"run/id.txt", "run/outbox.txt"}) {
    SCOPED_TRACE(path);
    Start();
    fs_.ClearFaults();
    fs_.Fail({.call = Call::kRead, .path = path});
    const CycleReport report = Run();
    EXPECT_EQ(report.failure.reason, path == "run/id.txt" ? FailureReason::kLedgerUnreadable
                                                          : FailureReason::kOutboxUnreadable);
    EXPECT_EQ(Sends(), std::vector<std::string>{});
    EXPECT_EQ(fs_.File("run/id.txt"), "103\r\n104\r\n105");
  }
}

}  // namespace
}  // namespace xlpush
