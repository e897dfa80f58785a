#!/usr/bin/env python3
"""Shell completion: bash's completion functions driven through COMP_WORDS
and COMP_CWORD as bash itself calls them, fish's completions asked through
`complete -C`, and zsh's completion system run in an interactive zsh on a
pseudo-terminal, each in a scratch directory with scripts, other files and
an installed package table."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
COMPLETIONS = os.path.join(ROOT, "completions")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# velmor's own table: empty fields are skipped, so "||beta" is a name too;
# an empty line names nothing.
PACKAGES = "greet|1.2.0|http://127.0.0.1:8765/|2026-12-20 07:44:57\n\n||beta|2.0|r|t\ngamma-x.y|1|r|t"


class Scratch:
    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="velmor-completion-")
        for name in ("hello.vlm", "greet.vlp", "notes.txt", "lib.vlp.vlm"):
            open(os.path.join(self.dir, name), "w").close()
        os.mkdir(os.path.join(self.dir, "examples"))
        os.mkdir(os.path.join(self.dir, ".ryn"))
        with open(os.path.join(self.dir, ".ryn", "packages.txt"), "w") as f:
            f.write(PACKAGES)
        return self.dir

    def __exit__(self, *exc):
        shutil.rmtree(self.dir)


@unittest.skipUnless(shutil.which("bash"), "bash is missing")
class Bash(unittest.TestCase):

    def complete(self, words, function="_velmor", preload=""):
        """Candidates of the completion function for the command line
        `words`, the last of them being the word under the cursor."""
        quoted = " ".join("'%s'" % w for w in words)
        script = ("%s\nsource '%s'\nCOMP_WORDS=(%s)\nCOMP_CWORD=%d\nCOMP_LINE=\"${COMP_WORDS[*]}\"\n"
                  "%s\nprintf '%%s\\n' \"${COMPREPLY[@]}\"\n"
                  % (preload, os.path.join(COMPLETIONS, "velmor.bash"), quoted, len(words) - 1, function))
        with Scratch() as scratch:
            run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=scratch,
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual(run.stderr, "")
        self.assertEqual(run.returncode, 0)
        return sorted(line for line in run.stdout.splitlines() if line)

    def test_candidates_of_velmor(self):
        cases = [
            (["velmor", ""], ["examples", "greet.vlp", "hello.vlm", "lib.vlp.vlm", "rym", "ryn"]),
            (["velmor", "-"], ["--version", "-d", "-i", "-u", "-v"]),
            (["velmor", "--"], ["--version"]),
            (["velmor", "ry"], ["rym", "ryn"]),
            (["velmor", "h"], ["hello.vlm"]),
            (["velmor", "ryn", ""], ["i", "install", "list", "ls", "r", "remove", "u", "update"]),
            (["velmor", "ryn", "u"], ["u", "update"]),
            (["velmor", "rym", ""], ["list", "ls", "mirror"]),
            (["velmor", "ryn", "update", ""], ["beta", "gamma-x.y", "greet"]),
            (["velmor", "ryn", "r", "g"], ["gamma-x.y", "greet"]),
            (["velmor", "ryn", "remove", "gr"], ["greet"]),
            (["velmor", "ryn", "install", ""], []),
            (["velmor", "ryn", "list", ""], []),
            (["velmor", "rym", "mirror", ""], []),
            (["velmor", "hello.vlm", ""], []),
            (["velmor", "ryn", "remove", "greet", ""], []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words), expected)

    def test_candidates_of_the_editions(self):
        self.assertEqual(self.complete(["velmor-core", "-"], "_velmor_edition"), ["--version", "-v"])
        self.assertEqual(self.complete(["velmor-beta", ""], "_velmor_edition"),
                         ["examples", "greet.vlp", "hello.vlm", "lib.vlp.vlm"])
        self.assertEqual(self.complete(["velmor-beta", "hello.vlm", ""], "_velmor_edition"), [])

    def test_no_package_table_gives_no_names(self):
        script = "source '%s'\nCOMP_WORDS=(velmor ryn remove '')\nCOMP_CWORD=3\n_velmor\n" \
                 "echo ${#COMPREPLY[@]}" % os.path.join(COMPLETIONS, "velmor.bash")
        with tempfile.TemporaryDirectory(prefix="velmor-completion-") as empty:
            run = subprocess.run(["bash", "--norc", "-c", script], cwd=empty, capture_output=True, text=True,
                                 timeout=30)
        self.assertEqual((run.stdout, run.stderr), ("0\n", ""))

    @unittest.skipUnless(os.path.exists(BASH_COMPLETION), "bash-completion is missing (Debian package bash-completion)")
    def test_the_functions_work_beside_bash_completion(self):
        preload = "source %s" % BASH_COMPLETION
        self.assertEqual(self.complete(["velmor", "ryn", "u", ""], preload=preload), ["beta", "gamma-x.y", "greet"])
        self.assertEqual(self.complete(["velmor", "he"], preload=preload), ["hello.vlm"])


@unittest.skipUnless(shutil.which("fish"), "fish is missing (Debian package fish)")
class Fish(unittest.TestCase):

    def complete(self, line, command="velmor"):
        script = "source %s; complete -C '%s'" % (os.path.join(COMPLETIONS, "velmor.fish"), line)
        with Scratch() as scratch:
            run = subprocess.run(["fish", "--no-config", "-c", script], cwd=scratch, capture_output=True,
                                 text=True, timeout=30, env=dict(os.environ, HOME=scratch))
        self.assertEqual(run.stderr, "")
        return sorted(line.split("\t")[0] for line in run.stdout.splitlines())

    def test_candidates(self):
        cases = [
            ("velmor ryn ", ["i", "install", "list", "ls", "r", "remove", "u", "update"]),
            ("velmor rym ", ["list", "ls", "mirror"]),
            ("velmor ryn remove ", ["beta", "gamma-x.y", "greet"]),
            ("velmor ryn install ", []),
            ("velmor --", ["--version"]),
            ("velmor h", ["hello.vlm"]),
            ("velmor-core --", ["--version"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)


@unittest.skipUnless(shutil.which("zsh"), "zsh is missing (Debian package zsh)")
class Zsh(unittest.TestCase):

    def complete(self, line):
        """What zsh's completion system offers for `line` with compinit
        loading _velmor, in an interactive zsh on a pseudo-terminal."""
        with Scratch() as scratch:
            out = os.path.join(scratch, ".candidates")
            driver = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zsh_complete.zsh")
            run = subprocess.run(["zsh", "-f", driver, COMPLETIONS, out, line], cwd=scratch,
                                 capture_output=True, timeout=60, env=dict(os.environ, HOME=scratch))
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(out) as f:
                found = f.read().splitlines()
        self.assertEqual(found[-1], "__done__")
        return sorted(set(found[:-1]) - {""})

    def test_candidates(self):
        cases = [
            ("velmor ", ["examples", "greet.vlp", "hello.vlm", "lib.vlp.vlm", "rym", "ryn"]),
            ("velmor -", ["--version", "-d", "-i", "-u", "-v"]),
            ("velmor ryn ", ["i", "install", "list", "ls", "r", "remove", "u", "update"]),
            ("velmor rym ", ["list", "ls", "mirror"]),
            ("velmor ryn remove ", ["beta", "gamma-x.y", "greet"]),
            ("velmor ryn u g", ["gamma-x.y", "greet"]),
            ("velmor ryn r gr", ["greet"]),
            ("velmor ryn install ", []),
            ("velmor-beta -", ["--version", "-v"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)


if __name__ == "__main__":
    unittest.main()
