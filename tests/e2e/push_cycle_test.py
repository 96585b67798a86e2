"""End-to-end tests of the push cycle: qxhost runs the built plug-in, its window starts listening,
and the cycle talks to the stand-in forum and WeChat services over 127.0.0.1; the stand-in host
API library records the messages sent. Expected texts are computed here from the posts (see
harness.message), the short-link codes from the stand-in's own code function."""

import os
import unittest

import fixture
import harness
from fixture import FIRST_FIVE, FIVE_IDS, GROUPS, link, message
from harness import SECRET, gbk


class FirstRunsTest(fixture.PluginTest):
    def test_first_run_then_nothing_new_then_one_new_post(self):
        run = self.run_cycle()
        expected = message(self.parts(FIRST_FIVE))
        self.assertSentToAll(run, expected)
        self.assertEqual(self.stack.ledger(), FIVE_IDS)

        wechat = self.stack.requests("wechat")
        self.assertEqual([(r["path"], r["body"]) for r in wechat],
                         [("/cgi-bin/stable_token", harness.token_body(SECRET))] +
                         [("/wxa/genwxashortlink", harness.short_link_body(i))
                          for i in FIRST_FIVE])
        self.assertTrue(all(r["query"].startswith("access_token=86_") for r in wechat[1:]))
        forum = self.stack.requests("forum")
        self.assertEqual([(r["method"], r["query"], r["body"]) for r in forum],
                         [("POST", "s=/api/User/get_index_list", harness.list_form())] +
                         [("GET", harness.post_query(i), "") for i in FIRST_FIVE])

        # Second run: only the token and the list are asked for, nothing is sent or written.
        self.stack.reset()
        run = self.run_cycle()
        self.assertEqual(run.sends(), [])
        self.assertEqual([r["path"] for r in self.stack.requests("wechat")],
                         ["/cgi-bin/stable_token"])
        self.assertEqual([r["query"] for r in self.stack.requests("forum")],
                         ["s=/api/User/get_index_list"])
        self.assertEqual(self.stack.ledger(), FIVE_IDS)

        # A new post: the next run pushes just that one.
        self.stack.publish(108, harness.TEXTS[7])
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts([108])))
        self.assertEqual(self.stack.ledger(), FIVE_IDS + b"\r\n108")

    def test_ids_given_as_strings(self):
        self.stack.control("forum", ids="string")
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        self.assertEqual(self.stack.ledger(), FIVE_IDS)

    def test_a_post_listed_twice_is_pushed_once(self):
        # A sticky post shown at the top and again at its own place: 106, 107, 106, 105, 104.
        self.stack.control("forum", pinned=106)
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts([106, 107, 105, 104])))
        self.assertEqual(self.stack.ledger(), b"106\r\n107\r\n105\r\n104\r\n103\r\n102\r\n101")

    def test_snippet_keeps_ten_chinese_characters(self):
        # Fixture check, independent of the plug-in: emoji, Latin letters, digits and full-width
        # punctuation are dropped; at most ten characters remain.
        self.assertEqual(harness.snippet("春天来了，小区的花都开了🌸快来看看吧ABC123"),
                         gbk("春天来了小区的花都开"))
        self.assertEqual(harness.snippet("hello world 纯英文开头然后中文"), gbk("纯英文开头然后中文"))


class ThreePostsTest(fixture.PluginTest):
    posts = [(201, harness.TEXTS[0]), (202, harness.TEXTS[1]), (203, harness.TEXTS[2])]

    def test_exactly_three_posts_are_processed(self):
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts([203, 202, 201])))
        self.assertEqual(self.stack.ledger(), b"203\r\n202\r\n201")
        # The whole first page was new, so the second was asked for (it is empty) before the
        # posts.
        forum = self.stack.requests("forum")
        self.assertEqual([r["body"] for r in forum[:2]],
                         [harness.list_form(), harness.list_form().replace("index_page=1",
                                                                           "index_page=2")])
        self.assertEqual([r["query"] for r in forum][2:],
                         [harness.post_query(i) for i in (203, 202, 201)])
        self.assertEqual(len(self.stack.requests("wechat")), 1 + 3)


class WholeIdTest(fixture.PluginTest):
    # Listed newest first: 5, 23, 1234, 123, 12.
    posts = [(12, harness.TEXTS[0]), (123, harness.TEXTS[1]), (1234, harness.TEXTS[2]),
             (23, harness.TEXTS[3]), (5, harness.TEXTS[4])]

    def test_ledger_matches_whole_ids_and_keeps_old_line_ends(self):
        with open(self.stack.ledger_path, "wb") as f:
            f.write(b"123\n1234\n")  # an older ledger with LF line ends
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts([5, 23, 12])))
        self.assertEqual(self.stack.ledger(), b"123\n1234\n5\r\n23\r\n12")


