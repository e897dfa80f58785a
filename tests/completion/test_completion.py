#!/usr/bin/env python3
"""Shell completion: bash's completion functions driven through COMP_WORDS
and COMP_CWORD as bash itself calls them, fish's completions asked through
`complete -C`, and zsh's completion system run in an interactive zsh on a
pseudo-terminal, each in a scratch directory with scripts, other files and
an installed package table."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
COMPLETIONS = os.path.join(ROOT, "completions")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
sys.path.insert(0, os.path.join(ROOT, "tests", "man"))
import sources  # noqa: E402

BUILD = None  # the build folder, from --build
RULES = sorted(sources.lint_rules())
UN_RULES = sorted(r for r in RULES if r.startswith("un"))
RE_RULES = ["redeclaration", "reserved-word", "result-before-builtin"]
# bash's own word-break characters in an interactive shell.
WORDBREAKS = " \t\n\"'@><=;|&(:"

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

    def complete_line(self, line, function):
        """Candidates for the command line `line` with the cursor at its
        end, COMP_WORDS split at bash's word-break characters as bash
        splits it (so --disable=un is three words)."""
        words = re.findall(r"[^\s%s]+|[%s]+" % (re.escape(WORDBREAKS[3:]), re.escape(WORDBREAKS[3:])), line)
        if line.endswith(" "):
            words.append("")
        quoted = " ".join("'%s'" % w for w in words)
        script = ("source '%s'\nCOMP_WORDBREAKS=$'%s'\nCOMP_WORDS=(%s)\nCOMP_CWORD=%d\nCOMP_LINE='%s'\n"
                  "COMP_POINT=${#COMP_LINE}\n%s\nprintf '%%s\\n' \"${COMPREPLY[@]}\"\n"
                  % (os.path.join(COMPLETIONS, "velmor.bash"), WORDBREAKS.replace("'", "\\'"), quoted,
                     len(words) - 1, line, function))
        with Scratch() as scratch:
            run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], cwd=scratch,
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual(run.stderr, "")
        return sorted(l for l in run.stdout.splitlines() if l)

    def test_candidates_of_velmor_lint_velmor_lsp_and_velmor_repo(self):
        cases = [
            ("velmor-lint -", ["--", "--disable=", "--edition=", "--format=", "--help", "--ignore=", "--list-rules",
                               "--select=", "--stdin-filename", "--version", "-h"]),
            ("velmor-lint --select=un", UN_RULES),
            ("velmor-lint --ignore=unused-variable,re", ["unused-variable," + r for r in RE_RULES]),
            ("velmor-lint --ed", ["--edition="]),
            ("velmor-lint --disable=", RULES),
            ("velmor-lint --disable=un", UN_RULES),
            ("velmor-lint --disable=unused-variable,re", ["unused-variable," + r for r in RE_RULES]),
            ("velmor-lint --edition=", ["beta", "core", "full"]),
            ("velmor-lint --format=", ["json", "text"]),
            ("velmor-lint ", ["examples", "hello.vlm", "lib.vlp.vlm"]),
            ("velmor-lint -- -", []),
            ("velmor-repo ", ["--check", "--help", "--index", "-h"]),
            ("velmor-repo --check ", ["examples"]),
            ("velmor-repo --index e", ["examples"]),
            ("velmor-repo --check examples ", []),
            ("velmor-lsp ", ["--edition=", "--help", "--stdio", "--version", "-h"]),
            ("velmor-lsp-core --stdio --edition=", ["beta", "core", "full"]),
            ("velmor-lsp-beta --edition=c", ["core"]),
        ]
        for line, expected in cases:
            function = "_" + line.split()[0].replace("-", "_").replace("_core", "").replace("_beta", "")
            with self.subTest(line=line):
                self.assertEqual(self.complete_line(line, function), expected)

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
            ("velmor-lint --", ["--disable", "--edition", "--format", "--help", "--ignore", "--list-rules",
                                "--select", "--stdin-filename", "--version"]),
            ("velmor-lint --select=", ["--select=" + r for r in RULES]),
            ("velmor-lint --ignore=unused-variable,re", ["--ignore=unused-variable," + r for r in RE_RULES]),
            ("velmor-lint --disable=", ["--disable=" + r for r in RULES]),
            ("velmor-lint-core --disable=unused-variable,re", ["--disable=unused-variable," + r for r in RE_RULES]),
            ("velmor-lint-beta --edition=", ["--edition=beta", "--edition=core", "--edition=full"]),
            ("velmor-lint --format=", ["--format=json", "--format=text"]),
            ("velmor-lint h", ["hello.vlm"]),
            ("velmor-repo -", ["--check", "--help", "--index", "-h"]),
            ("velmor-repo --check ", ["examples/"]),
            ("velmor-lsp-core --", ["--edition", "--help", "--stdio", "--version"]),
            ("velmor-lsp-beta --edition=", ["--edition=beta", "--edition=core", "--edition=full"]),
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
            ("velmor-lint -", ["--disable", "--edition", "--format", "--help", "--ignore", "--list-rules",
                               "--select", "--stdin-filename", "--version", "-h"]),
            ("velmor-lint --select=un", UN_RULES),
            ("velmor-lint --ignore=unused-variable,re", RE_RULES),
            ("velmor-lint --disable=", RULES),
            ("velmor-lint-core --disable=un", UN_RULES),
            ("velmor-lint --disable=unused-variable,re", RE_RULES),
            ("velmor-lint-beta --edition=", ["beta", "core", "full"]),
            ("velmor-lint ", ["examples", "hello.vlm", "lib.vlp.vlm"]),
            ("velmor-repo -", ["--check", "--help", "--index", "-h"]),
            ("velmor-repo --index ", ["examples"]),
            ("velmor-lsp -", ["--edition", "--help", "--stdio", "--version", "-h"]),
            ("velmor-lsp-core --edition=", ["beta", "core", "full"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)


class Installed(unittest.TestCase):

    def test_every_installed_program_has_its_completion_in_each_shell(self):
        if not BUILD:
            self.skipTest("no build folder given (--build)")
        with tempfile.TemporaryDirectory(prefix="velmor-completion-") as prefix:
            programs = sources.install(BUILD, prefix)
            share = os.path.join(prefix, "share")
            self.assertIn("velmor-repo", programs)
            with open(os.path.join(share, "zsh", "vendor-completions", "_velmor"), encoding="utf-8") as f:
                compdef = f.readline().split()
            self.assertEqual(sorted(set(programs) - set(compdef[1:])), [])
            for program in programs:
                with self.subTest(program=program):
                    # bash-completion and fish load the file named after the
                    # command when that command is first completed.
                    bash_file = os.path.join(share, "bash-completion", "completions", program)
                    run = subprocess.run(["bash", "--norc", "-c", "source '%s' && complete -p %s" % (bash_file, program)],
                                         capture_output=True, text=True, timeout=30)
                    self.assertRegex(run.stdout, r"^complete -F _velmor\w* %s\n$" % re.escape(program))
                    fish_file = os.path.join(share, "fish", "vendor_completions.d", program + ".fish")
                    self.assertTrue(os.path.isfile(fish_file))
                    if shutil.which("fish"):
                        run = subprocess.run(["fish", "--no-config", "-c", "source '%s'; complete -C '%s -'"
                                              % (fish_file, program)], capture_output=True, text=True, timeout=30,
                                             env=dict(os.environ, HOME=prefix))
                        self.assertIn("--help" if "lint" in program or "repo" in program else "--version", run.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    options, rest = parser.parse_known_args()
    BUILD = options.build
    unittest.main(argv=[sys.argv[0]] + rest)
