#!/usr/bin/env python3
"""velmor -u against a local download server.

velmor is linked again three times, for linux, macos and windows, with the
download server pointing at a local HTTP server. curl, wget and tar are the
real programs; only sudo is replaced, by a script first on PATH that records
its arguments and working directory, so nothing is installed anywhere.
"""

import argparse
import glob
import io
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest
import uuid

import velmor_http
from velmor_http import write

OPTS = None
SERVER = None
WORK = None        # private folder of this run: variants, stand-in, fixtures
VARIANTS = {}      # platform name -> path of the velmor built for it
SUDO_LOG = None
BIN_DIR = None     # holds the stand-in sudo
STUB_PATH = None   # PATH with the stand-in sudo first

CURRENT = "Re+4.0.1-Release(ryn+1.0.100+fix)"
LATEST = "2.5.0"
OLDER = "2.4.1"
NO_VALID_VERSION = (b"Error: No valid version to install "
                    b"(1 to 100 letters, digits, '.', '-', '_' or '+').\n")
NEW_BINARY = {v: b"#!/bin/sh\necho velmor %s\n" % v.encode() for v in (LATEST, OLDER)}
PKG_BYTES = b"macOS installer package " + LATEST.encode()
EXE_BYTES = b"MZ windows release " + LATEST.encode()

SUDO_STUB = """#!/bin/sh
# Stands in for sudo: records what it was asked to run and where, runs nothing.
{ printf 'cwd=%%s\\n' "$(pwd -P)"; for a in "$@"; do printf 'arg=%%s\\n' "$a"; done; } >> '%s'
exit 0
"""


def release_tarball(content):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as tar:
        info = tarfile.TarInfo("velmor")
        info.size = len(content)
        info.mode = 0o755
        tar.addfile(info, io.BytesIO(content))
    return buf.getvalue()


def build_variant(platform):
    out = os.path.join(WORK, "velmor-" + platform)
    cmd = ([OPTS.cxx, "-std=c++20", "-I", OPTS.include] + shlex.split(OPTS.flags) +
           ['-DVELMOR_DOWNLOAD_SERVER="%s"' % SERVER.base,
            '-DVELMOR_PLATFORM="%s"' % platform,
            OPTS.settings] + OPTS.link + ["-o", out])
    subprocess.run(cmd, check=True, timeout=240)
    return out


def setUpModule():
    global SERVER, WORK, SUDO_LOG, STUB_PATH, BIN_DIR
    WORK = tempfile.mkdtemp(prefix="velmor-uptest-")
    try:
        root = os.path.join(WORK, "www")
        write(os.path.join(root, "download", "version.txt"), LATEST.encode() + b"\n")
        for v, content in NEW_BINARY.items():
            write(os.path.join(root, "download", "deb", "Velmor-%s.tar.gz" % v),
                  release_tarball(content))
        write(os.path.join(root, "download", "pkg", "Velmor-%s.pkg" % LATEST), PKG_BYTES)
        write(os.path.join(root, "download", "exe", "Velmor-%s.exe" % LATEST), EXE_BYTES)

        BIN_DIR = os.path.join(WORK, "bin")
        os.mkdir(BIN_DIR)
        SUDO_LOG = os.path.join(WORK, "sudo.log")
        sudo = os.path.join(BIN_DIR, "sudo")
        with open(sudo, "w") as f:
            f.write(SUDO_STUB % SUDO_LOG)
        os.chmod(sudo, 0o755)
        STUB_PATH = BIN_DIR + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")

        SERVER = velmor_http.Server(root).start()
        for platform in ("linux", "macos", "windows"):
            VARIANTS[platform] = build_variant(platform)
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    if SERVER is not None:
        SERVER.stop()
    if WORK is not None:
        shutil.rmtree(WORK, ignore_errors=True)


def private_dirs():
    return set(glob.glob("/tmp/velmor-update-*"))


