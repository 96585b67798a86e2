#include "push/admin_alert.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/gbk.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_support.h"

namespace xlpush {
namespace {

TEST(ResolveAdminTest, IdsAsTheyAreNamesFromTheFriendList) {
  const std::vector<FriendEntry> friends = {
      {"wxid_a1", Gbk(u"张三"), ""},
      {"wxid_b2", Gbk(u"李四"), Gbk(u"老王")},
      {"wxid_c3", Gbk(u"同名"), ""},
      {"wxid_d4", "x", Gbk(u"同名")},
  };
  int calls = 0;
  const FriendLister list = [&](std::string_view robot, std::vector<FriendEntry>* out) {
    // Counts the lookups, so each case can also state whether the friend list was asked at all.
    ++calls;
    EXPECT_EQ(robot, "wxid_robot");
    *out = friends;
    return true;
  };
  struct Case {
    Text box;
    Text id;
    const char16_t* problem;
    int lookups;
  };
  // "张" is just the start of a nickname and must not match, since names are compared whole. "同名"
  // is one friend's nickname and another's remark, so it is found twice and refused as ambiguous.
  const Case cases[] = {
      {"wxid_admin", "wxid_admin", u"", 0},
      {"someone@chatroom", "someone@chatroom", u"", 0},
      {"", "", u"", 0},
      {Gbk(u"张三"), "wxid_a1", u"", 1},
      {Gbk(u"老王"), "wxid_b2", u"", 1},  // a remark counts as the nickname does
      {Gbk(u"张"), "", u"管理员“张”不在机器人的好友列表中，告警发不出去：请核对管理员微信名称", 1},
      {Gbk(u"同名"), "", u"好友列表中有 2 个“同名”，告警发不出去：请改填管理员的 wxid", 1},
  };
  for (const Case& c : cases) {
    calls = 0;
    const AdminTarget target = ResolveAdmin(c.box, "wxid_robot", list);
    EXPECT_EQ(target.id, c.id) << GbkToUtf8(c.box);
    EXPECT_EQ(GbkToUtf8(target.problem), GbkToUtf8(Gbk(c.problem)));
    EXPECT_EQ(calls, c.lookups);
  }
  // "张三" would be found if the list came back, so the problem must name the unread list and not a
  // missing friend.
  const AdminTarget unanswered =
      ResolveAdmin(Gbk(u"张三"), "wxid_robot",
                   [](std::string_view, std::vector<FriendEntry>*) { return false; });
  EXPECT_TRUE(unanswered.id.empty());
  EXPECT_EQ(GbkToUtf8(unanswered.problem),
            "读不到机器人的好友列表，找不到管理员“张三”：请检查机器人ID和主机是否在线");
}

class AdminAlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    // The file does not exist yet, so the first AdminAlert of a test begins without a streak.
    path_ = files::JoinPath(Utf8ToGbk(scratch_.path()), "streak.txt");
  }

  // One cycle; the minute advances with every call.
  Text Cycle(AdminAlert& alert, bool failed, int alertAfter = 3, bool sendOk = true) {
    // Advanced before the call, so a test's first cycle runs at 09:01 although now_ starts at
    // 09:00.
    ++now_.minute;
    return alert.AfterCycle(failed, Gbk(u"连不上论坛"), now_, alertAfter,
                            [&, sendOk](const Text& message) {
                              // Recorded before the result is returned, so sent_ counts attempts,
                              // refused ones included.
                              sent_.push_back(GbkToUtf8(message));
                              return sendOk;
                            });
  }

  test_support::ScratchDir scratch_{"xlalert"};
  Text path_;
  LocalTime now_{2026, 12, 24, 9, 0, 0};
  std::vector<std::string> sent_;
};

TEST_F(AdminAlertTest, OneAlertPerStreakAndOneRecoveryAcrossRestarts) {
  {
    AdminAlert alert(SystemFileSystem(), path_);
    Cycle(alert, true);
    Cycle(alert, true);
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(GbkToUtf8(Cycle(alert, true)), "已向管理员发送告警");
  }
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], "【溪岚汇社群推送】自 12-24 09:01 起连续 3 轮推送失败。最近一次：连不上论坛");
  // The host restarts while the forum is still down: no second alert.
  AdminAlert restarted(SystemFileSystem(), path_);
  EXPECT_EQ(restarted.Streak(), 3);
  EXPECT_TRUE(restarted.Alerted());
  Cycle(restarted, true);
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_EQ(GbkToUtf8(Cycle(restarted, false)), "已向管理员发送恢复通知");
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(
      sent_[1],
      "【溪岚汇社群推送】推送已恢复正常（12-24 09:05）。此前自 12-24 09:01 起连续 4 轮失败。");
  Cycle(restarted, false);
  EXPECT_EQ(sent_.size(), 2u);
  EXPECT_EQ(AdminAlert(SystemFileSystem(), path_).Streak(), 0);
}

TEST_F(AdminAlertTest, NoRecoveryWithoutAlertNeverWithZeroAndAFailedAlertIsOwed) {
  AdminAlert alert(SystemFileSystem(), path_);
  Cycle(alert, true);
  Cycle(alert, true);
  Cycle(alert, false);  // the streak ended before the alert was due
  for (int i = 0; i < 5; ++i) Cycle(alert, true, 0);
  Cycle(alert, false, 0);
  EXPECT_TRUE(sent_.empty());
  for (int i = 0; i < 3; ++i) Cycle(alert, true, 3, false);
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_FALSE(alert.Alerted());
  EXPECT_EQ(GbkToUtf8(Cycle(alert, true)), "已向管理员发送告警");
  EXPECT_EQ(sent_.size(), 2u);
  Cycle(alert, true);
  EXPECT_EQ(sent_.size(), 2u);
}

TEST(AdminAlertStreakFileTest, ADamagedStreakIsToldOnceKeptAsideAndStartsAnew) {
  test_support::MemoryFileSystem fs;
  fs.AddDirectory("run");
  const Text path = "run/" + Gbk(u"告警状态.txt");
  const Bytes damaged = "streak=7x\r\nsince=2026-12-24 09:30:00\r\nalerted=1\r\n";
  fs.AddFile(path, damaged);
  const LocalTime now{2026, 12, 31, 20, 15, 0};
  AdminAlert alert(fs, path, now);
  EXPECT_EQ(alert.Streak(), 0);
  EXPECT_FALSE(alert.Alerted());
  const Text copy = "run/" + Gbk(u"告警状态") + ".damaged-20261231-201500.txt";
  EXPECT_EQ(fs.File(copy), damaged);
  EXPECT_EQ(GbkToUtf8(alert.TakeNote()),
            "告警状态.txt 无法识别，原文件已另存为 告警状态.damaged-20261231-201500.txt："
            "连续失败的轮数从头计算");
  EXPECT_EQ(alert.TakeNote(), "");
  // The next cycle writes a streak the reader takes again.
  alert.AfterCycle(true, "x", now, 3, {});
  AdminAlert again(fs, path, now);
  EXPECT_EQ(again.Streak(), 1);
  EXPECT_EQ(again.TakeNote(), "");
}

}  // namespace
}  // namespace xlpush
