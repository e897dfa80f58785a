#!/usr/bin/env python3
"""Every command of the README's tour and of docs/repositories.md runs as
written. The transcripts are read from the markdown: in a fenced block, a
line "$ COMMAND" is a command and the lines up to the next one are what it
prints (standard output and standard error, as a terminal shows them; a
line "..." stands for any lines). Each block runs as one shell session,
started from a scratch copy of the checkout, against the sample repository
served by tools/serve-examples on 127.0.0.1. A command must exit with 0
unless the next command is `echo $?`, which shows the status.

The docs write port 8000; the test puts a free port in its place, in the
commands and in what they print alike, so that a busy port 8000 (another
run, another program) neither fails nor skips the test."""

import argparse
import functools
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = None  # the build folder, given on the command line
DOC_PORT = "8000"
BLOCK_TIMEOUT = 240  # seconds a block may take; its commands are quick
SERVER_LIFETIME = 300  # a server the test could not stop (it was killed) stops after this
SHELL_BLOCKS = {"sh", "shell", "bash", "console"}
SEP = "\x1e"  # between a command's output and its status; no command prints it


def fenced_blocks(text):
    """(info string, lines) of every fenced block, indented ones included."""
    blocks, current, fence = [], None, None
    for line in text.splitlines():
        m = re.match(r"( *)```(.*)", line)
        if current is None and m:
            fence, current = len(m.group(1)), (m.group(2).strip(), [])
        elif current is not None and m and not m.group(2).strip():
            blocks.append(current)
            current = None
        elif current is not None:
            current[1].append(line[fence:] if line[:fence].strip() == "" else line)
    return blocks


def transcript(lines):
    """[(command, expected output lines)] of a block; empty if it has no command."""
    steps = []
    for line in lines:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
    return steps


def section(text, heading):
    start = text.index("\n" + heading + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def output_pattern(lines):
    """A regular expression for a command's output; "..." matches any lines."""
    parts = [r"(?:.*\n)*?" if line == "..." else re.escape(line) + r"\n" for line in lines]
    return "".join(parts)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=5).close()
        return True
    except OSError:
        return False


def shell_script(steps):
    """Runs the commands in one shell and marks each one's output and status;
    `(exit N)` hands the status on to the next command's $?."""
    script = ["exec 2>&1", "printf '%s'" % SEP]
    for command, _ in steps:
        script.append(command)
        script.append("__status=$?; printf '%s%%d%s' \"$__status\"; (exit \"$__status\")" % (SEP, SEP))
    return "\n".join(script) + "\n"


