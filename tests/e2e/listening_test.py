"""End-to-end tests of listening outside the window: a host restart resumes it without a window
(unless 自动监听=0), Qx_EventDisable during a request returns within a bounded time and the next
enable works, and a logged-out robot holds the sends until a login event lets them go."""

import os
import re
import unittest

import fixture
import harness
from fixture import FIRST_FIVE, GROUPS, message


def config_text(stack):
    with open(os.path.join(stack.run_dir, "配置.ini"), "rb") as f:
        return f.read().decode("gbk")


def set_config_key(stack, key, value):
    """Rewrites key=value of section 推送设置 in 配置.ini (the key must be there)."""
    path = os.path.join(stack.run_dir, "配置.ini")
    text = config_text(stack)
    text, count = re.subn(r"(?m)^%s=.*$" % re.escape(key), "%s=%s" % (key, value), text)
    assert count == 1, text
    with open(path, "wb") as f:
        f.write(text.encode("gbk"))


def disable_seconds(run):
    """How long Qx_EventDisable took, as qxhost serve reports it."""
    found = re.search(r"Qx_EventDisable\(\) = 10 in ([0-9.]+) s", run.completed.stdout.decode())
    assert found, run.completed.stdout
    return float(found.group(1))


def heartbeat(stack):
    """The heartbeat file of the run directory (the stacks have no data/plugin directory)."""
    import json
    with open(os.path.join(stack.run_dir, "状态.json"), encoding="utf-8") as f:
        return json.load(f)


class RestartTest(fixture.PluginTest):
    def test_a_restart_resumes_listening_without_a_window(self):
        run = self.run_cycle()  # the operator starts listening; then the host exits
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        self.assertIn("监听中=1", config_text(self.stack))
        self.stack.publish(108, harness.TEXTS[0])
        run = self.serve(seconds=1)
        self.assertClean(run)
        self.assertSentToAll(run, message(self.parts([108])))
        self.assertIn("自动恢复监听", self.stack.log_text())
        beat = heartbeat(self.stack)
        # Disabled, not stopped by the operator: the file still says listening.
        self.assertIn("监听中=1", config_text(self.stack))
        self.assertEqual(beat["outcome"], "ok")
        self.assertEqual(beat["waiting"], 0)
        self.assertGreaterEqual(beat["pushedToday"], 6)

    def test_auto_listening_off_does_not_resume(self):
        self.run_cycle()
        set_config_key(self.stack, "自动监听", "0")
        self.stack.publish(108, harness.TEXTS[0])
        requests = len(self.stack.requests("forum"))
        run = self.serve(seconds=1)
        self.assertClean(run)
        self.assertEqual(run.sends(), [])
        self.assertEqual(len(self.stack.requests("forum")), requests)


class DisableDuringRequestTest(fixture.PluginTest):
    # What Qx_EventDisable may take while a request is under way: the listener abandons it
    # (libcurl's requests end within a second of the stop).
    disable_bound = 5

    def test_disable_during_a_request_returns_soon_and_a_new_enable_works(self):
        self.run_cycle()  # listening on, as the operator left it
        self.stack.control("forum", delay=20)  # every forum answer takes twenty seconds now
        run = self.serve(seconds=1.5)  # resumed; the list request is under way when it ends
        self.assertClean(run)
        self.assertTrue(self.stack.requests("forum"))
        self.assertLess(disable_seconds(run), self.disable_bound)
        self.stack.control("forum", delay=0)
        self.stack.publish(108, harness.TEXTS[0])
        run = self.serve(seconds=1)
        self.assertSentToAll(run, message(self.parts([108])))


class RobotLoggedOutTest(fixture.PluginTest):
    def test_sends_wait_for_the_robot_and_a_login_lets_them_go_each_group_once(self):
        self.stack.log_in(fixture.ROBOT.decode())
        self.run_cycle()  # listening on, the five newest pushed
        self.stack.log_in()  # the robot logs out
        self.stack.publish(108, harness.TEXTS[0])
        run = self.serve(seconds=1)
        self.assertEqual(run.sends(), [])
        self.assertEqual(heartbeat(self.stack)["outcome"], "robot_logged_out")
        self.assertIn("机器人账号未登录", self.stack.log_text())
        # The interval is an hour: only the login event makes the next cycle come at once.
        run = self.serve(seconds=2.5, actions=("--login-at", "1", fixture.ROBOT.decode()))
        self.assertSentToAll(run, message(self.parts([108])))
        beat = heartbeat(self.stack)
        self.assertEqual(beat["outcome"], "ok")
        self.assertTrue(beat["robotLoggedIn"])


if __name__ == "__main__":
    unittest.main()
