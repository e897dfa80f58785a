#!/usr/bin/env python3
"""Adds a scratch operator, "^" (a power, at the level of "*"), as a new
operator is added: one spelled line in the token list and one row in the
operator table. The headers with those lines are put in front of the
project's own (-iquote), velmor and velmor-lint are built from the
unchanged sources, and both must read the operator: velmor computes with
it at its precedence, velmor-lint finds nothing wrong. The shipped
programs, without the lines, refuse the same script."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

SCRIPT = """var x = 2 ^ 3;
var y = 1 + 2 ^ 3 * 2;
var z = (1 + 1) ^ -1;
print(x, y, z);
print(x ^ 2);
"""
EXPECTED = "8 17 0.5\n64\n"

TOKEN_LINE = ('TOKEN(TOKEN_RBRACKET, 40, "]")', 'TOKEN(TOKEN_RBRACKET, 40, "]") TOKEN(TOKEN_CARET, 41, "^")')
# The row goes after the last one, "%"'s, whose line ends the list.
OPERATOR_ROW = (re.compile(r"^(  X\(TOKEN_PERCENT, MOD, .*\))$", re.M),
                r"\1 \\\n  X(TOKEN_CARET, POW, FACTOR, true, nullptr, std::pow(l, r))")

ARGS = None


def with_line(path, change):
    old, new = change
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if isinstance(old, str):
        old = re.compile(re.escape(old))
        new = new.replace("\\", "\\\\")
    changed, count = old.subn(new, text, count=1)
    if count != 1:
        raise AssertionError("%s no longer has the line a new operator goes after: %s" % (path, old.pattern))
    return changed


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)


class ScratchOperator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="velmor-scratch-")
        work = cls.work.name
        overlay = os.path.join(work, "overlay", "interp")
        os.makedirs(overlay)
        interp = os.path.join(ARGS.source, "src", "interp")
        for name, change in (("token_list.hpp", TOKEN_LINE), ("operators.hpp", OPERATOR_ROW)):
            with open(os.path.join(overlay, name), "w", encoding="utf-8") as f:
                f.write(with_line(os.path.join(interp, name), change))
        cls.script = os.path.join(work, "power.vlm")
        with open(cls.script, "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        build = os.path.join(work, "build")
        # Quoted includes look in -iquote folders before -I ones, so the
        # overlay's two headers stand in for the project's.
        configure = run(["cmake", "-S", ARGS.source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                         "-DCMAKE_CXX_FLAGS=-iquote " + os.path.join(work, "overlay")])
        if configure.returncode != 0:
            raise AssertionError("configure failed:\n" + configure.stdout + configure.stderr)
        made = run(["cmake", "--build", build, "-j4", "--target", "velmor", "velmor-lint"])
        if made.returncode != 0:
            raise AssertionError("the scratch build failed:\n" + made.stdout[-4000:] + made.stderr[-4000:])
        cls.velmor, cls.lint = (next(os.path.join(root, name) for root, _, files in os.walk(build) if name in files)
                                for name in ("velmor", "velmor-lint"))

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_velmor_computes_with_it(self):
        result = run([self.velmor, self.script])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, EXPECTED, ""))

    def test_velmor_lint_reads_it(self):
        result = run([self.lint, self.script])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_the_shipped_programs_do_not_know_it(self):
        ran = run([ARGS.velmor, self.script])
        self.assertEqual((ran.returncode, ran.stderr), (1, "[Error at line 1] Unknown character: '^'\n"))
        checked = run([ARGS.lint, self.script])
        self.assertEqual(checked.returncode, 1, checked.stdout + checked.stderr)
        self.assertIn("'^'", checked.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--velmor", required=True)
    parser.add_argument("--lint", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
