#!/usr/bin/env python3
"""velmor -u against a local download server.

velmor is linked again for linux, macos and windows, with the download
server pointing at a local HTTP server, a network timeout of 2 s, a size
limit of 4 MiB and, for linux, an install directory in this run's private
folder; and once more as a packaged build that does not update itself.
curl, wget, tar, install and mv are the real programs, and the releases hold
real programs: velmor itself, and small ones built here that print a version,
crash, print nothing, never end or never stop printing. Only sudo is
replaced, by a script first on PATH that records its arguments (with the
owner and mode of each file among them) and runs the command as it is;
SUDO_STUB=fail makes it fail, SUDO_STUB=sleep makes it wait and
SUDO_STUB=fsize=N runs the command with a file size limit of N blocks of
512 bytes. The macOS installer is recorded, not run.
"""

import glob
import hashlib
import io
import os
import re
import resource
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
VARIANTS = {}      # platform name (or "packaged") -> path of the velmor built for it
SUDO_LOG = None
BIN_DIR = None     # holds the stand-in sudo
STUB_PATH = None   # PATH with the stand-in sudo first
INSTALL_DIR = None  # the linux variant's install directory
PROGRAMS = {}      # behaviour -> bytes of a small program built here

CURRENT = "Re+4.0.1-Release(ryn+1.0.100+fix)"
LATEST = "2.5.0"
OLDER = "2.4.1"
NO_VALID_VERSION = (b"Error: No valid version to install "
                    b"(1 to 100 letters, digits, '.', '-', '_' or '+').\n")
CANNOT_FETCH = b"Error: Cannot fetch version information.\nPlease check your internet connection.\n"
PACKAGED = (b"Error: This velmor is managed by the system's package manager; velmor -u does not replace it.\n"
            b"Update it with the package manager (Debian, Ubuntu: sudo apt update && "
            b"sudo apt install --only-upgrade velmor).\n")
NET_TIMEOUT = 2          # seconds, compiled into every variant
MAX_DOWNLOAD = 16 << 20  # bytes of a release, the same: room for velmor itself, sanitized too
MAX_VERSION_TEXT = 1024
MAX_RELEASE_PROGRAM = 256 << 20  # bytes of the velmor in a release
TRY_RUN_SECONDS = 10     # the new program's time to print its version
# A failure by timeout: curl's own limit, or at worst the backstop three seconds
# later, plus room for a loaded machine.
QUERY_BOUND = NET_TIMEOUT + 3 + 2
# What both programs say of a release that is not on the server.
NOT_FOUND = (r"curl: \(22\) The requested URL returned error: 404\n"
             r"wget: http://\S+:\nwget: [-0-9: ]+ERROR 404: File not found\.\n")
FAILED_DOWNLOAD = "Error: Failed to download update.\n"
NEW_BINARY = {}  # version -> the program its release holds
OLD_PROGRAM = b"the installed velmor before the update\n"
PKG_BYTES = b"macOS installer package " + LATEST.encode()
EXE_BYTES = b"MZ windows release " + LATEST.encode()

SUDO_STUB = """#!/bin/sh
# Stands in for sudo: records what it was asked to run, with the owner and
# mode of each file named, then runs it as it is.
{ echo call; for a in "$@"; do printf 'arg=%%s\\n' "$a"
    if [ -f "$a" ]; then printf 'file=%%s\\n' "$(stat -c '%%u %%a' -- "$a")"; fi; done; } >> '%s'
case "$SUDO_STUB" in
  fail) echo "sudo: 3 incorrect password attempts" >&2; exit 1 ;;
  sleep) exec sleep 30 ;;
  fsize=*) ulimit -f "${SUDO_STUB#fsize=}" ;;
esac
[ "$1" = installer ] && exit 0  # macOS only
exec "$@"
"""

