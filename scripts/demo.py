#!/usr/bin/env python3
"""The demo: the plug-in in qxhost against the embedded stand-ins, scene by scene.

    scripts/demo.py [SCENE...]     (default: every scene, in order; --list names them)

Each scene gets fresh stand-in forum and WeChat services on free loopback ports and a run
directory with a 配置.ini pointing at them, starts the plug-in in qxhost (under a private Xvfb
display when there is no display), follows what happens through events -- the stand-ins' request
records, the lines of the host API log, files appearing -- and prints what the groups received.
Nothing waits a fixed time: every wait ends when its event arrives, or fails at its timeout.

Scenes:
  main   Listening starts, the first cycle pushes the five newest posts, a new post is published,
         the next tick pushes just that one and the tick after it sends nothing. Prints each
         message as each group received it and the ledger; saves a screenshot of the window as
         <build>/demo/window.png (build/default/demo/window.png by default).

  delivery
         Delivery that loses nothing, with paced sends (1 s plus up to 1 s between two): the
         first cycle pushes the five newest posts, seven posts published at once all go out in
         the next cycle, where one group's send fails; the first cycle after its back-off (a
         minute) delivers it from the outbox. Prints the time, the group, the posts and the outcome of every send, and the
         outbox file while it holds the failed delivery.

  failure
         What the operator sees when something goes wrong: a good cycle, then the stand-in WeChat
         service stops accepting the AppSecret; three failed cycles later the administrator gets
         one alert, and when the AppSecret is accepted again, one recovery message. Prints the
         status line under the buttons after every cycle, the messages to the administrator and
         the plug-in's log file.

  listening
         Listening that outlives the window and the host: listening starts and the window is
         closed at once, and pushing goes on (a post published afterwards arrives); the host
         restarts (qxhost serve on the same run directory, no window) and listening resumes by
         itself; the robot logs out, a new post waits (nothing is sent, no attempt spent), it
         logs in again and the login event lets the next cycle come at once. Prints every send,
         the status the plug-in left and its heartbeat file 状态.json.

Adding a scene: write a function `scene_NAME(demo)` that returns True when the scene went as
planned, decorate it with @scene, and use the Demo helpers (Demo.stack, Demo.host, Host.wait_*,
Host.output and Host.wait_output, wait_for, wait_file, the print_* functions). Everything
started is stopped by its pid.

Environment: XLPUSH_BUILD_DIR (default build/default) holds qxhost and the plug-in.
"""

import json
import os
import re
import subprocess
import sys
import threading