class TailAndGroupsTest(fixture.PluginTest):
    def test_tail_and_group_lists(self):
        cases = [
            # (tail box, group box, expected targets, expected tail in the message)
            ("", "20001@chatroom|20002@chatroom", GROUPS, None),
            ("欢迎关注\\n每日更新", "a@chatroom", [b"a@chatroom"], "欢迎关注\\n每日更新"),
            ("第一行\\N第二行\\n", "a@chatroom||b@chatroom|", [b"a@chatroom", b"", b"b@chatroom"],
             "第一行\\N第二行\\n"),
            # Line breaks typed into the box arrive as line breaks.
            ("欢迎关注\n每日更新\n", "a@chatroom", [b"a@chatroom"], "欢迎关注\\n每日更新\\n"),
        ]
        for tail, groups, targets, expected_tail in cases:
            with self.subTest(tail=tail, groups=groups):
                self.fresh()
                run = self.run_cycle(values={"编辑框_尾巴": tail, "编辑框_群名": groups})
                self.assertSentToAll(run, message(self.parts(FIRST_FIVE), expected_tail),
                                     targets)
                # The ids are recorded whether or not anything was sent.
                self.assertEqual(self.stack.ledger(), FIVE_IDS)
        # An empty group box: listening does not start, so nothing is asked, sent or recorded.
        self.fresh()
        run = self.run_cycle(values={"编辑框_群名": ""})
        self.assertEqual(run.sends(), [])
        self.assertEqual(self.stack.requests("forum"), [])
        self.assertFalse(os.path.exists(self.stack.ledger_path))
        # The tail rule itself: backslash-n in either case becomes one CR.
        self.assertTrue(message([b"x"], "a\\nb\\Nc").endswith(b"x\r\ra\rb\rc"))


class FailureTest(fixture.PluginTest):
    def test_failures_change_only_what_the_run_composes(self):
        five = FIRST_FIVE
        passed_over = b"102\r\n101"  # the first run's older posts, recorded all the same
        cases = [
            # (service, modes, expected message or None for no send, the ledger after it)
            # Without a token nothing could be pushed: the list is not even read.
            ("wechat", {"token": "error"}, None, None),
            ("wechat", {"token": "down"}, None, None),
            # Posts without their link (or whose answer did not decode) wait in the outbox.
            ("wechat", {"link": "bad-token"}, None, passed_over),
            ("wechat", {"link": "error"}, None, passed_over),
            ("wechat", {"link": "down"}, None, passed_over),
            ("forum", {"post": "html"}, None, passed_over),
            # A post without text (a picture post) goes with its link alone.
            ("forum", {"post": "no-text"}, message([b"\r" + link(i) for i in five]), FIVE_IDS),
            ("forum", {"list": "down"}, None, None),
            ("forum", {"list": "html"}, None, None),
            ("forum", {"list": "not-base64"}, None, None),
            ("forum", {"list": "not-json"}, None, None),
            ("forum", {"list": "empty"}, None, None),
        ]
        normal = {"wechat": {"token": "ok", "link": "ok"}, "forum": {"list": "ok", "post": "ok"}}
        for service, modes, expected, ledger in cases:
            with self.subTest(service=service, modes=modes):
                self.fresh()
                self.stack.control(service, **modes)
                run = self.run_cycle()
                self.stack.control(service, **normal[service])
                self.assertEqual(self.stack.ledger(), ledger)
                if expected is None:
                    self.assertEqual(run.sends(), [])
                    # No message ever goes with a link without its code.
                    if "token" in modes:
                        self.assertEqual(len(self.stack.requests("forum")), 0)
                        self.assertEqual(len(self.stack.requests("wechat")), 1)
                    elif "list" in modes:
                        self.assertEqual(len(self.stack.requests("forum")), 1)
                else:
                    self.assertSentToAll(run, expected)

    def test_unreadable_ledger_pushes_nothing_and_says_why(self):
        # As root, a directory in its place is what stops us: it can be neither read nor written.
        # Read as empty, it would make every post new again in every cycle.
        os.mkdir(self.stack.ledger_path)
        for _ in range(2):
            run = self.run_cycle()
            self.assertEqual(run.sends(), [])
            self.assertTrue(os.path.isdir(self.stack.ledger_path))
        self.assertEqual(self.stack.log_text().count("无法读取 id.txt"), 2, self.stack.log_text())
        # No temporary file is left beside the ledger and the settings (the log and the alert
        # streak are the plug-in's).
        self.assertEqual(self.stack.own_files(), ["id.txt", "配置.ini"])

    def test_failed_send_is_repeated_in_the_next_cycle(self):
        replies = {"Api_SendTextMsg": ['{"code":500,"msg":"robot offline","result":{}}',
                                       '{"code":200,"msg":"ok","result":{}}']}
        run = self.run_cycle(replies=replies)
        expected = message(self.parts(FIRST_FIVE))
        self.assertSentToAll(run, expected)
        self.assertEqual(self.stack.ledger(), FIVE_IDS)
        # Once its back-off is over, the next cycle sends the same message to the group that did
        # not get it, nothing more.
        fixture.back_off_over(self.stack)
        self.assertEqual(self.run_cycle(replies=replies).sends(),
                         [(fixture.ROBOT, GROUPS[0], expected)])
        self.assertEqual(self.stack.ledger(), FIVE_IDS)


