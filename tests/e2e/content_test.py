"""What goes out: the keyword rules pass posts over for good, and the snippet follows 摘要字符 and
摘要长度 (see harness.TEXTS for the posts' texts: 106 offers a bicycle 转让)."""

import os

import fixture
import harness
from fixture import FIRST_FIVE, message


class KeywordRulesTest(fixture.PluginTest):
    push_settings = {"发送间隔": 0, "随机间隔": 0, "屏蔽词": "出售|转让"}

    def test_an_excluded_post_is_passed_over_and_never_pushed_later(self):
        pushed = [i for i in FIRST_FIVE if i != 106]
        run = self.run_cycle()
        self.assertSentToAll(run, message(self.parts(pushed)))
        # Recorded, so that it is never new again; and no short link was asked for it.
        self.assertIn(b"106", self.stack.ledger().split(b"\r\n"))
        links = [r for r in self.stack.requests("wechat") if "genwxashortlink" in r["path"]]
        self.assertEqual(len(links), len(pushed))
        self.assertIn("按规则跳过帖子 106：含屏蔽词“转让”", self.stack.log_text())

        # With the rule taken away, the post stays old.
        fixture.set_push_setting(self.stack, "屏蔽词", "")
        self.stack.reset()
        self.assertEqual(self.run_cycle().sends(), [])


class SnippetTest(fixture.PluginTest):
    push_settings = {"发送间隔": 0, "随机间隔": 0, "摘要字符": "全部", "摘要长度": "10"}

    def test_all_characters_mode_keeps_letters_and_cuts_with_an_ellipsis(self):
        run = self.run_cycle()
        first = run.sends()[0][2].split(b"\r\r")[0]
        self.assertEqual(first, harness.gbk("hello world 纯英文开…") + b"\r" + harness.link(107))
        self.assertEqual(len(run.sends()), len(fixture.GROUPS))


class PreviewTest(fixture.PluginTest):
    push_settings = {"发送间隔": 0, "随机间隔": 0, "屏蔽词": "出售|转让"}

    def test_the_window_shows_the_first_message_and_sends_or_records_nothing(self):
        # The preview answers on its own thread; the window shows it at a tick of its view timer.
        run = self.run_cycle(0.2, values={"编辑框_尾巴": "欢迎\\n光临"}, start=False,
                             extra=["--click", "按钮3", "--wait", "3", "--dump"])
        self.assertClean(run)
        out = run.completed.stdout.decode("utf-8")
        shown = message(self.parts([i for i in FIRST_FIVE if i != 106]), "欢迎\\n光临")
        expected = ("预览（不发送、不记录）：看了最新 5 条帖子，按规则跳过 1 条\n" +
                    shown.decode("gbk").replace("\r", "\n"))
        self.assertIn('control 标签_预览 label x=8 y=330 w=628 h=250 enabled=1 text="%s"'
                      % expected, out)
        # Nothing sent, recorded or kept, and the secret shown nowhere.
        self.assertEqual(run.sends(), [])
        self.assertFalse(os.path.exists(self.stack.ledger_path))
        self.assertFalse(os.path.exists(os.path.join(self.stack.run_dir, "outbox.txt")))
        preview = out[out.index("control 标签_预览"):]
        self.assertNotIn(harness.SECRET, preview)
        self.assertNotIn(harness.SECRET.encode(), run.completed.stderr)
        # One short link per post of the message; none for the passed-over one.
        links = [r for r in self.stack.requests("wechat") if "genwxashortlink" in r["path"]]
        self.assertEqual(len(links), 4)
