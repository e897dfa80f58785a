#!/usr/bin/env python3
"""check_includes.py against small checkouts of its own: what it must let
through, what it must report, and its exit status."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_includes  # noqa: E402

TABLE = """# Developing

| folder | includes |
|---|---|
| `low/` | `low/` |
| `mid/` | `mid/`, `low/api.hpp` (only its API; `low/` has more) |
| `mid/special.cpp` | `top/` |
| `top/` | `top/`, `mid/` |

| file | holds |
|---|---|
| `low/api.hpp` | not a second floors table |
"""

# The tree every case starts from: each file includes only what it may.
CLEAN = {
    "low/api.hpp": "#pragma once\n",
    "low/inner.hpp": "#pragma once\n",
    "low/impl.cpp": '#include "api.hpp"\n#include "low/inner.hpp"\n#include <cstdio>\n',
    "mid/mid.hpp": '#include "low/api.hpp"\n',
    "mid/special.cpp": '#include "mid/mid.hpp"\n#include "top/top.hpp"\n',
    "top/top.hpp": '#include "mid/mid.hpp"\n// #include "low/inner.hpp" in a comment is no include\n',
}


def checkout(root, files, table=TABLE):
    with open(os.path.join(root, "DEVELOPERS.md"), "w", encoding="utf-8") as f:
        f.write(table)
    for path, text in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class CheckIncludes(unittest.TestCase):
    def problems(self, changed, table=TABLE):
        with tempfile.TemporaryDirectory() as root:
            checkout(root, {**CLEAN, **changed}, table)
            return check_includes.check(root)

    def test_a_tree_that_keeps_the_table_passes(self):
        self.assertEqual(self.problems({}), [])

    def test_each_break_is_reported_with_its_line_and_rule(self):
        cases = [
            # A floor including one above it, found beside the file.
            ({"low/impl.cpp": '#include "api.hpp"\n#include "../mid/mid.hpp"\n'},
             ['src/low/impl.cpp:2: includes "../mid/mid.hpp" (mid/mid.hpp), '
              "but the floors table lets low/ include only low/"]),
            # A file of a lower floor that the row does not name.
            ({"mid/other.cpp": '#include "mid/mid.hpp"\n\n#include "low/inner.hpp"\n'},
             ['src/mid/other.cpp:3: includes "low/inner.hpp" (low/inner.hpp), '
              "but the floors table lets mid/ include only mid/, low/api.hpp"]),
            # What a file's own row adds is that file's alone.
            ({"mid/plain.cpp": '#include "top/top.hpp"\n'},
             ['src/mid/plain.cpp:1: includes "top/top.hpp" (top/top.hpp), '
              "but the floors table lets mid/ include only mid/, low/api.hpp"]),
            ({"mid/special.cpp": '#include "low/inner.hpp"\n'},
             ['src/mid/special.cpp:1: includes "low/inner.hpp" (low/inner.hpp), '
              "but the floors table lets mid/ and mid/special.cpp include only mid/, low/api.hpp, top/"]),
            ({"top/top.hpp": '  #  include "gone.hpp"\n'},
             ['src/top/top.hpp:1: includes "gone.hpp", which is no file under src/']),
            ({"new/a.cpp": "\n"},
             ["src/new/: the floors table has no row for this folder",
              "src/new/a.cpp: the floors table has no row for this file or its folder"]),
        ]
        for changed, expected in cases:
            with self.subTest(changed=changed):
                self.assertEqual(self.problems(changed), expected)

    def test_a_table_entry_that_names_nothing_is_reported(self):
        table = TABLE.replace("`top/`, `mid/` |", "`top/`, `mid/gone.hpp`, `low/api.hpp/` |")
        self.assertEqual(self.problems({}, table), [
            "DEVELOPERS.md:8: the floors table names mid/gone.hpp, which src/ does not have",
            "DEVELOPERS.md:8: the floors table names low/api.hpp/, which src/ does not have",
            'src/top/top.hpp:1: includes "mid/mid.hpp" (mid/mid.hpp), '
            "but the floors table lets top/ include only top/, mid/gone.hpp, low/api.hpp/"])

    def test_a_missing_table_stops_the_check(self):
        with self.assertRaises(check_includes.TableError):
            self.problems({}, "# Developing\n\nNo table.\n")

    def test_the_program_fails_on_a_break_and_prints_it(self):
        script = os.path.join(HERE, "check_includes.py")
        with tempfile.TemporaryDirectory() as root:
            checkout(root, CLEAN)
            clean = subprocess.run([sys.executable, script, "--source", root], capture_output=True, text=True)
            checkout(root, {"low/api.hpp": '#include "top/top.hpp"\n'})
            broken = subprocess.run([sys.executable, script, "--source", root], capture_output=True, text=True)
        self.assertEqual((clean.returncode, clean.stdout), (0, ""))
        self.assertEqual(broken.returncode, 1)
        self.assertIn('src/low/api.hpp:1: includes "top/top.hpp"', broken.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
