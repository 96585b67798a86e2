"""End-to-end tests of what the operator sees: the status line under the buttons after each
cycle, the log in the data directory, the administrator's alert after failed cycles and the
recovery message, and the dry run. qxhost runs the built plug-in against the stand-ins; the
status line is read from qxhost's --dump after the run."""

import os
import re
import unittest

import fixture
import harness
from fixture import FIRST_FIVE, FIVE_IDS, GROUPS, ROBOT, message

# The status line's text; its tooltip (the whole text, perhaps with the last failure) may follow.
STATUS = re.compile(r'^control 标签_状态 label x=8 y=292 w=628 h=32 enabled=1 text="(.*?)"(?: tip="|$)',
                    re.M)
CLOCK = r"\d\d:\d\d "


def write_settings(stack, **numbers):
    """A 配置.ini holding only the section 推送设置 with these keys (GBK, CR LF)."""
    lines = ["[推送设置]"] + ["%s=%s" % item for item in numbers.items()]
    with open(os.path.join(stack.run_dir, "配置.ini"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))


class StatusTest(fixture.PluginTest):
    def status(self, run):
        out = run.completed.stdout.decode("utf-8")
        found = STATUS.findall(out)
        self.assertEqual(len(found), 1, out)
        return found[0]

    def run_and_status(self, **kwargs):
        run = self.run_cycle(extra=("--dump",), **kwargs)
        return run, self.status(run)

    def test_good_cycle_then_nothing_new(self):
        run, status = self.run_and_status()
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        # The first run passes over the two older posts of its page (and records them).
        self.assertRegex(status, "^" + CLOCK + "已推送 5 条新帖到 2 个群，略过较早的帖子 2 条$")
        run, status = self.run_and_status()
        self.assertRegex(status, "^" + CLOCK + "没有新帖$")

    def test_each_failure_names_its_step_and_reason(self):
        cases = [
            ("wechat", {"token": "errcode:40164"}, {},
             "失败（获取 access_token）：本机 IP 203.0.113.7 不在小程序的接口 IP 白名单中（40164）"),
            ("wechat", {"token": "ok", "link": "errcode:45009"}, {},
             "失败（获取短链接）：今天的短链接调用次数已用完（45009）"),
            ("forum", {"list": "not-base64"}, {},
             "失败（获取新帖）：论坛的回答不是 base64 编码"),
        ]
        for service, modes, values, expected in cases:
            with self.subTest(expected=expected):
                self.fresh()
                self.stack.control("wechat", token="ok", link="ok")
                self.stack.control(service, **modes)
                _, status = self.run_and_status(values=values)
                self.assertRegex(status, "^" + CLOCK + re.escape(expected))
        self.stack.control("wechat", token="ok", link="ok")
        self.stack.control("forum", list="ok")
        self.fresh()
        _, status = self.run_and_status(values={"编辑框_scret": "wrong-secret"})
        self.assertRegex(status, "^" + CLOCK + re.escape(
            "失败（获取 access_token）：AppSecret 无效（40125）：请从小程序管理后台重新复制 AppSecret"))
        self.fresh()
        _, status = self.run_and_status(values={"编辑框_域名": "http://127.0.0.1:9"})
        self.assertRegex(status, "^" + CLOCK + re.escape("失败（获取新帖）：连不上论坛（7"))
        self.fresh()
        _, status = self.run_and_status(
            replies={"Api_SendTextMsg": {"code": 500, "msg": "机器人未登录"}})
        self.assertRegex(status, "^" + CLOCK + re.escape("失败（发送）：主机拒绝发送（机器人未登录）"))

    def test_log_lines_and_no_secret_in_any_file(self):
        os.makedirs(os.path.join(self.stack.run_dir, "data", "plugin"))
        self.run_cycle()
        self.run_cycle(values={"编辑框_scret": "wrong-secret"})
        log_dir = os.path.join(self.stack.run_dir, "data", "plugin", "溪岚汇社群推送")
        names = [n for n in os.listdir(log_dir) if n != "状态.json"]  # the heartbeat beside it
        self.assertEqual(len(names), 1)
        self.assertRegex(names[0], r"^\d{4}-\d\d-\d\d\.log$")
        with open(os.path.join(log_dir, names[0]), "rb") as f:
            raw = f.read()
        self.assertTrue(raw.startswith(b"\xef\xbb\xbf"))
        text = raw.decode("utf-8-sig")
        lines = text.split("\r\n")
        self.assertEqual(lines[-1], "")
        self.assertNotIn("\n", "".join(lines))  # CR LF only
        self.assertRegex(lines[0], r"^\d\d:\d\d:\d\d  设置已保存，开始监听$")
        self.assertRegex(lines[1], r"^\d\d:\d\d:\d\d  一轮开始$")
        self.assertRegex(lines[2], r"^\d\d:\d\d:\d\d  一轮结束：成功，新帖 5，群 2，发送成功 2，")
        self.assertIn("失败（获取 access_token）：AppSecret 无效（40125）", text)
        for root, _, files in os.walk(self.stack.run_dir):
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    content = f.read()
                self.assertNotIn(harness.SECRET.encode(), content, name)

    def test_log_setting_zero_writes_nothing(self):
        write_settings(self.stack, 日志=0)
        self.run_cycle()
        self.assertEqual(self.stack.log_text(), "")


