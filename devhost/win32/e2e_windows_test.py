"""The end-to-end push scenarios with the Windows build: qxhost.exe and xlpush.dll run under Wine
on a private Xvfb display, against the same stand-in forum and WeChat services (on the Linux side,
127.0.0.1) and with the same expected texts as the Linux tests (tests/e2e). Only the way the
plug-in is started differs: Wine, drive Z: paths, the build's own Wine prefix.

  XLPUSH_SOURCE_DIR, XLPUSH_BUILD_DIR  as for tests/e2e (the Windows build tree)
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("XLPUSH_SOURCE_DIR", "."), "tests", "e2e"))

import faults_test  # noqa: E402
import harness  # noqa: E402
import push_cycle_test  # noqa: E402

WINE_RUN = os.path.join(harness.SOURCE_DIR, "cmake", "wine-run.sh")
PREFIX = os.path.join(harness.BUILD_DIR, "wineprefix")


def windows_path(path):
    """The Unix path as Wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_plugin_wine(stack, display, box_values, seconds=2.0, **kwargs):
    """harness.run_plugin with qxhost.exe and xlpush.dll under Wine."""
    return harness.run_plugin(
        stack, display, box_values, seconds,
        qxhost=os.path.join(harness.BUILD_DIR, "devhost", "qxhost.exe"),
        plugin=os.path.join(harness.BUILD_DIR, "xlpush.dll"), launcher=(WINE_RUN, PREFIX),
        host_path=windows_path, grace=90, **kwargs)


def setUpModule():
    push_cycle_test.display = faults_test.display = harness.Display()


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


class BadCertificateTest(faults_test.BadCertificateTest):
    def run_once(self, stack):
        return run_plugin_wine(stack, push_cycle_test.display, harness.boxes(stack))


if __name__ == "__main__":
    unittest.main()
