#!/usr/bin/env python3
"""tools/setup with stand-ins for dpkg-query, apt-get and sudo first on
PATH: it asks apt-get for exactly the packages that are missing, and for
nothing when all are there."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SETUP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "setup")

BUILD = ["cmake", "g++", "make", "libtomlplusplus-dev", "nlohmann-json3-dev"]

# dpkg-query answers "installed" for the packages in $INSTALLED only; the
# package is its last argument.
DPKG_QUERY = """#!/bin/sh
for last; do :; done
for p in $INSTALLED; do [ "$p" = "$last" ] && { printf installed; exit 0; }; done
echo "dpkg-query: no packages found matching $last" >&2
exit 1
"""
APT_GET = """#!/bin/sh
echo "$*" >> "$APT_LOG"
"""
SUDO = """#!/bin/sh
exec "$@"
"""


class Setup(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velmor-setup-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.log = os.path.join(self.dir, "apt.log")

    def tools(self, *names):
        """A folder with the named stand-ins and the real `id`."""
        folder = tempfile.mkdtemp(dir=self.dir)
        texts = {"dpkg-query": DPKG_QUERY, "apt-get": APT_GET, "sudo": SUDO}
        for name in names:
            with open(os.path.join(folder, name), "w") as f:
                f.write(texts[name])
            os.chmod(os.path.join(folder, name), 0o755)
        os.symlink(shutil.which("id"), os.path.join(folder, "id"))
        return folder

    def setup(self, mode, installed, path):
        env = {"PATH": path, "INSTALLED": " ".join(installed), "APT_LOG": self.log}
        return subprocess.run(["/bin/sh", SETUP, mode], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30, text=True)

    def apt_calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def test_installs_only_what_is_missing(self):
        path = self.tools("dpkg-query", "apt-get", "sudo")
        # With nothing installed, the test mode asks for the build tools and
        # the test tools.
        r = self.setup("test", [], path)
        self.assertEqual(r.returncode, 0, r.stderr)
        every = self.apt_calls()[-1].split()[3:]
        self.assertEqual(every[:len(BUILD)], BUILD)
        self.assertIn("libgtest-dev", every)
        os.remove(self.log)
        cases = [
            # mode, installed, the packages apt-get is asked for (None: no call at all)
            ("build", BUILD, None),
            ("build", ["make"], "cmake g++ libtomlplusplus-dev nlohmann-json3-dev"),
            ("test", every, None),
            ("test", [p for p in every if p not in ("g++", "zsh")], "g++ zsh"),
        ]
        for mode, installed, asked in cases:
            with self.subTest(mode=mode, asked=asked):
                r = self.setup(mode, installed, path)
                self.assertEqual(r.returncode, 0, r.stderr)
                if asked is None:
                    self.assertEqual((self.apt_calls(), r.stdout, r.stderr), ([], "", ""))
                else:
                    self.assertEqual(self.apt_calls(), ["update", "install -y --no-install-recommends " + asked])
                    self.assertEqual(r.stderr, "tools/setup: installing %s\n" % asked)
                    os.remove(self.log)

    def test_without_apt_get_it_names_the_packages(self):
        r = self.setup("build", [], self.tools())
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr, "tools/setup: no apt-get here; install these (or your system's "
                                   "packages of them) by hand: cmake g++ make libtomlplusplus-dev nlohmann-json3-dev\n")
        self.assertEqual(self.apt_calls(), [])

    def test_unknown_mode_is_a_usage_error(self):
        r = self.setup("all", [], self.tools("dpkg-query", "apt-get"))
        self.assertEqual((r.returncode, r.stderr), (2, "usage: tools/setup build|test\n"))
        self.assertEqual(self.apt_calls(), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
