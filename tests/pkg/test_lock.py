"""The lock on .ryn/lock belongs to the user whose state it guards: it is
made private, a lock file of another user or of another kind is refused,
another user cannot take it, and a holder that never lets go makes the
wait give up after its bound (30 s, waited in full once) with result -1."""

import fcntl
import os
import shutil
import stat
import subprocess
import sys
import unittest

from pkgharness import PkgTestCase, main
from statekit import Running, nobody, run, wait_until
from test_concurrency import WAITING

GIVE_UP = "放弃等待 .ryn/lock: 另一个进程持有它已超过 30 秒\n"
MIRROR = "http://127.0.0.1:9/m/"

# Holds .ryn/lock for 60 s at most (the test kills it sooner), saying on
# standard output whether it could open the file.
HOLDER = """
import fcntl, os, sys, time
try:
    fd = os.open(".ryn/lock", os.O_RDONLY)
except PermissionError:
    print("refused", flush=True)
    sys.exit(0)
fcntl.flock(fd, fcntl.LOCK_EX)
print("holding", flush=True)
time.sleep(60)
"""


def can_switch_users():
    return os.geteuid() == 0 and shutil.which("setpriv") is not None


class LockFile(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.repos("http://127.0.0.1:9/a/")
        self.write(".ryn/packages.txt", "a|1|r|t\n")

    def assertStateUnchanged(self):
        self.assertEqual(self.read(".ryn/repositories.txt"), "http://127.0.0.1:9/a/\n")
        self.assertEqual(self.read(".ryn/packages.txt"), "a|1|r|t\n")

    def lock_mode(self):
        return stat.S_IMODE(os.stat(self.path(".ryn/lock")).st_mode)

    def test_made_private_whatever_the_umask_and_an_old_one_made_private(self):
        self.assertRun(run(self, "rym", "mirror", MIRROR, umask=0), "仓库已添加: %s\n" % MIRROR, status=0)
        info = os.stat(self.path(".ryn/lock"))
        self.assertEqual((stat.S_ISREG(info.st_mode), stat.S_IMODE(info.st_mode), info.st_uid),
                         (True, 0o600, os.geteuid()))
        os.chmod(self.path(".ryn/lock"), 0o644)  # as older runs left it
        self.assertRun(run(self, "ryn", "remove", "a"), "包 a 已移除\n", status=0)
        self.assertEqual(self.lock_mode(), 0o600)

    def test_what_is_refused_in_its_place(self):
        self.write("elsewhere", "")
        cases = [
            ("a FIFO", lambda path: os.mkfifo(path), "拒绝使用 .ryn/lock: 它不是普通文件\n"),
            ("a link", lambda path: os.symlink(self.path("elsewhere"), path),
             "拒绝使用 .ryn/lock: 它是符号链接\n"),
        ]
        for label, make, message in cases:
            with self.subTest(label):
                make(self.path(".ryn/lock"))
                for args in (["rym", "mirror", MIRROR], ["ryn", "remove", "a"]):
                    self.assertRun(run(self, *args), "", message, status=255)
                self.assertStateUnchanged()
                os.remove(self.path(".ryn/lock"))
        self.assertEqual(stat.S_IMODE(os.stat(self.path("elsewhere")).st_mode), 0o644)

    @unittest.skipIf(os.geteuid() != 0, "only root can give the lock file to another user")
    def test_a_lock_file_of_another_user_is_refused(self):
        self.assertEqual(run(self, "ryn", "list").status, 0)
        open(self.path(".ryn/lock"), "w").close()
        os.chown(self.path(".ryn/lock"), nobody().pw_uid, nobody().pw_gid)
        message = "拒绝使用 .ryn/lock: 它属于另一个用户 (uid %d)\n" % nobody().pw_uid
        for args in (["rym", "mirror", MIRROR], ["ryn", "remove", "a"], ["ryn", "update", "a"]):
            with self.subTest(args=args):
                self.assertRun(run(self, *args), "" if args[1] != "update" else "正在更新包 a...\n",
                               message, status=255)
        r = self.velmor('ryn(remove a);\nprint("next");\n')
        self.assertRun(r, "next\n", message, status=0)
        self.assertStateUnchanged()


@unittest.skipUnless(can_switch_users(), "needs root and setpriv to run a process as nobody")
class AnotherUser(PkgTestCase):
    """A process of nobody's, started with setpriv, at the lock of root's
    state (the test's folders opened to it, as a shared folder would be)."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.repos("http://127.0.0.1:9/a/")
        os.chmod(self.ryn, 0o755)

    def holder(self):
        user = nobody()
        process = subprocess.Popen(
            ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups",
             sys.executable, "-c", HOLDER],
            cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        return process, process.stdout.readline()

    def test_nobody_cannot_open_the_lock_it_makes(self):
        self.assertEqual(run(self, "rym", "mirror", MIRROR).status, 0)
        process, said = self.holder()
        self.assertEqual(said, "refused\n", process.stderr.read() if said == "" else said)

    def test_an_old_open_lock_held_by_nobody_is_waited_for_then_made_private(self):
        open(self.path(".ryn/lock"), "w").close()
        os.chmod(self.path(".ryn/lock"), 0o644)
        process, said = self.holder()
        self.assertEqual(said, "holding\n")
        waiting = Running(self, ["rym", "mirror", MIRROR])
        waiting.wait_for_error(WAITING)
        process.kill()
        self.assertRun(waiting.finish(), "仓库已添加: %s\n" % MIRROR, WAITING, status=0)
        self.assertEqual(stat.S_IMODE(os.stat(self.path(".ryn/lock")).st_mode), 0o600)
        again, said = self.holder()
        self.assertEqual(said, "refused\n")


class NeverLetsGo(PkgTestCase):

    def test_the_wait_gives_up_after_its_bound(self):
        # The one test that waits the whole bound. The holder is this test's
        # own process, so it runs for any user.
        self.write(".ryn/packages.txt", "a|1|r|t\n")
        self.repos("http://127.0.0.1:9/a/")
        fd = os.open(self.path(".ryn/lock"), os.O_RDONLY | os.O_CREAT, 0o600)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        r = Running(self, ["ryn", "remove", "a"]).finish(timeout=90)
        self.assertRun(r, "", WAITING + GIVE_UP, status=255)
        self.assertEqual(self.read(".ryn/packages.txt"), "a|1|r|t\n")


if __name__ == "__main__":
    main()
