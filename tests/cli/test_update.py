#!/usr/bin/env python3
"""velmor -u against a local download server.

velmor is linked again three times, for linux, macos and windows, with the
download server pointing at a local HTTP server, a network timeout of 2 s
and a size limit of 64 KiB. curl, wget and tar are the real programs; only
sudo is replaced, by a script first on PATH that records its arguments, its
working directory and the mode of the velmor it is given, so nothing is
installed anywhere. SUDO_STUB=fail makes it fail, SUDO_STUB=sleep makes it
wait.
"""

import glob
import io
import os
import re
import shutil
import signal
import stat
import subprocess
import tarfile
import tempfile
import time
import unittest
import uuid

import velmor_http
from velmor_http import write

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
CANNOT_FETCH = b"Error: Cannot fetch version information.\nPlease check your internet connection.\n"
NET_TIMEOUT = 2          # seconds, compiled into every variant
MAX_DOWNLOAD = 64 << 10  # bytes of a release, the same
MAX_VERSION_TEXT = 1024
# A failure by timeout: curl's own limit, or at worst the backstop a second
# later, plus room for a loaded machine.
QUERY_BOUND = NET_TIMEOUT + 1 + 2
# What both programs say of a release that is not on the server.
NOT_FOUND = (r"curl: \(22\) The requested URL returned error: 404\n"
             r"wget: http://\S+:\nwget: [-0-9: ]+ERROR 404: File not found\.\n")
FAILED_DOWNLOAD = "Error: Failed to download update.\n"
NEW_BINARY = {v: b"#!/bin/sh\necho velmor %s\n" % v.encode() for v in (LATEST, OLDER)}
PKG_BYTES = b"macOS installer package " + LATEST.encode()
EXE_BYTES = b"MZ windows release " + LATEST.encode()

SUDO_STUB = """#!/bin/sh
# Stands in for sudo: records what it was asked to run, where, and the mode
# of the velmor there; runs nothing.
{ printf 'cwd=%%s\\n' "$(pwd -P)"; printf 'mode=%%s\\n' "$(stat -c %%a velmor 2>/dev/null)"
  for a in "$@"; do printf 'arg=%%s\\n' "$a"; done; } >> '%s'
case "$SUDO_STUB" in
  fail) echo "sudo: 3 incorrect password attempts" >&2; exit 1 ;;
  sleep) exec sleep 30 ;;
esac
exit 0
"""


def release_tarball(content, mode=0o755):
    return tarball(("velmor", tarfile.REGTYPE, content, mode))


