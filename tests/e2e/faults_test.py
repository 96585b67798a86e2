"""Faults end to end: qxhost runs the built plug-in against stand-in services that hang, reset,
answer garbage or huge bodies, serve bad certificates; the host's API library is missing; the disk
fills up under the ledger; the process is killed at random moments. Whatever happens, the host
process must not crash or hang, and the ledger must stay whole.

Expected texts come from harness.message/part, computed from the posts independently of the
plug-in."""

import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import fixture
import harness
from fixture import FIRST_FIVE, FIVE_IDS, GROUPS, link, message


class HangingForumTest(fixture.PluginTest):
    def test_hanging_post_request_ends_at_its_timeout_and_listening_goes_on(self):
        # The post call is the forum's request with the shortest timeout (15 s of silence; the
        # newest-posts call waits 30 s). The first post request gets no answer at all for 40 s.
        self.stack.control("forum", post="hang-once", hang=40)
        run = self.run_cycle(seconds=19, values={"编辑框_时间": "1"})
        self.assertClean(run)
        # The post whose request timed out waits for the next cycle, which sends it with its link.
        first = message(self.parts(FIRST_FIVE[1:]))
        held = message(self.parts([107]))
        self.assertEqual(run.sends(), [(fixture.ROBOT, g, first) for g in GROUPS] +
                         [(fixture.ROBOT, g, held) for g in GROUPS])
        self.assertEqual(self.stack.ledger(), b"106\r\n105\r\n104\r\n103\r\n102\r\n101\r\n107")
        forum = self.stack.requests("forum")
        posts = [r for r in forum if "get_article_info" in r["query"]]
        self.assertEqual([r["query"] for r in posts],
                         [harness.post_query(i) for i in FIRST_FIVE + [107]])
        waited = posts[1]["time"] - posts[0]["time"]
        self.assertGreaterEqual(waited, 14.5)
        self.assertLess(waited, 20)
        # The timer kept ticking: later cycles asked for the newest posts again.
        lists = [r for r in forum if r["query"] == "s=/api/User/get_index_list"]
        self.assertGreaterEqual(len(lists), 2)
        self.assertGreater(lists[1]["time"], posts[4]["time"])


class WeChatGarbageTest(fixture.PluginTest):
    def test_reset_and_garbage_answers_send_no_post_without_its_link(self):
        for call in ("token", "link"):
            for mode in ("reset", "garbage", "garbage-body"):
                with self.subTest(call=call, mode=mode):
                    self.fresh()
                    self.stack.control("wechat", **{call: mode})
                    run = self.run_cycle()
                    self.stack.control("wechat", **{call: "ok"})
                    self.assertClean(run)
                    self.assertEqual(run.sends(), [])
                    links = [r for r in self.stack.requests("wechat")
                             if r["path"] == "/wxa/genwxashortlink"]
                    if call == "token":
                        # No token was read from the broken answer: no link asked, no list read.
                        self.assertEqual(links, [])
                        self.assertIsNone(self.stack.ledger())
                    else:
                        # The five posts wait for their links; the older two are passed over.
                        self.assertEqual(len(links), 5)
                        self.assertEqual(self.stack.ledger(), b"102\r\n101")


class HugeBodyTest(fixture.PluginTest):
    @staticmethod
    def peak_memory(process, samples):
        """Polls the peak resident size (kB) of the process until it ends."""
        while process.poll() is None:
            try:
                with open("/proc/%d/status" % process.pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            samples.append(int(line.split()[1]))
            except (FileNotFoundError, ProcessLookupError):
                break
            time.sleep(0.05)

    def test_fifty_megabyte_post_answer(self):
        normal = []
        run = self.run_cycle(seconds=3, during=lambda p: self.peak_memory(p, normal))
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))

        self.fresh()
        self.stack.control("forum", post="huge-once", huge_bytes=50 * 1000 * 1000)
        huge = []
        run = self.run_cycle(seconds=6, during=lambda p: self.peak_memory(p, huge))
        self.assertClean(run)
        # The post whose answer decodes to nothing waits for the next cycle.
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE[1:])))
        self.assertEqual(self.stack.ledger(), b"106\r\n105\r\n104\r\n103\r\n102\r\n101")
        # The body and the texts decoded from it are held a few times over while the answer is
        # read and decoded; the bound is about ten times the body over a normal run.
        grown_mb = (max(huge) - max(normal)) / 1024
        self.assertLess(grown_mb, 500, "peak grew by %.0f MB" % grown_mb)