class SlowCycleTest(fixture.PluginTest):
    forum_args = ("--delay", "0.6")

    def test_ticks_during_a_slow_cycle_are_dropped(self):
        # One cycle takes six forum answers (~3.6 s) while the timer ticks every second.
        run = self.run_cycle(seconds=7, values={"编辑框_时间": "1"})
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        self.assertEqual(self.stack.ledger(), FIVE_IDS)
        forum = self.stack.requests("forum")
        # Later cycles ran (they found nothing new), but no two requests were ever in flight.
        self.assertGreater(len(forum), 6)
        times = [r["time"] for r in forum]
        self.assertTrue(all(b - a >= 0.55 for a, b in zip(times, times[1:])), times)



class WindowClosedTest(fixture.PluginTest):
    forum_args = ("--delay", "0.3")

    def test_closing_the_window_leaves_listening_on(self):
        # The operator closes the window while the newest-posts request is under way: the cycle
        # goes on, and a post published afterwards arrives at a later tick.
        def close_then_publish(process):
            listed = harness.wait_until(lambda: self.stack.requests("forum"), 10)
            self.assertTrue(listed)
            self.assertEqual(harness.close_windows_of(process.pid, self.display.name) > 0, True)
            self.assertTrue(harness.wait_until(lambda: self.sent_count() >= 2, 10))
            self.stack.publish(108, harness.TEXTS[0])

        run = self.run_cycle(seconds=5, values={"编辑框_时间": "2"}, during=close_then_publish,
                             extra=("--dump",))
        self.assertClean(run)
        self.assertIn("window none", run.completed.stdout.decode("utf-8"))
        first = message(self.parts(FIRST_FIVE))
        later = message(self.parts([108]))
        self.assertEqual(run.sends(), [(fixture.ROBOT, g, first) for g in GROUPS] +
                         [(fixture.ROBOT, g, later) for g in GROUPS])


OTHER_APPID = "wx0123456789abcdef"


class OwnAppidTest(fixture.PluginTest):
    # A WeChat server that grants a token only to another mini-program's APPID with the secret.
    wechat_args = ("--appid", OTHER_APPID)

    def test_the_appid_box_or_its_stored_value_goes_into_the_token_request(self):
        def token_bodies():
            return [r["body"] for r in self.stack.requests("wechat")
                    if r["path"] == "/cgi-bin/stable_token"]
        ini = os.path.join(self.stack.run_dir, "配置.ini")
        # The APPID typed into the box.
        run = self.run_cycle(values={"编辑框_APPID": OTHER_APPID})
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))
        self.assertEqual(token_bodies(),
                         [harness.token_body(SECRET).replace("wx7a0b9e3f8d2c61e0", OTHER_APPID)])

        # The APPID stored in 配置.ini loads into the box when the window opens.
        self.fresh()
        with open(ini, "wb") as f:
            f.write(gbk("[小程序配置]\r\n小程序AppID=%s\r\n" % OTHER_APPID))
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(FIRST_FIVE)))

        # Without it the built-in APPID goes, and this server refuses the token: nothing goes.
        self.fresh()
        os.remove(ini)
        run = self.run_cycle()
        self.assertEqual(run.sends(), [])
        self.assertEqual(token_bodies(), [harness.token_body(SECRET)])


if __name__ == "__main__":
    unittest.main()