class UpdateTest(unittest.TestCase):
    def setUp(self):
        self.created = set()  # private directories of this test's runs
        self.fresh()

    def tearDown(self):
        for d in self.created:
            shutil.rmtree(d, ignore_errors=True)

    def fresh(self):
        """A clean slate for one run: no requests, no sudo calls, a new
        working directory, and the private directories counted anew."""
        SERVER.reset()
        if os.path.exists(SUDO_LOG):
            os.remove(SUDO_LOG)
        self.cwd = tempfile.mkdtemp(prefix="cwd-", dir=WORK)
        self.dirs_before = private_dirs()

    def update(self, platform="linux", target=None, path=None):
        argv = [VARIANTS[platform], "-u"] + ([target] if target is not None else [])
        return velmor_http.run(argv, self.cwd, velmor_http.clean_env(path or STUB_PATH))

    def sudo_calls(self):
        """Each call of the stand-in: (working directory, arguments)."""
        if not os.path.exists(SUDO_LOG):
            return []
        calls = []
        with open(SUDO_LOG) as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                if key == "cwd":
                    calls.append((value, []))
                else:
                    calls[-1][1].append(value)
        return calls

    def head(self, latest, target=None, platform="linux"):
        lines = ["Checking for updates...", "Current version: " + CURRENT,
                 "Latest version: " + latest]
        if target is not None:
            lines.append("Target version specified: " + target)
        return lines + ["Detected OS: " + platform]

    def check_downloaded(self, proc, head, address, release):
        """The run got through the download: stdout starts with `head` and
        the download lines; returns the private directory and the rest of
        stdout."""
        self.assertEqual(proc.stderr, b"")
        lines = proc.stdout.decode().split("\n")
        n = len(head)
        self.assertEqual(lines[:n + 1], head + ["Downloading: " + address])
        m = re.fullmatch(r"Downloaded to: (/tmp/velmor-update-[A-Za-z0-9]{6})/(.*)", lines[n + 1])
        self.assertIsNotNone(m, lines[n + 1])
        directory = m.group(1)
        self.assertEqual(m.group(2), release)
        self.assertIn(directory, private_dirs() - self.dirs_before)
        self.created.add(directory)
        info = os.lstat(directory)
        self.assertTrue(stat.S_ISDIR(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)
        self.assertEqual(info.st_uid, os.getuid())
        return directory, lines[n + 2:]

    def check_refused(self, proc, head):
        self.assertEqual(proc.stdout.decode(), "\n".join(head) + "\n")
        self.assertEqual(proc.stderr, NO_VALID_VERSION)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(SERVER.paths(), ["/download/version.txt"])
        self.assertEqual(self.leftovers(), set())
        self.assertEqual(self.sudo_calls(), [])

    def leftovers(self, release=None):
        """Private directories made since fresh() that hold nothing, or
        nothing but traces of `release`: what a failed run would leave
        behind. Those of other runs (of a test running alongside, say) hold
        their own files."""
        found = set()
        for d in private_dirs() - self.dirs_before:
            try:
                names = os.listdir(d)
            except OSError:
                continue
            if all(release and n.startswith(release) for n in names):
                found.add(d)
        self.created |= found
        return found

    def test_installs_latest_per_platform(self):
        cases = [
            # platform, server folder, release file, bytes, install lines
            ("linux", "deb", "Velmor-%s.tar.gz" % LATEST, None, ["Extracting..."]),
            ("macos", "pkg", "Velmor-%s.pkg" % LATEST, PKG_BYTES, ["Installing package..."]),
            ("windows", "exe", "Velmor-%s.exe" % LATEST, EXE_BYTES, []),
        ]
        for platform, folder, release, content, install_lines in cases:
            with self.subTest(platform=platform):
                self.fresh()
                address = SERVER.url("/download/%s/%s" % (folder, release))
                proc = self.update(platform)
                directory, rest = self.check_downloaded(
                    proc, self.head(LATEST, platform=platform), address, release)
                self.assertEqual(rest, install_lines + ["Installation complete!", ""])
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(SERVER.paths(),
                                 ["/download/version.txt", "/download/%s/%s" % (folder, release)])
                file = os.path.join(directory, release)
                if content is not None:
                    with open(file, "rb") as f:
                        self.assertEqual(f.read(), content)
                calls = self.sudo_calls()
                if platform == "linux":
                    self.assertEqual(calls, [(directory, ["cp", "velmor", "/usr/local/bin/"])])
                    extracted = os.path.join(directory, "velmor")
                    with open(extracted, "rb") as f:
                        self.assertEqual(f.read(), NEW_BINARY[LATEST])
                    self.assertTrue(os.access(extracted, os.X_OK))
                elif platform == "macos":
                    self.assertEqual([args for _, args in calls],
                                     [["installer", "-pkg", file, "-target", "/"]])
                else:
                    self.assertEqual(calls, [])
                    self.assertEqual(os.listdir(directory), [release])

    def test_target_is_installed_even_when_latest(self):
        for target in (OLDER, LATEST):
            with self.subTest(target=target):
                self.fresh()
                release = "Velmor-%s.tar.gz" % target
                proc = self.update(target=target)
                directory, rest = self.check_downloaded(
                    proc, self.head(LATEST, target), SERVER.url("/download/deb/" + release), release)
                self.assertEqual(rest, ["Extracting...", "Installation complete!", ""])
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(SERVER.paths(), ["/download/version.txt", "/download/deb/" + release])
                with open(os.path.join(directory, "velmor"), "rb") as f:
                    self.assertEqual(f.read(), NEW_BINARY[target])
                self.assertEqual(self.sudo_calls(), [(directory, ["cp", "velmor", "/usr/local/bin/"])])

    def test_version_text_loses_trailing_line_ends(self):
        cases = {
            "crlf": LATEST.encode() + b"\r\n",
            "several line ends": LATEST.encode() + b"\n\r\n\r\r\n\n",
            # Far more than a pipe holds: the whole output has to be read
            # before curl can finish.
            "long run of line ends": LATEST.encode() + b"\n" * 300000,
        }
        for label, text in cases.items():
            with self.subTest(label):
                self.fresh()
                SERVER.overrides["/download/version.txt"] = (200, text)
                proc = self.update()
                release = "Velmor-%s.tar.gz" % LATEST
                self.check_downloaded(proc, self.head(LATEST),
                                      SERVER.url("/download/deb/" + release), release)
                self.assertEqual(proc.returncode, 0)

    def test_longest_valid_version_is_used(self):
        version = "a" * 100
        SERVER.overrides["/download/version.txt"] = (200, version.encode() + b"\n")
        proc = self.update()
        address = SERVER.url("/download/deb/Velmor-%s.tar.gz" % version)
        self.assertEqual(proc.stdout.decode(),
                         "\n".join(self.head(version) + ["Downloading: " + address]) + "\n")
        # No such release on the server, so the download fails.
        self.assertEqual(proc.stderr, b"Error: Failed to download update.\n")
        self.assertEqual(proc.returncode, 1)
        self.assertIn("/download/deb/Velmor-%s.tar.gz" % version, SERVER.paths())

    def test_unusable_latest_version_stops_before_download(self):
        cases = {
            "junk longer than 4096 bytes": (200, b"x<" * 3000),
            "101 characters": (200, b"a" * 101 + b"\n"),
            "blank inside": (200, b"2.5.0 beta\n"),
            "shell characters": (200, b"2.5.0;true\n"),
            "path characters": (200, b"../../etc\n"),
            "empty": (200, b"\r\n"),
            # An error page must not pass for a version, whatever its body.
            "404 with a version-like body": (404, LATEST.encode()),
        }
        for label, (status, body) in cases.items():
            with self.subTest(label):
                self.fresh()
                SERVER.overrides["/download/version.txt"] = (status, body)
                self.check_refused(self.update(), self.head(""))

    def test_missing_version_file_without_target(self):
        os.rename(os.path.join(SERVER.root, "download", "version.txt"),
                  os.path.join(WORK, "version.txt"))
        try:
            self.check_refused(self.update(), self.head(""))
        finally:
            os.rename(os.path.join(WORK, "version.txt"),
                      os.path.join(SERVER.root, "download", "version.txt"))

    def test_unusable_target_stops_before_download(self):
        # The target line is printed only for a usable target.
        for target in ("../x", "", "a" * 101, "2.5.0 beta"):
            with self.subTest(target=target):
                self.fresh()
                self.check_refused(self.update(target=target), self.head(LATEST))

    def test_missing_release_leaves_nothing(self):
        target = "9.9.9-" + uuid.uuid4().hex[:8]  # its traces are told from other runs' files
        address = SERVER.url("/download/deb/Velmor-%s.tar.gz" % target)
        proc = self.update(target=target)
        self.assertEqual(proc.stdout.decode(),
                         "\n".join(self.head(LATEST, target) + ["Downloading: " + address]) + "\n")
        self.assertEqual(proc.stderr, b"Error: Failed to download update.\n")
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(SERVER.paths()[0], "/download/version.txt")
        self.assertIn("/download/deb/Velmor-%s.tar.gz" % target, SERVER.paths())
        self.assertEqual(self.leftovers("Velmor-%s.tar.gz" % target), set())
        self.assertFalse(os.path.lexists("/tmp/Velmor-%s.tar.gz" % target))
        self.assertEqual(self.sudo_calls(), [])

    def test_version_query_that_cannot_start(self):
        # Only the stand-in on PATH: there is no curl to ask.
        proc = self.update(path=BIN_DIR)
        self.assertEqual(proc.stdout, b"Checking for updates...\n")
        self.assertEqual(proc.stderr, b"Error: Cannot fetch version information.\n"
                                      b"Please check your internet connection.\n")
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(SERVER.paths(), [])


def main():
    global OPTS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velmor", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--settings", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--flags", default="")
    parser.add_argument("--link", nargs="+", required=True)
    OPTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
