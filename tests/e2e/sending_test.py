"""Sending that groups and robot accounts can live with: quiet hours hold the sends and release
them afterwards; the host's "too often" answer pauses the sends without spending attempts."""

import os
import time

import fixture
from fixture import FIRST_FIVE, GROUPS, message
from visibility_test import STATUS

TOO_OFTEN = '{"code":500,"msg":"send too frequent, try later","result":{}}'


def outbox_groups(stack):
    """The group lines of the outbox file."""
    try:
        with open(os.path.join(stack.run_dir, "outbox.txt"), "rb") as f:
            return [line for line in f.read().decode("gbk").split("\r\n")
                    if line.startswith("group ")]
    except FileNotFoundError:
        return []


def around_now(minutes):
    """A 免打扰 range of local time from `minutes` ago to `minutes` ahead."""
    now = time.time()
    clock = lambda t: time.strftime("%H:%M", time.localtime(t))
    return "%s-%s" % (clock(now - minutes * 60), clock(now + minutes * 60))


class QuietHoursTest(fixture.PluginTest):
    push_settings = {"发送间隔": 0, "随机间隔": 0, "免打扰": around_now(5)}

    def test_quiet_hours_hold_the_sends_then_release_them(self):
        run = self.run_cycle(extra=("--dump",))
        self.assertEqual(run.sends(), [])
        # Read, composed and recorded; every delivery waits without an attempt spent.
        self.assertEqual(self.stack.ledger(), fixture.FIVE_IDS)
        self.assertEqual([line.split()[1] for line in outbox_groups(self.stack)], ["0", "0"])
        status = STATUS.findall(run.completed.stdout.decode("utf-8"))
        self.assertTrue(status and "免打扰中，2 条待发" in status[0], status)

        fixture.set_push_setting(self.stack, "免打扰", "")
        self.stack.reset()
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        self.assertEqual(outbox_groups(self.stack), [])


class TooOftenTest(fixture.PluginTest):
    def test_a_too_often_answer_pauses_the_sends_and_spends_no_attempt(self):
        run = self.run_cycle(replies={"Api_SendTextMsg@20001@chatroom": TOO_OFTEN})
        # The first group's send was refused as too often; the second was not even tried.
        self.assertEqual([s[1] for s in run.sends()], [GROUPS[0]])
        self.assertEqual([line.split()[1] for line in outbox_groups(self.stack)], ["0", "0"])
        self.assertIn("主机说机器人发送过于频繁", self.stack.log_text())

        # The pause is over (a new start): both groups get the message, once.
        self.stack.reset()
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
