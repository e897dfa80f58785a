#!/usr/bin/env python3
"""-d, -i and ryn against servers that misbehave on purpose.

velmor is linked again with a network timeout of 2 s and a size limit of
256 KiB for -d, so that a dead server costs seconds, and once more with a
deadline of 4 s for a whole download. The slow cases run side by side, each
on a path of its own; every run is in a session of its own, so that a curl
or wget it left running would be found.
"""

import fcntl
import glob
import os
import resource
import shutil
import signal
import stat
import tempfile
import re
import time
import unittest
import uuid
from concurrent.futures import ThreadPoolExecutor

import velmor_http
from velmor_http import write

SERVER = None
WORK = None
VELMOR = None  # the variant
VELMOR_DEADLINE = None  # the variant with a short deadline

NET_TIMEOUT = 2
NET_DEADLINE = 4          # seconds of a whole download, in the second variant
MAX_DOWNLOAD = 256 << 10  # bytes of a file -d fetches
MAX_LIBRARY = 1 << 20     # bytes of a library or package file, whatever the build
# curl, then wget, each failing by its own timeout or at worst by the
# backstop three seconds later, plus room for a loaded machine.
DOWNLOAD_BOUND = 2 * (NET_TIMEOUT + 3) + 2
INTERRUPT_BOUND = 1.0     # seconds from the signal to the end of velmor


def setUpModule():
    global SERVER, WORK, VELMOR, VELMOR_DEADLINE
    # SIGQUIT's default action dumps core: not into the working directories.
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
    WORK = tempfile.mkdtemp(prefix="velmor-faults-")
    try:
        os.mkdir(os.path.join(WORK, "www"))
        SERVER = velmor_http.Server(os.path.join(WORK, "www")).start()
        VELMOR = velmor_http.build_variant(velmor_http.options, os.path.join(WORK, "velmor"), SERVER.base,
                                           net_timeout=NET_TIMEOUT, max_download=MAX_DOWNLOAD)
        VELMOR_DEADLINE = velmor_http.build_variant(
            velmor_http.options, os.path.join(WORK, "velmor-deadline"), SERVER.base,
            net_timeout=NET_TIMEOUT, max_download=MAX_DOWNLOAD, net_deadline=NET_DEADLINE)
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    if SERVER is not None:
        SERVER.stop()
    if WORK is not None:
        shutil.rmtree(WORK, ignore_errors=True)


class Job:
    """One velmor run of a kind (-d, -i or ryn install) in a working
    directory of its own, fetching from a path of its own."""

    def __init__(self, kind, suffix=""):
        self.kind = kind
        self.cwd = tempfile.mkdtemp(prefix="cwd-", dir=WORK)
        tag = uuid.uuid4().hex
        if kind == "ryn":
            self.repository = SERVER.url("/r/%s/" % tag)
            self.path = "/r/%s/pkg.vlp" % tag
            write(os.path.join(self.cwd, ".ryn", "repositories.txt"), self.repository.encode() + b"\n")
            self.argv = [VELMOR, "ryn", "install", "pkg"]
        else:
            self.name = "velmor-fault-%s%s" % (tag, ".vinc" if kind == "-i" else suffix)
            self.path = "/f/" + self.name
            self.argv = [VELMOR, kind, SERVER.url(self.path)]
            if kind == "-i":
                os.mkdir(os.path.join(self.cwd, "inc"))

    def serve(self, data):
        write(os.path.join(SERVER.root, self.path.lstrip("/")), data)
        return self

    def misbehave(self, fault):
        SERVER.faults[self.path] = fault
        return self

    def start(self, path=None, **options):
        """path: the PATH velmor runs with; the options go to Watched."""
        return velmor_http.Watched(self.argv, self.cwd, velmor_http.clean_env(path), **options)

    def run(self):
        return self.start().wait()

    def stdout(self, fetched=True):
        """What this kind of run prints on standard output."""
        address = SERVER.url(self.path)
        if self.kind == "-d":
            text = "Downloading: %s\nSaving to: /tmp/%s\n" % (address, self.name)
            return text + ("Download complete!\n" if fetched else "")
        if self.kind == "-i":
            text = "Installing Velmor library...\nDownloading: %s\nInstalling to: inc/%s\n" % (
                address, self.name)
            return text + ("Library installed successfully!\nUse '&inc<%s>' in your script to include it.\n"
                           % self.name if fetched else "")
        return "正在下载 pkg 从 %s...\n无法找到包 pkg\n" % address

    def failure(self):
        """The last line of a failure on standard error, and the status."""
        return {"-d": ("Download failed!\n", 1), "-i": ("Installation failed!\n", 1), "ryn": ("", 255)}[self.kind]

    def saved(self):
        """Where a successful run leaves the file."""
        if self.kind == "-d":
            return "/tmp/" + self.name
        return os.path.join(self.cwd, "inc" if self.kind == "-i" else ".ryn", self.name if self.kind == "-i" else "pkg.vlp")

    def remove_files(self):
        """Whatever a run, even a faulty one, left in /tmp."""
        if self.kind == "-d":
            for p in glob.glob("/tmp/" + glob.escape(self.name) + "*"):
                os.remove(p)

    def leftovers(self):
        """What a failed run may not leave: anything in .ryn but its
        repositories, anything in inc, a file or part of one in /tmp."""
        found = []
        if self.kind == "ryn":
            found = [n for n in os.listdir(os.path.join(self.cwd, ".ryn")) if n != "repositories.txt"]
        elif self.kind == "-i":
            found = os.listdir(os.path.join(self.cwd, "inc"))
        else:
            found = glob.glob("/tmp/" + self.name + "*")
        return found


class FaultTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        SERVER.reset()

    def job(self, kind, suffix=""):
        job = Job(kind, suffix)
        self.addCleanup(job.remove_files)
        return job

    def run_all(self, jobs):
        """Runs the jobs side by side; their results in the same order."""
        with ThreadPoolExecutor(len(jobs)) as pool:
            return list(pool.map(Job.run, jobs))

    def check_failed(self, job, result, reason, bound=DOWNLOAD_BOUND):
        """A failed download: the specified standard output, the reasons
        (a pattern for the lines before the last), the status, nothing left
        behind, in time."""
        status, out, err, seconds, _ = result
        last, expected_status = job.failure()
        self.assertEqual(out.decode(), job.stdout(fetched=False))
        self.assertRegex(err.decode(), r"\A%s%s\Z" % (reason, last))
        self.assertEqual(status, expected_status)
        self.assertEqual(job.leftovers(), [])
        self.assertLess(seconds, bound)

    def test_a_dead_server_fails_within_the_timeout(self):
        # Both programs are tried and each says why it gave up.
        cases = [(fault, kind) for fault in ("silent", "stall", "trickle") for kind in ("-d", "-i", "ryn")]
        jobs = [self.job(kind).misbehave(fault) for fault, kind in cases]
        # And a dead first repository still leaves time for the next one.
        fallback = self.job("ryn").misbehave("silent")
        write(os.path.join(fallback.cwd, ".ryn", "repositories.txt"),
              (fallback.repository + "\n" + SERVER.url("/good/") + "\n").encode())
        write(os.path.join(SERVER.root, "good", "pkg.vlp"), b"version: 1.5\nvelmor:\nprint(\"ran\");\n")
        # A connection that is never made.
        unaccepted = velmor_http.Unaccepted()
        self.addCleanup(unaccepted.close)
        refused = self.job("-d")
        refused.argv[-1] = unaccepted.base + refused.path
        results = self.run_all(jobs + [fallback, refused])
        for (fault, kind), job, result in zip(cases, jobs, results):
            with self.subTest(fault=fault, kind=kind):
                # curl's own timeout (28), shorter than velmor's backstop,
                # is what ends it: its line, not velmor's.
                self.check_failed(job, result, r"curl: \(28\) .*\n(wget: .*\n)+")
        with self.subTest("connection never made"):
            status, out, err, seconds, _ = results[-1]
            self.assertRegex(err.decode(), r"\Acurl: \(28\) Failed to connect .*\nwget: .*\nDownload failed!\n\Z")
            self.assertEqual(status, 1)
            self.assertEqual(refused.leftovers(), [])
            self.assertLess(seconds, DOWNLOAD_BOUND)
        with self.subTest("next repository"):
            status, out, err, seconds, _ = results[-2]
            self.assertEqual(status, 0, err)
            self.assertTrue(out.decode().endswith("包 pkg 版本 1.5 安装成功\n"), out)
            self.assertRegex(err.decode(), r"\Acurl: .*\n(wget: .*\n)+\Z")
            self.assertLess(seconds, DOWNLOAD_BOUND + 1)

    def test_a_body_cut_short_fails_at_once(self):
        jobs = [self.job(kind).misbehave("short") for kind in ("-d", "-i", "ryn")]
        for job, result in zip(jobs, self.run_all(jobs)):
            with self.subTest(kind=job.kind):
                self.check_failed(job, result, r"curl: \(18\) .*\n(wget: .*\n)+", bound=NET_TIMEOUT)
        # One attempt each, not twenty for wget.
        self.assertEqual(sorted(SERVER.paths()), sorted(job.path for job in jobs for _ in (1, 2)))

    def test_size_limits(self):
        def too_large(job, limit):
            return r"Error: %s is larger than the limit of %d bytes; nothing of it was kept\.\n" % (
                SERVER.url(job.path).replace(".", r"\."), limit)

        fits = [self.job("-d", ".bin").serve(b"d" * MAX_DOWNLOAD),
                # A library's limit is its own, above that of -d in this build.
                self.job("-i").serve(b"i" * MAX_LIBRARY)]
        over = [(self.job("-d", ".bin").serve(b"d" * (MAX_DOWNLOAD + 1)), MAX_DOWNLOAD),
                (self.job("-d", ".bin").misbehave("endless"), MAX_DOWNLOAD),
                (self.job("-i").serve(b"i" * (MAX_LIBRARY + 1)), MAX_LIBRARY),
                (self.job("-i").misbehave("endless"), MAX_LIBRARY),
                (self.job("ryn").misbehave("endless"), MAX_LIBRARY)]
        results = self.run_all(fits + [job for job, _ in over])
        for job, result in zip(fits, results):
            with self.subTest("fits", kind=job.kind):
                status, out, err, _, _ = result
                self.assertEqual((status, out.decode(), err), (0, job.stdout(), b""))
                saved = "/tmp/" + job.name if job.kind == "-d" else os.path.join(job.cwd, "inc", job.name)
                self.assertEqual(os.path.getsize(saved), MAX_DOWNLOAD if job.kind == "-d" else MAX_LIBRARY)
        for (job, limit), result in zip(over, results[len(fits):]):
            with self.subTest("over", kind=job.kind, path=job.path):
                self.check_failed(job, result, too_large(job, limit), bound=NET_TIMEOUT)
        # A body over the limit is not asked for again by the other program.
        paths = SERVER.paths()
        for job, _ in over:
            self.assertEqual(paths.count(job.path), 1, job.path)

    def test_interrupts_end_the_download_and_clean_up(self):
        cases = [("-d", signal.SIGINT), ("-d", signal.SIGTERM), ("-d", signal.SIGHUP), ("-d", signal.SIGQUIT),
                 ("-i", signal.SIGTERM), ("-i", signal.SIGPIPE), ("ryn", signal.SIGINT), ("ryn", signal.SIGHUP),
                 ("ryn", signal.SIGQUIT)]
        jobs = [self.job(kind).misbehave("trickle") for kind, _ in cases]
        runs = [job.start() for job in jobs]
        for job in jobs:
            self.assertTrue(SERVER.wait_for_request(job.path), job.path)
        time.sleep(0.3)  # the first byte is on its way into the temporary file
        partial = [n for job in jobs if job.kind == "-d" for n in glob.glob("/tmp/%s.*" % job.name)]
        self.assertEqual(len(partial), 4)  # there was something to clean up
        for (kind, sig), job, run in zip(cases, jobs, runs):
            with self.subTest(kind=kind, signal=sig.name):
                sent = time.monotonic()
                run.signal(sig)
                status, out, err, seconds, _ = run.wait()
                self.assertLess(run.started + seconds - sent, INTERRUPT_BOUND)  # to velmor's own end
                self.assertEqual(status, -sig, err)
                # What was printed stays; ryn says nothing after its download.
                printed = job.stdout(fetched=False)
                self.assertEqual(out.decode(), printed.split("\n")[0] + "\n" if kind == "ryn" else printed)
                self.assertTrue(run.session_is_empty(), "a program outlived velmor")
                self.assertEqual(job.leftovers(), [])

    def test_an_interrupt_keeps_what_was_printed(self):
        # The package has arrived and run; its row waits for the state's
        # lock, which another process holds. What ryn printed since the
        # download is still in velmor's buffer when the signal comes.
        job = self.job("ryn").serve(b"version: 1.0\nvelmor:\nvar quiet = 1;\n")
        lock_path = os.path.join(job.cwd, ".ryn", "lock")
        with open(lock_path, "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            run = job.start()
            end = time.monotonic() + 20
            while not sleeps(run.proc.pid):
                self.assertLess(time.monotonic(), end, "velmor never waited for the lock")
                time.sleep(0.01)
            run.signal(signal.SIGTERM)
            status, out, err, _, _ = run.wait()
        self.assertEqual(status, -signal.SIGTERM, err)
        self.assertEqual(out.decode(), "正在下载 pkg 从 %s...\n下载成功: .ryn/pkg.vlp\n执行包中的 Lua 代码...\n"
                         % SERVER.url(job.path))
        # No temporary state file is left, and nothing was recorded.
        self.assertEqual(sorted(os.listdir(os.path.join(job.cwd, ".ryn"))), ["lock", "pkg.vlp", "repositories.txt"])

    def test_a_reader_gone_before_the_download_cleans_up(self):
        # Standard output is a pipe nobody reads any more, as after
        # "| head -1": the first flush in the middle of the download raises
        # SIGPIPE, which must clean up as an interrupt does.
        jobs = [self.job(kind).misbehave("trickle") for kind in ("-d", "-i", "ryn")]
        for job in jobs:
            with self.subTest(kind=job.kind):
                reading, writing = os.pipe()
                os.close(reading)
                try:
                    run = job.start(stdout=writing)
                finally:
                    os.close(writing)
                status, _, err, _, _ = run.wait()
                self.assertEqual(status, -signal.SIGPIPE, err)
                self.assertTrue(run.session_is_empty(), "a program outlived velmor")
                self.assertEqual(job.leftovers(), [])

    def test_signals_ignored_at_start_stay_ignored(self):
        # nohup's SIGHUP, and a signal the parent ignores (a shell's
        # background job ignores SIGINT and SIGQUIT): sent in the middle of
        # the download, they change nothing, and the file arrives.
        cases = [("nohup", signal.SIGHUP), ("-d", signal.SIGINT), ("ryn", signal.SIGQUIT)]
        for how, sig in cases:
            with self.subTest(how=how, signal=sig.name):
                job = self.job("-d" if how == "nohup" else how)
                body = b"version: 2.0\nvelmor:\nprint(\"arrived\");\n"
                release = SERVER.hold(job.path, body)
                if how == "nohup":
                    job.argv = [shutil.which("nohup")] + job.argv
                    run = job.start()
                else:
                    run = job.start(ignoring=sig)
                self.assertTrue(SERVER.wait_for_request(job.path), job.path)
                run.signal(sig)
                release.set()
                status, out, err, _, _ = run.wait()
                self.assertEqual(status, 0, err)
                if job.kind == "ryn":
                    self.assertTrue(out.decode().endswith("arrived\n包 pkg 版本 2.0 安装成功\n"), out)
                else:
                    self.assertEqual(out.decode(), job.stdout())
                with open(job.saved(), "rb") as f:
                    self.assertEqual(f.read(), body)

    def test_the_programs_inherit_none_of_velmors_files(self):
        # While curl or wget waits on a stalled server, velmor holds the
        # temporary file the body goes to; the program must not hold it too,
        # nor any other file velmor opened.
        wget_only = tool_dir(self, "wget")
        for kind, path, program in (("-d", None, "curl"), ("ryn", None, "curl"), ("-d", wget_only, "wget")):
            with self.subTest(kind=kind, program=program):
                job = self.job(kind).misbehave("stall")
                run = job.start(path=path)
                self.assertTrue(SERVER.wait_for_request(job.path), job.path)
                children = run.children()
                own = files_held(run.proc.pid)
                inherited = {fd: target for child in children for fd, target in files_held(child).items()
                             if target in own.values()}
                run.signal(signal.SIGTERM)
                run.wait()
                self.assertEqual(len(children), 1, children)
                # There was something to inherit: the body's temporary file.
                self.assertTrue([t for t in own.values() if re.search(r"(/\.ryn/pkg\.vlp|/tmp/velmor-fault-\w+)\.\w{6}$", t)],
                                own)
                self.assertEqual(inherited, {})

    def test_velmors_own_bounds_say_how_the_program_ended(self):
        # A program that said something and then hung past its own limits
        # (a stand-in: the real ones keep their limits): velmor stops it by
        # the network timeout, or by the deadline when it kept sending, and
        # tells that after the program's own words.
        stand_in = tool_dir(self)
        sleep = shutil.which("sleep")
        write(os.path.join(stand_in, "curl"), (
            "#!/bin/sh\necho \"curl: (7) about to %s\" >&2\n"
            "if [ \"$VELMOR_FAULT\" = hang ]; then exec %s 100; fi\n"
            "while :; do printf x; %s 0.5; done\n" % ("$VELMOR_FAULT", sleep, sleep)).encode())
        os.chmod(os.path.join(stand_in, "curl"), 0o755)
        cases = [("hang", VELMOR, "curl: received nothing for the network timeout and was stopped\n"
                                  "wget: could not be started\n"),
                 ("drip", VELMOR_DEADLINE, "curl: stopped at the download deadline of %d seconds\n" % NET_DEADLINE)]
        for fault, program, ending in cases:
            with self.subTest(fault):
                job = self.job("-d")
                job.argv[0] = program
                env = velmor_http.clean_env(stand_in)
                env["VELMOR_FAULT"] = fault
                status, out, err, seconds, _ = velmor_http.Watched(job.argv, job.cwd, env).wait()
                self.assertEqual(err.decode(), "curl: (7) about to %s\n%sDownload failed!\n" % (fault, ending))
                self.assertEqual((status, out.decode()), (1, job.stdout(fetched=False)))
                self.assertEqual(job.leftovers(), [])

    def test_a_download_past_the_deadline_is_stopped(self):
        # A byte every half second never stalls, and would go on for half a
        # minute: the deadline ends it, for whichever program is fetching,
        # and no time is left for the other one.
        wget_only = tool_dir(self, "wget")
        cases = [("-d", None, "curl: stopped at the download deadline of %d seconds\n" % NET_DEADLINE),
                 ("ryn", None, "curl: stopped at the download deadline of %d seconds\n" % NET_DEADLINE),
                 ("-d", wget_only, "curl: could not be started\n"
                                   "wget: stopped at the download deadline of %d seconds\n" % NET_DEADLINE)]
        jobs = []
        for kind, path, _ in cases:
            job = self.job(kind).misbehave("drip")
            job.argv[0] = VELMOR_DEADLINE
            jobs.append((job, job.start(path=path)))
        for (kind, path, reasons), (job, run) in zip(cases, jobs):
            with self.subTest(kind=kind, wget_only=bool(path)):
                result = run.wait()
                self.check_failed(job, result, re.escape(reasons), bound=NET_DEADLINE + 6)
                self.assertGreaterEqual(result[3], NET_DEADLINE)
                self.assertEqual(SERVER.paths().count(job.path), 1)


def tool_dir(test, *tools):
    """A directory holding links to the named programs only."""
    path = tempfile.mkdtemp(prefix="bin-", dir=WORK)
    test.addCleanup(shutil.rmtree, path, ignore_errors=True)
    for tool in tools:
        os.symlink(shutil.which(tool), os.path.join(path, tool))
    return path


def sleeps(pid):
    """True while the process sleeps in a pause (nanosleep), as velmor does
    between two tries of a lock."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return "nanosleep" in f.read()
    except OSError:
        return False


def files_held(pid):
    """fd -> what it is open on, for the files a process holds past its
    standard streams (sockets and pipes named as the kernel names them)."""
    held = {}
    base = "/proc/%d/fd" % pid
    for fd in os.listdir(base):
        if int(fd) > 2:
            try:
                held[int(fd)] = os.readlink(os.path.join(base, fd))
            except OSError:
                pass
    return held




if __name__ == "__main__":
    velmor_http.variant_test_main(__doc__)
