#!/usr/bin/env python3
"""Checks the CTest runs of one `make test`: check_test_runs.py LOG SINCE PRESET...

LOG is the output of `make test`, SINCE the time (seconds since the epoch) it started, PRESET the
CTest presets that must have run. Each preset's run must be fresh (its JUnit file,
build/PRESET/ctest-junit.xml, written after SINCE), hold at least one test and no failure; every
CTest summary in LOG must say that all tests passed, and there must be one per preset; and every
skipped or disabled test must be listed in .ci/expected_skips.txt. Prints what is wrong and exits
1, or exits 0.
"""
import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUMMARY = re.compile(r"^(\d+)% tests passed, (\d+) tests failed out of (\d+)$", re.M)
GTEST_SKIP = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$", re.M)
UNITTEST_SKIP = re.compile(r"^(\w+) \(([\w.]+)\) \.\.\. skipped", re.M)


def expected_skips(root):
    entries = []
    with open(os.path.join(root, ".ci", "expected_skips.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split(" -- ", 1)[0].strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            preset, test, case = fields[:3]
            missing = [x[len("if-missing:"):] for x in fields[3:] if x.startswith("if-missing:")]
            if any(os.path.exists(os.path.join(root, path)) for path in missing):
                continue
            entries.append((preset, test, case))
    return entries


def skipped_cases(output):
    """The gtest cases and Python tests that a test's output reports as skipped."""
    cases = GTEST_SKIP.findall(output)
    for method, where in UNITTEST_SKIP.findall(output):
        parts = where.split(".")
        cases.append(".".join(parts[-2:]) if parts[-1] == method else parts[-1] + "." + method)
    return cases or ["*"]


def problems_of(log_path, since, presets, root=ROOT):
    """What is wrong with the runs, one text per problem."""
    problems = []
    with open(log_path, encoding="utf-8", errors="replace") as f:
        log = f.read()
    summaries = SUMMARY.findall(log)
    if len(summaries) != len(presets):
        problems.append("%d CTest summaries for %d runs (%s)" %
                        (len(summaries), len(presets), " ".join(presets)))
    for percent, failed, total in summaries:
        if percent != "100" or failed != "0" or int(total) == 0:
            problems.append("CTest summary: %s%% tests passed, %s tests failed out of %s" %
                            (percent, failed, total))
    allowed = expected_skips(root)
    for preset in presets:
        junit = os.path.join(root, "build", preset, "ctest-junit.xml")
        if not os.path.exists(junit) or os.path.getmtime(junit) < since:
            problems.append("%s: no test results of this run (%s)" % (preset, junit))
            continue
        cases = ET.parse(junit).getroot().findall("testcase")
        if not cases:
            problems.append("%s: no test ran" % preset)
        for case in cases:
            name, status = case.get("name"), case.get("status")
            if status == "run":
                continue
            if status not in ("notrun", "disabled"):
                problems.append("%s: %s %s" % (preset, name, status))
                continue
            output = case.findtext("system-out") or ""
            for skipped in skipped_cases(output):
                if not any(fnmatch.fnmatchcase(preset, p) and test == name and
                           (c == "*" or c == skipped) for p, test, c in allowed):
                    problems.append("%s: %s %s skipped, which CI does not expect" %
                                    (preset, name, skipped))
    return problems


def main(log_path, since, presets):
    problems = problems_of(log_path, since, presets)
    for problem in problems:
        print("check_test_runs: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], float(sys.argv[2]), sys.argv[3:]))