# Small stand-ins for a release's program, one per behaviour, all real
# programs for this machine.
PROGRAM_SOURCE = r"""
#include <csignal>
#include <cstdio>
#include <unistd.h>
int main() {
#if defined(VERSION)
  std::puts("Velmor " VERSION);
  std::puts("A simple interpreted programming language");
#elif defined(CRASH)
  std::raise(SIGSEGV);
#elif defined(HANG)
  for (;;) pause();
#elif defined(CHATTER)
  for (;;) std::puts("Velmor 2.5.0");
#endif
  return 0;
}
"""
PROGRAM_FLAGS = {"older": ['-DVERSION="%s"' % OLDER], "crash": ["-DCRASH"], "silent": [],
                 "hang": ["-DHANG"], "chatter": ["-DCHATTER"]}


def foreign_elf():
    """An ELF header for another machine: aarch64 here, x86-64 elsewhere."""
    machine = 62 if os.uname().machine == "aarch64" else 183
    header = b"\x7fELF\x02\x01\x01" + b"\0" * 9 + (2).to_bytes(2, "little") + machine.to_bytes(2, "little")
    return header + b"\0" * (64 - len(header))


def release_tarball(content, mode=0o755):
    return tarball(("velmor", tarfile.REGTYPE, content, mode))


def tarball(*members, uid=0):
    """A gzip-compressed tar of (name, type, content or link target, mode),
    owned by uid."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as tar:
        for name, kind, data, mode in members:
            info = tarfile.TarInfo(name)
            info.type = kind
            info.mode = mode
            info.uid = info.gid = uid
            if kind in (tarfile.SYMTYPE, tarfile.LNKTYPE):
                info.linkname = data
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data) if data else None)
    return buf.getvalue()


def sparse_tarball(size):
    """A release whose velmor is a file of `size` bytes, all of it a hole:
    a few hundred bytes of archive, made by GNU tar."""
    folder = tempfile.mkdtemp(dir=WORK)
    with open(os.path.join(folder, "velmor"), "wb") as f:
        f.truncate(size)
    out = os.path.join(folder, "release.tar.gz")
    subprocess.run(["tar", "-C", folder, "--sparse", "-czf", out, "velmor"], check=True)
    with open(out, "rb") as f:
        data = f.read()
    shutil.rmtree(folder)
    return data


def build_variant(platform, self_update=True):
    name = platform if self_update else "packaged"
    return velmor_http.build_variant(velmor_http.options, os.path.join(WORK, "velmor-" + name),
                                     SERVER.base, platform, NET_TIMEOUT, MAX_DOWNLOAD,
                                     install_dir=INSTALL_DIR, self_update=self_update)


def build_programs():
    source = os.path.join(WORK, "program.cpp")
    with open(source, "w") as f:
        f.write(PROGRAM_SOURCE)
    for name, flags in PROGRAM_FLAGS.items():
        out = os.path.join(WORK, "program-" + name)
        subprocess.run([velmor_http.options.cxx, "-O1"] + flags + [source, "-o", out], check=True, timeout=240)
        with open(out, "rb") as f:
            PROGRAMS[name] = f.read()


def sha(data):
    return hashlib.sha256(data).hexdigest()


def setUpModule():
    global SERVER, WORK, SUDO_LOG, STUB_PATH, BIN_DIR, INSTALL_DIR
    WORK = tempfile.mkdtemp(prefix="velmor-uptest-")
    try:
        INSTALL_DIR = os.path.join(WORK, "install")
        os.mkdir(INSTALL_DIR)
        build_programs()
        with open(velmor_http.options.velmor, "rb") as f:
            NEW_BINARY[LATEST] = f.read()
        NEW_BINARY[OLDER] = PROGRAMS["older"]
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
        VARIANTS["packaged"] = build_variant("linux", self_update=False)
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

    def fresh(self, installed=OLD_PROGRAM):
        """A clean slate for one run: no requests, no sudo calls, a new
        working directory, the private directories counted anew, and the
        install directory holding nothing but the installed velmor."""
        SERVER.reset()
        if os.path.exists(SUDO_LOG):
            os.remove(SUDO_LOG)
        self.cwd = tempfile.mkdtemp(prefix="cwd-", dir=WORK)
        self.dirs_before = private_dirs()
        for name in os.listdir(INSTALL_DIR):
            os.remove(os.path.join(INSTALL_DIR, name))
        self.installed = os.path.join(INSTALL_DIR, "velmor")
        write(self.installed, installed)
        os.chmod(self.installed, 0o755)

    def argv(self, platform, target):
        return [VARIANTS[platform], "-u"] + ([target] if target is not None else [])

    def env(self, path=None, sudo=None):
        env = velmor_http.clean_env(path or STUB_PATH)
        if sudo is not None:
            env["SUDO_STUB"] = sudo
        return env

    def update(self, platform="linux", target=None, path=None, sudo=None, program=None, max_file=None):
        """One run of velmor -u; `program` runs another copy of the
        variant, `max_file` bounds the size of every file it and its
        children write (RLIMIT_FSIZE)."""
        argv = self.argv(platform, target)
        if program is not None:
            argv[0] = program
        if max_file is None:
            return velmor_http.run(argv, self.cwd, self.env(path, sudo))

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (max_file, max_file))
        return subprocess.run(argv, cwd=self.cwd, env=self.env(path, sudo), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=velmor_http.RUN_TIMEOUT, preexec_fn=limit)

    def watched(self, platform="linux", target=None, sudo=None):
        return velmor_http.Watched(self.argv(platform, target), self.cwd, self.env(sudo=sudo))

    def sudo_log(self):
        """Each call of the stand-in: (arguments, {file argument: "uid
        mode"})."""
        if not os.path.exists(SUDO_LOG):
            return []
        calls = []
        with open(SUDO_LOG) as f:
            for line in f.read().splitlines():
                key, _, value = line.partition("=")
                if key == "call":
                    calls.append(([], {}))
                elif key == "arg":
                    calls[-1][0].append(value)
                else:
                    calls[-1][1][calls[-1][0][-1]] = value
        return calls

    def sudo_calls(self):
        """The arguments of each call of the stand-in."""
        return [args for args, _ in self.sudo_log()]

    def replacing(self, directory):
        """The calls that put the new velmor in place: a copy beside the
        old one under a name of this update's own, then a rename."""
        new = os.path.join(INSTALL_DIR, ".velmor.new-" + directory.rsplit("-", 1)[1])
        return [["install", "-m", "0755", "--", directory + "/program/velmor", new],
                ["mv", "-f", "-T", "--", new, os.path.join(INSTALL_DIR, "velmor")]]

    def check_installed(self, content):
        """The install directory holds the new velmor alone: its bytes,
        mode 0755, owned by whoever ran the copy (the stand-in runs it as
        this user)."""
        self.assertEqual(os.listdir(INSTALL_DIR), ["velmor"])
        with open(self.installed, "rb") as f:
            self.assertEqual(sha(f.read()), sha(content))
        info = os.stat(self.installed)
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o755)
        self.assertEqual(info.st_uid, os.geteuid())

    def check_unchanged(self, content=OLD_PROGRAM):
        self.assertEqual(os.listdir(INSTALL_DIR), ["velmor"])
        with open(self.installed, "rb") as f:
            self.assertEqual(sha(f.read()), sha(content))

    def check_no_private_dir(self, *outputs):
        """Nothing of these runs' updates is left in /tmp. A run names its
        private directory once its download is done ("Downloaded to:"), and
        that directory must be gone; so another velmor -u running meanwhile
        (a suite of another build, say) plays no part. A run stopped before
        that line is checked by its release's name (holding, leftovers).
        Gives the directories named."""
        named = set()
        for out in outputs:
            text = out.decode() if isinstance(out, bytes) else out
            named |= set(re.findall(r"^Downloaded to: (/tmp/velmor-update-[A-Za-z0-9]{6})/", text, re.M))
        for directory in named:
            self.assertFalse(os.path.lexists(directory), directory)
        return named

    def head(self, latest, target=None, platform="linux"):
        lines = ["Checking for updates...", "Current version: " + CURRENT,
                 "Latest version: " + latest]
        if target is not None:
            lines.append("Target version specified: " + target)
        return lines + ["Detected OS: " + platform]

    def check_downloaded(self, proc, head, address, release, kept=False):
        """The run got through the download: stdout starts with `head` and
        the download lines; returns the private directory and the rest of
        stdout. Only a release that no step installs is kept in it."""
        self.assertEqual(proc.stderr, b"")
        lines = proc.stdout.decode().split("\n")
        n = len(head)
        self.assertEqual(lines[:n + 1], head + ["Downloading: " + address])
        m = re.fullmatch(r"Downloaded to: (/tmp/velmor-update-[A-Za-z0-9]{6})/(.*)", lines[n + 1])
        self.assertIsNotNone(m, lines[n + 1])
        directory = m.group(1)
        self.assertEqual(m.group(2), release)
        if not kept:
            self.assertEqual(self.check_no_private_dir(proc.stdout), {directory})
            return directory, lines[n + 2:]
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

    def check_step_failed(self, proc, error, sudo_calls, step="Extracting...", installed=OLD_PROGRAM):
        """The update got through the download and stopped at an install
        step: no "Installation complete!", its error on standard error, the
        installed velmor as it was, the private directory gone."""
        lines = proc.stdout.decode().split("\n")
        self.assertEqual(lines[-2:], [step, ""], proc.stdout)
        self.assertTrue(lines[-3].startswith("Downloaded to: /tmp/velmor-update-"), proc.stdout)
        self.assertRegex(proc.stderr.decode(), error)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual([args[0] for args in self.sudo_calls()], sudo_calls)
        self.check_unchanged(installed)
        self.assertEqual(len(self.check_no_private_dir(proc.stdout)), 1, proc.stdout)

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
                    proc, self.head(LATEST, platform=platform), address, release, kept=platform == "windows")
                self.assertEqual(rest, install_lines + ["Installation complete!", ""])
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(SERVER.paths(),
                                 ["/download/version.txt", "/download/%s/%s" % (folder, release)])
                file = os.path.join(directory, release)
                calls = self.sudo_calls()
                if platform == "linux":
                    self.assertEqual(calls, self.replacing(directory))
                    self.check_installed(NEW_BINARY[LATEST])
                    ran = subprocess.run([self.installed, "-v"], cwd=self.cwd, stdout=subprocess.PIPE)
                    self.assertEqual(ran.stdout.decode().split("\n")[0], "Velmor " + CURRENT)
                    continue
                self.check_unchanged()
                if platform == "macos":
                    self.assertEqual(calls, [["installer", "-pkg", file, "-target", "/"]])
                else:
                    self.assertEqual(calls, [])
                    self.assertEqual(os.listdir(directory), [release])
                    with open(file, "rb") as f:
                        self.assertEqual(f.read(), content)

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
                self.assertEqual(self.sudo_calls(), self.replacing(directory))
                self.check_installed(NEW_BINARY[target])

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

    def test_endless_version_text_is_cut_at_its_limit(self):
        # The text is stopped at the byte past the limit, with velmor's
        # memory small: the server got out no more than the socket buffers
        # hold, where reading on to the end would take all it has to send.
        SERVER.faults["/download/version.txt"] = "endless"
        run = self.watched()
        status, out, err, _, peak_kib = run.wait()
        over = "Error: %s is larger than the limit of 1024 bytes; nothing of it was kept\\." % re.escape(
            SERVER.url("/download/version.txt"))
        self.check_query_failed(status, out, err, over)
        self.assertTrue(run.session_is_empty(), "a program outlived velmor")
        # velmor's own peak: a few MiB (about 12 in a sanitizer build).
        self.assertGreater(peak_kib, 0)  # it was measured
        self.assertLess(peak_kib, 32 << 10)
        end = time.monotonic() + 10
        while not SERVER.answered() and time.monotonic() < end:
            time.sleep(0.02)
        [(path, sent)] = SERVER.answered()
        self.assertEqual(path, "/download/version.txt")
        self.assertLess(sent, velmor_http.ENDLESS_CAP // 8)

    def test_silent_version_server_fails_within_the_timeout(self):
        SERVER.faults["/download/version.txt"] = "silent"
        run = self.watched()
        status, out, err, seconds, _ = run.wait()
        self.check_query_failed(status, out, err, "curl: \\(28\\) .*|curl: received nothing .*")
        self.assertLess(seconds, QUERY_BOUND)
        self.assertTrue(run.session_is_empty(), "a program outlived velmor")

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

    def test_running_installed_copy_replaces_itself(self):
        # The velmor that runs is the installed one: a copy into it would
        # fail ("Text file busy"), a rename over it does not.
        with open(VARIANTS["linux"], "rb") as f:
            old = f.read()
        self.fresh(installed=old)
        proc = self.update(program=self.installed)
        release = "Velmor-%s.tar.gz" % LATEST
        directory, rest = self.check_downloaded(proc, self.head(LATEST),
                                                SERVER.url("/download/deb/" + release), release)
        self.assertEqual(rest, ["Extracting...", "Installation complete!", ""])
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(self.sudo_calls(), self.replacing(directory))
        self.assertNotEqual(sha(old), sha(NEW_BINARY[LATEST]))
        self.check_installed(NEW_BINARY[LATEST])
        ran = subprocess.run([self.installed, "-v"], cwd=self.cwd, stdout=subprocess.PIPE)
        self.assertEqual(ran.returncode, 0)
        self.assertEqual(ran.stdout.decode().split("\n")[0], "Velmor " + CURRENT)

    def test_failed_copy_leaves_the_old_program_whole(self):
        # The copy breaks off half-way: on a full disk (a small tmpfs as
        # the install directory, when this runs as root) and at a file size
        # limit. The old program still runs, and nothing of the new one is
        # left beside it.
        with open(VARIANTS["linux"], "rb") as f:
            old = f.read()
        copying = "Error: Copying velmor to %s/ failed: sudo install " % re.escape(INSTALL_DIR)
        unchanged = r"The installed velmor is unchanged\.\n\Z"
        cases = [("full disk", None,
                  r"\Ainstall: error writing .*: No space left on device\n" + copying + r"exited with status 1\.\n"),
                 ("file size limit", "fsize=2048", r"\A" + copying + r"was ended by signal %d\.\n" % signal.SIGXFSZ)]
        for label, sudo, error in cases:
            with self.subTest(label):
                if sudo is None:
                    size = len(old) + (512 << 10)
                    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=755" % size, "tmpfs",
                                              INSTALL_DIR], stderr=subprocess.PIPE)
                    if mounted.returncode != 0:
                        self.skipTest("a small tmpfs cannot be mounted here (needs root): %s" %
                                      mounted.stderr.decode().strip())
                    self.addCleanup(subprocess.run, ["umount", INSTALL_DIR], stderr=subprocess.DEVNULL)
                self.fresh(installed=old)
                proc = self.update(program=self.installed, sudo=sudo)
                self.check_step_failed(proc, error + unchanged, ["install"], installed=old)
                ran = subprocess.run([self.installed, "-v"], cwd=self.cwd, stdout=subprocess.PIPE)
                self.assertEqual(ran.stdout.decode().split("\n")[0], "Velmor " + CURRENT)
                if sudo is None:
                    subprocess.run(["umount", INSTALL_DIR], check=True)

    def test_failed_install_steps_stop_the_update(self):
        not_plain = (r"\AError: The release archive holds no single regular file named velmor; "
                     r"nothing was installed\.\n\Z")
        other = ("other", tarfile.REGTYPE, b"#!/bin/sh\n", 0o755)
        program = ("velmor", tarfile.REGTYPE, NEW_BINARY[OLDER], 0o755)
        cases = [
            # label, archive, stand-in sudo, standard error, sudo calls
            ("not a tar file", b"no archive at all\n", None,
             r"\AError: Extracting the release failed: tar exited with status 2\.\n(tar|gzip): ", []),
            ("no velmor", tarball(other), None, not_plain, []),
            ("velmor a symbolic link", tarball(("velmor", tarfile.SYMTYPE, "/etc/passwd", 0o777)), None,
             not_plain, []),
            ("velmor a directory of mode 000", tarball(("velmor", tarfile.DIRTYPE, b"", 0o000),
                                                       ("velmor/velmor", tarfile.REGTYPE, b"x", 0o755)), None,
             not_plain, []),
            ("velmor a named pipe", tarball(("velmor", tarfile.FIFOTYPE, b"", 0o755)), None, not_plain, []),
            ("velmor a hard link", tarball(other, ("velmor", tarfile.LNKTYPE, "other", 0o755)), None,
             not_plain, []),
            ("velmor twice", tarball(program, ("./velmor", tarfile.REGTYPE, b"#!/bin/sh\n", 0o755)), None,
             not_plain, []),
            ("a link after velmor", tarball(program, ("velmor", tarfile.SYMTYPE, "/etc/passwd", 0o777)), None,
             not_plain, []),
            ("sudo fails", release_tarball(NEW_BINARY[OLDER]), "fail",
             r"\Asudo: 3 incorrect password attempts\n"
             r"Error: Copying velmor to %s/ failed: sudo install exited with status 1\.\n"
             r"The installed velmor is unchanged\.\n\Z" % re.escape(INSTALL_DIR), ["install"]),
        ]
        for label, archive, sudo, error, calls in cases:
            with self.subTest(label):
                self.fresh()
                version, _ = self.serve_release(archive)
                self.check_step_failed(self.update(target=version, sudo=sudo), error, calls)

    def test_programs_that_do_not_run_here_are_refused(self):
        # The new velmor is run once, in the private directory (its .ryn
        # goes with it), before it is installed.
        foreign = "Error: The release's velmor is not a program for this machine; nothing was installed.\n"
        cases = [
            ("a text file", b"Velmor 2.5.0\n", foreign),
            ("a script", b"#!/bin/sh\necho Velmor 2.5.0\n", foreign),
            ("a program for another machine", foreign_elf(), foreign),
            ("a program that crashes", PROGRAMS["crash"], "it was ended by signal %d" % signal.SIGSEGV),
            ("a program that prints nothing", PROGRAMS["silent"], "it printed no version line"),
        ]
        for label, content, error in cases:
            with self.subTest(label):
                self.fresh()
                version, _ = self.serve_release(release_tarball(content))
                if not error.startswith("Error"):
                    error = "Error: The release's velmor does not run here: %s; nothing was installed.\n" % error
                self.check_step_failed(self.update(target=version), r"\A%s\Z" % re.escape(error), [])
                self.assertEqual(os.listdir(self.cwd), [".ryn"])  # velmor's own, from its start

    def test_trial_run_is_bounded(self):
        # Side by side: a program that never ends, and one that never stops
        # printing, are stopped and refused.
        cases = {"hang": "it did not end within %d seconds" % TRY_RUN_SECONDS,
                 "chatter": "it printed more than a version"}
        runs = {}
        for name in cases:
            version, _ = self.serve_release(release_tarball(PROGRAMS[name]))
            runs[name] = self.watched(target=version)
        outs = []
        for name, run in runs.items():
            with self.subTest(name):
                status, out, err, _, _ = run.wait()
                outs.append(out)
                self.assertEqual(err.decode(), "Error: The release's velmor does not run here: %s; "
                                               "nothing was installed.\n" % cases[name])
                self.assertEqual(status, 1)
                self.assertTrue(out.decode().endswith("Extracting...\n"), out)
                self.assertTrue(run.session_is_empty(), "the new program outlived velmor")
        self.assertEqual(self.sudo_calls(), [])
        self.check_unchanged()
        self.assertEqual(len(self.check_no_private_dir(*outs)), len(runs))

    def test_packaged_build_does_not_update(self):
        for target in (None, LATEST):
            with self.subTest(target=target):
                self.fresh()
                proc = self.update("packaged", target=target)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (1, b"", PACKAGED))
                self.assertEqual(SERVER.paths(), [])
                self.assertEqual(self.sudo_calls(), [])
                self.check_unchanged()

    def test_failed_package_install_stops_the_update(self):
        proc = self.update("macos", sudo="fail")
        self.check_step_failed(proc,
                               r"\Asudo: 3 incorrect password attempts\n"
                               r"Error: Installing the package failed: sudo installer exited with status 1\.\n\Z",
                               ["installer"], step="Installing package...")

    def test_only_the_program_leaves_the_archive_owned_by_us(self):
        # Whatever owner and mode the archive gives velmor (stored as
        # "velmor" or as "./velmor"), the copy that is tried and installed
        # is ours, and the installed one has mode 0755; nothing else of the
        # archive is extracted, not even a directory of mode 000.
        locked = [("locked/", tarfile.DIRTYPE, b"", 0o000), ("locked/inside", tarfile.REGTYPE, b"x", 0o644)]
        cases = [("velmor", 0o600, 0, []), ("./velmor", 0o4777, 1234, []), ("./velmor", 0o000, 1234, []),
                 ("velmor", 0o755, 0, locked)]
        for name, mode, uid, more in cases:
            with self.subTest(name=name, mode=oct(mode), uid=uid, more=bool(more)):
                self.fresh()
                members = [(name, tarfile.REGTYPE, NEW_BINARY[LATEST], mode)] + more
                version, _ = self.serve_release(tarball(*members, uid=uid))
                proc = self.update(target=version)
                self.assertEqual(proc.returncode, 0, proc)
                args, files = self.sudo_log()[0]
                self.assertEqual(args[0], "install")
                self.assertEqual(files[args[-2]], "%d 700" % os.geteuid())  # the extracted copy
                self.check_installed(NEW_BINARY[LATEST])
                self.assertEqual(len(self.check_no_private_dir(proc.stdout)), 1, proc.stdout)

    def test_huge_program_is_refused_before_it_is_written(self):
        # velmor and its children may write no file over 64 MiB here: a
        # member over the limit, whole or sparse, must be refused from the
        # archive's table of contents, not found too large on disk.
        buf = io.BytesIO()
        with tarfile.open(fileobj=buf, mode="w:gz", compresslevel=1) as tar:
            info = tarfile.TarInfo("velmor")
            info.size = MAX_RELEASE_PROGRAM + 1
            info.mode = 0o755
            tar.addfile(info, io.BytesIO(bytes(info.size)))
        error = (r"\AError: The release's velmor is larger than the limit of %d bytes; "
                 r"nothing was installed\.\n\Z" % MAX_RELEASE_PROGRAM)
        for label, archive in (("whole", buf.getvalue()), ("sparse, 1 TiB", sparse_tarball(1 << 40))):
            with self.subTest(label):
                self.fresh()
                version, _ = self.serve_release(archive)
                self.check_step_failed(self.update(target=version, max_file=64 << 20), error, [])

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
        runs = [("sudo install", signal.SIGTERM, self.watched(target=version, sudo="sleep")),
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
        outs = []
        for label, sig, run in reversed(runs):
            with self.subTest(label):
                sent = time.monotonic()
                run.signal(sig)
                status, out, err, seconds, _ = run.wait()
                outs.append(out)
                self.assertLess(run.started + seconds - sent, 1.0)  # to velmor's own end
                self.assertEqual(status, -sig, err)
                self.assertTrue(run.session_is_empty(), "a program outlived velmor")
        self.assertEqual(self.holding(release), [])
        self.assertEqual(self.holding(slow_release), [])
        self.assertEqual([args[0] for args in self.sudo_calls()], ["install"])
        self.check_unchanged()
        # The run stopped in sudo install had its download done and named its directory.
        self.assertEqual(len(self.check_no_private_dir(*outs)), 1, outs)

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
        self.assertEqual([args[0] for args in self.sudo_calls()], ["install", "mv"])
        self.check_installed(NEW_BINARY[OLDER])


if __name__ == "__main__":
    velmor_http.variant_test_main(__doc__)
