"""Several velmor processes in one directory: every change is made under
the lock on .ryn/lock, on what the file holds at that moment, and the lock
is never held across a download or a package's code."""

import fcntl
import os
import signal
import time

from pkgharness import PkgTestCase, installed, main, package_rows
from statekit import WAIT_FOR_GO, Running, run, wait_until

WAITING = "正在等待另一个 velmor 进程释放 .ryn/lock...\n"

class Concurrent(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.base = self.server.base
        self.repos(self.base)

    def hold_lock(self):
        """Takes .ryn/lock as another velmor process would."""
        fd = os.open(self.path(".ryn/lock"), os.O_RDONLY | os.O_CREAT, 0o644)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd

    def test_install_during_another_ones_code_is_kept(self):
        # a has read the state and runs its code when b installs from start
        # to end: b never waits for a, and a's row joins b's instead of
        # replacing the file with what a read at its start.
        self.write("go", "0")
        self.server.serve("/a.vlp", "version: 1.0\n" + WAIT_FOR_GO)
        self.server.serve("/b.vlp", "version: 2.0\nvelmor:\nsleepms(50);\n")
        a = Running(self, ["ryn", "install", "a"])
        wait_until(self, lambda: "/a.vlp" in self.server.paths(), "a's download")
        b = run(self, "ryn", "install", "b")
        self.assertRun(b, installed("b", "2.0", self.base))
        self.assertIsNone(a.proc.poll(), "a ended before it was let go")
        self.write("go", "1")
        self.assertRun(a.finish(), installed("a", "1.0", self.base, "went on\n"))
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("b", "2.0", self.base), ("a", "1.0", self.base)])
        self.assertRynHolds("a.vlp", "b.vlp", "lock", "packages.txt", "repositories.txt")

    def test_two_installs_started_together_both_land(self):
        for name in ("p", "q"):
            self.server.serve("/%s.vlp" % name, "velmor:\nsleepms(300);\n")
        both = [Running(self, ["ryn", "install", name]) for name in ("p", "q")]
        for name, process in zip(("p", "q"), both):
            self.assertRun(process.finish(), installed(name, "1.0.0", self.base))
        self.assertEqual(sorted(package_rows(self.read(".ryn/packages.txt"))),
                         [("p", "1.0.0", self.base), ("q", "1.0.0", self.base)])

    def test_mirrors_started_together_all_land(self):
        urls = ["http://127.0.0.1:9/m%d/" % k for k in range(8)]
        started = [Running(self, ["rym", "mirror", url]) for url in urls]
        for url, process in zip(urls, started):
            self.assertRun(process.finish(), "仓库已添加: %s\n" % url)
        lines = self.read(".ryn/repositories.txt").split("\n")
        self.assertEqual((lines[0], sorted(lines[1:-1]), lines[-1]), (self.base, urls, ""))

    def test_a_waiting_process_says_so_once_and_works_on_what_it_finds_then(self):
        # The state read at start-up is stale by the time the lock is free:
        # the holder has added a repository and a package row meanwhile, and
        # the change is made on what the files hold after the wait. The
        # holder keeps the lock for well over a second after the first word,
        # in which a repeated word would show.
        self.write(".ryn/packages.txt", "a|1|r|t\nb|1|r|t\n")
        cases = [
            (["rym", "mirror", "http://127.0.0.1:9/w/"], "仓库已添加: http://127.0.0.1:9/w/\n",
             ".ryn/repositories.txt", self.base + "\nhttp://127.0.0.1:9/held/\n",
             self.base + "\nhttp://127.0.0.1:9/held/\nhttp://127.0.0.1:9/w/\n"),
            (["ryn", "remove", "a"], "包 a 已移除\n",
             ".ryn/packages.txt", "a|1|r|t\nb|1|r|t\nc|2|r|t\n", "b|1|r|t\nc|2|r|t\n"),
        ]
        for args, out, state, held_text, after in cases:
            with self.subTest(args=args):
                fd = self.hold_lock()
                waiting = Running(self, args)
                waiting.wait_for_error(WAITING)
                self.write(state, held_text)
                time.sleep(1.5)
                self.assertIsNone(waiting.proc.poll())
                fcntl.flock(fd, fcntl.LOCK_UN)
                self.assertRun(waiting.finish(), out, WAITING, status=0)
                self.assertEqual(self.read(state), after)

    def test_ctrl_c_while_waiting_ends_the_process_at_once(self):
        self.write(".ryn/packages.txt", "a|1|r|t\n")
        self.hold_lock()
        for args in (["rym", "mirror", "http://127.0.0.1:9/w/"], ["ryn", "remove", "a"]):
            with self.subTest(args=args):
                waiting = Running(self, args)
                waiting.wait_for_error(WAITING)
                os.kill(waiting.proc.pid, signal.SIGINT)
                r = waiting.finish(timeout=5)
                self.assertEqual((r.status, r.out, r.err), (-signal.SIGINT, "", WAITING), r)
                self.assertEqual(self.read(".ryn/repositories.txt"), self.base + "\n")
                self.assertEqual(self.read(".ryn/packages.txt"), "a|1|r|t\n")
                self.assertRynHolds("lock", "packages.txt", "repositories.txt")


if __name__ == "__main__":
    main()
