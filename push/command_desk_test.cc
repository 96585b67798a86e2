// The administrator's commands as the desk takes them: who may command, what each command does,
// what the robot answers, and how the replies are paced and capped.
#include "push/command_desk.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gbk.h"
#include "push/secret_mask.h"
#include "tests/push_support/fake_push_services.h"

namespace xlpush {
namespace {

// The fixture lists this as the one secret and also quotes it whole in its status, so a reply that
// went out unmasked would show it.
constexpr char kSecret[] = "0123456789abcdef0123456789abcdef";

// The desk's services as fakes that record what they are asked into the members below. Because
// `post` runs its task inline, everything an Offer leads to has happened by the time it returns,
// and a test can check the vectors at once. The lambdas read the members when called, so a test
// may still change `admin`, `enabled` or the clock after making its desk; the desk must not
// outlive the fixture.
class CommandDeskTest : public testing::Test {
 protected:
  CommandDesk::Services Services() {
    CommandDesk::Services s;
    s.post = [this](std::function<void()> task) {
      ++posted;
      task();  // the desk's thread, here the test's
      return true;
    };
    s.enabled = [this] { return enabled; };
    s.administrator = [this] { return admin; };
    s.status = [this] {
      StatusFacts f;
      f.listening = listening;
      f.lastStatus = Gbk(u"推送完成，AppSecret=") + kSecret;  // a status that quotes a secret
      f.lastCycle = "2026-12-31 20:00:00";
      return f;
    };
    s.pause = [this] {
      actions.push_back("pause");
      listening = false;
      return Gbk(u"已暂停推送");
    };
    s.resume = [this] {
      actions.push_back("resume");
      listening = true;
      return Gbk(u"已恢复推送");
    };
    s.pushNow = [this] {
      actions.push_back("push");
      return Gbk(u"推送完成");
    };
    // Reached only once the pacer has admitted a reply, so `replies` counts admitted replies, not
    // the attempts.
    s.send = [this](const Text& target, const Text& text) {
      replies.push_back({target, text});
      return true;
    };
    s.secrets = [] { return std::vector<Text>{kSecret}; };
    s.log = [this](const Text& line) { logs.push_back(line); };
    // The pacer runs on this same clock: moving `clock.now` shifts both the hour of the strangers'
    // notes and the minute of the reply cap.
    s.now = [this] { return clock.now; };
    s.pacer = &pacer;
    return s;
  }

