// Quiet hours, the caps per minute and per day, the retry back-off and the "too often" reply.
#include <gtest/gtest.h>

#include <set>
#include "platform/gbk.h"
#include "push/pacer.h"
#include "push/push_cycle.h"
#include "push/quiet_hours.h"
#include "push/send_caps.h"
#include "push/status_text.h"
#include "tests/push_support/cycle_fixture.h"

namespace xlpush {
namespace {

// Seconds since midnight: At(23, 30) is 84600. In the SendingTest cases below, the fixture's
// member of the same name hides this one and moves the clock instead.
constexpr int At(int hour, int minute, int second = 0) {
  return hour * 3600 + minute * 60 + second;
}

// Separates three outcomes: a blank box means no quiet hours and is no error, a good range is
// normalised to HH:MM-HH:MM, and anything else yields no range and sets the flag.
TEST(QuietHoursTest, ParsesRangesAndRejectsTheRest) {
  struct Case {
    std::u16string_view text;
    bool present, malformed;
    std::string_view range;
  };
  const Case cases[] = {
      {u"", false, false, ""},
      {u"   ", false, false, ""},
      {u"23:00-07:00", true, false, "23:00-07:00"},
      {u" 7:05 - 9:30 ", true, false, "07:05-09:30"},
      {u"２３：００－０７：００", true, false,
       "23:00-07:00"},                    // as a Chinese input method types it
      {u"07:00-07:00", false, true, ""},  // equal times: no range
      {u"24:00-07:00", false, true, ""},
      {u"23:60-07:00", false, true, ""},
      {u"23:00", false, true, ""},
      {u"23:00-", false, true, ""},
      {u"2300-0700", false, true, ""},
      {u"23:00-07:00-08:00", false, true, ""},
      {u"晚上", false, true, ""},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of what is expected, so a Parse that leaves the flag untouched fails
    // the case.
    bool malformed = !c.malformed;
    const auto quiet = QuietHours::Parse(Gbk(c.text), &malformed);
    EXPECT_EQ(quiet.has_value(), c.present) << GbkToUtf8(Gbk(c.text));
    EXPECT_EQ(malformed, c.malformed) << GbkToUtf8(Gbk(c.text));
    if (quiet) {
      EXPECT_EQ(quiet->RangeText(), c.range);
    }
  }
}

TEST(QuietHoursTest, StartIncludedEndExcludedAcrossMidnight) {
  bool malformed = false;
  const auto night = QuietHours::Parse("23:00-07:00", &malformed);
  ASSERT_TRUE(night);
  EXPECT_FALSE(night->Contains(At(22, 59, 59)));
  EXPECT_TRUE(night->Contains(At(23, 0)));
  EXPECT_TRUE(night->Contains(At(2, 0)));
  EXPECT_TRUE(night->Contains(At(6, 59, 59)));
  EXPECT_FALSE(night->Contains(At(7, 0)));
  // At(7, 30) serves as a duration here: 30 minutes to midnight plus 7 hours.
  EXPECT_EQ(night->SecondsUntilEnd(At(23, 30)), At(7, 30));
  EXPECT_EQ(night->SecondsUntilEnd(At(6, 59, 30)), 30);
  EXPECT_EQ(night->SecondsUntilEnd(At(12, 0)), 0);
  EXPECT_EQ(night->EndText(), "07:00");

  const auto lunch = QuietHours::Parse("12:00-13:30", &malformed);
  ASSERT_TRUE(lunch);
  EXPECT_TRUE(lunch->Contains(At(12, 0)));
  EXPECT_FALSE(lunch->Contains(At(13, 30)));
  // The range does not cross midnight, so the small hours lie outside it, unlike in the night
  // range above.
  EXPECT_FALSE(lunch->Contains(At(2, 0)));
}

TEST(SendCapsTest, NoSixtySecondWindowHoldsMoreThanTheMinuteCap) {
  SendCaps caps(3, 0);
  std::vector<int64_t> sent;
  // Try a send every 5 seconds for five minutes; record whatever the caps allow.
  for (int64_t now = 1000; now < 1300; now += 5) {
    // Record counts without checking the caps, so Allows has to be asked first, with the same time
    // and day.
    if (caps.Allows(now, 0)) {
      caps.Record(now, 0);
      sent.push_back(now);
    }
  }
  // If send i + 3 comes at least 60 seconds after send i, no four sends share a window.
  for (size_t i = 0; i + 3 < sent.size(); ++i) EXPECT_GE(sent[i + 3] - sent[i], 60) << i;
  // Sends go out at 1000, 1005 and 1010; at 1055 the first is only 55 seconds old, so the next
  // goes at 1060 and the pattern repeats every minute.
  EXPECT_EQ(sent.size(), 15u);  // three a minute over five minutes
}

TEST(SendCapsTest, TellsHowLongTheMinuteCapHoldsAndWhenTheDayIsFull) {
  SendCaps caps(2, 3);
  caps.Record(100, 7);
  caps.Record(110, 7);
  // The send at 100 must leave the window first: 100 + 60 - 120 = 40.
  EXPECT_EQ(caps.SecondsUntilAllowed(120, 7), 40);
  // At exactly 60 seconds the send at 100 no longer counts, which leaves only the one at 110 under
  // the cap of 2.
  EXPECT_EQ(caps.SecondsUntilAllowed(160, 7), 0);
  caps.Record(160, 7);
  // The day cap is checked before the minute cap, so -1 comes back even though the minute window
  // has long been empty.
  EXPECT_EQ(caps.SecondsUntilAllowed(500, 7), -1);  // three today
  EXPECT_EQ(caps.SecondsUntilAllowed(500, 8), 0);   // a new day
  caps.Record(500, 8);
  EXPECT_EQ(caps.SentToday(8), 1);
  SendCaps none(0, 0);
  // With no minute cap Record keeps no send times, so recent_ stays empty; only the day's count
  // grows, and with a day cap of 0 nothing reads it as a limit.
  for (int k = 0; k < 1000; ++k) none.Record(1, 1);
  EXPECT_TRUE(none.Allows(1, 1));
}

TEST(RetryDelayTest, DoublesFromOneMinuteUpToAnHour) {
  const int64_t minutes[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(RetryDelaySeconds(k + 1), minutes[k] * 60) << k + 1;
  // The shift stops at 6, so a huge attempt number still gives an hour rather than shifting past
  // the width of the integer.
  EXPECT_EQ(RetryDelaySeconds(1000), 3600);
  // 24 hours of this schedule hold 1+2+4+8+16+32 = 63 minutes, then one an hour: 30 attempts.
  int64_t elapsed = 0;
  int attempts = 1;
  // Six delays bring attempt 7 to minute 63, and 22 hourly ones bring attempt 29 to minute 1383.
  // One more would land on 1443, past the 1440 minutes of the day.
  while (elapsed + RetryDelaySeconds(attempts) <= 24 * 3600)
    elapsed += RetryDelaySeconds(attempts++);
  EXPECT_EQ(attempts, 29);
}

TEST(TooOftenTest, RecognisesTheHostsTexts) {
  // The GBK mark is found in the middle of a longer sentence; the two English cases below differ
  // from their marks in letter case.
  EXPECT_TRUE(IsTooOftenReply(Gbk(u"发送消息过于频繁，可稍后再试")));
  EXPECT_TRUE(IsTooOftenReply("Send Too Frequent"));
  EXPECT_TRUE(IsTooOftenReply("you send TOO OFTEN"));
  EXPECT_FALSE(IsTooOftenReply(Gbk(u"对方不是好友")));
  EXPECT_FALSE(IsTooOftenReply("timeout"));
  EXPECT_FALSE(IsTooOftenReply(""));
}

// The cycle with the pacer's rules, on a fake clock whose seconds are the machine's local time.
class SendingTest : public CycleFixture {
 protected:
  // Goes to the day after the clock's current one even when the wanted time is still ahead today,
  // so the clock never runs backwards and each call starts a new calendar day for the day cap.
  void At(int hour, int minute) {
    clock_.now = (clock_.now / 86400 + 1) * 86400 + hour * 3600 + minute * 60;  // the next day
  }
  // Groups(3) writes "g1|g2|g3" over the fixture's setting. Tests that do not call it count on the
  // two groups g1 and g2.
  void Groups(int count) {
    Text box;
    for (int g = 1; g <= count; ++g) box += (g > 1 ? "|g" : "g") + std::to_string(g);
    settings_.values[Setting::kGroups] = box;
  }
  // Reads the outbox afresh and returns a copy, so call it again after another Run. EXPECT is used
  // because ASSERT works only in functions returning void.
  Outbox Kept() const {
    Outbox kept;
    EXPECT_TRUE(outbox_->Read(&kept));
    return kept;
  }
};

TEST_F(SendingTest, QuietHoursAcrossMidnightHoldTheSendsThenReleaseThemPaced) {
  settings_.values[Setting::kQuietHours] = "23:00-07:00";
  settings_.values[Setting::kSendInterval] = "3";
  // No random part, so the pause between two sends can be checked to the millisecond below.
  settings_.values[Setting::kRandomInterval] = "0";
  Publish(107, 107);
  At(23, 30);
  CycleReport report = Run();
  EXPECT_EQ(report.held, HoldReason::kQuietHours);
  EXPECT_EQ(report.heldUntilClock, "07:00");
  EXPECT_TRUE(sender_.sent.empty());
  // Read, composed, kept and recorded all the same; nothing attempted.
  EXPECT_EQ(LedgerText(), "107");
  Outbox kept = Kept();
  ASSERT_EQ(kept.Waiting(), 2);
  // Being held spends no attempt, so a long night cannot use up a delivery's retries.
  for (const Delivery& d : kept.messages[0].pending) EXPECT_EQ(d.attempts, 0);
  EXPECT_EQ(GbkToUtf8(StatusLine(fakes::UtcOf(clock_.now), report, "")),
            "23:30 免打扰中，2 条待发（07:00 后发送）");

  At(2, 0);
  EXPECT_EQ(Run().held, HoldReason::kQuietHours);
  EXPECT_TRUE(sender_.sent.empty());

  At(7, 0);
  // Forgets the pauses of the earlier runs, so that the check below sees only this run's: one of
  // 3000 ms between the two sends, none before the first or after the last.
  clock_.waits.clear();
  report = Run();
  EXPECT_EQ(report.held, HoldReason::kNone);
  EXPECT_EQ(Sends(), (std::vector<std::string>{"g1: " + Message({107}), "g2: " + Message({107})}));
  EXPECT_EQ(clock_.waits, std::vector<int64_t>{3000});  // paced as ever
}

TEST_F(SendingTest, AlertsAndRepliesAreNeverHeldByQuietHoursOrCaps) {
  bool malformed = false;
  PushNumbers numbers;
  numbers.quietHours = QuietHours::Parse("23:00-07:00", &malformed);
  numbers.perMinute = 1;
  numbers.sendInterval = 0;
  At(2, 0);
  // Drives the pacer directly, without a cycle, at an hour inside the quiet range. Admit is asked
  // between BeginRun and EndRun.
  pacer_.BeginRun(numbers, [] { return true; });
  EXPECT_EQ(pacer_.Admit(SendKind::kDelivery, "g1"), PaceVerdict::kHeld);
  EXPECT_EQ(pacer_.Admit(SendKind::kAlert, "wxid_admin"), PaceVerdict::kGo);
  EXPECT_EQ(pacer_.Admit(SendKind::kReply, "wxid_admin"), PaceVerdict::kGo);
  pacer_.EndRun();
}

TEST_F(SendingTest, CapsAcrossACatchUpToThirtyGroupsLoseNothing) {
  Groups(30);
  settings_.values[Setting::kPerMinute] = "20";
  settings_.values[Setting::kSendInterval] = "1";
  settings_.values[Setting::kRandomInterval] = "0";
  Publish(107, 107);
  std::vector<int64_t> times;
  // Notes the fake clock at each send for the window check at the end. The lambda holds a
  // reference to times, so no Run may follow once that vector is gone.
  sender_.duringSend = [this, &times] { times.push_back(clock_.now); };
  const CycleReport first = Run();
  // At one second apart, 20 sends take about 19 seconds, so the 21st would still share a window
  // with the first.
  EXPECT_EQ(first.held, HoldReason::kMinuteCap);
  EXPECT_EQ(first.sent, 20);
  EXPECT_EQ(Kept().Waiting(), 10);
  const Outbox kept = Kept();
  for (const Delivery& d : kept.messages[0].pending) EXPECT_EQ(d.attempts, 0) << d.group;
  // The next cycle, a minute on, sends the rest.
  clock_.now += 60;
  const CycleReport second = Run();
  EXPECT_EQ(second.sent, 10);
  EXPECT_EQ(second.dropped, 0);
  // 30 sends to 30 different groups together show that no group was left out and none was served
  // twice.
  EXPECT_EQ(sender_.sent.size(), 30u);
  std::set<Text> groups;
  for (const auto& s : sender_.sent) groups.insert(s.group);
  EXPECT_EQ(groups.size(), 30u);
  // No 60-second window holds more than 20 sends.
  for (size_t i = 0; i + 20 < times.size(); ++i) EXPECT_GE(times[i + 20] - times[i], 60) << i;
}

TEST_F(SendingTest, ADayCapWaitsForTheNextDay) {
  Groups(3);
  settings_.values[Setting::kPerDay] = "2";
  settings_.values[Setting::kSendInterval] = "0";
  Publish(107, 107);
  At(10, 0);
  const CycleReport report = Run();
  EXPECT_EQ(report.held, HoldReason::kDayCap);
  EXPECT_EQ(report.sent, 2);
  // One minute into the next day. Nothing new is published, so the single send is the third
  // group's, kept in the outbox since the day before.
  At(0, 1);
  EXPECT_EQ(Run().sent, 1);
}

TEST_F(SendingTest, ATooOftenAnswerPausesEverySendWithoutSpendingAttempts) {
  settings_.values[Setting::kSendInterval] = "0";
  Publish(107, 107);
  // The first call to the sender gets the "too often" answer. The refused try still shows in
  // sender_.sent, which is why its size is 1 while no delivery succeeded.
  sender_.tooOftenCalls = {1};
  const CycleReport report = Run();
  EXPECT_EQ(report.held, HoldReason::kTooOften);
  // The answer pauses the sends but is not a failed step of the cycle.
  EXPECT_EQ(report.failedStep, FailedStep::kNone);
  ASSERT_EQ(sender_.sent.size(), 1u);  // g2 was not tried
  const Outbox kept = Kept();
  for (const Delivery& d : kept.messages[0].pending) EXPECT_EQ(d.attempts, 0) << d.group;
  // Reading the flag clears it, so one pause is reported once however many cycles it spans.
  EXPECT_TRUE(pacer_.TakeNewTooOftenPause());
  EXPECT_FALSE(pacer_.TakeNewTooOftenPause());  // told once

  clock_.now += 9 * 60;  // still within the 10 minutes of 频繁暂停
  EXPECT_EQ(Run().held, HoldReason::kTooOften);
  EXPECT_EQ(sender_.sent.size(), 1u);
  // Exactly 10 minutes after the answer the pause is over. Both groups go in this run, g1 without
  // a retry delay, as its refused try was not counted as an attempt.
  clock_.now += 60;
  const CycleReport after = Run();
  EXPECT_EQ(after.held, HoldReason::kNone);
  EXPECT_EQ(after.sent, 2);
}

TEST_F(SendingTest, MalformedQuietHoursAreToldAndMeanNone) {
  // A "~" in place of the "-" is enough to make the range malformed. The setting then acts as no
  // quiet hours, and the one problem line repeats the name and the text as typed.
  settings_.values[Setting::kQuietHours] = "23:00~07:00";
  const PushNumbers numbers = ReadPushNumbers(settings_);
  EXPECT_FALSE(numbers.quietHours.has_value());
  ASSERT_EQ(numbers.problems.size(), 1u);
  EXPECT_NE(GbkToUtf8(numbers.problems[0]).find("免打扰=23:00~07:00"), std::string::npos);
}

}  // namespace
}  // namespace xlpush
