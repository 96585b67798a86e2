#!/usr/bin/env python3
"""Looks for the names of the development switches in a built plug-in.

  check_dev_switches.py absent FILE [ALLOWED...]   fails when FILE holds any XLPUSH_ name (as
                                                   8-bit or UTF-16LE text) other than ALLOWED
  check_dev_switches.py present FILE               fails unless FILE holds the four switch names

A shipped plug-in must not read the environment for them: the names are not even in the file.
The `present` form shows that the check finds them where they are.
"""

import re
import sys

SWITCHES = ("XLPUSH_RUN_DIR", "XLPUSH_WECHAT_API_BASE", "XLPUSH_CA_BUNDLE", "XLPUSH_KEY_DIR",
            "XLPUSH_TIMER_MS")


def names_in(data):
    found = set(m.decode("ascii") for m in re.findall(rb"XLPUSH_[A-Z0-9_]+", data))
    for m in re.findall(rb"X\0L\0P\0U\0S\0H\0_\0(?:[A-Z0-9_]\0)+", data):
        found.add(m.decode("utf-16-le"))
    return found


def main(argv):
    if len(argv) < 3 or argv[1] not in ("absent", "present"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, path, allowed = argv[1], argv[2], set(argv[3:])
    with open(path, "rb") as f:
        found = names_in(f.read())
    if mode == "absent":
        unexpected = sorted(found - allowed)
        if unexpected:
            print("%s holds development switch names: %s" % (path, " ".join(unexpected)))
            return 1
        print("%s holds no development switch name%s" % (
            path, " (allowed: %s)" % " ".join(sorted(found)) if found else ""))
        return 0
    missing = [name for name in SWITCHES if name not in found]
    if missing:
        print("%s lacks the switch names %s" % (path, " ".join(missing)))
        return 1
    print("%s holds the switch names" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
