"""The end-to-end push scenarios with the Windows build: qxhost.exe and xlpush.dll run under Wine
on a private Xvfb display, against the same stand-in forum and WeChat services (on the Linux side,
127.0.0.1) and with the same expected texts as the Linux tests (tests/e2e). Only the way the
plug-in is started differs: Wine, drive Z: paths, the build's own Wine prefix.

  XLPUSH_SOURCE_DIR, XLPUSH_BUILD_DIR  as for tests/e2e (the Windows build tree)
"""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("XLPUSH_SOURCE_DIR", "."), "tests", "e2e"))

import harness  # noqa: E402
import push_cycle_test  # noqa: E402

WINE_RUN = os.path.join(harness.SOURCE_DIR, "cmake", "wine-run.sh")
PREFIX = os.path.join(harness.BUILD_DIR, "wineprefix")


def windows_path(path):
    """The Unix path as Wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_plugin_wine(stack, display, box_values, seconds=2.0, extra=(), env=None, replies=None,
                    during=None):
    """harness.run_plugin with qxhost.exe and xlpush.dll under Wine."""
    qxhost = os.path.join(harness.BUILD_DIR, "devhost", "qxhost.exe")
    plugin = os.path.join(harness.BUILD_DIR, "xlpush.dll")
    args = [WINE_RUN, PREFIX, qxhost, "--plugin", windows_path(plugin), "--run-dir",
            windows_path(stack.run_dir), "run"]
    for name, value in box_values.items():
        args += ["--set", "%s=%s" % (name, value)]
    args += ["--click", "按钮2", "--seconds", str(seconds), *extra]
    environment = dict(os.environ)
    environment.update({
        "DISPLAY": display.name,
        "XLPUSH_WECHAT_API_BASE": stack.wechat.address,
        "XLPUSH_CA_BUNDLE": windows_path(stack.ca_path),
        "QXHOST_API_LOG": windows_path(stack.api_log),
        "XLPUSH_RUN_DIR": windows_path(stack.run_dir),
    })
    if replies is not None:
        path = os.path.join(stack.dir, "replies.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(replies, f, ensure_ascii=False)
        environment["QXHOST_API_REPLIES"] = windows_path(path)
    environment.update(env or {})
    if os.path.exists(stack.api_log):
        os.remove(stack.api_log)
    process = subprocess.Popen(args, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    try:
        if during is not None:
            during(process)
        out, err = process.communicate(timeout=seconds + 90)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    completed = subprocess.CompletedProcess(args, process.returncode, out, err)
    calls = []
    if os.path.exists(stack.api_log):
        with open(stack.api_log, encoding="utf-8") as f:
            calls = [json.loads(line) for line in f if line.strip()]
    return harness.Run(calls, completed)


def setUpModule():
    push_cycle_test.display = harness.Display()


def tearDownModule():
    push_cycle_test.display.stop()


class UnderWine:
    def run_cycle(self, seconds=2.0, **kwargs):
        values = kwargs.pop("values", {})
        return run_plugin_wine(self.stack, push_cycle_test.display,
                               harness.boxes(self.stack, **values), seconds, **kwargs)


class FirstRunsTest(UnderWine, push_cycle_test.FirstRunsTest):
    pass


class ThreePostsTest(UnderWine, push_cycle_test.ThreePostsTest):
    pass


class WholeIdTest(UnderWine, push_cycle_test.WholeIdTest):
    pass


class TailAndGroupsTest(UnderWine, push_cycle_test.TailAndGroupsTest):
    pass


class FailureTest(UnderWine, push_cycle_test.FailureTest):
    pass


class SlowCycleTest(UnderWine, push_cycle_test.SlowCycleTest):
    pass


class WindowClosedTest(UnderWine, push_cycle_test.WindowClosedTest):
    pass


if __name__ == "__main__":
    unittest.main()
