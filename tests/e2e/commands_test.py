"""End-to-end tests of the administrator's commands by private message: each command through the
real message export in qxhost, its effect seen on the stand-ins (a pause holds a new post, a
resume pushes it, push-now runs a cycle before the interval), a stranger's and a group's command
changing nothing, and the group box checked against the robot's groups."""

import json
import os
import re
import unittest

import fixture
import harness
from fixture import FIRST_FIVE, GROUPS, ROBOT, message

ADMIN = "wxid_admin01"
STRANGER = "wxid_stranger"


class CommandsTest(fixture.PluginTest):
    def setUp(self):
        super().setUp()
        # The administrator box gives a name, found among the robot's friends; the robot is in
        # one of the two groups of the box only.
        self.stack.set_friends((ADMIN, "管理员老王"), (STRANGER, "路人"))
        self.stack.set_groups(("20001@chatroom", "论坛一群"), ("30003@chatroom", "别的群"))
        self.events = 0

    def event(self, text, sender=ADMIN, chat=None):
        """A file holding a received message's payload (GBK, as the host sends it)."""
        self.events += 1
        path = os.path.join(self.stack.dir, "msg%d.json" % self.events)
        data = {"fromType": 1, "msgType": 1, "msgSource": 0, "fromWxid": chat or sender,
                "finalFromWxid": sender if chat else "", "atWxidList": [], "silence": 0,
                "membercount": 0, "signature": "", "msg": text, "timeStamp": "1767200000"}
        with open(path, "wb") as f:
            f.write(json.dumps({"data": data}, ensure_ascii=False).encode("gbk"))
        return path

    def at(self, second, text, **who):
        return ("--event-at", str(second), "GroupMsg", self.event(text, **who))

    @staticmethod
    def replies(run, to=ADMIN):
        return [m.decode("gbk") for r, t, m in run.sends() if r == ROBOT and t == to.encode()]

    @staticmethod
    def group_sends(run):
        return [s for s in run.sends() if s[1] in GROUPS]

    def config(self):
        with open(os.path.join(self.stack.run_dir, "配置.ini"), "rb") as f:
            return f.read().decode("gbk")

    def test_status_pause_resume_and_push_now_from_the_administrator_only(self):
        run = self.run_cycle(values={"编辑框_管理员": "管理员老王"})
        self.assertEqual(self.group_sends(run),
                         [(ROBOT, g, message(self.parts(FIRST_FIVE))) for g in GROUPS])
        # The check at the start of listening names the group the robot is not in.
        log = self.stack.log_text()
        self.assertIn("机器人不在群：20002@chatroom", log)
        self.assertIn("20001@chatroom（论坛一群）", log)

        # A restart resumes listening; the administrator asks for the state, then pauses.
        run = self.serve(seconds=2, actions=(*self.at(0.5, "　推送状态 "),
                                             *self.at(1.0, "暂停推送")))
        self.assertClean(run)
        replies = self.replies(run)
        self.assertEqual(len(replies), 2, run.sends())
        status, paused = replies
        for fact in ("监听：监听中", "今天推送", "发件箱等待：0 条", "连续失败：0 次",
                     "20001@chatroom（论坛一群）", "机器人不在群：20002@chatroom"):
            self.assertIn(fact, status)
        self.assertTrue(paused.startswith("已暂停推送"), paused)
        self.assertIn("监听中=0", self.config())

        # Paused across a restart: a new post is not pushed. A stranger's resume and the
        # administrator's resume written in a group change nothing and get no reply.
        self.stack.publish(108, harness.TEXTS[0])
        run = self.serve(seconds=2, actions=(*self.at(0.3, "恢复推送", sender=STRANGER),
                                             *self.at(0.4, "恢复推送", chat="20001@chatroom"),
                                             *self.at(0.8, "推送状态")))
        self.assertClean(run)
        self.assertEqual(self.group_sends(run), [])
        self.assertEqual(self.replies(run, to=STRANGER), [])
        self.assertEqual(self.replies(run, to="20001@chatroom"), [])
        [status] = self.replies(run)
        self.assertIn("监听：未在监听", status)
        self.assertIn("监听中=0", self.config())
        self.assertIn("非管理员 %s" % STRANGER, self.stack.log_text())

        # The administrator resumes: 108 goes out, the reply tells the first cycle's outcome.
        # Then 109 is published and pushed at once on 立即推送, long before the hour's tick.
        def publish_109(process):
            harness.wait_until(lambda: self.sent_count() >= 3, 20)
            self.stack.publish(109, harness.TEXTS[1])

        run = self.serve(seconds=4, actions=(*self.at(0.3, "恢复推送"), *self.at(2.5, "立即推送")),
                         during=publish_109)
        self.assertClean(run)
        self.assertEqual(self.group_sends(run),
                         [(ROBOT, g, message(self.parts([i]))) for i in (108, 109) for g in GROUPS])
        resumed, pushed = self.replies(run)
        self.assertTrue(resumed.startswith("已恢复推送。第一次推送："), resumed)
        self.assertTrue(pushed.startswith("立即推送："), pushed)
        self.assertIn("监听中=1", self.config())
        for reply in (resumed, pushed, status):
            self.assertNotIn(harness.SECRET[:6], reply)

    def test_the_export_answers_at_once_while_a_cycle_waits_for_the_forum(self):
        self.run_cycle(values={"编辑框_管理员": ADMIN})
        self.stack.control("forum", delay=4)  # the resumed cycle's list request takes 4 s
        run = self.serve(seconds=6, actions=(*self.at(0.5, "立即推送"), *self.at(1.0, "推送状态")))
        self.assertClean(run)
        took = [float(t) for t in re.findall(r"Qx_EventGroupMsg\(.*\) = 1 in ([0-9.]+) s",
                                             run.completed.stdout.decode())]
        self.assertEqual(len(took), 2, run.completed.stdout)
        self.assertLess(max(took), 0.2)
        busy, status = self.replies(run)
        self.assertEqual(busy, "正在推送，稍后再试")
        self.assertIn("监听：监听中", status)
        # Both replies go out while the cycle still waits for the forum.
        answered = [c["t"] for c in run.calls
                    if c["fn"] == "Api_SendTextMsg" and c["args"][1] == ADMIN]
        self.assertLess(max(answered), 3.5, answered)

    def test_remote_commands_off(self):
        self.run_cycle(values={"编辑框_管理员": ADMIN})
        text = self.config().replace("远程命令=1", "远程命令=0")
        with open(os.path.join(self.stack.run_dir, "配置.ini"), "wb") as f:
            f.write(text.encode("gbk"))
        run = self.serve(seconds=1.5, actions=self.at(0.5, "暂停推送"))
        self.assertClean(run)
        self.assertEqual(self.replies(run), [])
        self.assertIn("监听中=1", self.config())


if __name__ == "__main__":
    unittest.main()
