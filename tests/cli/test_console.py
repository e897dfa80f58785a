#!/usr/bin/env python3
"""Standard output that fails, a shared log, and script files at their limits.

Each test runs velmor and, where the behaviour is theirs too, velmor-core
and velmor-beta, against the real thing: /dev/full and a closed descriptor
as standard output, a pipe whose reader goes away, a file taking both
streams, a sparse file of gigabytes, /dev/zero, pipes and process
substitution as the script, and a memory limit set with `ulimit -v` in a
shell. Every run has a timeout, so a hang fails the test instead of the
suite.
"""

import argparse
import errno
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

import velmor_http

PROGRAMS = {}   # "velmor", "core", "beta" -> executable
TIMEOUT = 20    # seconds; every run here ends far sooner

MAX_SCRIPT_BYTES = 16 << 20
# Under this address-space limit a small script runs, while a script of
# 15 MiB cannot be held twice (the text and its working copy).
TIGHT_MEMORY_KIB = 24 << 10
# Room for a script at the size limit, none for reading 8 GiB whole.
LOOSE_MEMORY_KIB = 256 << 10

NO_SPACE = "[Error] Failed to write standard output: %s\n" % os.strerror(errno.ENOSPC)
BAD_DESCRIPTOR = "[Error] Failed to write standard output: %s\n" % os.strerror(errno.EBADF)

PRINT_FOREVER = 'var n = 0;\nwhile (1) { print(n); n = n + 1; }\n'


def error_prefix(program):
    return "[Error] " if program == "beta" else "[Error at line 1] "


def too_large(program, name):
    return "%sScript file too large (max %d bytes): %s\n" % (error_prefix(program), MAX_SCRIPT_BYTES, name)


class ConsoleTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velmor-console-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    def run_program(self, program, args, stdout=subprocess.PIPE, input=b"", cwd=None, **kwargs):
        return subprocess.run([PROGRAMS[program]] + list(args), cwd=cwd or self.dir, input=input,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=TIMEOUT, **kwargs)

    def in_shell(self, program, shell_command, *args):
        """Runs `shell_command` in bash with "$velmor" naming the program."""
        return subprocess.run(["bash", "-c", shell_command, "bash"] + list(args), cwd=self.dir,
                              env=dict(os.environ, velmor=PROGRAMS[program]), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)

    def assertRun(self, proc, stdout, stderr, status):
        self.assertEqual((proc.returncode, proc.stdout.decode() if proc.stdout is not None else None,
                          proc.stderr.decode()), (status, stdout, stderr))


