#!/usr/bin/env python3
"""Checks that every quoted include of the C++ sources points down the layers of scripts/layers.txt.

  check_includes.py [SOURCE_ROOT]

Prints each include that a folder may not make (FILE:LINE: FOLDER may not include HEADER) and
each C++ file outside the folders of the table, and exits with 1 when there is any. Exceptions
of the table that no longer match an include are reported, without failing, so they get removed.
"""

import os
import re
import sys

EXTENSIONS = (".h", ".cc", ".inc")
SKIP_DIRS = {"build", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(path):
    allowed, exceptions, test_support = {}, {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            exception = line.startswith("!")
            key, sep, rest = line.lstrip("!").partition(":")
            if not sep:
                raise SystemExit("%s:%d: expected NAME: FOLDER..." % (path, number))
            key, folders = key.strip(), rest.split()
            if exception:
                exceptions[key] = set(folders)
            elif key == "test-support":
                test_support = folders
            else:
                allowed[key] = set(folders)
    return allowed, exceptions, test_support


def folder_of(path, folders):
    """The longest folder of the table that path lies in, or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def cycles(allowed):
    """Pairs of folders that may include each other."""
    return sorted((a, b) for a in allowed for b in allowed[a]
                  if a < b and a in allowed.get(b, ()))


def sources(root):
    for directory, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("."))
        for name in sorted(files):
            if name.endswith(EXTENSIONS):
                yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    table = "scripts/layers.txt"
    allowed, exceptions, test_support = read_table(os.path.join(root, table))
    problems = []
    for a, b in cycles(allowed):
        problems.append("%s: %s and %s may include each other" % (table, a, b))
    used_exceptions = set()
    for path in sources(root):
        own = folder_of(path, allowed)
        if own is None:
            problems.append("%s: its folder is not in %s" % (path, table))
            continue
        may = allowed[own] | {own}
        if path.endswith("_test.cc"):
            may |= set(test_support)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue  # a header beside the file
                header = m.group(1)
                target = folder_of(header, allowed)
                if target in may:
                    continue
                if target is not None and target in exceptions.get(path, ()):
                    used_exceptions.add((path, target))
                    continue
                problems.append("%s:%d: %s may not include %s" % (path, number, own, header))
    for path, folders in sorted(exceptions.items()):
        for folder in sorted(folders):
            if (path, folder) not in used_exceptions:
                print("note: %s: the exception for %s %s is no longer needed" % (table, path, folder))
    for problem in problems:
        print(problem)
    if problems:
        print("%d include(s) point up or lie outside the layers of %s" % (len(problems), table))
        return 1
    print("includes point down the layers of %s" % table)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