ADMIN_REPLY = {"Api_GetFriendList": {"code": 200, "msg": "ok", "result": [
    {"wxid": "wxid_boss1", "nick": "老板", "remark": ""},
    {"wxid": "wxid_twin1", "nick": "同名", "remark": ""},
    {"wxid": "wxid_twin2", "nick": "小李", "remark": "同名"},
]}}


class AlertTest(fixture.PluginTest):
    def admin_sends(self, run, admin):
        return [m.decode("gbk") for robot, target, m in run.sends() if target == admin]

    def failing_cycles(self, admin, seconds=3.6):
        # Interval 1 s: cycles at 0, 1, 2 and 3 s, all failing at the token.
        return self.run_cycle(seconds=seconds, replies=ADMIN_REPLY, extra=("--dump",), values={
            "编辑框_scret": "wrong-secret", "编辑框_时间": "1", "编辑框_管理员": admin})

    def test_alert_after_three_failures_then_one_recovery(self):
        run = self.failing_cycles("wxid_admin7")
        alerts = self.admin_sends(run, b"wxid_admin7")
        self.assertEqual(len(alerts), 1, run.sends())
        self.assertRegex(alerts[0], r"^【溪岚汇社群推送】自 \d\d-\d\d \d\d:\d\d 起连续 3 轮推送失败。"
                                    r"最近一次：AppSecret 无效（40125）")
        self.assertEqual([c for c in run.calls if c["fn"] == "Api_GetFriendList"], [])
        # Restarted, still failing: no second alert; then working again: one recovery message.
        run = self.failing_cycles("wxid_admin7", seconds=1.5)
        self.assertEqual(self.admin_sends(run, b"wxid_admin7"), [])
        run = self.run_cycle(seconds=2.6, values={"编辑框_时间": "1", "编辑框_管理员": "wxid_admin7"})
        recovery = self.admin_sends(run, b"wxid_admin7")
        self.assertEqual(len(recovery), 1, run.sends())
        self.assertRegex(recovery[0], r"^【溪岚汇社群推送】推送已恢复正常（")
        self.assertIn("已向管理员发送恢复通知", self.stack.log_text())

    def test_admin_given_by_name_is_found_in_the_friend_list(self):
        run = self.failing_cycles("老板")
        self.assertEqual(len(self.admin_sends(run, b"wxid_boss1")), 1, run.sends())
        lookups = [c for c in run.calls if c["fn"] == "Api_GetFriendList"]
        self.assertEqual(len(lookups), 1)  # four cycles, one listening start
        self.assertEqual(lookups[0]["args"][0], "wxid_robot01")
        # Stopped and started again: looked up again, once.
        run = self.run_cycle(seconds=1.5, replies=ADMIN_REPLY, values={
            "编辑框_scret": "wrong-secret", "编辑框_时间": "1", "编辑框_管理员": "老板"},
            extra=("--click", "按钮2", "--click", "按钮2"))
        self.assertEqual(len([c for c in run.calls if c["fn"] == "Api_GetFriendList"]), 2)

    def test_names_not_found_or_found_twice_are_shown_and_logged(self):
        for name, expected in [("没有这人", "管理员“没有这人”不在机器人的好友列表中"),
                               ("同名", "好友列表中有 2 个“同名”")]:
            with self.subTest(name=name):
                run = self.failing_cycles(name)
                self.assertEqual([t for _, t, _ in run.sends() if t not in GROUPS], [])
                out = run.completed.stdout.decode("utf-8")
                self.assertIn(expected, STATUS.search(out).group(1))
                self.assertIn(expected, self.stack.log_text())

    def test_zero_never_alerts(self):
        write_settings(self.stack, 告警次数=0)
        run = self.failing_cycles("wxid_admin7")
        self.assertEqual(self.admin_sends(run, b"wxid_admin7"), [])