class Checkout:
    """A scratch copy of what the docs' commands touch: the build folder
    (linked), tools/serve-examples and examples/ (copied), so that nothing
    they do writes into the real checkout."""

    def __init__(self):
        self.top = tempfile.mkdtemp(prefix="velmor-doc-commands-")
        self.dir = os.path.join(self.top, "checkout")
        self.tmp = os.path.join(self.top, "tmp")
        self.home = os.path.join(self.top, "home")
        for folder in (self.dir, self.tmp, self.home, os.path.join(self.dir, "tools")):
            os.makedirs(folder)
        os.symlink(BUILD, os.path.join(self.dir, "build"))
        shutil.copy2(os.path.join(ROOT, "tools", "serve-examples"), os.path.join(self.dir, "tools"))
        shutil.copytree(os.path.join(ROOT, "examples"), os.path.join(self.dir, "examples"))
        self.served = os.path.join(self.dir, "examples", "repository")
        self.serve = os.path.join(self.dir, "tools", "serve-examples")
        # Outlives the test if it is killed, and stops what the docs started.
        self.guard = subprocess.Popen(["sh", "-c", 'sleep %d; exec "$0" stop' % SERVER_LIFETIME, self.serve],
                                      env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "ftp_proxy")}
        env.update(no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost",
                   HOME=self.home, TMPDIR=self.tmp, LC_ALL="C.UTF-8")
        return env

    def run(self, script):
        r = subprocess.run(["bash", "--noprofile", "--norc"], input=script.encode(), cwd=self.dir,
                           env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=BLOCK_TIMEOUT)
        return r.stdout.decode("utf-8", "replace")

    def stop_servers(self):
        state = os.path.join(self.dir, ".serve-examples")
        if os.path.isdir(state) and os.listdir(state):
            subprocess.run([self.serve, "stop"], env=self.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def remove(self):
        os.killpg(self.guard.pid, signal.SIGKILL)  # its own group: the shell and its sleep
        self.guard.wait()
        self.stop_servers()
        shutil.rmtree(self.top, ignore_errors=True)


class DocCommands(unittest.TestCase):
    def run_block(self, name, steps, files=None):
        """Runs one transcript block and checks every command's output and
        status, then that the block left no server running and no .ryn in
        the served folder."""
        checkout = Checkout()
        self.addCleanup(checkout.remove)
        for file, content in (files or {}).items():
            with open(os.path.join(checkout.dir, file), "w", encoding="utf-8") as f:
                f.write(content)
        serves = any(DOC_PORT in command for command, _ in steps)
        for _ in range(3):
            port = str(free_port())
            on_port = functools.partial(re.sub, r"\b%s\b" % DOC_PORT, port)
            ported = [(on_port(command), [on_port(line) for line in out]) for command, out in steps]
            output = checkout.run(shell_script(ported))
            # Another program took the free port before the server did: try another.
            if not (serves and "could not serve on port %s:" % port in output):
                break
            checkout.stop_servers()
        pieces = output.split(SEP)
        self.assertEqual(pieces[0], "", "%s: the shell printed before the first command" % name)
        outputs, statuses = pieces[1::2], pieces[2::2]
        self.assertEqual(len(statuses), len(steps), "%s: the shell ended early: %r" % (name, pieces))
        for k, (command, expected) in enumerate(ported):
            with self.subTest(block=name, command=command):
                self.assertRegex(outputs[k], "\\A" + output_pattern(expected) + "\\Z")
                shown = k + 1 < len(ported) and ported[k + 1][0] == "echo $?"
                if not shown:
                    self.assertEqual(statuses[k], "0", "exit status")
        if serves:
            self.assertFalse(listening(int(port)), "%s: the server still answers after the block" % name)
        self.assertFalse(os.path.exists(os.path.join(checkout.served, ".ryn")),
                         "%s made .ryn in the served folder" % name)

    def blocks(self, page, text):
        """The transcript blocks of a text; every shell block must be one."""
        found = []
        for info, lines in fenced_blocks(text):
            steps = transcript(lines)
            if info in SHELL_BLOCKS:
                self.assertTrue(steps, "%s: a %s block without a $ command would go unchecked" % (page, info))
            if steps:
                found.append(steps)
        return found

    def test_readme_tour(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            tour = section(f.read(), "## A short tour")
        blocks = fenced_blocks(tour)
        # The tour's first block is the script it names and then runs.
        self.assertIn("`tour.vlm`", tour[:tour.index("```")])
        self.assertEqual(transcript(blocks[0][1]), [])
        script = "\n".join(blocks[0][1]) + "\n"
        runs = self.blocks("README.md", tour)
        self.assertTrue(any("velmor tour.vlm" in c for steps in runs for c, _ in steps))
        self.assertTrue(any("ryn install" in c for steps in runs for c, _ in steps))
        for k, steps in enumerate(runs):
            self.run_block("README.md tour block %d" % (k + 1), steps, {"tour.vlm": script})

    def test_repositories_page(self):
        with open(os.path.join(ROOT, "docs", "repositories.md"), encoding="utf-8") as f:
            runs = self.blocks("docs/repositories.md", f.read())
        self.assertTrue(any("serve-examples start" in c for steps in runs for c, _ in steps))
        self.assertTrue(any("velmor-repo --check" in c for steps in runs for c, _ in steps))
        for k, steps in enumerate(runs):
            self.run_block("docs/repositories.md block %d" % (k + 1), steps)


class TranscriptReading(unittest.TestCase):
    """The reader itself, on a small page: what counts as a command, as its
    output and as "any lines"."""

    PAGE = "\n".join([
        "Text.", "", "```", "var x = 1;", "```", "", "- item:", "",
        "  ```console", "  $ echo one", "  one", "  $ false", "  $ echo $?", "  1", "  ```",
    ])

    def test_blocks_and_steps(self):
        blocks = fenced_blocks(self.PAGE)
        self.assertEqual(blocks, [("", ["var x = 1;"]),
                                  ("console", ["$ echo one", "one", "$ false", "$ echo $?", "1"])])
        self.assertEqual(transcript(blocks[1][1]), [("echo one", ["one"]), ("false", []), ("echo $?", ["1"])])

    def test_any_lines(self):
        pattern = "\\A" + output_pattern(["a", "...", "z"]) + "\\Z"
        for text, matches in [("a\nz\n", True), ("a\nb\nc\nz\n", True), ("a\nb\n", False), ("b\na\nz\n", False)]:
            with self.subTest(text=text):
                self.assertEqual(bool(re.match(pattern, text)), matches)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build_dir)
    unittest.main(argv=[sys.argv[0]] + rest)