class OutputFailureTest(ConsoleTest):
    # A statement, then a side effect that must not happen when the
    # statement's text could not be written. Each statement writes through
    # its own path: print's line, input's prompt, and the messages and
    # listings of the package operations, some of them on both sides of a
    # download (a downloader's start flushes standard output unchecked).
    STATEMENTS = [
        ('print("text");', b""),
        ('input("Name: ");', b"Ada\n"),
        ("ryn(list);", b""),
        ("ryn(remove nosuch);", b""),
        ("ryn(update nosuch);", b""),
        ('ryn(install "no/such");', b""),
        ("ryn(install quiet);", b""),
        ("ryn(install missing);", b""),
        ("rym(list);", b""),
        ('rym(mirror "http://127.0.0.1:1/");', b""),
    ]

    # Standard output that takes no text, and how the program must end:
    # with its reason on one line and status 1, or, for a pipe whose reader
    # is gone (SIGPIPE ignored, so the write itself fails), quietly by SIGPIPE.
    BROKEN_OUTPUTS = {"full": (NO_SPACE, 1), "closed": (BAD_DESCRIPTOR, 1), "no reader": ("", -signal.SIGPIPE)}

    def run_broken(self, output, program, args, cwd=None, input=b""):
        """Runs the program with the standard output named in BROKEN_OUTPUTS."""
        env = velmor_http.clean_env()  # no proxy between velmor and the local server
        if output == "closed":
            return self.run_program(program, args, stdout=None, input=input, cwd=cwd, env=env,
                                    preexec_fn=lambda: os.close(1))
        if output == "no reader":
            reading, writing = os.pipe()
            os.close(reading)
            try:
                return self.run_program(program, args, stdout=writing, input=input, cwd=cwd, env=env,
                                        restore_signals=False,
                                        preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
            finally:
                os.close(writing)
        with open("/dev/full", "wb") as full:
            return self.run_program(program, args, stdout=full, input=input, cwd=cwd, env=env)

    def test_every_command_line_form_reports_the_failure_once(self):
        self.write("forever.vlm", PRINT_FOREVER)
        forms = [(p, args) for p in PROGRAMS for args in ([], ["-v"], ["forever.vlm"])]
        forms += [("velmor", args) for args in (
            ["a", "b", "c"], ["ryn"], ["ryn", "bogus"], ["ryn", "list"], ["ryn", "install"],
            ["ryn", "remove", "nosuch"], ["rym"], ["rym", "list"], ["rym", "mirror"], ["nosuch.vlp"])]
        forms += [("core", ["a", "b"])]
        for output, (message, status) in self.BROKEN_OUTPUTS.items():
            for program, args in forms:
                with self.subTest(output=output, program=program, args=args):
                    # A script that prints forever stops at the first write
                    # that fails (well within the timeout).
                    proc = self.run_broken(output, program, args)
                    self.assertRun(proc, None, message, status)

    def test_failure_found_only_in_the_streams_error_flag_keeps_its_reason(self):
        # The download's start pushes "Downloading: ..." out unchecked and the
        # stream drops it; then only standard error is written. The failure
        # is left in the stream's error flag alone, without an errno.
        with socket.socket() as s:  # a port on which nothing listens
            s.bind(("127.0.0.1", 0))
            address = "http://127.0.0.1:%d/velmor-console-%d.txt" % (s.getsockname()[1], os.getpid())
        for output, (message, status) in self.BROKEN_OUTPUTS.items():
            with self.subTest(output=output):
                proc = self.run_broken(output, "velmor", ["-d", address])
                self.assertEqual(proc.returncode, status)
                self.assertRegex(proc.stderr.decode(), r"\A(curl: .*\n)+(wget: .*\n)+%s\Z"
                                 % re.escape("Download failed!\n" + message))

    def test_statement_that_cannot_write_stops_the_script(self):
        root = os.path.join(self.dir, "www")
        velmor_http.write(os.path.join(root, "quiet.vlp"), b"name: quiet\nversion: 1.0\nvelmor:\nvar q = 1;\n")
        with velmor_http.Server(root) as server:
            for output, (message, status) in self.BROKEN_OUTPUTS.items():
                for statement, stdin in self.STATEMENTS:
                    with self.subTest(output=output, statement=statement):
                        work = tempfile.mkdtemp(dir=self.dir)
                        velmor_http.write(os.path.join(work, ".ryn", "repositories.txt"),
                                          server.url("/").encode() + b"\n")
                        velmor_http.write(os.path.join(work, "s.vlm"),
                                          (statement + '\nwrite_file("after.txt", "ran on");\n').encode())
                        proc = self.run_broken(output, "velmor", ["s.vlm"], cwd=work, input=stdin)
                        # A package no repository has adds the downloaders' reasons.
                        self.assertEqual(proc.returncode, status)
                        self.assertRegex(proc.stderr.decode(), r"\A((curl|wget): .*\n)*%s\Z" % re.escape(message))
                        self.assertFalse(os.path.exists(os.path.join(work, "after.txt")))
            # The package statements did reach the repository.
            self.assertLessEqual({"/quiet.vlp", "/missing.vlp"}, set(server.paths()))

    def test_file_opened_with_stdout_closed_gets_only_its_own_text(self):
        # A file opened while descriptor 1 is free would take its number and
        # receive everything printed afterwards.
        script = self.write("files.vlm", 'write_file("out.txt", "data");\nprint("printed");\n')
        proc = self.run_program("velmor", [script], stdout=None, preexec_fn=lambda: os.close(1))
        self.assertRun(proc, None, BAD_DESCRIPTOR, 1)
        with open(os.path.join(self.dir, "out.txt"), "rb") as f:
            self.assertEqual(f.read(), b"data")

    def test_closed_pipe_ends_quietly(self):
        self.write("forever.vlm", PRINT_FOREVER)
        for program in PROGRAMS:
            # Whether the pipe's end is noticed as SIGPIPE or, with that
            # signal ignored from the start, as EPIPE, the program ends as a
            # command-line tool does: by SIGPIPE, without a message.
            for disposition in (signal.SIG_DFL, signal.SIG_IGN):
                with self.subTest(program=program, sigpipe=disposition.name), \
                        tempfile.TemporaryFile() as err:
                    proc = subprocess.Popen(
                        [PROGRAMS[program], "forever.vlm"], cwd=self.dir, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=err, restore_signals=False,
                        preexec_fn=lambda d=disposition: signal.signal(signal.SIGPIPE, d))
                    try:
                        self.assertEqual(proc.stdout.read(2), b"0\n")
                        proc.stdout.close()
                        status = proc.wait(timeout=TIMEOUT)
                    finally:
                        if proc.poll() is None:
                            proc.kill()
                            proc.wait()
                    err.seek(0)
                    self.assertEqual((status, err.read()), (-signal.SIGPIPE, b""))

    def test_closed_pipe_in_a_shell_pipeline(self):
        self.write("forever.vlm", PRINT_FOREVER)
        proc = self.in_shell("velmor", '"$velmor" forever.vlm | head -1; echo "status ${PIPESTATUS[0]}"')
        self.assertRun(proc, "0\nstatus %d\n" % (128 + signal.SIGPIPE), "", 0)


class SharedLogTest(ConsoleTest):
    def run_to_log(self, args):
        log = os.path.join(self.dir, "log")
        with open(log, "wb") as f:
            proc = subprocess.run([PROGRAMS["velmor"]] + args, cwd=self.dir, env=velmor_http.clean_env(),
                                  stdin=subprocess.DEVNULL, stdout=f, stderr=f, timeout=TIMEOUT)
        with open(log, "rb") as f:
            return proc.returncode, f.read().decode()

    def test_package_error_comes_after_the_download_messages(self):
        root = os.path.join(self.dir, "www")
        velmor_http.write(os.path.join(root, "broken.vlp"),
                          b"name: broken\nversion: 1.0\nvelmor:\nnosuch = 1;\n")
        with velmor_http.Server(root) as server:
            repository = server.url("/")
            os.mkdir(os.path.join(self.dir, ".ryn"))
            self.write(".ryn/repositories.txt", repository + "\n")
            status, log = self.run_to_log(["ryn", "install", "broken"])
        self.assertEqual(status, 1)
        self.assertEqual(log, "正在下载 broken 从 %sbroken.vlp...\n"
                              "下载成功: .ryn/broken.vlp\n"
                              "执行包中的 Lua 代码...\n"
                              "[Error at line 1] Undefined variable: nosuch\n" % repository)

    def test_download_failure_comes_after_the_download_messages(self):
        with socket.socket() as s:  # a port on which nothing listens
            s.bind(("127.0.0.1", 0))
            name = "velmor-console-%d.txt" % os.getpid()
            address = "http://127.0.0.1:%d/%s" % (s.getsockname()[1], name)
        path = "/tmp/" + name
        status, log = self.run_to_log(["-d", address])
        self.assertEqual(status, 1)
        # The downloaders' reasons, then the failure, all after what was printed.
        self.assertRegex(log, r"\A%s(curl: .*\n)+(wget: .*\n)+Download failed!\n\Z"
                         % re.escape("Downloading: %s\nSaving to: %s\n" % (address, path)))


class ScriptSizeTest(ConsoleTest):
    def limited(self, program, kib):
        """The shell line that runs the program under an address-space limit
        of `kib`, or None where a small script cannot run under it (a
        sanitizer build reserves far more address space than that)."""
        self.write("small.vlm", 'print("small");\n')
        command = 'ulimit -v %d && exec "$velmor" "$@"' % kib
        proc = self.in_shell(program, command, "small.vlm")
        return command if proc.returncode == 0 and proc.stdout == b"small\n" else None

    def test_file_beyond_the_limit_is_refused_before_reading(self):
        # Sparse, so the file takes no space; read whole it would need 8 GiB.
        with open(os.path.join(self.dir, "huge.vlm"), "wb") as f:
            f.truncate(8 << 30)
        for program in PROGRAMS:
            with self.subTest(program=program):
                command = self.limited(program, LOOSE_MEMORY_KIB) or 'exec "$velmor" "$@"'
                for name in ("huge.vlm", "/dev/zero"):
                    proc = self.in_shell(program, command, name)
                    self.assertRun(proc, "", too_large(program, name), 1)

    def test_the_limit_itself(self):
        # A comment that fills the file up to the limit, then one statement.
        def script(size):
            tail = 'print("ran");\n'
            return ("#" + "x" * (size - len(tail) - 2) + "\n" + tail).encode()
        at_limit, over = script(MAX_SCRIPT_BYTES), script(MAX_SCRIPT_BYTES + 1)
        self.write("at_limit.vlm", at_limit)
        self.write("over.vlm", over)
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertRun(self.run_program(program, ["at_limit.vlm"]), "ran\n", "", 0)
                self.assertRun(self.run_program(program, ["over.vlm"]), "", too_large(program, "over.vlm"), 1)
                # Read from a pipe, the same bound holds.
                self.assertRun(self.run_program(program, ["/dev/stdin"], input=at_limit), "ran\n", "", 0)
                self.assertRun(self.run_program(program, ["/dev/stdin"], input=over),
                               "", too_large(program, "/dev/stdin"), 1)

    def test_allocation_failure_is_one_line(self):
        self.write("big.vlm", "#" + "x" * (15 << 20) + '\nprint("ran");\n')
        tested = 0
        for program in PROGRAMS:
            with self.subTest(program=program):
                command = self.limited(program, TIGHT_MEMORY_KIB)
                if command is None:
                    continue
                tested += 1
                proc = self.in_shell(program, command, "big.vlm")
                self.assertRun(proc, "", error_prefix(program) + "Out of memory\n", 1)
        if not tested:
            self.skipTest("no program runs under a %d KiB address-space limit" % TIGHT_MEMORY_KIB)


class PipedScriptTest(ConsoleTest):
    def test_script_from_a_pipe_or_a_device(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                piped = self.run_program(program, ["/dev/stdin"], input=b'var x = 2;\nprint("piped", x);\n')
                self.assertRun(piped, "piped 2\n", "", 0)
                substituted = self.in_shell(program, '"$velmor" <(printf \'print("generated");\\n\')')
                self.assertRun(substituted, "generated\n", "", 0)
                self.assertRun(self.run_program(program, ["/dev/null"]), "", "", 0)

    def test_piped_script_error_carries_its_line(self):
        proc = self.run_program("velmor", ["/dev/stdin"], input=b'print("a");\nnosuch = 1;\n')
        self.assertRun(proc, "a\n", "[Error at line 2] Undefined variable: nosuch\n", 1)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--velmor", required=True)
    parser.add_argument("--core", required=True)
    parser.add_argument("--beta", required=True)
    args, rest = parser.parse_known_args()
    PROGRAMS.update(velmor=os.path.abspath(args.velmor), core=os.path.abspath(args.core),
                    beta=os.path.abspath(args.beta))
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
