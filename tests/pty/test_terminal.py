#!/usr/bin/env python3
"""Console built-ins against a real terminal.

getch, input and clear behave differently when standard input is a
terminal: getch switches off line collection and echo for one key and must
switch them back on, and input's prompt must be visible before anything is
typed. A pipe shows none of that, so each script runs here with a fresh
pseudo-terminal as its standard input, output and error.

Every wait has a deadline, so a script that blocks fails instead of hanging.
"""

import argparse
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import traceback

DEADLINE_SECONDS = 5


class Failure(Exception):
    pass


class Terminal:
    """One script running on its own pseudo-terminal."""

    def __init__(self, velmor, workdir, source, env=None):
        self.master, self.slave = os.openpty()
        self.output = b""
        # Taken before the script starts, which may change them at once.
        self.initial = termios.tcgetattr(self.slave)
        path = os.path.join(workdir, "script.vlm")
        with open(path, "w", newline="\n") as f:
            f.write(source)
        # A new session without a controlling terminal: the attribute calls
        # act on the device all the same, and no job-control signal stops
        # the script when it changes them.
        self.proc = subprocess.Popen(
            [velmor, path], cwd=workdir,
            stdin=self.slave, stdout=self.slave, stderr=self.slave,
            start_new_session=True, env=env)

    def local_modes(self):
        return termios.tcgetattr(self.slave)[3]

    def attributes(self):
        return termios.tcgetattr(self.slave)

    def send(self, data):
        os.write(self.master, data)

    def _read_some(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 4096)
        except OSError:
            return False
        self.output += chunk
        return bool(chunk)

    def read_until(self, wanted, what):
        """Collect output until it holds `wanted`."""
        end = time.monotonic() + DEADLINE_SECONDS
        while wanted not in self.output:
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("no %s within %d s; output so far %r"
                              % (what, DEADLINE_SECONDS, self.output))
            self._read_some(left)

    def wait_for_modes(self, predicate, what):
        """Poll the terminal's local modes until the script has set them."""
        end = time.monotonic() + DEADLINE_SECONDS
        while not predicate(self.local_modes()):
            if self.proc.poll() is not None:
                raise Failure("script ended before %s; output %r"
                              % (what, self.output))
            if time.monotonic() > end:
                raise Failure("no %s within %d s; output so far %r"
                              % (what, DEADLINE_SECONDS, self.output))
            self._read_some(0.01)

    def finish(self):
        """Wait for the script to end and collect the rest of its output."""
        try:
            status = self.proc.wait(timeout=DEADLINE_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("script did not end within %d s; output so far %r"
                          % (DEADLINE_SECONDS, self.output))
        # The slave side stays open here, so the output ends with no
        # end-of-file; whatever the script wrote is already buffered.
        while self._read_some(0.2):
            pass
        return status

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)


def check(condition, message):
    if not condition:
        raise Failure(message)


def test_getch_reads_one_key_without_echo(velmor, workdir):
    term = Terminal(velmor, workdir,
                    'print("ready");\n'
                    'getch();\n'
                    'print(__getch_result);\n'
                    'input("> ");\n'
                    'print(__input_result);\n')
    try:
        before = term.initial
        check(before[3] & termios.ICANON and before[3] & termios.ECHO,
              "a fresh terminal should start in canonical mode with echo")
        term.read_until(b"ready\r\n", "first line")
        # The key goes out only once getch has switched line collection and
        # echo off; sent earlier, the terminal itself would echo it.
        term.wait_for_modes(
            lambda lflag: not lflag & (termios.ICANON | termios.ECHO),
            "non-canonical mode without echo during getch")
        term.send(b"k")
        # Back in canonical mode, typed text is echoed again and read as a
        # line.
        term.read_until(b"> ", "prompt after getch")
        check(term.output == b"ready\r\nk\r\n> ",
              "key echoed or result wrong: %r" % term.output)
        check(term.attributes() == before,
              "terminal attributes not restored after getch: %r, before %r"
              % (term.attributes(), before))
        term.send(b"typed\n")
        status = term.finish()
        check(status == 0, "exit status %r, output %r" % (status, term.output))
        check(term.output == b"ready\r\nk\r\n> typed\r\ntyped\r\n",
              "output after getch: %r" % term.output)
        check(term.attributes() == before,
              "terminal attributes changed by the run")
    finally:
        term.close()


