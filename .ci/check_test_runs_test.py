"""check_test_runs.py on made-up runs: a JUnit file per preset and a `make test` log."""
import os
import tempfile
import time
import unittest

import check_test_runs

SUMMARY = "100% tests passed, 0 tests failed out of 2\n"
PASSED = '<testcase name="a_test" status="run"><system-out></system-out></testcase>'


def skipped(name, output):
    return ('<testcase name="%s" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>'
            "<system-out>%s</system-out></testcase>" % (name, output))


class CheckTestRunsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        os.makedirs(os.path.join(self.root, ".ci"))
        self.expect("")
        self.since = time.time() - 1

    def tearDown(self):
        self.dir.cleanup()

    def expect(self, lines):
        with open(os.path.join(self.root, ".ci", "expected_skips.txt"), "w") as f:
            f.write("# comment\n" + lines)

    def run_of(self, preset, *cases):
        os.makedirs(os.path.join(self.root, "build", preset), exist_ok=True)
        with open(os.path.join(self.root, "build", preset, "ctest-junit.xml"), "w") as f:
            f.write('<?xml version="1.0"?><testsuite>%s</testsuite>' % "".join(cases))

    def problems(self, log, *presets):
        path = os.path.join(self.root, "make.log")
        with open(path, "w") as f:
            f.write(log)
        return check_test_runs.problems_of(path, self.since, list(presets), self.root)

    def test_passing_runs_pass(self):
        self.run_of("default", PASSED)
        self.run_of("asan", PASSED)
        self.assertEqual(self.problems(SUMMARY + "...\n" + SUMMARY, "default", "asan"), [])

    def test_every_summary_counts(self):
        self.run_of("default", PASSED)
        self.run_of("asan", PASSED)
        failed = "50% tests passed, 1 tests failed out of 2\n"
        self.assertTrue(self.problems(SUMMARY + failed, "default", "asan"))
        # One run's summary missing (it did not happen), or a run of no test.
        self.assertTrue(self.problems(SUMMARY, "default", "asan"))
        self.assertTrue(self.problems("100% tests passed, 0 tests failed out of 0\n" + SUMMARY,
                                      "default", "asan"))

    def test_stale_or_missing_results_fail(self):
        self.run_of("default", PASSED)
        self.since = time.time() + 10
        self.assertTrue(self.problems(SUMMARY, "default"))
        self.assertTrue(self.problems(SUMMARY, "windows-x86"))

    def test_skips_pass_only_where_expected(self):
        gtest = "[  SKIPPED ] Suite.Case (0 ms)\n[  SKIPPED ] 1 test, listed below:\n"
        python = "test_x (faults_test.DiskTest.test_x) ... skipped 'no mount'\n"
        self.run_of("default", PASSED, skipped("a_test", gtest), skipped("e2e.DiskTest", python))
        found = self.problems(SUMMARY, "default")
        self.assertEqual(len(found), 2, found)
        self.assertIn("Suite.Case", found[0])
        self.assertIn("DiskTest.test_x", found[1])
        self.expect("* a_test Suite.Case -- why\ndefault e2e.DiskTest DiskTest.test_x -- why\n")
        self.assertEqual(self.problems(SUMMARY, "default"), [])
        # Another preset, another case, or a condition that no longer holds.
        self.expect("asan a_test Suite.Case -- why\ndefault e2e.DiskTest DiskTest.other -- why\n")
        self.assertEqual(len(self.problems(SUMMARY, "default")), 2)
        os.makedirs(os.path.join(self.root, "data"))
        self.expect("* a_test Suite.Case if-missing:data -- why\n"
                    "* e2e.DiskTest * if-missing:nothing -- why\n")
        found = self.problems(SUMMARY, "default")
        self.assertEqual(len(found), 1, found)
        self.assertIn("Suite.Case", found[0])

    def test_disabled_and_failed_tests(self):
        disabled = '<testcase name="b_test" status="disabled"><system-out>Disabled</system-out></testcase>'
        self.run_of("default", PASSED, disabled)
        self.assertEqual(len(self.problems(SUMMARY, "default")), 1)
        self.expect("default b_test * -- left out here\n")
        self.assertEqual(self.problems(SUMMARY, "default"), [])
        self.run_of("default", PASSED, '<testcase name="c_test" status="fail"/>')
        self.assertEqual(len(self.problems(SUMMARY, "default")), 1)


if __name__ == "__main__":
    unittest.main()
