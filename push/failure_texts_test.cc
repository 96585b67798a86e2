#include "push/failure_texts.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"

namespace xlpush {
namespace {

TEST(FailureTextsTest, QuotedDetailsStayOnOneShortLine) {
  // The first 19 bytes leave room for 61 of the 200 x's. CR and LF become two blanks.
  const Text text = WeChatCodeText(12345, "line one\r\nline two " + std::string(200, 'x'));
  EXPECT_EQ(text.find('\r'), Text::npos);
  EXPECT_EQ(text.find('\n'), Text::npos);
  // The prefix takes 13 bytes, the number 5, the colon 2 and the cut detail 83, which makes 103.
  EXPECT_LT(text.size(), 120u);
  EXPECT_TRUE(text.ends_with("...")) << text;
  // A GBK character at the cut is kept whole or left out, never split.
  const Text hanzi = WeChatCodeText(1, Gbk(std::u16string(60, u'中')));
  // 60 characters are 120 bytes in GBK; 40 of them fill the 80 bytes, and the dots must follow a
  // whole character.
  EXPECT_TRUE(hanzi.ends_with(Gbk(u"中") + "...")) << GbkToUtf8(hanzi);
}

// The WeChat and forum reasons are shown with the answers that give them in
// link_service_test.cc and forum_client_test.cc.
TEST(FailureTextsTest, HostAndFileFailures) {
  struct Case {
    Failure failure;
    const char16_t* expected;
  };
  const Case cases[] = {
      {{.reason = FailureReason::kSendRefused, .detail = Gbk(u"发送消息过于频繁，可稍后再试")},
       u"主机拒绝发送（发送消息过于频繁，可稍后再试）：请检查机器人是否在线、机器人ID和群ID是否正"
       u"确"},
      {{.reason = FailureReason::kSendRefused},
       u"主机拒绝发送：请检查机器人是否在线、机器人ID和群ID是否正确"},
      {{.reason = FailureReason::kHostLibraryMissing, .detail = "robot offline"},
       u"找不到主机的接口库 QxWeChatApi.DLL：请在主机程序里运行插件"},
      {{.reason = FailureReason::kLedgerNotWritable,
        .detail = "No space left on device",
        .subject = "/run/id.txt"},
       u"无法写入 id.txt（No space left on device）：请检查磁盘空间和文件权限"},
      {{.reason = FailureReason::kOutboxNotWritable, .detail = "Permission denied"},
       u"无法写入发件箱（Permission denied）：请检查磁盘空间和文件权限"},
      {{.reason = FailureReason::kLedgerUnreadable, .detail = "Permission denied"},
       u"无法读取 id.txt（Permission denied）：请检查文件权限，读出之前不推送新帖"},
      {{}, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUtf8(FailureText(c.failure)), GbkToUtf8(Gbk(c.expected)));
  }
}

TEST(FailureTextsTest, StepsProgressTheAdministratorLookupAndTheFixedWords) {
  EXPECT_EQ(GbkToUtf8(StepName(FailedStep::kList)), "获取新帖");
  EXPECT_EQ(StepName(FailedStep::kNone), "");
  EXPECT_EQ(GbkToUtf8(ProgressText(CycleProgress::kSend, 2, 5)), "正在发送 2/5…");
  EXPECT_EQ(GbkToUtf8(ProgressText(CycleProgress::kList, 0, 0)), "正在获取新帖…");
  EXPECT_EQ(GbkToUtf8(AdminAmbiguousText(2, Gbk(u"老王"))),
            "好友列表中有 2 个“老王”，告警发不出去：请改填管理员的 wxid");
  // Values go in as they are, in one pass: a value that reads like a mark stays as it is.
  EXPECT_EQ(GbkToUtf8(Say(Words::kFailedAt, {"a{2}{}", "b"})), "失败（a{2}{}）：b");
}

}  // namespace
}  // namespace xlpush