class BadCertificateTest(fixture.PluginTest):
    verify_wechat = False

    def setUp(self):
        pass  # each case starts its own stand-ins

    def test_bad_certificates_give_no_token_and_nothing_is_sent(self):
        cases = [
            ("certificate for another host", ("--cert-host", "other.example")),
            ("certificate from a CA not in the bundle", ("--foreign-ca",)),
        ]
        for name, wechat_args in cases:
            with self.subTest(name):
                stack = self.new_stack(wechat_args=wechat_args)
                run = self.run_cycle(stack=stack)
                self.assertEqual(run.completed.returncode, 0)
                self.assertEqual(run.sends(), [])
                self.assertIsNone(stack.ledger())
                # The plug-in reached the handshake, and no request got through it: not the
                # token request with the secret in its body, not a short-link request.
                self.assertTrue(harness.wait_until(
                    lambda: stack.connections_without_request("wechat") > 0, 10))
                self.assertEqual(stack.requests("wechat"), [])


class HostLibraryMissingTest(fixture.PluginTest):
    def test_without_the_host_library_nothing_is_sent_and_the_ledger_is_written(self):
        # qxhost alone in a directory: the plug-in finds no libQxWeChatApi.so beside the program
        # or on the library path.
        alone = tempfile.mkdtemp(prefix="xlpush-nohost-")
        self.addCleanup(shutil.rmtree, alone, True)
        qxhost = os.path.join(alone, "qxhost")
        shutil.copy2(harness.find_tool("qxhost"), qxhost)
        env = {"LD_LIBRARY_PATH": ""}
        run = self.run_cycle(qxhost=qxhost, env=env)
        self.assertClean(run)
        self.assertEqual(run.calls, [])
        self.assertEqual(self.stack.ledger(), FIVE_IDS)
        self.assertEqual(len(self.stack.requests("forum")), 6)