  struct Sent {
    Text target, text;
  };
  fakes::FakeClock clock;
  // Declared after `clock`, whose address it takes; members are initialised in the order of
  // declaration.
  Pacer pacer{&clock, {}};
  bool enabled = true;
  bool listening = true;
  Text admin = "wxid_admin";
  int posted = 0;
  std::vector<std::string> actions;
  std::vector<Sent> replies;
  std::vector<Text> logs;
};

TEST_F(CommandDeskTest, OnlyTheAdministratorInPrivateCommands) {
  struct Case {
    const char* what;
    const char* from;
    const char* finalFrom;
    std::u16string_view msg;
    bool enabled;
    // Compared with what the fixture's effects record. Status and help have no action but do have
    // a reply, so the two columns are checked separately.
    const char* action;              // "" for none
    std::u16string_view replyStart;  // empty: no reply
  };
  const Case cases[] = {
      {"status", "wxid_admin", "", u"推送状态", true, "", u"推送状态\r监听：监听中"},
      {"blanks", "wxid_admin", "", u" 　暂停推送　\r\n", true, "pause", u"已暂停推送"},
      {"resume", "wxid_admin", "", u"恢复推送", true, "resume", u"已恢复推送"},
      {"push now", "wxid_admin", "", u"立即推送", true, "push", u"推送完成"},
      {"help", "wxid_admin", "", u"推送帮助", true, "", u"推送命令"},
      {"final sender", "wxid_relay", "wxid_admin", u"立即推送", true, "push", u"推送完成"},
      {"near miss", "wxid_admin", "", u"暂停推送吧", true, "", u""},
      {"in a group, by the admin", "123@chatroom", "wxid_admin", u"暂停推送", true, "", u""},
      {"stranger", "wxid_other", "", u"暂停推送", true, "", u""},
      {"stranger via final", "wxid_admin", "wxid_other", u"暂停推送", true, "", u""},
      {"commands off", "wxid_admin", "", u"暂停推送", false, "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The vectors belong to the fixture and would carry over from the row before, as would the
    // `listening` that the pause row turns off.
    actions.clear();
    replies.clear();
    enabled = c.enabled;
    listening = true;
    // A new desk for each row, but the pacer is shared: six rows get a reply, which stays below
    // ten a minute. Rows added with replies count towards that cap.
    CommandDesk desk(Services());
    desk.Offer(c.from, c.finalFrom, Gbk(c.msg));
    EXPECT_EQ(actions, c.action[0] == '\0' ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.action});
    if (c.replyStart.empty()) {
      EXPECT_TRUE(replies.empty());
    } else {
      ASSERT_EQ(replies.size(), 1u);
      // In the "final sender" row the message came from wxid_relay, yet the answer must go to
      // wxid_admin, the one who was checked.
      EXPECT_EQ(replies[0].target, "wxid_admin");
      EXPECT_TRUE(replies[0].text.starts_with(Gbk(c.replyStart))) << GbkToUtf8(replies[0].text);
    }
  }
}

TEST_F(CommandDeskTest, OrdinaryChatAndGroupsAreNotEvenQueued) {
  CommandDesk desk(Services());
  EXPECT_FALSE(desk.Offer("wxid_admin", "", Gbk(u"你好")));
  EXPECT_FALSE(desk.Offer("123@chatroom", "wxid_admin", Gbk(u"推送状态")));
  // Both were refused before `post`, the group message even though its final sender is the
  // administrator. The accepted offer that follows shows that the counter does move.
  EXPECT_EQ(posted, 0);
  EXPECT_TRUE(desk.Offer("wxid_admin", "", Gbk(u"推送状态")));
  EXPECT_EQ(posted, 1);
}

TEST_F(CommandDeskTest, AnUnresolvedAdministratorMeansNobodyCommands) {
  admin.clear();
  CommandDesk desk(Services());
  desk.Offer("", "", Gbk(u"暂停推送"));  // an empty sender must not match an empty admin
  desk.Offer("wxid_admin", "", Gbk(u"暂停推送"));
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(replies.empty());
}

TEST_F(CommandDeskTest, StrangersAreLoggedOnceAnHourAndNeverAnswered) {
  CommandDesk desk(Services());
  for (int k = 0; k < 5; ++k) desk.Offer("wxid_other", "", Gbk(u"暂停推送"));
  EXPECT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("wxid_other"), Text::npos);
  // Exactly an hour after the first note the sender may be noted again; the four repeats in
  // between left no line.
  clock.now += 3600;
  desk.Offer("wxid_other", "", Gbk(u"推送状态"));
  EXPECT_EQ(logs.size(), 2u);
  EXPECT_TRUE(replies.empty());
  EXPECT_TRUE(actions.empty());
}

TEST_F(CommandDeskTest, NoReplyHoldsTheSecret) {
  CommandDesk desk(Services());
  desk.Offer("wxid_admin", "", Gbk(u"推送状态"));
  // Without a reply there would be nothing to search, and the check for the secret would prove
  // nothing.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(HoldsSecretPiece(replies[0].text, kSecret)) << GbkToUtf8(replies[0].text);
}

TEST_F(CommandDeskTest, RepliesArePacedAndCappedAtTenAMinute) {
  CommandDesk desk(Services());
  PushNumbers numbers;
  numbers.sendInterval = 3;
  pacer.BeginRun(numbers, [] { return true; });
  // Goes without a wait, as nothing was sent before it, and starts the interval that the first
  // reply has to keep.
  ASSERT_EQ(pacer.Admit(SendKind::kDelivery, "g1"), PaceVerdict::kGo);  // a cycle's send now
  for (int k = 0; k < 15; ++k) desk.Offer("wxid_admin", "", Gbk(u"推送帮助"));
  // Each reply keeps the interval after the send before it; the eleventh within the minute has
  // none (3 s each: ten replies take 30 s).
  EXPECT_EQ(replies.size(), 10u);
  ASSERT_FALSE(clock.waits.empty());
  EXPECT_EQ(clock.waits.front(), 3000);
  // Fifteen offers but ten waits: the five over the cap are turned away without waiting for a
  // slot.
  EXPECT_EQ(clock.waits.size(), 10u);
  // The last of the ten replies is now at least 60 s old, so the minute is free again.
  clock.now += 60;
  desk.Offer("wxid_admin", "", Gbk(u"推送帮助"));
  EXPECT_EQ(replies.size(), 11u);
}

TEST_F(CommandDeskTest, ACycleSendKeepsTheIntervalAfterAReply) {
  CommandDesk desk(Services());
  PushNumbers numbers;
  numbers.sendInterval = 3;
  // With no random part the expected wait is exactly 3 s, that is 3000 ms.
  numbers.randomInterval = 0;
  desk.Offer("wxid_admin", "", Gbk(u"推送帮助"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(clock.waits.empty());  // nothing went before it
  // Beginning a run must not forget the reply just sent; otherwise the delivery would go at once
  // and `waits` would stay empty. The interval also holds between different targets, here
  // wxid_admin and g1.
  pacer.BeginRun(numbers, [] { return true; });
  ASSERT_EQ(pacer.Admit(SendKind::kDelivery, "g1"), PaceVerdict::kGo);
  EXPECT_EQ(clock.waits, std::vector<int64_t>{3000});
}

TEST(StatusReplyTest, SaysEveryFact) {
  StatusFacts f;
  f.listening = true;
  f.since = "2026-12-31 08:00:00";
  f.lastCycle = "2026-12-31 20:00:00";
  f.lastStatus = Gbk(u"推送完成：2 个新帖");
  f.nextCycleIn = 42;
  f.pushedToday = 7;
  f.waiting = 3;
  f.held = 1;
  f.streak = 2;
  f.robotLoggedIn = false;
  f.groups = Gbk(u"111@chatroom（论坛一群）、222@chatroom");
  f.missingGroups = Gbk(u"机器人不在群：222@chatroom");
  const std::string reply = GbkToUtf8(StatusReply(f));
  // Each piece is looked for on its own, so the order of the lines is not fixed here.
  for (const char* part :
       {"监听中（自 2026-12-31 08:00:00 起）", "2026-12-31 20:00:00 推送完成：2 个新帖",
        "约 42 秒后", "今天推送：7 条帖子", "发件箱等待：3 条", "暂缓的帖子：1 条",
        "连续失败：2 次", "机器人账号：未登录", "111@chatroom（论坛一群）",
        "机器人不在群：222@chatroom"}) {
    EXPECT_NE(reply.find(part), std::string::npos) << part << "\n" << reply;
  }
  // `nextCycleIn` still holds 42, but a stopped listener must not promise a next cycle. An empty
  // `held` drops its line altogether instead of showing a 0.
  f.listening = false;
  f.held.reset();
  const std::string stopped = GbkToUtf8(StatusReply(f));
  EXPECT_NE(stopped.find("无（未在监听）"), std::string::npos);
  EXPECT_EQ(stopped.find("暂缓"), std::string::npos);
}

}  // namespace
}  // namespace xlpush