class DryRunTest(fixture.PluginTest):
    def test_dry_run_sends_nothing_records_nothing_and_logs_the_message(self):
        write_settings(self.stack, 试运行=1)
        run = self.run_cycle(extra=("--dump",))
        self.assertEqual(run.sends(), [])
        self.assertIsNone(self.stack.ledger())
        status = STATUS.search(run.completed.stdout.decode("utf-8")).group(1)
        self.assertRegex(status, "^" + CLOCK + "试运行（不发送、不记录）：5 条新帖；第一条：")
        whole = message(self.parts(FIRST_FIVE)).decode("gbk").replace("\r", " / ")
        self.assertIn("试运行消息（未发送）：" + whole, self.stack.log_text())
        # Going live afterwards pushes the same five posts.
        write_settings(self.stack, 试运行=0)
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        self.assertEqual(self.stack.ledger(), FIVE_IDS)

    def test_numbers_mean_the_same_everywhere_and_one_not_taken_is_told(self):
        # 01 is 1 for the cycle and for the log; 10000000 is beyond 追赶上限's range.
        write_settings(self.stack, 试运行="01", 追赶上限=10000000)
        run = self.run_cycle(extra=("--dump",))
        self.assertEqual(run.sends(), [])
        self.assertIsNone(self.stack.ledger())
        status = STATUS.search(run.completed.stdout.decode("utf-8")).group(1)
        told = "推送设置 追赶上限=10000000 超出范围 0–10000，按 10000 执行"
        self.assertRegex(status, "^" + CLOCK + "试运行（不发送、不记录）：5 条新帖；")
        self.assertTrue(status.endswith("；" + told), status)
        log = self.stack.log_text()
        self.assertIn("试运行开始", log)
        self.assertIn(told, log)


class StartChecksTest(fixture.PluginTest):
    """开始监听 refuses while a box the cycle cannot do without is wrong: the status line names the
    box, the button still reads 开始监听, and nothing is asked, sent or recorded."""

    DOMAIN = ("未开始监听：溪岚汇域名要以 http:// 或 https:// 开头，后面是论坛的主机名"
              "（例如 https://bbs.example.com）")
    INTERVAL = "未开始监听：时间（秒）要填 1 到 86400 之间的整数"

    def dump(self, run):
        out = run.completed.stdout.decode("utf-8")
        found = STATUS.findall(out)
        self.assertEqual(len(found), 1, out)
        button = re.search(r'^control 按钮2 button .* text="(.*)"$', out, re.M)
        return found[0], button.group(1)

    def test_each_wrong_box_refuses_and_a_good_start_listens(self):
        cases = [
            ({"编辑框_域名": "127.0.0.1:9"}, self.DOMAIN),
            ({"编辑框_群名": ""}, "未开始监听：推送群ID 里没有群ID（多个群用 | 隔开）"),
            ({"编辑框_机器人ID": ""}, "未开始监听：机器人VXID 是空的"),
            ({"编辑框_scret": ""}, "未开始监听：AppSecret 是空的"),
            ({"编辑框_时间": ""}, self.INTERVAL),
            ({"编辑框_时间": "0"}, self.INTERVAL),
            ({"编辑框_时间": "abc"}, self.INTERVAL),
            ({"编辑框_时间": "-5"}, self.INTERVAL),
        ]
        for values, expected in cases:
            with self.subTest(values=values):
                self.fresh()
                run = self.run_cycle(seconds=0.5, values=values, extra=("--dump",))
                status, button = self.dump(run)
                self.assertEqual(status, expected)
                self.assertEqual(button, "开始监听")
                self.assertEqual(run.sends(), [])
                self.assertEqual(self.stack.requests("forum"), [])
                self.assertFalse(os.path.exists(self.stack.ledger_path))
        # A short interval starts, and says the forum is asked very often.
        self.fresh()
        run = self.run_cycle(values={"编辑框_时间": "5"}, extra=("--dump",))
        status, button = self.dump(run)
        # (The first run passes over the two older posts of its page.)
        self.assertRegex(status, "^" + CLOCK + "已推送 5 条新帖到 2 个群，略过较早的帖子 2 条；"
                         "时间（秒）小于 30，论坛会被很频繁地请求$")
        self.assertEqual(button, "停止监听")
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))


if __name__ == "__main__":
    unittest.main()