def tarball(*members):
    """A gzip-compressed tar of (name, type, content or link target, mode)."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as tar:
        for name, kind, data, mode in members:
            info = tarfile.TarInfo(name)
            info.type = kind
            info.mode = mode
            if kind in (tarfile.SYMTYPE, tarfile.LNKTYPE):
                info.linkname = data
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data) if data else None)
    return buf.getvalue()


def build_variant(platform):
    return velmor_http.build_variant(velmor_http.options, os.path.join(WORK, "velmor-" + platform),
                                     SERVER.base, platform, NET_TIMEOUT, MAX_DOWNLOAD)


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

    def argv(self, platform, target):
        return [VARIANTS[platform], "-u"] + ([target] if target is not None else [])

    def env(self, path=None, sudo=None):
        env = velmor_http.clean_env(path or STUB_PATH)
        if sudo is not None:
            env["SUDO_STUB"] = sudo
        return env

    def update(self, platform="linux", target=None, path=None, sudo=None):
        return velmor_http.run(self.argv(platform, target), self.cwd, self.env(path, sudo))

    def watched(self, platform="linux", target=None, sudo=None):
        return velmor_http.Watched(self.argv(platform, target), self.cwd, self.env(sudo=sudo))

    def sudo_log(self):
        """Each call of the stand-in: (working directory, mode of velmor
        there or "", arguments)."""
        if not os.path.exists(SUDO_LOG):
            return []
        calls = []
        with open(SUDO_LOG) as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                if key == "cwd":
                    calls.append((value, "", []))
                elif key == "mode":
                    calls[-1] = calls[-1][:1] + (value,) + calls[-1][2:]
                else:
                    calls[-1][2].append(value)
        return calls

    def sudo_calls(self):
        """Each call of the stand-in: (working directory, arguments)."""
        return [(cwd, args) for cwd, _, args in self.sudo_log()]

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

    def check_query_failed(self, status, out, err, reason):
        """The version query failed and the update stopped there: curl's
        reason (a pattern) on standard error, then the two lines."""
        self.assertEqual(out, b"Checking for updates...\n")
        self.assertRegex(err.decode(), r"\A%s\n%s\Z" % (reason, re.escape(CANNOT_FETCH.decode())))
        self.assertEqual(status, 1)
        self.assertEqual(self.leftovers(), set())
        self.assertEqual(self.sudo_calls(), [])

    def check_step_failed(self, proc, release, error, sudo_called, step="Extracting..."):
        """The update got through the download and stopped at an install
        step: no "Installation complete!", its error on standard error, the
        private directory gone."""
        lines = proc.stdout.decode().split("\n")
        self.assertEqual(lines[-2:], [step, ""], proc.stdout)
        self.assertTrue(lines[-3].startswith("Downloaded to: /tmp/velmor-update-"), proc.stdout)
        self.assertRegex(proc.stderr.decode(), error)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(len(self.sudo_calls()), 1 if sudo_called else 0)
        self.assertEqual(self.holding(release), [])

    def holding(self, release):
        """Private directories made since fresh() that still hold the
        release or a part of it."""
        found = []
        for d in private_dirs() - self.dirs_before:
            try:
                if any(n.startswith(release) for n in os.listdir(d)):
                    found.append(d)
            except OSError:
                pass
        return found

    def serve_release(self, data):
        """Puts a release of a version of its own on the server; returns
        the version and the release file name."""
        version = "9.0.0-" + uuid.uuid4().hex[:8]
        release = "Velmor-%s.tar.gz" % version
        path = os.path.join(SERVER.root, "download", "deb", release)
        write(path, data)
        self.addCleanup(os.remove, path)
        return version, release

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
            "line ends up to the limit": LATEST.encode() + b"\n" * (MAX_VERSION_TEXT - len(LATEST)),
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
        self.assertRegex(proc.stderr.decode(), r"\A%s%s\Z" % (NOT_FOUND, FAILED_DOWNLOAD))
        self.assertEqual(proc.returncode, 1)
        self.assertIn("/download/deb/Velmor-%s.tar.gz" % version, SERVER.paths())

    def test_unusable_latest_version_stops_before_download(self):
        # A text arrived, but it is not a version.
        cases = {
            "junk up to the limit": b"x<" * (MAX_VERSION_TEXT // 2),
            "101 characters": b"a" * 101 + b"\n",
            "blank inside": b"2.5.0 beta\n",
            "shell characters": b"2.5.0;true\n",
            "path characters": b"../../etc\n",
            "empty": b"\r\n",
        }
        for label, body in cases.items():
            with self.subTest(label):
                self.fresh()
                SERVER.overrides["/download/version.txt"] = (200, body)
                self.check_refused(self.update(), self.head(""))

    def test_failed_version_query_without_target(self):
        # No text arrived: an error status (whatever its body), a text over
        # the limit, no server at all. It is never told as an invalid version.
        over = "%s is larger than the limit of 1024 bytes; nothing of it was kept\\." % re.escape(
            SERVER.url("/download/version.txt"))
        cases = [
            ("404 with a version-like body", (404, LATEST.encode()),
             r"curl: \(22\) The requested URL returned error: 404"),
            ("one byte over the limit", (200, LATEST.encode() + b"\n" * (MAX_VERSION_TEXT + 1 - len(LATEST))),
             "Error: " + over),
            ("a long run of line ends", (200, LATEST.encode() + b"\n" * 300000), "Error: " + over),
        ]
        for label, override, reason in cases:
            with self.subTest(label):
                self.fresh()
                SERVER.overrides["/download/version.txt"] = override
                proc = self.update()
                self.check_query_failed(proc.returncode, proc.stdout, proc.stderr, reason)
                self.assertEqual(SERVER.paths(), ["/download/version.txt"])

    def test_version_query_faults_are_bounded(self):
        # Each case on its own path, all at once: the endless text must end
        # at the limit with velmor's memory small, the silent server within
        # the timeout.
        over = "Error: %s is larger than the limit of 1024 bytes; nothing of it was kept\\."
        cases = {"endless": over, "silent": "curl: \\(28\\) .*|curl: received nothing .*"}
        runs = {}
        for fault in cases:
            SERVER.faults["/download/version.txt"] = fault
            runs[fault] = self.watched()
            self.assertTrue(SERVER.wait_for_request("/download/version.txt"))
            SERVER.reset()
        for fault, run in runs.items():
            with self.subTest(fault):
                status, out, err, seconds, peak_kib = run.wait()
                reason = cases[fault] % re.escape(SERVER.url("/download/version.txt")) \
                    if "%s" in cases[fault] else cases[fault]
                self.check_query_failed(status, out, err, reason)
                self.assertLess(seconds, QUERY_BOUND)
                self.assertTrue(run.session_is_empty(), "a program outlived velmor")
                # velmor's own peak: a few MiB (about 12 in a sanitizer
                # build), where a buffer that grows with the text would
                # reach hundreds of MiB in that time.
                self.assertGreater(peak_kib, 0)  # it was measured
                self.assertLess(peak_kib, 32 << 10)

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
        self.assertRegex(proc.stderr.decode(), r"\A%s%s\Z" % (NOT_FOUND, FAILED_DOWNLOAD))
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(SERVER.paths()[0], "/download/version.txt")
        self.assertIn("/download/deb/Velmor-%s.tar.gz" % target, SERVER.paths())
        self.assertEqual(self.leftovers("Velmor-%s.tar.gz" % target), set())
        self.assertFalse(os.path.lexists("/tmp/Velmor-%s.tar.gz" % target))
        self.assertEqual(self.sudo_calls(), [])

    def test_failed_install_steps_stop_the_update(self):
        not_plain = (r"\AError: The release archive holds no regular file named velmor; "
                     r"nothing was installed\.\n\Z")
        other = ("other", tarfile.REGTYPE, b"#!/bin/sh\n", 0o755)
        cases = [
            # label, archive, stand-in sudo, standard error, sudo called
            ("not a tar file", b"no archive at all\n", None,
             r"\AError: Extracting the release failed: tar exited with status 2\.\n(tar|gzip): ", False),
            ("no velmor", tarball(other), None, not_plain, False),
            ("velmor a symbolic link", tarball(("velmor", tarfile.SYMTYPE, "/etc/passwd", 0o777)), None,
             not_plain, False),
            ("velmor a directory", tarball(("velmor", tarfile.DIRTYPE, b"", 0o755),
                                           ("velmor/velmor", tarfile.REGTYPE, b"x", 0o755)), None,
             not_plain, False),
            ("velmor a named pipe", tarball(("velmor", tarfile.FIFOTYPE, b"", 0o755)), None, not_plain, False),
            ("velmor a hard link", tarball(other, ("velmor", tarfile.LNKTYPE, "other", 0o755)), None,
             not_plain, False),
            ("sudo fails", release_tarball(NEW_BINARY[LATEST]), "fail",
             r"\Asudo: 3 incorrect password attempts\n"
             r"Error: Copying velmor to /usr/local/bin/ failed: sudo cp exited with status 1\.\n\Z", True),
        ]
        for label, archive, sudo, error, sudo_called in cases:
            with self.subTest(label):
                self.fresh()
                version, release = self.serve_release(archive)
                self.check_step_failed(self.update(target=version, sudo=sudo), release, error, sudo_called)

    def test_failed_package_install_stops_the_update(self):
        proc = self.update("macos", sudo="fail")
        self.check_step_failed(proc, "Velmor-%s.pkg" % LATEST,
                               r"\Asudo: 3 incorrect password attempts\n"
                               r"Error: Installing the package failed: sudo installer exited with status 1\.\n\Z",
                               True, step="Installing package...")

    def test_installed_velmor_is_executable_and_writable_by_its_owner_only(self):
        for mode in (0o600, 0o4777):
            with self.subTest(mode=oct(mode)):
                self.fresh()
                version, _ = self.serve_release(release_tarball(NEW_BINARY[LATEST], mode))
                proc = self.update(target=version)
                self.assertEqual(proc.returncode, 0, proc)
                self.assertEqual([mode for _, mode, _ in self.sudo_log()], ["755"])
                self.created |= private_dirs() - self.dirs_before

    def test_release_over_the_limit(self):
        # Exactly the limit is a release (tar then fails on it); a byte more,
        # or an endless body, is stopped and nothing of it kept.
        cases = [("exactly the limit", b"x" * MAX_DOWNLOAD, False),
                 ("one byte over", b"x" * (MAX_DOWNLOAD + 1), True),
                 ("endless", None, True)]
        for label, data, refused in cases:
            with self.subTest(label):
                self.fresh()
                version, release = self.serve_release(data or b"")
                if data is None:
                    SERVER.faults["/download/deb/" + release] = "endless"
                proc = self.update(target=version)
                address = SERVER.url("/download/deb/" + release)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(self.holding(release), [])
                if refused:
                    self.assertEqual(proc.stderr.decode(),
                                     "Error: %s is larger than the limit of %d bytes; nothing of it was kept.\n"
                                     "Error: Failed to download update.\n" % (address, MAX_DOWNLOAD))
                    self.assertTrue(proc.stdout.decode().endswith("Downloading: %s\n" % address))
                else:
                    self.assertRegex(proc.stderr.decode(), r"\AError: Extracting the release failed: tar")
                # The other program is not asked for the same body again.
                self.assertEqual(SERVER.paths(), ["/download/version.txt", "/download/deb/" + release])

    def test_interrupts_end_the_update_and_clean_up(self):
        # Side by side, each on a path of its own: a signal in the install
        # step, in the release's download and in the version query. Each
        # gets its signal well within the network timeout of its start.
        version, release = self.serve_release(release_tarball(NEW_BINARY[LATEST]))
        slow_version, slow_release = self.serve_release(b"")
        SERVER.faults["/download/deb/" + slow_release] = "trickle"
        runs = [("sudo cp", signal.SIGTERM, self.watched(target=version, sudo="sleep")),
                ("download", signal.SIGINT, self.watched(target=slow_version))]
        self.assertTrue(SERVER.wait_for_request("/download/deb/" + slow_release))
        end = time.monotonic() + 10
        while not os.path.exists(SUDO_LOG) and time.monotonic() < end:
            time.sleep(0.02)
        self.assertTrue(os.path.exists(SUDO_LOG))
        SERVER.reset()  # the trickle goes on; the version query is asked anew
        SERVER.faults["/download/version.txt"] = "silent"
        runs.append(("version query", signal.SIGHUP, self.watched()))
        self.assertTrue(SERVER.wait_for_request("/download/version.txt"))
        time.sleep(0.2)  # the partial release is on disk, sleep has started
        for label, sig, run in reversed(runs):
            with self.subTest(label):
                sent = time.monotonic()
                run.signal(sig)
                status, out, err, seconds, _ = run.wait()
                self.assertLess(run.started + seconds - sent, 1.0)  # to velmor's own end
                self.assertEqual(status, -sig, err)
                self.assertTrue(run.session_is_empty(), "a program outlived velmor")
        self.assertEqual(self.holding(release), [])
        self.assertEqual(self.holding(slow_release), [])
        self.assertEqual(len(self.sudo_calls()), 1)

    def test_version_query_that_cannot_start(self):
        # Only the stand-in on PATH: there is no curl to ask.
        proc = self.update(path=BIN_DIR)
        self.check_query_failed(proc.returncode, proc.stdout, proc.stderr, "curl: could not be started")
        self.assertEqual(SERVER.paths(), [])

    def test_failed_version_query_with_target_goes_on(self):
        # The version asked for does not need the latest one: the failure
        # is told and the update goes on with an empty latest version.
        os.rename(os.path.join(SERVER.root, "download", "version.txt"),
                  os.path.join(WORK, "version.txt"))
        self.addCleanup(os.rename, os.path.join(WORK, "version.txt"),
                        os.path.join(SERVER.root, "download", "version.txt"))
        release = "Velmor-%s.tar.gz" % OLDER
        proc = self.update(target=OLDER)
        self.assertEqual(proc.stderr, b"curl: (22) The requested URL returned error: 404\n"
                         b"Warning: Cannot fetch version information; going on with the version asked for.\n")
        lines = proc.stdout.decode().split("\n")
        self.assertEqual(lines[:6] + lines[7:], self.head("", OLDER) + [
            "Downloading: " + SERVER.url("/download/deb/" + release),
            "Extracting...", "Installation complete!", ""])
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(len(self.sudo_calls()), 1)
        self.created |= private_dirs() - self.dirs_before




if __name__ == "__main__":
    velmor_http.variant_test_main(__doc__)
