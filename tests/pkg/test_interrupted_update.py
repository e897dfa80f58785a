"""ryn update stopped by a real signal at each point: while the new version
downloads, while its code runs (the interpreter does not poll for signals
there), while it installs another package, while its record waits for the
lock, and after it. Each time .ryn holds either the old row and file or the
new ones, and nothing else."""

import fcntl
import os
import signal

from pkgharness import PkgTestCase, installed, main, package_rows
from statekit import WAIT_FOR_GO, Running, run, wait_until
from test_concurrency import WAITING

OLD = "version: 1\nvelmor:\nprint(\"old\");\n"
NEW = "version: 2\n" + WAIT_FOR_GO
ENTRIES = ("a.vlp", "lock", "packages.txt", "repositories.txt")

# What the update has said when its new code starts.
UPDATING = "正在更新包 a...\n包 a 已移除\n正在下载 a 从 %sa.vlp...\n"
RUNNING = "下载成功: .ryn/a.vlp\n执行包中的 Lua 代码...\n"


class InterruptedUpdate(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.base = self.server.base
        self.repos(self.base)
        self.rows = "a|1|%s|2024-01-01 00:00:00\n" % self.base
        self.fresh_state()

    def fresh_state(self):
        self.write(".ryn/packages.txt", self.rows)
        self.write(".ryn/a.vlp", OLD)
        self.write("go", "0")
        if os.path.exists(self.path("started")):
            os.remove(self.path("started"))

    def assertOldVersionStands(self, *more):
        self.assertEqual(self.read(".ryn/packages.txt"), self.rows)
        self.assertEqual(self.read(".ryn/a.vlp"), OLD)
        self.assertRynHolds(*ENTRIES, *more)

    def assertNewVersionStands(self):
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")), [("a", "2", self.base)])
        self.assertEqual(self.read(".ryn/a.vlp"), NEW)
        self.assertRynHolds(*ENTRIES)

    def interrupt(self, process, number):
        os.kill(process.proc.pid, number)
        r = process.finish()
        self.assertEqual(r.status, -number, r)
        return r

    def test_a_signal_during_the_download(self):
        self.server.misbehave("/a.vlp", "stall")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(number).name):
                asked = len(self.server.paths())
                update = Running(self, ["ryn", "update", "a"])
                wait_until(self, lambda: len(self.server.paths()) > asked, "the download")
                r = self.interrupt(update, number)
                self.assertEqual(r.out, UPDATING % self.base)
                self.assertOldVersionStands()

    def test_a_signal_while_the_new_code_runs(self):
        self.server.serve("/a.vlp", NEW)
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE):
            with self.subTest(signal=signal.Signals(number).name):
                self.fresh_state()
                update = Running(self, ["ryn", "update", "a"])
                wait_until(self, lambda: os.path.exists(self.path("started")), "the new code's start")
                r = self.interrupt(update, number)
                self.assertEqual(r.out, UPDATING % self.base + RUNNING)
                self.assertOldVersionStands()

    def test_a_signal_that_was_ignored_stays_ignored_while_the_code_runs(self):
        self.server.serve("/a.vlp", NEW)
        update = Running(self, ["ryn", "update", "a"], ignore=[signal.SIGHUP])
        wait_until(self, lambda: os.path.exists(self.path("started")), "the new code's start")
        os.kill(update.proc.pid, signal.SIGHUP)
        self.write("go", "1")
        self.assertRun(update.finish(), "正在更新包 a...\n包 a 已移除\n"
                       + installed("a", "2", self.base, "went on\n"))
        self.assertNewVersionStands()

    def test_a_signal_while_the_new_code_installs_another_package(self):
        self.server.serve("/a.vlp", "version: 2\nvelmor:\nryn(install b);\n")
        self.server.misbehave("/b.vlp", "stall")
        update = Running(self, ["ryn", "update", "a"])
        wait_until(self, lambda: "/b.vlp" in self.server.paths(), "b's download")
        r = self.interrupt(update, signal.SIGINT)
        self.assertEqual(r.out, UPDATING % self.base + RUNNING + "正在下载 b 从 %sb.vlp...\n" % self.base)
        self.assertOldVersionStands()

    def test_a_signal_while_the_record_waits_for_the_lock(self):
        self.server.serve("/a.vlp", NEW)
        update = Running(self, ["ryn", "update", "a"])
        wait_until(self, lambda: os.path.exists(self.path("started")), "the new code's start")
        fd = os.open(self.path(".ryn/lock"), os.O_RDONLY)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        self.write("go", "1")
        update.wait_for_error(WAITING)
        r = self.interrupt(update, signal.SIGINT)
        self.assertEqual((r.out, r.err), (UPDATING % self.base + RUNNING + "went on\n", WAITING))
        self.assertOldVersionStands()

    def test_a_signal_after_the_update(self):
        self.server.serve("/a.vlp", NEW)
        self.write("go", "1")
        self.write("main.vlm", 'ryn(update a);\nwrite_file("done", "yes");\nwhile (1) { sleepms(20); }\n')
        script = Running(self, ["main.vlm"])
        wait_until(self, lambda: os.path.exists(self.path("done")), "the update's end")
        self.interrupt(script, signal.SIGINT)
        self.assertNewVersionStands()


class WhatTheNewCodeSees(PkgTestCase):

    def test_the_old_version_stays_listed_until_the_new_one_is_recorded(self):
        base = self.server.base
        self.repos(base)
        self.write(".ryn/packages.txt", "a|1|%s|2024-01-01 00:00:00\nb|1|%s|2024-01-02 00:00:00\n"
                   % (base, base))
        self.write(".ryn/a.vlp", OLD)
        self.server.serve("/a.vlp", "version: 2\nvelmor:\nryn(list);\nryn(install a);\n")
        r = run(self, "ryn", "update", "a")
        listing = "已安装的包 (2):\n  - a (版本: 1)\n  - b (版本: 1)\n包 a 已经安装\n"
        self.assertRun(r, "正在更新包 a...\n包 a 已移除\n" + installed("a", "2", base, listing))
        # Recorded as a reinstall is: at the end of the table.
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("b", "1", base), ("a", "2", base)])
        self.assertRynHolds("a.vlp", "lock", "packages.txt", "repositories.txt")

    def test_a_reinstall_by_another_process_meanwhile_leaves_no_second_file(self):
        # Another process removes a and installs a third version while the
        # update's code runs; the update then records the version it ran,
        # row and file together, and no copy of any version stays behind.
        base = self.server.base
        self.repos(base)
        self.write(".ryn/packages.txt", "a|1|%s|2024-01-01 00:00:00\n" % base)
        self.write(".ryn/a.vlp", OLD)
        self.write("go", "0")
        self.server.serve("/a.vlp", NEW)
        update = Running(self, ["ryn", "update", "a"])
        wait_until(self, lambda: os.path.exists(self.path("started")), "the new code's start")
        third = "version: 3\nvelmor:\nprint(\"third\");\n"
        self.server.serve("/a.vlp", third)
        other = self.velmor("ryn(remove a);\nryn(install a);\n")
        self.assertRun(other, "包 a 已移除\n" + installed("a", "3", base, "third\n"))
        self.assertEqual(self.read(".ryn/a.vlp"), third)
        self.write("go", "1")
        self.assertRun(update.finish(), "正在更新包 a...\n包 a 已移除\n"
                       + installed("a", "2", base, "went on\n"))
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")), [("a", "2", base)])
        self.assertEqual(self.read(".ryn/a.vlp"), NEW)
        self.assertRynHolds("a.vlp", "lock", "packages.txt", "repositories.txt")


if __name__ == "__main__":
    main()