def test_signal_during_getch_restores_the_terminal(velmor, workdir):
    # Ended while getch waits for a key, the script must leave the terminal
    # as it found it, and still end by the signal, as an interrupted
    # program does. A script that carries on after getch shows whether the
    # signal ended it there.
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE):
        term = Terminal(velmor, workdir,
                        'print("ready");\n'
                        'getch();\n'
                        'print("after getch");\n')
        try:
            before = term.initial
            term.read_until(b"ready\r\n", "first line")
            term.wait_for_modes(
                lambda lflag: not lflag & (termios.ICANON | termios.ECHO),
                "non-canonical mode without echo during getch")
            term.proc.send_signal(signum)
            status = term.finish()
            name = signal.Signals(signum).name
            check(status == -signum,
                  "%s: exit status %r, expected the signal; output %r"
                  % (name, status, term.output))
            lflag = term.local_modes()
            check(lflag & termios.ICANON and lflag & termios.ECHO,
                  "%s: canonical mode or echo not back: lflag %#o"
                  % (name, lflag))
            check(term.attributes() == before,
                  "%s: terminal attributes not restored: %r, before %r"
                  % (name, term.attributes(), before))
            check(b"after getch" not in term.output,
                  "%s: the script went on after getch: %r" % (name, term.output))
            check(session_is_empty(term.proc.pid),
                  "%s: a process of the run outlived it" % name)
        finally:
            term.close()


def session_is_empty(pid):
    try:
        os.killpg(pid, 0)
    except ProcessLookupError:
        return True
    return False


def test_signal_during_getch_keeps_what_was_printed(velmor, workdir):
    # Standard input and output are pipes here: the output waits in
    # velmor's buffer while getch waits for a byte that never comes, and a
    # signal must still let it out before the process ends by that signal.
    path = os.path.join(workdir, "script.vlm")
    with open(path, "w") as f:
        f.write('print("printed before getch");\ngetch();\nprint("after getch");\n')
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGQUIT):
        name = signal.Signals(signum).name
        feed_read, feed_write = os.pipe()
        proc = subprocess.Popen([velmor, path], cwd=workdir, stdin=feed_read,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                start_new_session=True)
        os.close(feed_read)
        try:
            # getch is waiting once velmor sleeps in a read of the pipe.
            end = time.monotonic() + DEADLINE_SECONDS
            while not waits_in_read(proc.pid):
                check(time.monotonic() < end and proc.poll() is None,
                      "%s: velmor never waited in getch" % name)
                time.sleep(0.01)
            proc.send_signal(signum)
            out, err = proc.communicate(timeout=DEADLINE_SECONDS)
            check(proc.returncode == -signum,
                  "%s: exit status %r, stderr %r" % (name, proc.returncode, err))
            check(out == b"printed before getch\n",
                  "%s: output %r" % (name, out))
        finally:
            os.close(feed_write)
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()


def waits_in_read(pid):
    """True while the process sleeps in a read (its wait channel)."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            channel = f.read()
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state == "S" and "pipe" in channel


def test_input_prompt_before_typing(velmor, workdir):
    term = Terminal(velmor, workdir,
                    'input("Name: ");\n'
                    'print("Hello", __input_result);\n')
    try:
        term.read_until(b"Name: ", "prompt")
        # Nothing typed yet: the prompt alone, no line feed after it.
        check(term.output == b"Name: ",
              "output before typing: %r" % term.output)
        term.send(b"Ada\n")
        status = term.finish()
        check(status == 0, "exit status %r, output %r" % (status, term.output))
        check(term.output == b"Name: Ada\r\nHello Ada\r\n",
              "output: %r" % term.output)
    finally:
        term.close()


def test_clear_runs_and_script_goes_on(velmor, workdir):
    env = dict(os.environ, TERM="xterm")
    term = Terminal(velmor, workdir,
                    'print("before");\n'
                    'clear();\n'
                    'print("after");\n', env=env)
    try:
        status = term.finish()
        check(status == 0, "exit status %r, output %r" % (status, term.output))
        check(term.output.startswith(b"before\r\n")
              and term.output.endswith(b"after\r\n"),
              "output around clear: %r" % term.output)
        if shutil.which("clear"):
            # The command's screen-clearing sequence comes between the two
            # lines, so it really ran after the first line was flushed.
            middle = term.output[len(b"before\r\n"):-len(b"after\r\n")]
            check(b"\x1b[" in middle,
                  "no clear sequence between the lines: %r" % term.output)
    finally:
        term.close()


TESTS = [
    test_getch_reads_one_key_without_echo,
    test_signal_during_getch_restores_the_terminal,
    test_signal_during_getch_keeps_what_was_printed,
    test_input_prompt_before_typing,
    test_clear_runs_and_script_goes_on,
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velmor", required=True,
                        help="path to the velmor executable")
    opts = parser.parse_args()
    velmor = os.path.abspath(opts.velmor)
    # SIGQUIT's default action dumps core: not into the scratch directories.
    resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
    if not os.access(velmor, os.X_OK):
        print("velmor executable not found or not executable: %s" % velmor)
        return 1

    failed = 0
    for test in TESTS:
        # Each script in its own scratch directory: the tool creates its
        # package state directory wherever it starts.
        with tempfile.TemporaryDirectory(prefix="velmor-pty-") as workdir:
            try:
                test(velmor, workdir)
                print("ok %s" % test.__name__)
            except Failure as e:
                failed += 1
                print("FAIL %s: %s" % (test.__name__, e))
            except Exception:
                failed += 1
                print("ERROR %s" % test.__name__)
                traceback.print_exc(file=sys.stdout)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
