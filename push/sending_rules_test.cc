// Quiet hours, the caps per minute and per day, the retry back-off and the "too often" reply.
#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "push/quiet_hours.h"
#include "push/send_caps.h"

namespace xlpush {
namespace {

constexpr int At(int hour, int minute, int second = 0) {
  return hour * 3600 + minute * 60 + second;
}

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
  EXPECT_EQ(night->SecondsUntilEnd(At(23, 30)), At(7, 30));
  EXPECT_EQ(night->SecondsUntilEnd(At(6, 59, 30)), 30);
  EXPECT_EQ(night->SecondsUntilEnd(At(12, 0)), 0);
  EXPECT_EQ(night->EndText(), "07:00");

  const auto lunch = QuietHours::Parse("12:00-13:30", &malformed);
  ASSERT_TRUE(lunch);
  EXPECT_TRUE(lunch->Contains(At(12, 0)));
  EXPECT_FALSE(lunch->Contains(At(13, 30)));
  EXPECT_FALSE(lunch->Contains(At(2, 0)));
}

TEST(SendCapsTest, NoSixtySecondWindowHoldsMoreThanTheMinuteCap) {
  SendCaps caps(3, 0);
  std::vector<int64_t> sent;
  // Try a send every 5 seconds for five minutes; record whatever the caps allow.
  for (int64_t now = 1000; now < 1300; now += 5) {
    if (caps.Allows(now, 0)) {
      caps.Record(now, 0);
      sent.push_back(now);
    }
  }
  for (size_t i = 0; i + 3 < sent.size(); ++i) EXPECT_GE(sent[i + 3] - sent[i], 60) << i;
  EXPECT_EQ(sent.size(), 15u);  // three a minute over five minutes
}

TEST(SendCapsTest, TellsHowLongTheMinuteCapHoldsAndWhenTheDayIsFull) {
  SendCaps caps(2, 3);
  caps.Record(100, 7);
  caps.Record(110, 7);
  EXPECT_EQ(caps.SecondsUntilAllowed(120, 7), 40);
  EXPECT_EQ(caps.SecondsUntilAllowed(160, 7), 0);
  caps.Record(160, 7);
  EXPECT_EQ(caps.SecondsUntilAllowed(500, 7), -1);  // three today
  EXPECT_EQ(caps.SecondsUntilAllowed(500, 8), 0);   // a new day
  caps.Record(500, 8);
  EXPECT_EQ(caps.SentToday(8), 1);
  SendCaps none(0, 0);
  for (int k = 0; k < 1000; ++k) none.Record(1, 1);
  EXPECT_TRUE(none.Allows(1, 1));
}

TEST(RetryDelayTest, DoublesFromOneMinuteUpToAnHour) {
  const int64_t minutes[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(RetryDelaySeconds(k + 1), minutes[k] * 60) << k + 1;
  EXPECT_EQ(RetryDelaySeconds(1000), 3600);
  // 24 hours of this schedule hold 1+2+4+8+16+32 = 63 minutes, then one an hour: 30 attempts.
  int64_t elapsed = 0;
  int attempts = 1;
  while (elapsed + RetryDelaySeconds(attempts) <= 24 * 3600)
    elapsed += RetryDelaySeconds(attempts++);
  EXPECT_EQ(attempts, 29);
}

TEST(TooOftenTest, RecognisesTheHostsTexts) {
  EXPECT_TRUE(IsTooOftenReply(Gbk(u"发送消息过于频繁，可稍后再试")));
  EXPECT_TRUE(IsTooOftenReply("Send Too Frequent"));
  EXPECT_TRUE(IsTooOftenReply("you send TOO OFTEN"));
  EXPECT_FALSE(IsTooOftenReply(Gbk(u"对方不是好友")));
  EXPECT_FALSE(IsTooOftenReply("timeout"));
  EXPECT_FALSE(IsTooOftenReply(""));
}

}  // namespace
}  // namespace xlpush
