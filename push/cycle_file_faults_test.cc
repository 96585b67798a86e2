// What a push cycle does when the disk lets it down halfway: the ledger and the outbox on the
// in-memory file system, failing or torn as a full disk or a crash would leave them, then one more
// cycle on a disk that works again. Where the posts reach a group twice, that is what the cycle
// does today (the sends go on although their record could not be kept).
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "tests/push_support/cycle_fixture.h"
#include "tests/support/memory_file_system.h"

namespace xlpush {
namespace {

using test_support::MemoryFileSystem;
using Call = MemoryFileSystem::Call;
using Tear = MemoryFileSystem::Tear;

class CycleFileFaultsTest : public CycleFixture {
 protected:
  void SetUp() override {
    CycleFixture::SetUp();
    fs_.AddDirectory("run");
    ledger_ = std::make_unique<IdLedger>(fs_, "run/id.txt");
    outbox_ = std::make_unique<OutboxFile>(fs_, "run/outbox.txt");
    services_.ledger = ledger_.get();
    services_.outbox = outbox_.get();
  }
  void TearDown() override {
    // The kept files refer to the file system of this class.
    ledger_.reset();
    outbox_.reset();
    CycleFixture::TearDown();
  }
  std::vector<std::string> BothGroups(const Text& message) const {
    return {"g1: " + message, "g2: " + message};
  }
  MemoryFileSystem fs_;
};

TEST_F(CycleFileFaultsTest, AFailingOrTornWriteAndTheCycleAfterIt) {
  const std::vector<std::string> both = BothGroups(Message({107, 106}));
  const std::vector<std::string> none;
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> fault;
    FailedStep failed;
    const char* reason;                  // the system's, in the report
    std::vector<std::string> sent;       // by the cycle that meets the fault
    std::optional<Bytes> ledger;         // id.txt after it; nullopt: no file
    std::vector<std::string> sentAfter;  // by the next cycle, on a disk that works
  };
  const Case cases[] = {
      {"id.txt torn before its rename: the old file stays, the posts count as new again",
       [](MemoryFileSystem& fs) { fs.TearNextRewrite("run/id.txt", Tear::kOldKept, 3); },
       FailedStep::kLedger, "torn by a simulated crash", both, std::nullopt, both},
      {"id.txt cut after its first line: the posts cut off count as new again",
       [](MemoryFileSystem& fs) { fs.TearNextRewrite("run/id.txt", Tear::kNewCut, 4); },
       FailedStep::kLedger, "torn by a simulated crash", both, "107\r", BothGroups(Message({106}))},
      {"a full disk: neither kept nor recorded, yet sent",
       [](MemoryFileSystem& fs) { fs.LimitSpace(0); }, FailedStep::kOutbox,
       "No space left on device", both, std::nullopt, both},
      {"the outbox unwritable after the first send: both deliveries stay owed",
       [](MemoryFileSystem& fs) {
         fs.Fail({.call = Call::kRewrite, .path = "run/outbox.txt", .skip = 1});
       },
       FailedStep::kOutbox, "Input/output error", both, "107\r\n106", both},
      {"an unreadable id.txt: every post would look new, so nothing new is pushed",
       [](MemoryFileSystem& fs) {
         fs.AddFile("run/id.txt", "107\r\n106");
         fs.Fail({.call = Call::kRead, .path = "run/id.txt"});
       },
       FailedStep::kLedger, "Input/output error", none, "107\r\n106", none},
      {"an unreadable outbox: the cycle stops before anything new",
       [](MemoryFileSystem& fs) { fs.Fail({.call = Call::kRead, .path = "run/outbox.txt"}); },
       FailedStep::kOutbox, "Input/output error", none, std::nullopt, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs_.ClearFaults();
    for (const Text& path : fs_.FilePaths()) fs_.RemoveFile(path);
    Publish(107, 106);
    sender_.sent.clear();
    c.fault(fs_);

    const CycleReport report = Run();
    EXPECT_EQ(report.failedStep, c.failed);
    EXPECT_EQ(report.failure.detail, c.reason);
    EXPECT_EQ(Sends(), c.sent);
    EXPECT_EQ(fs_.File("run/id.txt"), c.ledger);

    fs_.ClearFaults();
    sender_.sent.clear();
    const CycleReport after = Run();
    EXPECT_EQ(after.failedStep, FailedStep::kNone);
    EXPECT_EQ(Sends(), c.sentAfter);
    EXPECT_EQ(ledger_->Ids(), (std::vector<Text>{"107", "106"}));
  }
}

}  // namespace
}  // namespace xlpush
