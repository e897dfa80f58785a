#!/usr/bin/env python3
"""What a release is made of: `cmake --install` puts the three interpreters
and the three editions of velmor-lint and of velmor-lsp into the prefix's bin, and the release target packs velmor at the top level
of the gzip-compressed tar that the linux self-update extracts."""

import argparse
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest

ARGS = None

VERSIONS = {
    "velmor": b"Velmor Re+4.0.1-Release(ryn+1.0.100+fix)\n",
    "velmor-core": b"Velmor Re+4.0.0-Release\n",
    "velmor-beta": b"Velmor Re+4.0.0-Beta\n",
}
# velmor-lint hands --edition=core|beta over to the program beside it.
LINTERS = ("velmor-lint", "velmor-lint-core", "velmor-lint-beta")
CHECKERS = ("velmor-repo",)
# velmor-lsp likewise hands --edition=core|beta over.
SERVERS = ("velmor-lsp", "velmor-lsp-core", "velmor-lsp-beta")


class Release(unittest.TestCase):

    def test_install_puts_every_executable_into_bin(self):
        with tempfile.TemporaryDirectory(prefix="velmor-install-") as prefix:
            subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", prefix],
                           check=True, stdout=subprocess.DEVNULL)
            bindir = os.path.join(prefix, "bin")
            self.assertEqual(sorted(os.listdir(bindir)), sorted(list(VERSIONS) + list(LINTERS) + list(CHECKERS) + list(SERVERS)))
            run = subprocess.run([os.path.join(bindir, "velmor-repo"), "--help"], capture_output=True, cwd=prefix)
            self.assertEqual((run.returncode, run.stdout[:18]), (0, b"Usage: velmor-repo"))
            for name, first_line in VERSIONS.items():
                with self.subTest(name=name):
                    run = subprocess.run([os.path.join(bindir, name), "-v"],
                                         capture_output=True, cwd=prefix)
                    self.assertEqual(run.returncode, 0)
                    self.assertTrue(run.stdout.startswith(first_line), run.stdout)
            script = os.path.join(prefix, "x.vlm")
            with open(script, "w") as f:
                f.write("var r = 1;\n")  # r is a keyword of velmor's, a name in velmor-beta
            for edition, finding in (("full", b"[reserved-word]"), ("beta", b"[unused-variable]")):
                with self.subTest(edition=edition):
                    run = subprocess.run([os.path.join(bindir, "velmor-lint"), "--edition=" + edition, script],
                                         capture_output=True, cwd=prefix)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(finding, run.stdout)
            for edition, server in (("core", b"velmor-lsp-core (Velmor Re+4.0.0-Release)\n"),
                                    ("full", b"velmor-lsp (Velmor Re+4.0.1")):
                with self.subTest(edition=edition):
                    run = subprocess.run([os.path.join(bindir, "velmor-lsp-beta"), "--edition=" + edition, "--version"],
                                         capture_output=True, cwd=prefix)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertTrue(run.stdout.startswith(server), run.stdout)

    def test_release_archive_holds_velmor_at_its_top_level(self):
        subprocess.run([ARGS.cmake, "--build", ARGS.build, "--target", "release"],
                       check=True, stdout=subprocess.DEVNULL)
        archive = os.path.join(ARGS.build, "Velmor-%s.tar.gz" % ARGS.version)
        with tarfile.open(archive, "r:gz") as tar:
            members = tar.getmembers()
            self.assertEqual([m.name for m in members], ["velmor"])
            self.assertTrue(members[0].isfile() and members[0].mode & 0o111)
            packed = tar.extractfile(members[0]).read()
        with open(ARGS.velmor, "rb") as f:
            self.assertEqual(packed, f.read())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--velmor", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
