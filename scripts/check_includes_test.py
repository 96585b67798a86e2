"""scripts/check_includes.py on small trees of its own."""

import contextlib
import io
import os
import tempfile
import unittest

import check_includes

TABLE = """\
base:
web: base
push: base web
tests/servers: base web
test-support: tests/servers
# why
! push/odd.cc: tests/servers
"""


class CheckIncludesTest(unittest.TestCase):
    def run_on(self, files, table=TABLE):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {"scripts/layers.txt": table, **files}.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = check_includes.main(["check_includes.py", root])
            return status, out.getvalue()

    def test_includes_down_own_folder_and_beside_pass(self):
        status, out = self.run_on({
            "base/a.h": "",
            "web/b.cc": '#include "web/b.h"\n#include "base/a.h"\n#include "list.inc"\n',
            "push/c.cc": '  #  include "web/b.h"\n#include <vector>\n',
        })
        self.assertEqual(status, 0, out)

    def test_each_upward_include_is_listed(self):
        status, out = self.run_on({
            "base/a.cc": '#include "web/b.h"\n\n#include "push/c.h"\n',
            "web/b.cc": '#include "push/c.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertIn("base/a.cc:1: base may not include web/b.h", out)
        self.assertIn("base/a.cc:3: base may not include push/c.h", out)
        self.assertIn("web/b.cc:1: web may not include push/c.h", out)

    def test_test_support_only_for_test_files(self):
        status, out = self.run_on({
            "web/b_test.cc": '#include "tests/servers/s.h"\n',
            "web/b.cc": '#include "tests/servers/s.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertNotIn("b_test.cc", out)
        self.assertIn("web/b.cc:1: web may not include tests/servers/s.h", out)

    def test_exceptions_name_a_file_and_note_when_unused(self):
        status, out = self.run_on({"push/odd.cc": '#include "tests/servers/s.h"\n'})
        self.assertEqual(status, 0, out)
        status, out = self.run_on({"push/odd.cc": ""})
        self.assertEqual(status, 0, out)
        self.assertIn("exception for push/odd.cc tests/servers is no longer needed", out)

    def test_unknown_folders_and_cycles_fail(self):
        status, out = self.run_on({"tools/t.cc": ""})
        self.assertEqual(status, 1)
        self.assertIn("tools/t.cc: its folder is not in scripts/layers.txt", out)
        status, out = self.run_on({}, table="base: web\nweb: base\n")
        self.assertEqual(status, 1)
        self.assertIn("base and web may include each other", out)


if __name__ == "__main__":
    unittest.main()
