#include "push/status_text.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

TEST(StatusTextTest, OneShortLinePerOutcome) {
  const LocalTime at{2026, 12, 24, 9, 5, 0};
  // Reports built field by field: designated initialisers of the whole report trip a false
  // "maybe uninitialized" of the cross compiler at -O3.
  const auto report = [](auto fill) {
    CycleReport r;
    fill(r);
    return r;
  };
  struct Case {
    CycleReport report;
    Text reason;
    const char* expected;
  };
  const Case cases[] = {
      {report([](CycleReport& r) { r.newPosts = 3, r.groups = 2, r.sent = 6; }),
       {},
       "09:05 已推送 3 条新帖到 2 个群"},
      {{}, {}, "09:05 没有新帖"},
      {report([](CycleReport& r) {
         r.retried = 1, r.waiting = 2, r.waitingPosts = 3, r.skipped = 5, r.dropped = 1;
       }),
       {},
       "09:05 没有新帖，重发 1 次，发件箱待发 2，待链接 3，略过较早的帖子 5 条，放弃投递 1 次"},
      {report([](CycleReport& r) { r.waitingPosts = 2, r.failedStep = FailedStep::kToken; }),
       Gbk(u"AppSecret 无效（40125）"),
       "09:05 失败（获取 access_token）：AppSecret 无效（40125），待链接 2"},
      {report([](CycleReport& r) { r.waiting = 1, r.failedStep = FailedStep::kList; }),
       Gbk(u"连不上论坛"), "09:05 失败（获取新帖）：连不上论坛，发件箱待发 1"},
      {report([](CycleReport& r) {
         r.newPosts = 2, r.dryRun = true;
         r.firstMessage = Gbk(u"第一条帖子的摘要很长很长很长很长\rmp://abc");
       }),
       {},
       "09:05 试运行（不发送、不记录）：2 条新帖；第一条：第一条帖子的摘要很长很长很长很长 mp:…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(StatusLine(at, c.report, c.reason)), c.expected);
  }
}

}  // namespace
}  // namespace xlpush