class DiskFullTest(fixture.PluginTest):
    def setUp(self):
        super().setUp()
        # A private 64 KiB file system under the run directory, so that filling it up touches
        # nothing else on the machine.
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs",
                                  self.stack.run_dir], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("no small file system can be mounted here: %s" % mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", self.stack.run_dir], check=False)

    def fill(self, leave_bytes):
        """Fills the file system, then frees `leave_bytes` again."""
        filler = os.path.join(self.stack.run_dir, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError:
            pass
        finally:
            os.close(fd)
        os.truncate(filler, max(0, os.path.getsize(filler) - leave_bytes))
        return filler

    def test_full_disk_keeps_the_old_ledger_whole_and_sends_once_there_is_room(self):
        # An old ledger of about 20 KB, and room for 8 KB more: the new ledger's file runs out of
        # space part-way through.
        old = b"\r\n".join([b"105"] + [b"%d" % (700000 + i) for i in range(2500)])
        with open(self.stack.ledger_path, "wb") as f:
            f.write(old)
        filler = self.fill(8192)
        expected = message(self.parts([107, 106, 104, 103]))
        for _ in range(2):
            run = self.run_cycle()
            self.assertClean(run)
            # Not recorded, so not sent: the small outbox may keep the message for later.
            self.assertEqual(run.sends(), [])
            self.assertEqual(self.stack.ledger(), old)
            # No temporary file is left (the small outbox may or may not have found room).
            self.assertEqual([n for n in self.stack.own_files() if n != "outbox.txt"],
                             ["filler", "id.txt", "配置.ini"])

        os.remove(filler)
        run = self.run_cycle()
        self.assertSentToAll(run, expected)
        self.assertEqual(self.stack.ledger(), old + b"\r\n107\r\n106\r\n104\r\n103")


# Cycles back to back: the development build's timer period (XLPUSH_TIMER_MS) of 8 ms, beside an
# interval box that listening can start with.
BACK_TO_BACK = {"values": {"编辑框_时间": "1"}, "env": {"XLPUSH_TIMER_MS": "8"}}


class KilledProcessTest(fixture.PluginTest):
    forum_args = ("--list", "fresh")  # five posts published before every first-page request
    wechat_args = ("--plain",)  # no TLS handshakes: more cycles in the time
    # No pauses, and no delivery given up for its failed attempts: every recorded post must arrive.
    push_settings = {"发送间隔": 0, "随机间隔": 0, "重试次数": 1000, "每分钟最多": 0}

    OK = '{"code":200,"msg":"ok","result":{}}'
    FAILED = '{"code":500,"msg":"scripted failure","result":{}}'

    def test_sigkill_at_random_moments_and_failing_sends_lose_nothing(self):
        """Killed at random moments while sends fail at random, the plug-in still gets every
        recorded post to every group; a group gets a message twice only when the process was
        killed after the host took the send and before the outbox said so (then that send is the
        last one of its run)."""
        seed = int(os.environ.get("XLPUSH_KILL_SEED") or time.time())
        rng = random.Random(seed)
        note = "XLPUSH_KILL_SEED=%d" % seed
        runs = []  # per run: [(group, message text, delivered)] in call order, killed or not
        kills = cycles = 0
        # One id recorded before: no run is a first run, which would pass over the older posts
        # of its page (recorded, never sent) when an earlier first run was killed before it kept
        # anything.
        with open(self.stack.ledger_path, "wb") as f:
            f.write(b"900000")
        # Every third short link is refused: posts wait in the outbox for their link, killed or
        # not, and go out in a later cycle.
        self.stack.control("wechat", refuse_every=3)
        # At least 200 cycles and twenty kills, within about 40 s.
        end = time.monotonic() + 40
        while time.monotonic() < end and (cycles < 200 or kills < 20):
            self.stack.reset()

            def kill_at_random(process):
                harness.wait_until(lambda: self.stack.requests("forum"), 10)
                time.sleep(rng.uniform(0, 0.8))
                process.send_signal(signal.SIGKILL)

            replies = {"Api_SendTextMsg": [self.FAILED if rng.random() < 0.25 else self.OK
                                           for _ in range(400)]}
            run = self.run_cycle(seconds=60, during=kill_at_random, replies=replies,
                                 **BACK_TO_BACK)
            self.assertEqual(run.completed.returncode, -signal.SIGKILL,
                             run.completed.stderr.decode(errors="replace"))
            kills += 1
            cycles += sum(1 for r in self.stack.requests("forum")
                          if "index_page=1&" in r["body"])
            runs.append(self.sends_of(run))

        # One more start, without kills or failures: its cycle delivers what the outbox still
        # holds. One cycle only: a disable stops a cycle under way, which would leave the
        # deliveries of its new posts in the outbox.
        self.stack.control("wechat", refuse_every=0)
        self.stack.reset()
        fixture.back_off_over(self.stack)
        final = self.run_cycle(seconds=0.5, values={"编辑框_时间": "3600"})
        self.assertClean(final)
        runs.append(self.sends_of(final))

        ledger = self.stack.ledger()
        # Whole lines of digits joined by CR LF: no torn line, no stray byte.
        self.assertRegex(ledger, rb"\A\d+(\r\n\d+)*\Z", note)
        ids = ledger.split(b"\r\n")
        self.assertEqual(len(ids), len(set(ids)), note)
        self.assertEqual(ids[0], b"900000", note)
        ids = ids[1:]
        code_of = {link(i.decode())[len(b"mp://"):]: i for i in ids}
        # (id, group) -> for each delivery: whether it was the last send of a killed run
        delivered = {}
        for number, sends in enumerate(runs):
            killed = number < len(runs) - 1
            for k, (group, text, ok) in enumerate(sends):
                if not ok:
                    continue
                for code in re.findall(rb"mp://([0-9A-Za-z]{11})", text):
                    self.assertIn(code, code_of, note)  # only recorded posts are sent
                    delivered.setdefault((code_of[code], group), []).append(
                        killed and k == len(sends) - 1)
        for post_id in ids:
            for group in GROUPS:
                copies = delivered.get((post_id, group), [])
                self.assertTrue(copies, "%s never reached %s (%s)" % (post_id, group, note))
                # Every copy but the last was cut short by a kill right after the host took it.
                self.assertTrue(all(copies[:-1]), "%s reached %s %d times (%s)" %
                                (post_id, group, len(copies), note))
        with open(os.path.join(self.stack.run_dir, "outbox.txt"), "rb") as f:
            kept = f.read()
        self.assertNotIn(b"\r\ngroup ", kept, note)
        self.assertNotIn(b"\r\nheld ", kept, note)
        repeats = sum(len(c) - 1 for c in delivered.values())
        left = sorted(n for n in os.listdir(self.stack.run_dir) if n != "id.txt")
        print("\n%d kills over %d cycles, %d ids recorded, %d repeats after a kill, files left "
              "beside the ledger: %s (%s)" % (kills, cycles, len(ids), repeats, left, note))

    @staticmethod
    def sends_of(run):
        """(group, message, whether the host took it) of each send of a run, in order."""
        out = []
        for call in run.calls:
            if call["fn"] != "Api_SendTextMsg":
                continue
            reply = call.get("reply") or ""
            out.append((bytes.fromhex(call["hex"][1]), bytes.fromhex(call["hex"][2]),
                        '"code":200' in reply))
        return out

if __name__ == "__main__":
    unittest.main()
