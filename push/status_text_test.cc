#include "push/status_text.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

TEST(StatusTextTest, OneShortLinePerOutcome) {
  const LocalTime at{2026, 12, 24, 9, 5, 0};
  struct Case {
    CycleReport report;
    Text reason;
    const char* expected;
  };
  const Case cases[] = {
      {{.newPosts = 3, .groups = 2, .sent = 6}, {}, "09:05 已推送 3 条新帖到 2 个群"},
      {{}, {}, "09:05 没有新帖"},
      {{.retried = 1, .waiting = 2, .skipped = 5, .dropped = 1},
       {},
       "09:05 没有新帖，重发 1 次，发件箱待发 2，超出追赶上限未推送 5 条，放弃投递 1 次"},
      {{.waiting = 1, .failedStep = FailedStep::kList},
       Gbk(u"连不上论坛"),
       "09:05 失败（获取新帖）：连不上论坛，发件箱待发 1"},
      {{.newPosts = 2,
        .dryRun = true,
        .firstMessage = Gbk(u"第一条帖子的摘要很长很长很长很长\rmp://abc")},
       {},
       "09:05 试运行（不发送、不记录）：2 条新帖；第一条：第一条帖子的摘要很长很长很长很长 mp:…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(StatusLine(at, c.report, c.reason)), c.expected);
  }
}

}  // namespace
}  // namespace xlpush
