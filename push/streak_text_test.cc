#include "push/streak_text.h"

#include <gtest/gtest.h>

namespace xlpush {
namespace {

TEST(StreakTextTest, ReadsBackWhatItWritesAndNothingElse) {
  const StreakState states[] = {{}, {3, "2026-12-24 09:30:00", true}, {1, "2026-01-31 23:59:59"}};
  for (const StreakState& s : states) {
    const auto back = ReadStreakText(StreakText(s));
    ASSERT_TRUE(back) << StreakText(s);
    EXPECT_EQ(back->streak, s.streak);
    EXPECT_EQ(back->since, s.since);
    EXPECT_EQ(back->alerted, s.alerted);
  }
  // An editor's re-save.
  EXPECT_TRUE(ReadStreakText("\xEF\xBB\xBFstreak=2\r\nsince=2026-12-24 09:30:00\r\nalerted=0\r\n"));
  EXPECT_TRUE(ReadStreakText("streak=2\nsince=2026-12-24 09:30:00\nalerted=0\n"));

  const std::string good = "streak=2\r\nsince=2026-12-24 09:30:00\r\nalerted=1\r\n";
  const std::string damaged[] = {
      "",
      good.substr(0, good.size() - 1),  // cut short
      "streak=x\r\nsince=2026-12-24 09:30:00\r\nalerted=1\r\n",
      "streak=-2\r\nsince=2026-12-24 09:30:00\r\nalerted=1\r\n",
      "streak=02\r\nsince=2026-12-24 09:30:00\r\nalerted=1\r\n",
      "streak=99999999999\r\nsince=2026-12-24 09:30:00\r\nalerted=1\r\n",
      "streak=2\r\nsince=2026-13-24 09:30:00\r\nalerted=1\r\n",
      "streak=2\r\nsince=\r\nalerted=1\r\n",  // a streak without its start
      "streak=0\r\nsince=\r\nalerted=1\r\n",  // an alert without a streak
      "streak=2\r\nsince=2026-12-24 09:30:00\r\nalerted=yes\r\n",
      "streak=2\r\nalerted=1\r\nsince=2026-12-24 09:30:00\r\n",  // out of order
      good + "streak=2\r\n",
      std::string("streak=2\r\nsince=2026-12-24 09:30:00\r\nalerted=1\0\r\n", 49),
  };
  for (const std::string& text : damaged) {
    EXPECT_FALSE(ReadStreakText(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace xlpush
