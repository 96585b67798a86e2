"""Shared pieces of the end-to-end tests and the demo: the stand-in services, a virtual display,
runs of the plug-in in qxhost, and the expected texts computed independently of the plug-in.

Locations come from the environment (CTest sets them):
  XLPUSH_SOURCE_DIR  the source tree (default: two levels above this file)
  XLPUSH_BUILD_DIR   the build tree holding devhost/qxhost, libxlpush.so, libQxWeChatApi.so
  XLPUSH_PLUGIN      the plug-in to run (default: libxlpush.so of the build tree); it must be
                     built with the development switches, which the tests set
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

SOURCE_DIR = os.environ.get("XLPUSH_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ.get("XLPUSH_BUILD_DIR") or os.path.join(SOURCE_DIR, "build", "default")
STANDINS = os.path.join(SOURCE_DIR, "standins")
sys.path.insert(0, STANDINS)

import wechat  # noqa: E402  (the stand-in's own short-link code function)

SECRET = "3f9c2e7a51d04b68a2c1e0f7b9d8a6c4"
VERSION = "1.2.9"
MUCH_ID = "3"
PAGE = "mq_lintra/pages/packageA/article/index?id="

# Post texts mixing Chinese with digits, Latin letters, punctuation and emoji.
TEXTS = [
    "春天来了，小区的花都开了🌸快来看看吧ABC123",
    "周末组织爬山活动，报名请联系管理员！",
    "求推荐附近好吃的火锅店 😋 价格100元左右",
    "今日分享：English学习心得，坚持打卡第30天✅",
    "失物招领：在图书馆捡到一把钥匙（蓝色钥匙扣）",
    "二手自行车转让，九成新，价格可议，非诚勿扰",
    "hello world 纯英文开头然后中文",
    "停水通知：明天上午八点到十二点全楼停水，请提前储水",
]


def find_tool(*names):
    for name in names:
        for sub in ("", "devhost"):
            path = os.path.join(BUILD_DIR, sub, name)
            if os.path.exists(path):
                return path
    raise FileNotFoundError("%s not found in %s" % (names[0], BUILD_DIR))


def gbk(text):
    return text.encode("gbk", errors="replace")


def keep_hanzi(text):
    """The GB2312 Chinese characters of a text, as GBK bytes (lead 0xB0-0xF7, trail 0xA1-0xFE)."""
    out = b""
    for ch in text:
        try:
            b = ch.encode("gbk")
        except UnicodeEncodeError:
            continue
        if len(b) == 2 and 0xB0 <= b[0] <= 0xF7 and 0xA1 <= b[1] <= 0xFE:
            out += b
    return out


def snippet(text):
    return keep_hanzi(text)[:20]


def link(post_id):
    return b"mp://" + wechat.short_code(PAGE + str(post_id)).encode("ascii")


def part(text, post_id, with_link=True):
    return snippet(text) + b"\r" + (link(post_id) if with_link else b"mp://")


def message(parts, tail=None):
    """The message of a cycle: parts joined by an empty line, then the tail with backslash-n as
    CR (either case of n)."""
    body = b"\r\r".join(parts)
    if tail:
        t = gbk(tail).replace(b"\\n", b"\r").replace(b"\\N", b"\r")
        body += b"\r\r" + t
    return body


def token_body(secret):
    return ('{\r\n    "grant_type": "client_credential",\r\n    "appid": "wx7a0b9e3f8d2c61e0",\r\n'
            '    "secret": "%s",\r\n    "force_refresh": false\r\n}\r\n' % secret)


def short_link_body(post_id):
    return ('{\r\n    "page_url": "%s%s",\r\n    "page_title": "tovaldrin", \r\n'
            '    "is_permanent":false\r\n}' % (PAGE, post_id))


def list_form(version=VERSION, much_id=MUCH_ID):
    return ("order_time=fatie&index_page=1&account_info=release&version=%s&much_id=%s"
            "&user_open_type=0" % (version, much_id))


def post_query(post_id, version=VERSION, much_id=MUCH_ID):
    return ("s=/api/User/get_article_info&id=%s&account_info=release&version=%s&much_id=%s"
            "&user_open_type=0" % (post_id, version, much_id))


class Process:
    """A child process whose first output line is its address; stopped by its own pid."""

    def __init__(self, args, **kwargs):
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                     text=True, **kwargs)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("%s did not start" % args[1])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class Display:
    """A private Xvfb server on a display number it picks itself; stopped by its pid."""

    def __init__(self):
        if os.environ.get("XLPUSH_E2E_DISPLAY"):
            self.name, self.proc = os.environ["XLPUSH_E2E_DISPLAY"], None
            return
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            # -noreset: when the last client leaves, a new server generation would write the
            # display number to the closed pipe again, and die of it.
            ["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)


class Stack:
    """The two stand-in services with a posts file, and a run directory."""

    def __init__(self, posts=None, forum_args=(), wechat_args=(), secret=SECRET,
                 verify_wechat=True):
        # verify_wechat=False: the test's own control calls skip the WeChat stand-in's certificate
        # check (for a stand-in that serves a bad certificate on purpose).
        self.verify_wechat = verify_wechat
        self.dir = tempfile.mkdtemp(prefix="xlpush-e2e-")
        self.run_dir = os.path.join(self.dir, "run")
        os.mkdir(self.run_dir)
        self.posts_path = os.path.join(self.dir, "posts.jsonl")
        self.ca_path = os.path.join(self.dir, "ca.pem")
        self.api_log = os.path.join(self.dir, "api.log")
        self.texts = {}
        with open(self.posts_path, "w", encoding="utf-8"):
            pass
        for post_id, text in (posts if posts is not None else default_posts()):
            self.publish(post_id, text)
        self.forum = Process([sys.executable, os.path.join(STANDINS, "forum.py"), "--posts",
                              self.posts_path, "--version", VERSION, "--much-id", MUCH_ID,
                              *forum_args])
        try:
            self.wechat = Process([sys.executable, os.path.join(STANDINS, "wechat.py"),
                                   "--secret", secret, "--ca-out", self.ca_path, *wechat_args])
        except Exception:
            self.forum.stop()
            raise

    @property
    def accounts_path(self):
        """The stand-in host's file of logged-in accounts; while it does not exist the host
        answers GetWeChatList as it always did (no list, so the plug-in sends regardless)."""
        return os.path.join(self.dir, "accounts.txt")

    def log_in(self, *wxids):
        """The accounts the stand-in host has logged in from now on (none: every robot is
        logged out)."""
        with open(self.accounts_path, "w", encoding="utf-8") as f:
            f.write("".join(w + "\n" for w in wxids))

    @property
    def friends_path(self):
        """The stand-in host's file of the robot's friends (GetFriendList), one "wxid\tnick" a
        line; while it does not exist the host answers as it always did (no list)."""
        return os.path.join(self.dir, "friends.txt")

    @property
    def groups_path(self):
        """The same for the robot's groups (GetGroupList), one "id\tname" a line."""
        return os.path.join(self.dir, "groups.txt")

    def set_friends(self, *pairs):
        """The robot's friends from now on, as (wxid, nick) pairs."""
        with open(self.friends_path, "w", encoding="utf-8") as f:
            f.write("".join("%s\t%s\n" % pair for pair in pairs))

    def set_groups(self, *pairs):
        """The robot's groups from now on, as (id, name) pairs."""
        with open(self.groups_path, "w", encoding="utf-8") as f:
            f.write("".join("%s\t%s\n" % pair for pair in pairs))

    def publish(self, post_id, text):
        self.texts[str(post_id)] = text
        with open(self.posts_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"id": post_id, "text": text, "title": "帖子%s" % post_id},
                               ensure_ascii=False) + "\n")

    def control(self, service, **modes):
        base = self.forum.address if service == "forum" else self.wechat.address
        return _call(base + "/_control", json.dumps(modes).encode(), self._ca())

    def requests(self, service):
        base = self.forum.address if service == "forum" else self.wechat.address
        return json.loads(_call(base + "/_requests", None, self._ca()))

    def connections_without_request(self, service):
        """TLS connections to the service that closed without a request since the last reset."""
        base = self.forum.address if service == "forum" else self.wechat.address
        return json.loads(_call(base + "/_connections", None, self._ca()))["without_request"]

    def reset(self):
        for base in (self.forum.address, self.wechat.address):
            _call(base + "/_reset", b"", self._ca())
        if os.path.exists(self.api_log):
            os.remove(self.api_log)

    def _ca(self):
        return self.ca_path if self.verify_wechat else None

    @property
    def ledger_path(self):
        return os.path.join(self.run_dir, "id.txt")

    def own_files(self):
        """The run directory's entries, sorted, without the plug-in's log files, its alert
        streak file and its heartbeat (the log and the heartbeat go beside id.txt when there is
        no data/plugin directory)."""
        return sorted(name for name in os.listdir(self.run_dir)
                      if not re.fullmatch(r"\d{4}-\d\d-\d\d\.log", name)
                      and name not in ("告警状态.txt", "状态.json"))

    def log_text(self):
        """Every log file of the plug-in (run directory or data directory), concatenated in date
        order, as text."""
        texts = []
        for directory in (self.run_dir, os.path.join(self.run_dir, "data", "plugin",
                                                      "溪岚汇社群推送")):
            if not os.path.isdir(directory):
                continue
            for name in sorted(os.listdir(directory)):
                if re.fullmatch(r"\d{4}-\d\d-\d\d\.log", name):
                    with open(os.path.join(directory, name), "rb") as f:
                        texts.append(f.read().decode("utf-8-sig"))
        return "".join(texts)

    def ledger(self):
        """The ledger's bytes, or None when there is no ledger file."""
        try:
            with open(self.ledger_path, "rb") as f:
                return f.read()
        except (FileNotFoundError, IsADirectoryError):
            return None

    def stop(self):
        self.forum.stop()
        self.wechat.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def default_posts():
    return [(101 + i, text) for i, text in enumerate(TEXTS[:7])]


