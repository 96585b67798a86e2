"""End-to-end tests of delivery when the plug-in's surroundings fail: a run directory it cannot
write, a token or short-link outage, a post that does not load, posts deleted above older ones,
and the access token kept across cycles. qxhost runs the built plug-in against the stand-ins, as
in push_cycle_test; the status line is read from qxhost's --dump after each run."""

import os
import re
import shutil
import subprocess
import unittest

import fixture
import harness
from delivery_test import outbox
from faults_test import BACK_TO_BACK
from fixture import FIRST_FIVE, GROUPS, ROBOT, message

STATUS = re.compile(r'^control 标签_状态 label [^\n]* text="(.*?)"(?: tip=.*)?$', re.M)
# The interval box holds seconds; 1 s gives a cycle at 0, 1, 2, ... s of a run.
EVERY_SECOND = {"编辑框_时间": "1"}


def status(run):
    found = STATUS.findall(run.completed.stdout.decode("utf-8"))
    return found[-1] if found else ""


def token_requests(stack):
    return sum(1 for r in stack.requests("wechat") if r["path"] == "/cgi-bin/stable_token")


def link_requests(stack):
    return sum(1 for r in stack.requests("wechat") if r["path"] == "/wxa/genwxashortlink")


class IntegrityTest(fixture.PluginTest):
    def publish(self, *ids):
        for post_id in ids:
            self.stack.publish(post_id, harness.TEXTS[post_id % 8])

    def first_run(self):
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        self.stack.reset()

    def run_and_status(self, **kwargs):
        run = self.run_cycle(extra=("--dump",), **kwargs)
        self.assertClean(run)
        return run, status(run)


class UnwritableRunDirectoryTest(IntegrityTest):
    """The run directory read-only over several cycles, then writable again. CI runs as root,
    which file permissions do not stop: there the unwritable runs go under an unprivileged user
    (the read-only runs under Wine use a read-only bind mount instead: Wine's prefix belongs to
    root)."""

    def read_only_options(self):
        """run_plugin options and a cleanup that make the run directory unwritable for qxhost."""
        if os.geteuid() != 0:
            os.chmod(self.stack.run_dir, 0o555)
            return {}, lambda: os.chmod(self.stack.run_dir, 0o755)
        if self.host_options.get("launcher"):
            return self.read_only_mount()
        user = shutil.which("setpriv")
        if user is None:
            self.skipTest("setpriv (util-linux) is needed to drop root's privileges")
        # qxhost as nobody: it reads the build, the run directory and the display, and writes
        # the host API log in the stack's own directory, which it gets.
        os.chmod(self.stack.dir, 0o777)
        for name in os.listdir(self.stack.dir):
            path = os.path.join(self.stack.dir, name)
            if os.path.isfile(path):
                os.chmod(path, 0o666)
        os.chmod(self.stack.run_dir, 0o555)
        for name in os.listdir(self.stack.run_dir):
            os.chmod(os.path.join(self.stack.run_dir, name), 0o644)
        launcher = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--")
        return {"launcher": launcher}, lambda: os.chmod(self.stack.run_dir, 0o755)

    def read_only_mount(self):
        run_dir = self.stack.run_dir
        for args in (["mount", "--bind", run_dir, run_dir],
                     ["mount", "-o", "remount,ro,bind", run_dir]):
            done = subprocess.run(args, capture_output=True, text=True)
            if done.returncode != 0:
                subprocess.run(["umount", run_dir], capture_output=True)
                self.skipTest("no read-only bind mount here: %s" % done.stderr.strip())
        return {}, lambda: subprocess.run(["umount", run_dir], check=True)

    def test_nothing_is_sent_that_could_not_be_kept(self):
        self.first_run()
        ledger = self.stack.ledger()
        self.publish(108, 109)
        options, writable = self.read_only_options()
        try:
            run, line = self.run_and_status(seconds=3.5, values=EVERY_SECOND, **options)
        finally:
            writable()
        self.assertEqual(run.sends(), [], run.completed.stderr.decode(errors="replace"))
        # The last cycle's outcome, or (the cycles run on the listener's thread) the next one
        # under way when the run ended.
        self.assertTrue("失败（写入发件箱）" in line or line.startswith("正在"), line)
        self.assertEqual(self.stack.ledger(), ledger)
        # Several cycles tried: each asked the forum, none sent.
        self.assertGreaterEqual(
            sum(1 for r in self.stack.requests("forum") if "get_index_list" in r["query"]), 3)

        self.stack.reset()
        run, line = self.run_and_status()
        self.assertSentToAll(run, message(self.parts([109, 108])))
        self.assertRegex(line, "已推送 2 条新帖到 2 个群$")
        self.assertEqual(self.stack.ledger(), ledger + b"\r\n109\r\n108")


