// The delivery rules of the push cycle with in-process fakes: catch-up across pages, messages of
// bounded size, the outbox with its retries and drops, and the pauses between sends.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/text_utils.h"
#include "push/outbox.h"
#include "tests/push_support/cycle_fixture.h"

namespace xlpush {
namespace {

class DeliveryTest : public CycleFixture {
 public:
  // Ids newest first, as "a|b|c".
  static std::string Joined(const std::vector<Text>& ids) {
    std::string out;
    for (const Text& id : ids) out += (out.empty() ? "" : "|") + id;
    return out;
  }
  static std::string Range(int from, int to) {
    std::vector<Text> ids;
    for (int id = from; id >= to; --id) ids.push_back(std::to_string(id));
    return Joined(ids);
  }
  static std::string LedgerOf(int from, int to) {
    std::string out;
    for (int id = from; id <= to; ++id) out += (out.empty() ? "" : "\r\n") + std::to_string(id);
    return out;
  }
  // The ids of the posts in the messages sent to g1, in order.
  std::string PushedIds() const {
    std::vector<Text> ids;
    for (const auto& s : sender_.sent) {
      if (s.group != "g1") continue;
      for (size_t at = 0; (at = s.message.find("mp://C", at)) != Text::npos;) {
        at += 6;
        ids.push_back(s.message.substr(at, s.message.find('\r', at) - at));
      }
    }
    return Joined(ids);
  }
  Outbox StoredOutbox() const {
    Outbox outbox;
    EXPECT_TRUE(outbox_->Read(&outbox));
    return outbox;
  }
  int ListRequests() const { return forum_.Count("list "); }
};

TEST_F(DeliveryTest, CatchUpAcrossPages) {
  struct Case {
    const char* name;
    std::vector<fakes::Post> posts;  // newest first
    std::string ledger;
    std::string failing;  // a page of the fakes that fails
    std::string pushed;
    int skipped;
    int pages;
    std::string passed = "";  // read, not pushed, recorded all the same
  };
  auto posts = [](int from, int to) {
    std::vector<fakes::Post> out;
    for (int id = from; id >= to; --id) out.push_back({std::to_string(id), Hanzi(id)});
    return out;
  };
  auto pinned = [&](int top, int from, int to) {
    auto out = posts(from, to);
    out.insert(out.begin(), {std::to_string(top), Hanzi(top)});
    return out;
  };
  // Ids that are not numbers (as the forum's list can give them): only the first five count.
  std::vector<fakes::Post> decimals;
  for (int i = 9; i >= 1; --i) decimals.push_back({std::to_string(i) + ".5", Hanzi(i)});
  const Case cases[] = {
      // The rest of the first page is passed over, so that no deletion makes it new later.
      {"first run: the five newest", posts(130, 101), "", "", Range(130, 126), 5, 1,
       Range(125, 121)},
      {"the run after: none of the older ones", posts(130, 101), LedgerOf(126, 130), "", "", 0, 1},
      {"seven published at once", posts(127, 101), LedgerOf(101, 120), "", Range(127, 121), 0, 1},
      {"25 new with a limit of 20", posts(135, 101), LedgerOf(101, 110), "", Range(135, 116), 5, 3,
       Range(115, 111)},
      {"a known post pinned above new ones", pinned(105, 117, 101), LedgerOf(101, 110), "",
       Range(117, 111), 0, 1},
      {"ids that are not numbers", decimals, "1.5\r\n2.5", "", "9.5|8.5|7.5|6.5|5.5", 0, 1},
      {"a broken second page", posts(130, 101), LedgerOf(101, 105), "list:2", Range(130, 121), 0,
       2},
      {"an empty second page", posts(110, 101), LedgerOf(1, 3), "empty:2", Range(110, 101), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Sub("id.txt"));
    if (!c.ledger.empty()) WriteLedger(c.ledger);
    forum_.posts = c.posts;
    forum_.failing = {c.failing};
    forum_.requests.clear();
    sender_.sent.clear();
    const CycleReport report = Run();
    EXPECT_EQ(PushedIds(), c.pushed);
    EXPECT_EQ(report.newPosts, static_cast<int>(std::count(c.pushed.begin(), c.pushed.end(), '|')) +
                                   (c.pushed.empty() ? 0 : 1));
    EXPECT_EQ(report.skipped, c.skipped);
    EXPECT_EQ(ListRequests(), c.pages);
    EXPECT_EQ(report.failedStep, FailedStep::kNone);
    // The pushed ids are recorded in list order, then those passed over.
    std::string recorded = c.ledger;
    for (const Text& id : SplitText(c.pushed + (c.passed.empty() ? "" : "|" + c.passed), "|")) {
      recorded += (recorded.empty() ? "" : "\r\n") + id;
    }
    EXPECT_EQ(LedgerText(), recorded);
  }
}

TEST_F(DeliveryTest, MessagesHoldAtMostTheConfiguredNumberOfPosts) {
  struct Case {
    int perMessage, newPosts;
    std::vector<int> sizes;
  };
  const Case cases[] = {{10, 5, {5}}, {10, 20, {10, 10}}, {3, 7, {3, 3, 1}}, {1, 2, {1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perMessage);
    std::filesystem::remove(Sub("id.txt"));
    WriteLedger(LedgerOf(90, 100));
    Publish(100 + c.newPosts, 90);
    settings_.numbers.postsPerMessage = c.perMessage;
    settings_.numbers.catchUpLimit = 50;
    settings_.values[Setting::kTail] = Gbk(u"尾巴");
    sender_.sent.clear();
    const CycleReport report = Run();
    EXPECT_EQ(report.messages, static_cast<int>(c.sizes.size()));
    // Each message goes to both groups before the next; each ends with the tail; together they
    // hold every new post once, in list order.
    ASSERT_EQ(sender_.sent.size(), 2 * c.sizes.size());
    int id = 100 + c.newPosts;
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      Text expected;
      for (int i = 0; i < c.sizes[k]; ++i, --id) expected += (i ? "\r\r" : "") + Part(id);
      expected += "\r\r" + Gbk(u"尾巴");
      EXPECT_EQ(sender_.sent[2 * k].group, "g1");
      EXPECT_EQ(sender_.sent[2 * k].message, expected);
      EXPECT_EQ(sender_.sent[2 * k + 1].group, "g2");
      EXPECT_EQ(sender_.sent[2 * k + 1].message, expected);
    }
    EXPECT_EQ(id, 100);
  }
}

TEST_F(DeliveryTest, FailedDeliveriesAreRetriedFirstThenDroppedOrDelivered) {
  struct Case {
    const char* name;
    int attempts, hours;
    // Between the cycles: what changes.
    std::function<void(DeliveryTest*)> between;
    // The sends of the second cycle: "robot group" of each, in order.
    std::vector<std::string> second;
    int dropped, waiting;
  };
  const Case cases[] = {
      {"delivered on retry",
       5,
       24,
       [](DeliveryTest* t) { t->sender_.failingGroups.clear(); },
       {"wxid_robot g1"},
       0,
       0},
      {"still failing", 5, 24, nullptr, {"wxid_robot g1"}, 0, 1},
      {"dropped after its attempts", 2, 24, nullptr, {"wxid_robot g1"}, 1, 0},
      {"dropped after its hours, without an attempt",
       5,
       1,
       [](DeliveryTest* t) { t->clock_.now += 3600; },
       {},
       1,
       0},
      {"its group taken out of the group box",
       5,
       24,
       [](DeliveryTest* t) { t->settings_.values[Setting::kGroups] = "g2|g3"; },
       {},
       1,
       0},
      {"sent by the robot of the box at the time of the retry",
       5,
       24,
       [](DeliveryTest* t) {
         t->sender_.failingGroups.clear();
         t->settings_.values[Setting::kRobot] = "wxid_new";
       },
       {"wxid_new g1"},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Sub("id.txt"));
    std::filesystem::remove(Sub("outbox.txt"));
    settings_.values[Setting::kGroups] = "g1|g2";
    settings_.values[Setting::kRobot] = "wxid_robot";
    sender_.sent.clear();
    settings_.numbers.retryAttempts = c.attempts;
    settings_.numbers.retryHours = c.hours;
    Publish(107, 107);
    sender_.failingGroups = {"g1"};
    const int64_t firstAttempt = clock_.now;  // g1 goes first, before any pause
    CycleReport report = Run();
    EXPECT_EQ(report.sendFailures, 1);
    EXPECT_EQ(report.waiting, c.attempts > 1 ? 1 : 0);
    const Outbox stored = StoredOutbox();
    ASSERT_EQ(stored.Waiting(), 1);
    EXPECT_EQ(stored.messages[0].text, Message({107}));
    EXPECT_EQ(stored.messages[0].ids, std::vector<Text>{"107"});
    EXPECT_EQ(stored.messages[0].pending[0].group, "g1");
    EXPECT_EQ(stored.messages[0].pending[0].attempts, 1);
    EXPECT_EQ(stored.messages[0].pending[0].firstAttempt, firstAttempt);
    // Kept with its back-off: no second attempt within the first minute.
    EXPECT_EQ(stored.messages[0].pending[0].nextAttempt, c.attempts > 1 ? firstAttempt + 60 : 0);

    if (c.between) c.between(this);
    clock_.now += 60;
    sender_.sent.clear();
    // The retry comes before any request of the cycle.
    size_t requestsAtFirstSend = 99;
    sender_.duringSend = [&] {
      if (requestsAtFirstSend == 99) requestsAtFirstSend = forum_.requests.size();
    };
    forum_.requests.clear();
    report = Run();
    sender_.duringSend = nullptr;
    std::vector<std::string> sends;
    for (const auto& s : sender_.sent) sends.push_back(s.robot + " " + s.group);
    EXPECT_EQ(sends, c.second);
    if (!c.second.empty()) {
      EXPECT_EQ(requestsAtFirstSend, 0u);
    }
    EXPECT_EQ(report.retried, static_cast<int>(c.second.size()));
    EXPECT_EQ(report.dropped, c.dropped);
    EXPECT_EQ(report.waiting, c.waiting);
    EXPECT_EQ(StoredOutbox().Waiting(), c.waiting);
    // Nothing new: the post went out once, recorded once.
    EXPECT_EQ(LedgerText(), "107");
  }
}

TEST_F(DeliveryTest, AnOutboxWhoseIdsWereNotRecordedYetIsKeptAndRecorded) {
  // Killed between writing the outbox and recording its ids: the next start records them, so
  // the posts do not come again as new ones, and delivers the message.
  Outbox outbox;
  outbox.messages.push_back({clock_.now, {"107", "106"}, Message({107, 106}), {{"g1"}, {"g2"}}});
  ASSERT_TRUE(outbox_->Write(outbox));
  WriteLedger(LedgerOf(101, 105));
  Publish(107, 101);
  const CycleReport report = Run();
  EXPECT_EQ(Sends(),
            (std::vector<std::string>{"g1: " + Message({107, 106}), "g2: " + Message({107, 106})}));
  EXPECT_EQ(report.newPosts, 0);
  EXPECT_EQ(LedgerText(), LedgerOf(101, 105) + "\r\n107\r\n106");
  EXPECT_EQ(StoredOutbox().Waiting(), 0);
}

TEST_F(DeliveryTest, SendsArePacedAndAStopDuringAPauseLeavesTheRestInTheOutbox) {
  settings_.values[Setting::kGroups] = "g1|g2|g3";
  settings_.numbers.postsPerMessage = 1;
  settings_.numbers.sendInterval = 3;
  settings_.numbers.randomInterval = 2;
  std::vector<int64_t> bounds;
  randomBelow_ = [&](int64_t bound) {
    bounds.push_back(bound);
    return bound - 1;  // the longest pause there is
  };
  WriteLedger(LedgerOf(101, 105));
  Publish(107, 101);
  const CycleReport report = Run();
  // Two messages to three groups: six sends, a pause between each two, none before the first.
  EXPECT_EQ(report.sent, 6);
  EXPECT_EQ(clock_.waits, std::vector<int64_t>(5, 5000));
  EXPECT_EQ(bounds, std::vector<int64_t>(5, 2001));

  struct Stop {
    const char* name;
    std::function<void(DeliveryTest*)> stop;
  };
  const Stop stops[] = {
      {"listening stopped", [](DeliveryTest* t) { t->settings_.listening = false; }},
      {"window destroyed", [](DeliveryTest* t) { t->settings_.alive = false; }},
  };
  for (const Stop& c : stops) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Sub("outbox.txt"));
    WriteLedger(LedgerOf(101, 105));
    settings_.alive = settings_.listening = true;
    sender_.sent.clear();
    clock_.waits.clear();
    clock_.duringWait = [&] { c.stop(this); };
    const CycleReport stopped = Run();
    clock_.duringWait = nullptr;
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(sender_.sent.size(), 1u);
    EXPECT_EQ(stopped.waiting, 5);
    const Outbox left = StoredOutbox();
    EXPECT_EQ(left.Waiting(), 5);
    ASSERT_EQ(left.messages.size(), 2u);
    EXPECT_EQ(left.messages[0].pending.front().group, "g2");
    EXPECT_EQ(LedgerText(), LedgerOf(101, 105) + "\r\n107\r\n106");
  }
}