def _call(url, data, ca_path):
    """ca_path None: an https peer's certificate is not checked."""
    import ssl
    context = None
    if url.startswith("https"):
        if ca_path is None:
            context = ssl._create_unverified_context()
        else:
            context = ssl.create_default_context(cafile=ca_path)
    request = urllib.request.Request(url, data=data, method="POST" if data is not None else "GET")
    with urllib.request.urlopen(request, timeout=10, context=context) as answer:
        return answer.read()


def wait_until(predicate, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def boxes(stack, **overrides):
    """The box texts of a run against the stack: the forum, its version and id, the secret, two
    groups, a robot and a long interval (one cycle per run unless a test asks for ticks)."""
    values = {
        "编辑框_域名": stack.forum.address,
        "编辑框_版本号": VERSION,
        "编辑框_应用ID": MUCH_ID,
        "编辑框_scret": SECRET,
        "编辑框_群名": "20001@chatroom|20002@chatroom",
        "编辑框_机器人ID": "wxid_robot01",
        "编辑框_尾巴": "",
        "编辑框_时间": "3600",
    }
    values.update(overrides)
    return values


class Run:
    """The outcome of one qxhost run: the host API calls it made."""

    def __init__(self, calls, completed):
        self.calls = calls
        self.completed = completed

    def sends(self):
        """(robot, target, message) of every Api_SendTextMsg, as GBK bytes."""
        return [tuple(bytes.fromhex(h) if h is not None else None for h in c["hex"][:3])
                for c in self.calls if c["fn"] == "Api_SendTextMsg"]


def run_plugin(stack, display, box_values, seconds=2.0, extra=(), start=True, **options):
    """Opens the window in qxhost with the given box texts, clicks 按钮2 (start listening), waits
    for the first cycle and runs the message loop for `seconds` more, then does `extra`. With
    `start` false nothing is clicked: the loop runs and `extra` follows. The options are
    run_qxhost's."""
    args = ["run"]
    for name, value in box_values.items():
        args += ["--set", "%s=%s" % (name, value)]
    # The first cycle runs on the plug-in's own thread: the actions after the click wait for it.
    if start:
        args += ["--click", "按钮2", "--until-cycles", "1"]
    args += ["--seconds", str(seconds), *extra]
    return run_qxhost(stack, display, args, seconds, **options)


def serve_plugin(stack, display, seconds=2.0, actions=(), **options):
    """Runs the host's lifecycle without a window (qxhost serve): Qx_EventEnable, `seconds`, the
    timed `actions` (e.g. ("--login-at", "1", "wxid_robot01")), Qx_EventDisable. The options are
    run_qxhost's."""
    return run_qxhost(stack, display, ["serve", "--seconds", str(seconds), *actions], seconds,
                      **options)


def run_qxhost(stack, display, command, seconds, env=None, replies=None, during=None, qxhost=None,
               plugin=None, launcher=(), host_path=None, grace=60):
    """Runs qxhost with the plug-in on the stack's run directory: `command` is its command and
    the command's arguments. `during(process)` is called while qxhost runs. `qxhost` and `plugin`:
    the host program and the plug-in to run instead of the build's own; `launcher`: the command
    that runs the host program (Wine, say); `host_path`: how a path of this machine reads for the
    host program; `grace`: seconds allowed beyond `seconds`. The stand-in host's accounts file is
    stack.accounts_path (see Stack.log_in)."""
    seen = host_path or (lambda path: path)
    args = [*launcher, qxhost or find_tool("qxhost"), "--plugin",
            seen(plugin or os.environ.get("XLPUSH_PLUGIN") or find_tool("libxlpush.so")),
            "--run-dir", seen(stack.run_dir), *command]
    environment = dict(os.environ)
    environment.update({
        "DISPLAY": display.name,
        "XLPUSH_WECHAT_API_BASE": stack.wechat.address,
        "XLPUSH_CA_BUNDLE": seen(stack.ca_path),
        "QXHOST_API_LOG": seen(stack.api_log),
        "XLPUSH_RUN_DIR": seen(stack.run_dir),
        "NO_AT_BRIDGE": "1",
    })
    if os.path.exists(stack.accounts_path):
        environment["QXHOST_WECHAT_ACCOUNTS"] = seen(stack.accounts_path)
    for variable, path in (("QXHOST_FRIENDS", stack.friends_path),
                           ("QXHOST_GROUPS", stack.groups_path)):
        if os.path.exists(path):
            environment[variable] = seen(path)
    if replies is not None:
        path = os.path.join(stack.dir, "replies.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(replies, f, ensure_ascii=False)
        environment["QXHOST_API_REPLIES"] = seen(path)
    environment.update(env or {})
    if os.path.exists(stack.api_log):
        os.remove(stack.api_log)
    process = subprocess.Popen(args, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        if during is not None:
            during(process)
        out, err = process.communicate(timeout=seconds + grace)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    completed = subprocess.CompletedProcess(args, process.returncode, out, err)
    # In the sanitizer build every run must be clean: a memory error or a leak of ours fails the
    # test whatever the scenario expects of the run's other results. A run whose leak check could
    # not happen (LeakSanitizer's tracer died) is no clean run either: the test skips with that
    # reason, and CI, which expects no such skip, shows it. (The sanitizer options of the tests
    # switch off the cause known to kill the tracer; see XL_SANITIZER_TEST_ENV in CMakeLists.txt.)
    if _LEAK_TRACER_CRASH.search(err):
        raise unittest.SkipTest("LeakSanitizer's tracer crashed at qxhost's exit, so the run was "
                                "not checked for leaks:\n" + err.decode("utf-8", "replace"))
    if b"Sanitizer" in err or b"runtime error:" in err:
        raise AssertionError("qxhost reported a sanitizer finding:\n" +
                             err.decode("utf-8", "replace"))
    calls = []
    if os.path.exists(stack.api_log):
        with open(stack.api_log, encoding="utf-8") as f:
            calls = [json.loads(line) for line in f if line.strip()]
    return Run(calls, completed)


_LEAK_TRACER_CRASH = re.compile(
    rb"Tracer caught signal \d+:[^\n]*\n==\d+==LeakSanitizer has encountered a fatal error\.")


def close_windows_of(pid, display_name):
    """Asks every top-level window of process `pid` to close, as a window manager does when the
    operator clicks the close button (a WM_DELETE_WINDOW client message). Returns how many windows
    were asked. Through libX11 with ctypes: no window manager runs on the private display."""
    import ctypes
    import ctypes.util
    c_ulong, c_long, c_int = ctypes.c_ulong, ctypes.c_long, ctypes.c_int
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, c_int]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, c_ulong, ctypes.POINTER(c_ulong),
                               ctypes.POINTER(c_ulong), ctypes.POINTER(ctypes.POINTER(c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, c_ulong, c_ulong, c_long, c_long, c_int, c_ulong,
        ctypes.POINTER(c_ulong), ctypes.POINTER(c_int), ctypes.POINTER(c_ulong),
        ctypes.POINTER(c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, c_ulong, c_int, c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int),
                    ("display", ctypes.c_void_p), ("window", c_ulong),
                    ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", c_long * 24)]

    dpy = x11.XOpenDisplay(display_name.encode())
    if not dpy:
        return 0
    try:
        net_wm_pid = x11.XInternAtom(dpy, b"_NET_WM_PID", 0)
        protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        delete = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        root_ret, parent_ret = c_ulong(), c_ulong()
        children, count = ctypes.POINTER(c_ulong)(), ctypes.c_uint()
        x11.XQueryTree(dpy, x11.XDefaultRootWindow(dpy), ctypes.byref(root_ret),
                       ctypes.byref(parent_ret), ctypes.byref(children), ctypes.byref(count))
        windows = [children[i] for i in range(count.value)]
        if children:
            x11.XFree(children)
        asked = 0
        for window in windows:
            kind, fmt, items, after = c_ulong(), c_int(), c_ulong(), c_ulong()
            data = ctypes.POINTER(ctypes.c_ubyte)()
            if x11.XGetWindowProperty(dpy, window, net_wm_pid, 0, 1, 0, 0, ctypes.byref(kind),
                                      ctypes.byref(fmt), ctypes.byref(items), ctypes.byref(after),
                                      ctypes.byref(data)) != 0:
                continue
            owner = ctypes.cast(data, ctypes.POINTER(c_ulong))[0] if items.value else None
            if data:
                x11.XFree(data)
            if owner != pid:
                continue
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.data[0] = delete
            event.xclient.data[1] = 0  # CurrentTime
            x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
            asked += 1
        x11.XFlush(dpy)
        return asked
    finally:
        x11.XCloseDisplay(dpy)