sys.dont_write_bytecode = True
SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
os.environ.setdefault("XLPUSH_SOURCE_DIR", SOURCE_DIR)
os.environ.setdefault("XLPUSH_BUILD_DIR", os.path.join(SOURCE_DIR, "build", "default"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

import harness  # noqa: E402

OUT_DIR = os.path.join(os.environ["XLPUSH_BUILD_DIR"], "demo")
GROUPS = "20001@chatroom|20002@chatroom"
ROBOT = "wxid_robot01"
TAIL = "—— 来自溪岚汇社区\\n回复TD退订"
LIST_QUERY = "s=/api/User/get_index_list"

SCENES = []  # (name, function), in the order they run


def scene(function):
    """Registers scene_NAME as the scene NAME."""
    SCENES.append((function.__name__[len("scene_"):], function))
    return function


class Timeout(Exception):
    pass


# --- what the scenes print -------------------------------------------------------------------


def shown(gbk_bytes):
    return gbk_bytes.decode("gbk", errors="replace")


def print_cycles(stack):
    """One line per cycle the forum saw: when it asked for the newest posts and which posts it
    fetched then."""
    forum = stack.requests("forum")
    list_times = [r["time"] for r in forum
                  if r["query"] == LIST_QUERY and "index_page=1&" in r["body"]]
    print()
    for n, start in enumerate(list_times):
        end = list_times[n + 1] if n + 1 < len(list_times) else float("inf")
        fetched = [r["query"].split("&")[1][3:] for r in forum
                   if "get_article_info" in r["query"] and start <= r["time"] < end]
        print("cycle %d at +%.1f s: %s" % (n + 1, start - list_times[0],
                                          "new posts " + ", ".join(fetched) if fetched
                                          else "nothing new, nothing sent"))
    return len(list_times)


def print_sends(sends):
    print("%d messages were sent." % len(sends))
    for n, call in enumerate(sends, 1):
        robot, target, text = (bytes.fromhex(h) for h in call["hex"][:3])
        print("\n--- message %d: from %s to group %s ---" % (n, shown(robot), shown(target)))
        print(shown(text).replace("\r", "\n"))


def print_ledger(stack):
    ledger = stack.ledger()
    print("\n--- id.txt (CR LF between ids) ---")
    print(repr(ledger) if ledger is not None else "(no ledger)")
    return ledger


def print_log(stack):
    """The plug-in's log files (data/plugin/溪岚汇社群推送/YYYY-MM-DD.log), as they are."""
    print("\n--- the plug-in's log ---")
    print(stack.log_text().replace("\r\n", "\n"), end="")


def ended_cycles(stack):
    """How many cycles the log says have ended."""
    return stack.log_text().count("一轮结束")


# --- the running plug-in ---------------------------------------------------------------------


def wait_for(what, predicate, timeout):
    """Polls `predicate` until it holds; raises Timeout naming `what` when it does not in time."""
    if not harness.wait_until(predicate, timeout):
        raise Timeout("%s: not within %g s" % (what, timeout))


def wait_file(path, timeout):
    wait_for(path, lambda: os.path.exists(path), timeout)


class Host:
    """qxhost running the plug-in's window with the given actions (or, with command "serve", the
    host's lifecycle without a window), until stop() (a file appearing ends its event loop; then
    it takes the screenshot and closes down as usual).
    `replies`: the host API library's reply script ({"Api_SendTextMsg": [reply, ...]}, the last
    one repeating); `env`: more environment for qxhost."""

    def __init__(self, demo, actions, screenshot=None, replies=None, env=None, command="run"):
        self.stack = demo.stack
        self.stop_file = os.path.join(self.stack.dir, "stop-%d" % len(demo.hosts))
        args = [harness.find_tool("qxhost"), "--plugin", harness.find_tool("libxlpush.so"),
                "--run-dir", self.stack.run_dir, command, *actions, "--until", self.stop_file]
        if screenshot is not None:
            args += ["--screenshot", screenshot]
        environment = dict(os.environ)
        environment.update({
            "DISPLAY": demo.display_name,
            "XLPUSH_WECHAT_API_BASE": self.stack.wechat.address,
            "XLPUSH_CA_BUNDLE": self.stack.ca_path,
            "XLPUSH_RUN_DIR": self.stack.run_dir,
            "QXHOST_API_LOG": self.stack.api_log,
            "NO_AT_BRIDGE": "1",
        })
        if replies is not None:
            path = os.path.join(self.stack.dir, "replies-%d.json" % len(demo.hosts))
            with open(path, "w", encoding="utf-8") as f:
                json.dump(replies, f, ensure_ascii=False)
            environment["QXHOST_API_REPLIES"] = path
        environment.update(env or {})
        self.process = subprocess.Popen(args, env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        # qxhost's output lines (message boxes, --dump), read as they come.
        self._lines = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self._lines.append(line.decode("utf-8", errors="replace").rstrip("\n"))

    @property
    def output(self):
        """qxhost's output lines so far (standard output and error)."""
        return list(self._lines)

    def wait_output(self, text, timeout):
        """Waits for an output line holding `text`; answers the first such line."""
        def found():
            return next((line for line in self._lines if text in line), None)
        wait_for("qxhost to print %r" % text, lambda: found() is not None, timeout)
        return found()

    def calls(self):
        """The host API calls logged so far (complete lines only: the log grows while we read)."""
        try:
            with open(self.stack.api_log, encoding="utf-8") as f:
                lines = f.read().split("\n")[:-1]
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in lines if line.strip()]

    def sends(self):
        return [c for c in self.calls() if c["fn"] == "Api_SendTextMsg"]

    def lists(self):
        """How many times the forum was asked for the first page of its newest posts (once a
        cycle)."""
        return sum(r["query"] == LIST_QUERY and "index_page=1&" in r["body"]
                   for r in self.stack.requests("forum"))

    def wait_sends(self, n, timeout):
        wait_for("%d sends" % n, lambda: len(self.sends()) >= n, timeout)

    def wait_lists(self, n, timeout):
        wait_for("%d newest-posts requests" % n, lambda: self.lists() >= n, timeout)

    def wait_exit(self, timeout):
        wait_for("qxhost to end", lambda: self.process.poll() is not None, timeout)

    def stop(self, timeout=30):
        """Ends the run: qxhost finishes what its event loop is doing, then closes down. Answers
        its exit status."""
        with open(self.stop_file, "w"):
            pass
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("qxhost did not end within %g s of being stopped" % timeout)
        finally:
            self.kill()
        if self.process.returncode != 0:
            print("\n".join(self.output))
            print("qxhost ended with %d" % self.process.returncode, file=sys.stderr)
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._reader.join(5)


class Demo:
    """What one scene works with: the display, its stand-ins and run directory, its hosts."""

    def __init__(self, display_name):
        self.display_name = display_name
        self.stack = None
        self.hosts = []

    def start_stack(self, **stack_args):
        """Fresh stand-ins (harness.Stack arguments) and a run directory; prints where they are."""
        self.stack = harness.Stack(**stack_args)
        print("forum stand-in:  %s" % self.stack.forum.address)
        print("WeChat stand-in: %s (test CA %s)" % (self.stack.wechat.address,
                                                    self.stack.ca_path))
        print("run directory:   %s" % self.stack.run_dir)
        return self.stack

    def write_ini(self, interval=3, tail=TAIL, groups=GROUPS, **extra):
        """配置.ini as the settings window reads it (GBK); the AppSecret in plain form, which the
        window accepts and protects on its next save. `extra`: {section: {key: value}} to add or
        replace."""
        stack = self.stack
        sections = {
            "溪岚汇配置": {"溪岚汇域名": stack.forum.address, "溪岚汇版本号": harness.VERSION,
                           "溪岚汇应用ID": harness.MUCH_ID},
            "小程序配置": {"小程序AppSecret": harness.SECRET},
            "微信群配置": {"圈子群ID": groups},
            "其他配置": {"小尾巴": tail, "机器人id": ROBOT, "监听时间": str(interval),
                         "审核管理员": "管理员小王"},
        }
        for section, keys in extra.items():
            sections.setdefault(section, {}).update(keys)
        lines = []
        for section, keys in sections.items():
            lines.append("[%s]" % section)
            lines += ["%s=%s" % (k, v) for k, v in keys.items()]
        with open(os.path.join(stack.run_dir, "配置.ini"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))

    def host(self, actions, screenshot=None, replies=None, env=None, command="run"):
        """Starts qxhost run (or `command`) with `actions` (e.g. ["--click", "按钮2"]) and the
        Host options; stop it with stop()."""
        host = Host(self, actions, screenshot, replies, env, command)
        self.hosts.append(host)
        return host

    def close(self):
        for host in self.hosts:
            host.kill()
        if self.stack is not None:
            self.stack.stop()


# --- the scenes ------------------------------------------------------------------------------

# The robot's friend list as the host library answers it: the administrator the configuration
# names (审核管理员=管理员小王) is one of the robot's friends.
FRIENDS = {"Api_GetFriendList": {"code": 200, "msg": "ok", "result": [
    {"wxid": "wxid_admin01", "nick": "管理员小王", "remark": ""}]}}


@scene
def scene_main(demo):
    interval = 3
    stack = demo.start_stack()
    # No pause between two sends here: the scene delivery shows them.
    demo.write_ini(interval=interval, **{"推送设置": {"发送间隔": "0", "随机间隔": "0"}})
    os.makedirs(OUT_DIR, exist_ok=True)
    screenshot = os.path.join(OUT_DIR, "window.png")
    if os.path.exists(screenshot):
        os.remove(screenshot)

    print("\n$ qxhost run --click 按钮2 --until STOP-FILE   (interval %d s)" % interval)
    host = demo.host(["--click", "按钮2"], screenshot, replies=FRIENDS)
    # The first cycle runs when listening starts; once its sends are in, a new post appears on
    # the forum, in time for the first tick. The second tick's cycle finds nothing new; the run
    # ends once it has asked for the newest posts (qxhost completes that cycle before it stops).
    host.wait_sends(2, interval - 0.5)
    stack.publish(108, "停水通知：明天上午八点到十二点全楼停水，请提前储水💧")
    print("published post 108 on the forum after %d sends" % len(host.sends()))
    host.wait_sends(4, interval + 10)
    host.wait_lists(3, interval + 10)
    status = host.stop()

    cycles = print_cycles(stack)
    sends = host.sends()
    print_sends(sends)
    ledger = print_ledger(stack)
    if os.path.exists(screenshot):
        print("\nscreenshot of the window: %s" % screenshot)
    # The first cycle records the two older posts of the first page too: passed over, never new.
    ok = (status == 0 and len(sends) == 4
          and ledger == b"107\r\n106\r\n105\r\n104\r\n103\r\n102\r\n101\r\n108" and cycles >= 3)
    print("\n" + ("demo finished: five posts, then one, then nothing."
                  if ok else "demo did not go as planned"))
    return ok


@scene
def scene_delivery(demo):
    interval = 4
    stack = demo.start_stack()
    demo.write_ini(interval=interval, **{"推送设置": {"发送间隔": "1", "随机间隔": "1"}})
    failed = '{"code":500,"msg":"robot offline","result":{}}'
    print("\n$ qxhost run --click 按钮2 --until STOP-FILE   (interval %d s, 发送间隔 1, 随机间隔 1;"
          " the host refuses the 4th send)" % interval)
    host = demo.host(["--click", "按钮2"], replies={**FRIENDS, "Api_SendTextMsg#4": failed})
    host.wait_sends(2, interval - 0.5)
    new = list(range(108, 115))
    with open(stack.posts_path, "a", encoding="utf-8") as f:  # one write: published at once
        for post_id in new:
            stack.texts[str(post_id)] = harness.TEXTS[post_id % 8]
            f.write(json.dumps({"id": post_id, "text": harness.TEXTS[post_id % 8],
                                "title": "帖子%d" % post_id}, ensure_ascii=False) + "\n")
    print("published posts 108 to 114 at once after the first cycle's sends")
    host.wait_sends(4, interval + 10)
    outbox_path = os.path.join(stack.run_dir, "outbox.txt")

    def outbox():
        with open(outbox_path, "rb") as f:
            return f.read()
    # Rewritten right after each send: the refused one shows with its attempt.
    wait_for("the outbox to keep the refused send", lambda: b"\r\ngroup 1 " in outbox(), 10)
    held = shown(outbox()).replace("\r\n", "\n")
    # A refused delivery is tried again no sooner than a minute after its attempt (then 2, 4 …).
    print("waiting for the refused send's back-off of one minute to run out")
    host.wait_sends(5, 60 + interval + 10)
    status = host.stop()

    code_of = {harness.link(i)[len(b"mp://"):]: i for i in range(101, 115)}
    sends = host.sends()
    first = sends[0]["t"] if sends else 0
    print("\nsends, seconds after the first:")
    for call in sends:
        target, text = (bytes.fromhex(h) for h in call["hex"][1:3])
        posts = [code_of.get(c, "?") for c in re.findall(rb"mp://([0-9A-Za-z]{11})", text)]
        ok = '"code":200' in (call.get("reply") or "")
        print("  +%5.2f s  to %s  posts %s  %s" % (call["t"] - first, shown(target),
                                                   ", ".join(map(str, posts)),
                                                   "ok" if ok else "refused by the host"))
    print("\n--- outbox.txt after the refused send ---\n" + held.rstrip())
    ledger = print_ledger(stack)
    delivered = [(bytes.fromhex(c["hex"][1]), '"code":200' in (c.get("reply") or ""))
                 for c in sends]
    ok = (status == 0 and len(sends) == 5 and delivered[3] == (b"20002@chatroom", False)
          and delivered[4] == (b"20002@chatroom", True)
          and ledger == b"\r\n".join(b"%d" % i for i in [107, 106, 105, 104, 103, 102, 101]
                                     + new[::-1]))
    print("\n" + ("demo finished: five posts, then seven at once, the refused send delivered "
                  "by the first cycle after its back-off." if ok else "demo did not go as planned"))
    return ok


STATUS_LINE = "control 标签_状态 "


@scene
def scene_failure(demo):
    interval = 2
    admin = "wxid_admin01"
    stack = demo.start_stack()
    os.makedirs(os.path.join(stack.run_dir, "data", "plugin"))
    demo.write_ini(interval=interval, **{"其他配置": {"审核管理员": admin},
                                        "推送设置": {"日志": "1", "告警次数": "3",
                                                     "发送间隔": "0", "随机间隔": "0"}})
    cycles = 5
    marks = [os.path.join(stack.dir, "cycle-%d" % n) for n in range(1, cycles + 1)]
    actions = ["--click", "按钮2"]
    for mark in marks:
        actions += ["--until", mark, "--dump"]
    print("\n$ qxhost run --click 按钮2 [--until CYCLE-END --dump]...   (interval %d s, "
          "告警次数 3, administrator %s)" % (interval, admin))
    host = demo.host(actions)

    def status_after(n):
        wait_for("cycle %d to end" % n, lambda: ended_cycles(stack) >= n, interval + 15)
        with open(marks[n - 1], "w"):
            pass
        wait_for("status line %d" % n,
                 lambda: sum(STATUS_LINE in line for line in host.output) >= n, 15)
        line = [line for line in host.output if STATUS_LINE in line][n - 1]
        text = re.search(r'text="(.*?)"(?: tip=|$)', line).group(1)
        print("after cycle %d the status line says: %s" % (n, text))

    status_after(1)
    # A new AppSecret in the console: the token handed out with the old one stops working too.
    stack.control("wechat", secret="changed-in-the-console", expire_token=True)
    stack.publish(108, harness.TEXTS[7])
    print("(the AppSecret was changed in the mini-program's console; the plug-in still has the "
          "old one; post 108 appears on the forum and waits for its link)")
    for n in (2, 3, 4):
        status_after(n)
    stack.control("wechat", secret=harness.SECRET)
    print("(the operator enters the new AppSecret; the stand-in accepts it again)")
    status_after(5)
    host.stop()

    to_admin = [c for c in host.sends() if bytes.fromhex(c["hex"][1]) == admin.encode()]
    print("\n%d messages went to the administrator:" % len(to_admin))
    for call in to_admin:
        print("  " + shown(bytes.fromhex(call["hex"][2])))
    print_log(stack)
    ok = len(to_admin) == 2
    print("\n" + ("demo finished: three failed cycles, one alert, one recovery message."
                  if ok else "demo did not go as planned"))
    return ok


@scene
def scene_listening(demo):
    interval = 4
    stack = demo.start_stack()
    demo.write_ini(interval=interval, **{"推送设置": {"发送间隔": "0", "随机间隔": "0"}})
    stack.log_in(ROBOT)
    accounts = {"QXHOST_WECHAT_ACCOUNTS": stack.accounts_path}
    code_of = {harness.link(i)[len(b"mp://"):]: i for i in range(101, 120)}

    def posts_of(call):
        text = bytes.fromhex(call["hex"][2])
        return [code_of.get(c, "?") for c in re.findall(rb"mp://([0-9A-Za-z]{11})", text)]

    def print_run_sends(host, since):
        for call in host.sends()[since:]:
            print("  +%5.2f s  to %s  posts %s" % (call["t"], shown(bytes.fromhex(call["hex"][1])),
                                                   ", ".join(map(str, posts_of(call)))))

    print("\n$ qxhost run --click 按钮2 --wait 0.3 --close --until STOP-FILE   (interval %d s)"
          % interval)
    window = demo.host(["--click", "按钮2", "--wait", "0.3", "--close"], replies=FRIENDS,
                       env=accounts)
    window.wait_sends(2, 15)
    stack.publish(108, harness.TEXTS[0])
    print("the window was closed; published post 108")
    window.wait_sends(4, interval + 15)
    first = window.stop()
    print("sends of the host with the closed window:")
    print_run_sends(window, 0)
    disabled = [line for line in window.output if line.startswith("Qx_EventDisable")]

    stack.publish(109, harness.TEXTS[1])
    print("\nthe host exits; published post 109; the host starts again, without opening the "
          "window:")
    print("$ qxhost serve --logout-at 5 %s --login-at 10 %s --until STOP-FILE" % (ROBOT, ROBOT))
    before = len(window.sends())  # the host API log goes on across the two hosts
    serve = demo.host(["--logout-at", "5", ROBOT, "--login-at", "10", ROBOT], replies=FRIENDS,
                      env=accounts, command="serve")
    serve.wait_sends(before + 2, 15)
    serve.wait_output("Qx_EventWeChat(%s)" % ROBOT, 15)
    stack.publish(110, harness.TEXTS[2])
    print("the robot logged out at +5 s; published post 110")
    wait_for("a cycle with the robot logged out",
             lambda: "机器人账号未登录" in stack.log_text(), interval + 15)
    held = len(serve.sends()) - before
    beat_away = open(os.path.join(stack.run_dir, "状态.json"), encoding="utf-8").read()
    serve.wait_sends(before + 4, 20)
    status = serve.stop()
    print("sends of the restarted host (the robot logged out at +5 s, in again at +10 s):")
    print_run_sends(serve, before)
    print("\nthe heartbeat while the robot was away:\n" + beat_away.rstrip())
    print("\n--- 状态.json at the end ---")
    print(open(os.path.join(stack.run_dir, "状态.json"), encoding="utf-8").read().rstrip())
    log = stack.log_text()
    print("\nthe log's lines about listening:")
    for line in log.splitlines():
        if any(word in line for word in ("监听", "机器人账号未登录")):
            print("  " + line)

    sends = serve.sends()[before:]
    login_at = next((c["t"] for c in serve.calls() if c["fn"] == "Api_GetWeChatList"
                     and ROBOT in (c.get("reply") or "") and c["t"] > 9.5), None)
    ok = (first == 0 and status == 0 and before == 4 and held == 2
          and [posts_of(c) for c in sends] == [[109], [109], [110], [110]]
          and "自动恢复监听" in log and login_at is not None
          and sends[2]["t"] - 10 < 1.0 and bool(disabled))
    print("\n" + ("demo finished: pushing went on with the window closed, resumed after the "
                  "restart, and waited for the robot." if ok else "demo did not go as planned"))
    return ok


@scene
def scene_commands(demo):
    interval = 60
    admin, stranger = "wxid_admin01", "wxid_stranger"
    stack = demo.start_stack()
    # The group box names a group the robot is not in (sends to it go ahead: the check is advice).
    groups = GROUPS.split("|") + ["12345@chatroom"]
    demo.write_ini(interval=interval, groups="|".join(groups),
                   **{"推送设置": {"发送间隔": "0", "随机间隔": "0", "监听中": "1"}})
    stack.set_friends((admin, "管理员小王"), (stranger, "路人甲"))
    stack.set_groups(*((g, "论坛%d群" % (k + 1)) for k, g in enumerate(GROUPS.split("|"))))
    code_of = {harness.link(i)[len(b"mp://"):]: i for i in range(101, 120)}

    def event(name, text, sender):
        path = os.path.join(stack.dir, name + ".json")
        data = {"fromType": 1, "msgType": 1, "fromWxid": sender, "finalFromWxid": "", "msg": text}
        with open(path, "wb") as f:
            f.write(json.dumps({"data": data}, ensure_ascii=False).encode("gbk"))
        return path

    timed = [(2, "推送状态", admin), (3, "暂停推送", stranger), (4, "暂停推送", admin),
             (8, "恢复推送", admin), (12, "立即推送", admin)]
    actions, paths = [], []
    for k, (at, text, sender) in enumerate(timed):
        paths.append(event("msg%d" % k, text, sender))
        actions += ["--event-at", str(at), "GroupMsg", paths[-1]]
    print("\n$ qxhost serve %s --until STOP-FILE   (interval %d s)"
          % (" ".join("--event-at %d GroupMsg <%s from %s>" % t for t in timed), interval))
    env = {"QXHOST_FRIENDS": stack.friends_path, "QXHOST_GROUPS": stack.groups_path}
    serve = demo.host(actions, env=env, command="serve")
    serve.wait_output("Qx_EventGroupMsg(%s)" % paths[2], 15)  # the administrator's pause
    stack.publish(108, harness.TEXTS[0])
    print("paused at +4 s; published post 108")
    serve.wait_output("Qx_EventGroupMsg(%s)" % paths[3], 15)  # the resume
    serve.wait_sends(len(groups) * 2 + 3, 15)
    stack.publish(109, harness.TEXTS[1])
    print("resumed at +8 s; published post 109")
    serve.wait_output("Qx_EventGroupMsg(%s)" % paths[4], 15)  # push now
    serve.wait_sends(len(groups) * 3 + 4, 15)
    status = serve.stop()

    deliveries, replies = [], []
    for call in serve.sends():
        target = shown(bytes.fromhex(call["hex"][1]))
        text = bytes.fromhex(call["hex"][2])
        if target in groups:
            posts = [code_of.get(c, "?") for c in re.findall(rb"mp://([0-9A-Za-z]{11})", text)]
            deliveries.append(posts)
            print("  +%5.2f s  to %s  posts %s" % (call["t"], target, ", ".join(map(str, posts))))
        else:
            replies.append((target, shown(text)))
            print("  +%5.2f s  reply to %s:\n      %s" % (call["t"], target,
                                                        shown(text).replace("\r", "\n      ")))
    log = stack.log_text()
    print("\nthe log's lines about the commands and the groups:")
    for line in log.splitlines():
        if any(word in line for word in ("命令", "推送群", "机器人不在群")):
            print("  " + line)
    five = [[107, 106, 105, 104, 103]]
    ok = (status == 0 and deliveries == five * 3 + [[108]] * 3 + [[109]] * 3
          and [t for t, _ in replies] == [admin] * 4
          and replies[0][1].startswith("推送状态") and "机器人不在群：12345@chatroom" in replies[0][1]
          and replies[1][1].startswith("已暂停推送") and replies[2][1].startswith("已恢复推送")
          and replies[3][1].startswith("立即推送") and stranger in log
          and "机器人不在群：12345@chatroom" in log)
    print("\n" + ("demo finished: the administrator saw the state, paused, resumed and pushed at "
                  "once; the stranger's pause was ignored." if ok else "demo did not go as planned"))
    return ok


# ---------------------------------------------------------------------------------------------


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(name for name, _ in SCENES))
        return 0
    chosen = argv[1:] or [name for name, _ in SCENES]
    known = dict(SCENES)
    unknown = [name for name in chosen if name not in known]
    if unknown:
        print("unknown scene %s; scenes: %s" % (", ".join(unknown),
                                                ", ".join(n for n, _ in SCENES)), file=sys.stderr)
        return 2
    display = None
    failed = []
    try:
        if not os.environ.get("DISPLAY"):
            display = harness.Display()
        for n, name in enumerate(chosen):
            if len(chosen) > 1:
                print("%s=== scene %s ===" % ("\n\n" if n else "", name))
            demo = Demo(display.name if display is not None else os.environ["DISPLAY"])
            try:
                if not known[name](demo):
                    failed.append(name)
            except Timeout as e:
                print("scene %s: %s" % (name, e), file=sys.stderr)
                for host in demo.hosts:
                    print("\n".join(["qxhost said:"] + host.output[-20:]), file=sys.stderr)
                failed.append(name)
            finally:
                demo.close()
    finally:
        if display is not None:
            display.stop()
    if failed and len(chosen) > 1:
        print("\nscenes that did not go as planned: %s" % ", ".join(failed), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
