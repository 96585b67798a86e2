"""The end-to-end push scenarios with the Windows build: qxhost.exe and xlpush.dll run under Wine
on a private Xvfb display, against the same stand-in forum and WeChat services (on the Linux side,
127.0.0.1) and with the same expected texts as the Linux tests (tests/e2e). Only the way the
plug-in is started differs (the fixture's host_options): Wine, drive Z: paths, the build's own
Wine prefix.

  XLPUSH_SOURCE_DIR, XLPUSH_BUILD_DIR  as for tests/e2e (the Windows build tree)
  XLPUSH_PLUGIN                        the plug-in DLL to load (default: xlpush.dll of the build)
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ.get("XLPUSH_SOURCE_DIR", "."), "tests", "e2e"))

import commands_test  # noqa: E402
import content_test  # noqa: E402
import delivery_test  # noqa: E402
import faults_test  # noqa: E402
import harness  # noqa: E402
import integrity_test  # noqa: E402
import listening_test  # noqa: E402
import push_cycle_test  # noqa: E402
import sending_test  # noqa: E402
import visibility_test  # noqa: E402


def windows_path(path):
    """The Unix path as Wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class UnderWine:
    host_options = {
        "qxhost": os.path.join(harness.BUILD_DIR, "devhost", "qxhost.exe"),
        # The build's plug-in that reads the development switches (the shipped one does not).
        "plugin": os.environ.get("XLPUSH_PLUGIN") or os.path.join(harness.BUILD_DIR, "xlpush.dll"),
        "launcher": (os.path.join(harness.SOURCE_DIR, "cmake", "wine-run.sh"),
                     os.path.join(harness.BUILD_DIR, "wineprefix")),
        "host_path": windows_path,
        "grace": 90,
    }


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


class OwnAppidTest(UnderWine, push_cycle_test.OwnAppidTest):
    pass


class StatusTest(UnderWine, visibility_test.StatusTest):
    pass


class AlertTest(UnderWine, visibility_test.AlertTest):
    pass


class DryRunTest(UnderWine, visibility_test.DryRunTest):
    pass


class StartChecksTest(UnderWine, visibility_test.StartChecksTest):
    pass


class SevenAtOnceTest(UnderWine, delivery_test.SevenAtOnceTest):
    pass


class RetryTest(UnderWine, delivery_test.RetryTest):
    pass


class BadCertificateTest(UnderWine, faults_test.BadCertificateTest):
    pass


class RestartTest(UnderWine, listening_test.RestartTest):
    pass


class DisableDuringRequestTest(UnderWine, listening_test.DisableDuringRequestTest):
    # WinHTTP's requests are not abandoned: the stop waits for the request's timeout (30 s idle
    # for the newest posts).
    disable_bound = 35


class RobotLoggedOutTest(UnderWine, listening_test.RobotLoggedOutTest):
    pass


class CommandsTest(UnderWine, commands_test.CommandsTest):
    pass


class UnwritableRunDirectoryTest(UnderWine, integrity_test.UnwritableRunDirectoryTest):
    pass


class TokenOutageTest(UnderWine, integrity_test.TokenOutageTest):
    pass


class PostOutageTest(UnderWine, integrity_test.PostOutageTest):
    pass


class LinkRefusedTest(UnderWine, integrity_test.LinkRefusedTest):
    pass


class DeletedPostsTest(UnderWine, integrity_test.DeletedPostsTest):
    pass


class KeptTokenTest(UnderWine, integrity_test.KeptTokenTest):
    pass


class PreviewTest(UnderWine, content_test.PreviewTest):
    pass


class QuietHoursTest(UnderWine, sending_test.QuietHoursTest):
    pass


if __name__ == "__main__":
    unittest.main()
