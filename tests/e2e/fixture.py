"""The fixture of every end-to-end scenario: a test case that runs the built plug-in in qxhost
against fresh stand-in services, on a private display.

    import fixture
    from fixture import FIRST_FIVE, FIVE_IDS, message

    class MyTest(fixture.PluginTest):
        forum_args = ("--delay", "0.5")          # stand-in options for every test of the class

        def test_something(self):
            run = self.run_cycle(values={"编辑框_尾巴": "尾巴"})   # one qxhost run, box overrides
            self.assertSentToAll(run, message(self.parts(FIRST_FIVE), "尾巴"))
            self.assertEqual(self.stack.ledger(), FIVE_IDS)

The API (kept stable; scenario files build on it):

  class attributes of PluginTest (override in a subclass)
    posts          (id, text) pairs the forum starts with; None: harness.default_posts(),
                   the seven posts 101..107
    forum_args     extra command-line options of standins/forum.py
    wechat_args    extra command-line options of standins/wechat.py
    verify_wechat  False: the test's own control calls skip the WeChat stand-in's certificate
                   check (for a stand-in that serves a bad certificate on purpose)
    host_options   harness.run_plugin options that choose the host program and how it is
                   started: empty for the Linux build; the Windows scenarios set qxhost.exe,
                   xlpush.dll, the Wine launcher and drive Z: paths here (e2e_windows_test.py)
    push_settings  the keys of section 推送设置 of 配置.ini that every run gets unless its file
                   already has that section; by default no pause between two sends, so that
                   runs of a few seconds reach every group

  per test
    self.stack     a harness.Stack started for this test (stopped after it): .run_dir,
                   .ledger(), .ledger_path, .requests(service), .control(service, **modes),
                   .publish(id, text), .reset(), .texts, .api_log
    self.display   the private X display (one per process, started on first use); .name
    self.new_stack(**harness.Stack arguments)
                   another stack with the class's settings overridden, stopped after the test
    self.serve(seconds=2.0, actions=(), stack=None, **run_qxhost options)
                   the host's lifecycle without a window: Qx_EventEnable, `seconds` with the
                   timed actions of `qxhost serve`, Qx_EventDisable; answers a harness.Run
    self.run_cycle(seconds=2.0, values=None, stack=None, **run_plugin options)
                   opens the window with harness.boxes(stack, **values), clicks 按钮2, runs for
                   `seconds`; answers a harness.Run (.calls, .sends(), .completed). Options such
                   as during=, replies=, env=, extra=, qxhost= go to harness.run_plugin and win
                   over host_options.
    self.sent_count()
                   the sends logged so far, while a run goes on (for during= callbacks)
    self.parts(ids, with_link=True, stack=None)
                   the expected message parts of those posts (harness.part)
    self.fresh()   forgets the ledger, the outbox and the requests seen: the next run starts like
                   the first
    self.assertSentToAll(run, expected, groups=GROUPS)
                   every group, in order, got `expected` from ROBOT, and nothing else was sent
    self.assertClean(run)
                   qxhost ended by itself with status 0

  constants: ROBOT, GROUPS, FIRST_FIVE (the ids of the first run, newest first), FIVE_IDS (the
  ledger after it: those five, then the older posts of its page, passed over); harness's
  message, part, link, gbk are re-exported.
"""

import atexit
import os
import shutil
import unittest

import harness
from harness import gbk, link, message, part

__all__ = ["ROBOT", "GROUPS", "FIRST_FIVE", "FIVE_IDS", "PluginTest", "shared_display", "gbk",
           "link", "message", "part"]

ROBOT = b"wxid_robot01"
GROUPS = [b"20001@chatroom", b"20002@chatroom"]
FIRST_FIVE = [107, 106, 105, 104, 103]
# The first run pushes the five newest and records the two older posts of its page too.
FIVE_IDS = b"107\r\n106\r\n105\r\n104\r\n103\r\n102\r\n101"

_display = None


def shared_display():
    """The process's private X display, started on first use and stopped at exit."""
    global _display
    if _display is None:
        _display = harness.Display()
        atexit.register(_display.stop)
    return _display


