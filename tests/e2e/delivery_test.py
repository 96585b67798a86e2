"""End-to-end tests of delivery: many posts published at once are all pushed, a group whose send
failed gets the message in the next cycle (from the outbox beside id.txt), and sends are paced
(the pause measured from the host API library's log, and cut short by a stop click). qxhost runs
the built plug-in against the stand-ins, as in push_cycle_test."""

import json
import os
import re
import unittest

import fixture
import harness
from fixture import FIRST_FIVE, FIVE_IDS, GROUPS, ROBOT, message

FAILED = '{"code":500,"msg":"robot offline","result":{}}'
THREE_GROUPS = "20001@chatroom|20002@chatroom|20003@chatroom"


def publish_at_once(stack, posts):
    """Appends the posts to the forum's file in one write: the forum lists them all at once."""
    lines = ""
    for post_id, text in posts:
        stack.texts[str(post_id)] = text
        lines += json.dumps({"id": post_id, "text": text, "title": "帖子%s" % post_id},
                            ensure_ascii=False) + "\n"
    with open(stack.posts_path, "a", encoding="utf-8") as f:
        f.write(lines)


def outbox(stack):
    """The outbox file's lines (GBK decoded), or [] when there is none."""
    try:
        with open(os.path.join(stack.run_dir, "outbox.txt"), "rb") as f:
            return f.read().decode("gbk").split("\r\n")
    except FileNotFoundError:
        return []


def send_times(run):
    return [c["t"] for c in run.calls if c["fn"] == "Api_SendTextMsg"]


def click_at(display_name, x, y):
    """A click of the first mouse button at (x, y) of the screen, through the XTest extension,
    as an operator's click reaches the window."""
    import ctypes
    import ctypes.util
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display_name.encode())
    if not dpy:
        raise RuntimeError("cannot open display %s" % display_name)
    try:
        xtst.XTestFakeMotionEvent(dpy, -1, x, y, 0)
        xtst.XTestFakeButtonEvent(dpy, 1, 1, 0)
        xtst.XTestFakeButtonEvent(dpy, 1, 0, 0)
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


class SevenAtOnceTest(fixture.PluginTest):
    def test_seven_posts_published_between_two_cycles_are_all_pushed(self):
        self.assertSentToAll(self.run_cycle(), message(self.parts(FIRST_FIVE)))
        self.stack.reset()
        new = list(range(114, 107, -1))  # 114 .. 108, newest first
        publish_at_once(self.stack, [(i, harness.TEXTS[i % 8]) for i in reversed(new)])
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(new)))
        self.assertEqual(self.stack.ledger(), FIVE_IDS + b"\r\n" +
                         b"\r\n".join(b"%d" % i for i in new))
        # The first page (114 .. 105) held known posts: no second page was asked for.
        lists = [r for r in self.stack.requests("forum") if "get_index_list" in r["query"]]
        self.assertEqual([r["body"] for r in lists], [harness.list_form()])


class RetryTest(fixture.PluginTest):
    def test_a_failing_group_gets_the_message_in_the_next_cycle(self):
        expected = message(self.parts(FIRST_FIVE))
        run = self.run_cycle(replies={"Api_SendTextMsg@20002@chatroom": FAILED})
        self.assertSentToAll(run, expected)
        # The outbox holds the message for the group that did not get it, readable as text.
        lines = outbox(self.stack)
        self.assertIn("id 107", lines)
        self.assertTrue(any(re.fullmatch(r"group 1 \d+ 20002@chatroom", line) for line in lines),
                        lines)
        self.assertNotIn("20001@chatroom", "\n".join(lines))
        # Not before a minute has passed: the time of the next attempt is kept with the group.
        self.assertTrue(any(re.fullmatch(r"next \d+", line) for line in lines), lines)
        run = self.run_cycle()
        self.assertEqual(run.sends(), [])

        fixture.back_off_over(self.stack)
        self.stack.reset()
        run = self.run_cycle()
        self.assertEqual(run.sends(), [(ROBOT, GROUPS[1], expected)])
        self.assertEqual(self.stack.ledger(), FIVE_IDS)
        self.assertFalse([line for line in outbox(self.stack) if line.startswith("group ")])


class PacingTest(fixture.PluginTest):
    push_settings = {"发送间隔": 1, "随机间隔": 1}

    def test_the_pause_between_two_sends(self):
        run = self.run_cycle(seconds=7, values={"编辑框_群名": THREE_GROUPS})
        self.assertEqual([g for _, g, _ in run.sends()],
                         [b"20001@chatroom", b"20002@chatroom", b"20003@chatroom"])
        times = send_times(run)
        gaps = [b - a for a, b in zip(times, times[1:])]
        # One second plus up to one more at random (and a little for the host's own work).
        self.assertTrue(all(1.0 <= gap < 2.3 for gap in gaps), gaps)


class StopDuringPauseTest(fixture.PluginTest):
    push_settings = {"发送间隔": 4, "随机间隔": 0}

    def test_a_stop_click_during_a_pause_leaves_the_rest_in_the_outbox(self):
        # 按钮2 of the form lies at (337, 250) of the window, 88 x 40, and the window at (50, 50)
        # of this display (no window manager moves it).
        def stop_after_the_first_send(process):
            sent = harness.wait_until(lambda: self.sent_count() >= 1, 10)
            self.assertTrue(sent)
            click_at(self.display.name, 50 + 337 + 44, 50 + 250 + 20)

        run = self.run_cycle(seconds=6, values={"编辑框_群名": THREE_GROUPS},
                             during=stop_after_the_first_send, extra=("--dump",))
        self.assertClean(run)
        self.assertEqual([g for _, g, _ in run.sends()], [b"20001@chatroom"])
        self.assertIn('text="开始监听"', run.completed.stdout.decode("utf-8"))  # stopped
        lines = outbox(self.stack)
        self.assertEqual([line.split(" ")[-1] for line in lines if line.startswith("group ")],
                         ["20002@chatroom", "20003@chatroom"])

        # The next start delivers the rest first (without pauses now).
        with open(os.path.join(self.stack.run_dir, "配置.ini"), "wb") as f:
            f.write(harness.gbk("[推送设置]\r\n发送间隔=0\r\n随机间隔=0\r\n"))
        self.stack.reset()
        run = self.run_cycle(values={"编辑框_群名": THREE_GROUPS})
        self.assertEqual([g for _, g, _ in run.sends()], [b"20002@chatroom", b"20003@chatroom"])


if __name__ == "__main__":
    unittest.main()