class TokenOutageTest(IntegrityTest):
    def test_posts_wait_for_the_token_then_arrive_in_one_message(self):
        self.first_run()
        self.stack.control("wechat", token="errcode:40164")
        ledger = self.stack.ledger()
        self.publish(108, 109, 110, 111, 112)
        # Several cycles (one a second) while the token is refused.
        run, line = self.run_and_status(seconds=2.5, values=EVERY_SECOND)
        self.assertEqual(run.sends(), [])
        self.assertEqual(self.stack.ledger(), ledger)
        self.assertIn("失败（获取 access_token）", line)
        self.assertGreaterEqual(token_requests(self.stack), 2)
        # Without a token nothing could be pushed: the list is not read.
        self.assertEqual(self.stack.requests("forum"), [])

        self.stack.control("wechat", token="ok")
        self.stack.reset()
        run, line = self.run_and_status()
        self.assertSentToAll(run, message(self.parts([112, 111, 110, 109, 108])))
        self.assertNotIn(b"mp://\r", run.sends()[0][2] + b"\r")


class PostOutageTest(IntegrityTest):
    def test_a_post_that_does_not_load_is_held_until_it_does(self):
        self.first_run()
        self.publish(108, 109, 110)
        self.stack.control("forum", failing_posts={"109": 2})
        run, line = self.run_and_status()
        self.assertSentToAll(run, message(self.parts([110, 108])))
        self.assertIn("待链接 1", line)
        self.assertTrue(any(re.fullmatch(r"held \d+ 1 109", l) for l in outbox(self.stack)),
                        outbox(self.stack))
        self.assertNotIn(b"109", self.stack.ledger())

        # Held a second time, then it comes, with its link.
        self.stack.reset()
        run, line = self.run_and_status()
        self.assertEqual(run.sends(), [])
        self.assertIn("待链接 1", line)
        self.stack.reset()
        run, line = self.run_and_status()
        self.assertSentToAll(run, message(self.parts([109])))
        self.assertTrue(self.stack.ledger().endswith(b"\r\n109"))
        self.assertFalse([l for l in outbox(self.stack) if l.startswith("held ")])


class LinkRefusedTest(IntegrityTest):
    def test_a_post_without_its_link_goes_in_the_next_cycle(self):
        self.first_run()
        self.publish(108, 109, 110)
        self.stack.control("wechat", refused_links={"109": 1})
        run, line = self.run_and_status()
        self.assertSentToAll(run, message(self.parts([110, 108])))
        self.assertIn("失败（获取短链接）", line)
        self.stack.reset()
        run, _ = self.run_and_status()
        self.assertSentToAll(run, message(self.parts([109])))


class DeletedPostsTest(IntegrityTest):
    posts = [(101 + i, harness.TEXTS[i % 8]) for i in range(10)]

    def test_posts_passed_over_never_come_back_as_new(self):
        run, _ = self.run_and_status()
        self.assertSentToAll(run, message(self.parts([110, 109, 108, 107, 106])))
        self.assertEqual(self.stack.ledger(), b"\r\n".join(b"%d" % i for i in range(110, 100, -1)))
        self.stack.control("forum", deleted=[110, 109, 108])
        self.stack.reset()
        run, line = self.run_and_status()
        self.assertEqual(run.sends(), [])
        self.assertRegex(line, "没有新帖$")


class KeptTokenTest(IntegrityTest):
    def test_one_token_for_many_cycles_and_a_new_one_after_40001(self):
        run, _ = self.run_and_status(seconds=2, **BACK_TO_BACK)
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        lists = sum(1 for r in self.stack.requests("forum") if "get_index_list" in r["query"])
        self.assertGreater(lists, 5)
        self.assertEqual(token_requests(self.stack), 1)
        self.assertEqual(link_requests(self.stack), 5)

        # The token stops being valid: the short link answers 40001, the token is asked anew once
        # and the link once more.
        self.stack.reset()

        def expire_then_publish(process):
            harness.wait_until(lambda: self.stack.requests("forum"), 10)
            self.stack.control("wechat", expire_token=True)
            self.publish(108)

        run = self.run_cycle(seconds=3, **BACK_TO_BACK, during=expire_then_publish)
        self.assertClean(run)
        self.assertEqual(run.sends(), [(ROBOT, g, message(self.parts([108]))) for g in GROUPS])
        self.assertEqual(token_requests(self.stack), 2)
        self.assertEqual(link_requests(self.stack), 2)


if __name__ == "__main__":
    unittest.main()