def write_push_settings(stack, values):
    """Adds section 推送设置 with `values` to the run directory's 配置.ini unless it has one."""
    path = os.path.join(stack.run_dir, "配置.ini")
    try:
        with open(path, "rb") as f:
            content = f.read()
    except FileNotFoundError:
        content = b""
    except OSError:
        return  # not a file the test lets us write (a directory in its place, say)
    if not values or gbk("[推送设置]") in content:
        return
    lines = "".join("%s=%s\r\n" % (k, v) for k, v in values.items())
    with open(path, "ab") as f:
        f.write(gbk("[推送设置]\r\n" + lines))


def set_push_setting(stack, key, value):
    """Rewrites one key of section 推送设置 of the run directory's 配置.ini (GBK), as an operator's
    edit between two runs would."""
    path = os.path.join(stack.run_dir, "配置.ini")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    prefix = gbk(key + "=")
    with open(path, "wb") as f:
        f.write(b"\r\n".join(gbk(key + "=" + value) if line.startswith(prefix) else line
                              for line in lines))


def back_off_over(stack):
    """As if the back-off of every refused delivery had run out (1, 2, 4 … minutes after each
    attempt): the outbox's "next" lines, which hold when each may be tried again, go."""
    path = os.path.join(stack.run_dir, "outbox.txt")
    try:
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
    except FileNotFoundError:
        return
    with open(path, "wb") as f:
        f.write(b"\r\n".join(line for line in lines if not line.startswith(b"next ")))


class PluginTest(unittest.TestCase):
    posts = None
    forum_args = ()
    wechat_args = ()
    verify_wechat = True
    host_options = {}
    push_settings = {"发送间隔": 0, "随机间隔": 0}

    def setUp(self):
        self.stack = self.new_stack()

    @property
    def display(self):
        return shared_display()

    def new_stack(self, **overrides):
        settings = {"posts": self.posts, "forum_args": self.forum_args,
                    "wechat_args": self.wechat_args, "verify_wechat": self.verify_wechat}
        settings.update(overrides)
        stack = harness.Stack(**settings)
        self.addCleanup(stack.stop)
        return stack

    def run_cycle(self, seconds=2.0, values=None, stack=None, **kwargs):
        stack = stack or self.stack
        write_push_settings(stack, self.push_settings)
        options = dict(self.host_options)
        options.update(kwargs)
        return harness.run_plugin(stack, self.display, harness.boxes(stack, **(values or {})),
                                  seconds, **options)

    def serve(self, seconds=2.0, actions=(), stack=None, **kwargs):
        """One qxhost serve run (the host's lifecycle, no window) on the stack's run directory;
        answers a harness.Run like run_cycle."""
        stack = stack or self.stack
        options = dict(self.host_options)
        options.update(kwargs)
        return harness.serve_plugin(stack, self.display, seconds, actions, **options)

    def sent_count(self):
        """The sends the host API log holds so far (the run may still be going on)."""
        try:
            with open(self.stack.api_log, encoding="utf-8") as f:
                return sum(1 for line in f if '"Api_SendTextMsg"' in line)
        except FileNotFoundError:
            return 0

    def parts(self, ids, with_link=True, stack=None):
        texts = (stack or self.stack).texts
        return [part(texts[str(i)], i, with_link) for i in ids]

    def fresh(self):
        if os.path.isdir(self.stack.ledger_path):
            shutil.rmtree(self.stack.ledger_path)
        elif os.path.exists(self.stack.ledger_path):
            os.remove(self.stack.ledger_path)
        outbox = os.path.join(self.stack.run_dir, "outbox.txt")
        if os.path.exists(outbox):
            os.remove(outbox)
        self.stack.reset()

    def assertSentToAll(self, run, expected, groups=GROUPS):
        self.assertEqual(run.sends(), [(ROBOT, g, expected) for g in groups],
                         run.completed.stderr.decode(errors="replace"))

    def assertClean(self, run):
        self.assertEqual(run.completed.returncode, 0,
                         run.completed.stderr.decode(errors="replace"))
