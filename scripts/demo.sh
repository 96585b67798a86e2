#!/usr/bin/env bash
# The main job on the embedded stand-ins: the stand-in forum and WeChat services on free loopback
# ports, a run directory with a 配置.ini pointing at them, and the plug-in in qxhost (under a
# private Xvfb display when there is no display). Listening starts, the first cycle pushes the five
# newest posts, a new post is published, the next tick pushes just that one and the tick after it
# sends nothing. Prints each message as each group received it, and the ledger; saves a screenshot
# of the window as build/demo/window.png. Everything started here is stopped by its pid.
set -euo pipefail
cd "$(dirname "$0")/.."
export XLPUSH_SOURCE_DIR="$PWD"
export XLPUSH_BUILD_DIR="${XLPUSH_BUILD_DIR:-$PWD/build/default}"
export PYTHONDONTWRITEBYTECODE=1
exec python3 - "$@" <<'PY'
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["XLPUSH_SOURCE_DIR"], "tests", "e2e"))
import harness  # noqa: E402

INTERVAL = 3          # seconds between ticks
RUN_SECONDS = 7.5     # start (cycle 1), tick at 3 s (cycle 2), tick at 6 s (cycle 3)
OUT_DIR = os.path.join(os.environ["XLPUSH_BUILD_DIR"], "demo")
GROUPS = "20001@chatroom|20002@chatroom"
ROBOT = "wxid_robot01"
TAIL = "—— 来自溪岚汇社区\\n回复TD退订"


def ini_text(stack):
    """配置.ini as the settings window reads it (GBK); the AppSecret in plain form, which the
    window accepts and protects on its next save."""
    sections = [
        ("溪岚汇配置", [("溪岚汇域名", stack.forum.address), ("溪岚汇版本号", harness.VERSION),
                        ("溪岚汇应用ID", harness.MUCH_ID)]),
        ("小程序配置", [("小程序AppSecret", harness.SECRET)]),
        ("微信群配置", [("圈子群ID", GROUPS)]),
        ("其他配置", [("小尾巴", TAIL), ("机器人id", ROBOT), ("监听时间", str(INTERVAL)),
                      ("审核管理员", "管理员小王")]),
    ]
    lines = []
    for section, keys in sections:
        lines.append("[%s]" % section)
        lines += ["%s=%s" % (k, v) for k, v in keys]
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


def shown(gbk_bytes):
    return gbk_bytes.decode("gbk", errors="replace")


def sends_so_far(log_path):
    if not os.path.exists(log_path):
        return []
    import json
    with open(log_path, encoding="utf-8") as f:
        calls = [json.loads(l) for l in f if l.strip()]
    return [c for c in calls if c["fn"] == "Api_SendTextMsg"]


def main():
    qxhost = harness.find_tool("qxhost")
    plugin = harness.find_tool("libxlpush.so")
    os.makedirs(OUT_DIR, exist_ok=True)
    screenshot = os.path.join(OUT_DIR, "window.png")
    if os.path.exists(screenshot):
        os.remove(screenshot)

    display = None
    stack = harness.Stack()
    try:
        if not os.environ.get("DISPLAY"):
            display = harness.Display()
        print("forum stand-in:  %s" % stack.forum.address)
        print("WeChat stand-in: %s (test CA %s)" % (stack.wechat.address, stack.ca_path))
        print("run directory:   %s" % stack.run_dir)
        with open(os.path.join(stack.run_dir, "配置.ini"), "wb") as f:
            f.write(ini_text(stack))

        env = dict(os.environ)
        env.update({
            "XLPUSH_WECHAT_API_BASE": stack.wechat.address,
            "XLPUSH_CA_BUNDLE": stack.ca_path,
            "XLPUSH_RUN_DIR": stack.run_dir,
            "QXHOST_API_LOG": stack.api_log,
            "NO_AT_BRIDGE": "1",
        })
        if display is not None:
            env["DISPLAY"] = display.name
        args = [qxhost, "--plugin", plugin, "--run-dir", stack.run_dir, "run",
                "--click", "按钮2", "--seconds", str(RUN_SECONDS),
                "--screenshot", screenshot]
        print("\n$ qxhost run --click 按钮2 --seconds %s   (interval %d s)" % (RUN_SECONDS, INTERVAL))
        host = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            # The first cycle runs when listening starts; once its sends are in, a new post
            # appears on the forum, in time for the first tick.
            if not harness.wait_until(lambda: len(sends_so_far(stack.api_log)) >= 2, INTERVAL - 0.5):
                print("the first cycle sent nothing in time", file=sys.stderr)
            first = len(sends_so_far(stack.api_log))
            stack.publish(108, "停水通知：明天上午八点到十二点全楼停水，请提前储水💧")
            print("published post 108 on the forum after %d sends" % first)
            output, _ = host.communicate(timeout=RUN_SECONDS + 30)
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()
        if host.returncode != 0:
            print(output.decode(errors="replace"))
            print("qxhost ended with %d" % host.returncode, file=sys.stderr)

        sends = sends_so_far(stack.api_log)
        forum = stack.requests("forum")
        list_times = [r["time"] for r in forum if r["query"] == "s=/api/User/get_index_list"]
        print()
        for n, start in enumerate(list_times):
            end = list_times[n + 1] if n + 1 < len(list_times) else float("inf")
            fetched = [r["query"].split("&")[1][3:] for r in forum
                       if "get_article_info" in r["query"] and start <= r["time"] < end]
            print("cycle %d at +%.1f s: %s" % (n + 1, start - list_times[0],
                                              "new posts " + ", ".join(fetched) if fetched
                                              else "nothing new, nothing sent"))
        print("%d messages were sent." % len(sends))
        for n, call in enumerate(sends, 1):
            robot, target, text = (bytes.fromhex(h) for h in call["hex"][:3])
            print("\n--- message %d: from %s to group %s ---" % (n, shown(robot), shown(target)))
            print(shown(text).replace("\r", "\n"))
        ledger = stack.ledger()
        print("\n--- id.txt (CR LF between ids) ---")
        print(repr(ledger) if ledger is not None else "(no ledger)")
        if os.path.exists(screenshot):
            print("\nscreenshot of the window: %s" % screenshot)
        ok = (len(sends) == 4 and ledger == b"107\r\n106\r\n105\r\n104\r\n103\r\n108"
              and len(list_times) >= 3)
        print("\n" + ("demo finished: five posts, then one, then nothing."
                      if ok else "demo did not go as planned"))
        return 0 if ok else 1
    finally:
        stack.stop()
        if display is not None:
            display.stop()


sys.exit(main())
PY