TEST_F(DeliveryTest, PausesOfNoSecondsPassAtOnce) {
  settings_.numbers.sendInterval = 0;
  settings_.numbers.randomInterval = 0;
  randomBelow_ = [](int64_t) -> int64_t {
    ADD_FAILURE() << "asked for no extra";
    return 0;
  };
  Publish(107, 107);
  Run();
  EXPECT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(clock_.waits, std::vector<int64_t>{0});
}

TEST_F(DeliveryTest, RefusedDeliveriesBackOffAndAnHourOfOutageLosesNothing) {
  settings_.values[Setting::kSendInterval] = "0";
  Publish(107, 107);
  sender_.failingGroups = {"g1"};
  // The host refuses g1 for an hour and ten minutes; cycles run every 30 seconds meanwhile.
  std::vector<int64_t> attempts;
  sender_.duringSend = [&] {
    if (sender_.sent.back().group == "g1") attempts.push_back(clock_.now);
  };
  const int64_t start = clock_.now;
  while (clock_.now - start < 70 * 60) {
    Run();
    clock_.now += 30;
  }
  // 1, 2, 4, 8, 16, 32 minutes after each attempt (a cycle may come a little later).
  const int64_t minutes[] = {1, 2, 4, 8, 16, 32};
  ASSERT_EQ(attempts.size(), 7u);
  for (size_t k = 1; k < attempts.size(); ++k) {
    EXPECT_GE(attempts[k] - attempts[k - 1], minutes[k - 1] * 60) << k;
    EXPECT_LT(attempts[k] - attempts[k - 1], minutes[k - 1] * 60 + 30) << k;
  }
  EXPECT_EQ(StoredOutbox().Waiting(), 1);  // nothing given up
  // The schedule is in the file: a restart (a new fixture's cycle over the same outbox) keeps it.
  const int64_t due = StoredOutbox().messages[0].pending[0].nextAttempt;
  EXPECT_EQ(due, attempts.back() + 60 * 60);  // at most an hour between two attempts
  sender_.failingGroups.clear();
  sender_.sent.clear();
  clock_.now = due;
  const CycleReport report = Run();
  EXPECT_EQ(report.sent, 1);
  EXPECT_EQ(StoredOutbox().Waiting(), 0);
}

}  // namespace
}  // namespace xlpush
