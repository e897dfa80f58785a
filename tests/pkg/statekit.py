"""Running velmor as the state tests need it: with command-line words,
several processes at once, and under a umask, a file-size limit or another
user. Builds on pkgharness's working directory and Result."""

import atexit
import os
import pwd
import resource
import select
import shutil
import signal
import subprocess
import tempfile
import time

import pkgharness
from pkgharness import RUN_TIMEOUT, Result


def nobody():
    """The unprivileged account a root test runs velmor as."""
    return pwd.getpwnam("nobody")


_shared_copy = None


def program_for(user):
    """velmor as the user can start it: the build's own, or for another
    user a copy in a folder everyone may enter (a build under /root is
    out of reach of nobody)."""
    global _shared_copy
    if user is None:
        return pkgharness.VELMOR
    if _shared_copy is None:
        folder = tempfile.mkdtemp(prefix="velmor-shared-")
        atexit.register(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        _shared_copy = os.path.join(folder, "velmor")
        shutil.copy(pkgharness.VELMOR, _shared_copy)
        os.chmod(_shared_copy, 0o755)
    return _shared_copy


def own_tree(path, user):
    """Hands a directory and everything in it to the user."""
    for root, dirs, files in os.walk(path):
        for name in [root] + [os.path.join(root, n) for n in dirs + files]:
            os.chown(name, user.pw_uid, user.pw_gid, follow_symlinks=False)


class Running:
    """A velmor process started in the test's working directory."""

    def __init__(self, test, args, umask=None, fsize=None, user=None, ignore=()):
        self.test = test
        self.err = b""

        def prepare():
            # Ctrl-\ in a test leaves no core file in the working directory.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            for number in ignore:  # as nohup leaves them
                signal.signal(number, signal.SIG_IGN)
            if umask is not None:
                os.umask(umask)
            if fsize is not None:
                # A write past the limit then fails with EFBIG, as on a
                # full disk, instead of ending the process.
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
            if user is not None:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)

        env = {k: v for k, v in os.environ.items()
               if not k.lower().endswith("_proxy") and k not in ("CURL_HOME", "WGETRC")}
        env["HOME"] = test.dir
        self.proc = subprocess.Popen([program_for(user)] + list(args), cwd=test.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True,
                                     preexec_fn=prepare)

    def wait_for_error(self, text, timeout=10):
        """Reads standard error until it holds the text."""
        deadline = time.monotonic() + timeout
        fd = self.proc.stderr.fileno()
        while text.encode() not in self.err:
            left = deadline - time.monotonic()
            ready = select.select([fd], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                self.kill()
                self.test.fail("no %r on standard error within %d s: %r" % (text, timeout, self.err))
            chunk = os.read(fd, 4096)
            if not chunk:
                self.test.fail("velmor ended before writing %r: %r" % (text, self.err))
            self.err += chunk

    def kill(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)  # curl or wget children too
        except ProcessLookupError:
            pass
        self.proc.communicate()

    def finish(self, timeout=RUN_TIMEOUT):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            self.test.fail("velmor did not finish within %d s" % timeout)
        return Result(self.proc.returncode, out, self.err + err)


def run(test, *args, **options):
    """Runs velmor with these words to its end."""
    return Running(test, args, **options).finish()


def wait_until(test, condition, what, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            test.fail("%s did not happen within %d s" % (what, timeout))
        time.sleep(0.02)


# Package code that says it runs (the file "started") and then waits, for
# 10 s at most, until the file "go" holds a 1.
WAIT_FOR_GO = """velmor:
write_file("started", "yes");
var waited = 0;
read_file("go");
split(__read_file_result, ",");
contains(__split_result, 1);
while (__contains_result == 0 && waited < 400) {
  sleepms(25);
  waited = waited + 1;
  read_file("go");
  split(__read_file_result, ",");
  contains(__split_result, 1);
}
print("went on");
"""


# Every operation once, in a script that goes on after each.
OPERATIONS = ('ryn(list);\nrym(list);\nryn(install a);\nryn(update a);\n'
              'ryn(remove a);\nrym(mirror "http://127.0.0.1:9/");\nprint("next");\n')


def assert_state_refused(test, message):
    """Every operation refuses the state with the message and fails, in a
    script and on the command line, while velmor -v and a plain script run
    as ever (none of them waits: a hang fails the run's timeout)."""
    test.assertRun(test.velmor(OPERATIONS), "next\n", message * 6, status=0)
    for args in (["ryn", "install", "b"], ["ryn", "remove", "a"], ["rym", "mirror", "x"],
                 ["ryn", "list"], ["rym", "ls"]):
        test.assertRun(run(test, *args), "", message, status=255)
    version = run(test, "-v")
    test.assertEqual((version.status, version.err, version.out[:7]), (0, "", "Velmor "))
    test.assertRun(test.velmor('print("plain");\n'), "plain\n")
