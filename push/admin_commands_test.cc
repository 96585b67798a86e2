// Which received messages are the administrator's commands, and how often the robot answers.
#include "push/admin_commands.h"

#include <gtest/gtest.h>

#include "platform/gbk.h"
#include "push/pacer.h"

namespace xlpush {
namespace {

TEST(AdminCommandsTest, WholeTextAfterTrimmingBlanks) {
  struct Case {
    std::u16string_view text;
    AdminCommand command;
  };
  const Case cases[] = {
      {u"推送状态", AdminCommand::kStatus},
      {u"暂停推送", AdminCommand::kPause},
      {u"恢复推送", AdminCommand::kResume},
      {u"立即推送", AdminCommand::kPushNow},
      {u"推送帮助", AdminCommand::kHelp},
      {u"  推送状态\r\n", AdminCommand::kStatus},
      {u"　　暂停推送　", AdminCommand::kPause},  // full-width blanks
      {u"\t 　立即推送 　\t", AdminCommand::kPushNow},
      // Near misses are ordinary chat.
      {u"推送状态？", AdminCommand::kNone},
      {u"请推送状态", AdminCommand::kNone},
      {u"推送 状态", AdminCommand::kNone},
      {u"推送状态推送状态", AdminCommand::kNone},
      {u"", AdminCommand::kNone},
      {u"　", AdminCommand::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseAdminCommand(Gbk(c.text)), c.command) << GbkToUtf8(Gbk(c.text));
  }
  EXPECT_EQ(AdminCommandWord(AdminCommand::kResume), Gbk(u"恢复推送"));
  EXPECT_EQ(AdminCommandWord(AdminCommand::kNone), "");
}

TEST(AdminCommandsTest, PrivateSenderIsFinalFromElseFromAndNeverAGroup) {
  EXPECT_EQ(PrivateSender("wxid_admin", ""), "wxid_admin");
  EXPECT_EQ(PrivateSender("wxid_relay", "wxid_admin"), "wxid_admin");
  EXPECT_EQ(PrivateSender("12345@chatroom", "wxid_admin"), "");
  EXPECT_EQ(PrivateSender("12345@chatroom", ""), "");
}

TEST(AdminCommandsTest, RepliesAreCappedPerMinute) {
  ReplyLimiter limiter(10);
  int allowed = 0;
  for (int k = 0; k < 30; ++k) allowed += limiter.TryReply(100 + k);  // 30 commands in 30 s
  EXPECT_EQ(allowed, 10);
  EXPECT_FALSE(limiter.TryReply(159));
  EXPECT_TRUE(limiter.TryReply(160));  // the first reply left the window
}

TEST(AdminCommandsTest, StrangersAreNotedOnceAnHourEach) {
  StrangerNotes notes;
  EXPECT_TRUE(notes.ShouldLog("wxid_a", 0));
  EXPECT_FALSE(notes.ShouldLog("wxid_a", 3599));
  EXPECT_TRUE(notes.ShouldLog("wxid_b", 10));
  EXPECT_TRUE(notes.ShouldLog("wxid_a", 3600));
}

TEST(AdminCommandsTest, HelpListsEveryCommand) {
  const Text help = AdminHelpText();
  for (const AdminCommand c : {AdminCommand::kStatus, AdminCommand::kPause, AdminCommand::kResume,
                               AdminCommand::kPushNow, AdminCommand::kHelp}) {
    EXPECT_NE(help.find(AdminCommandWord(c)), Text::npos);
  }
}

}  // namespace
}  // namespace xlpush
