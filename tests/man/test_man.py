#!/usr/bin/env python3
"""The manual pages: each renders with groff without a single warning, and
they name every keyword of the lexer, every built-in and expression
function of the guide, and every command-line form of its usage texts, so
that they cannot fall behind the program."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import sources

MAN = os.path.join(sources.ROOT, "man")
PAGES = ["velmor.1", "velmor-core.1", "velmor-beta.1", "velmor-lint.1", "velmor-lint-core.1", "velmor-lint-beta.1",
         "velmor-lsp.1", "velmor-lsp-core.1", "velmor-lsp-beta.1", "velmor-repo.1", "velmor.7"]
BUILD = None  # the build folder, from --build


def render(page, *extra):
    return subprocess.run(["groff", "-ww", "-man", "-Tutf8", *extra, os.path.join(MAN, page)],
                          capture_output=True, timeout=60)


def plain_text(page):
    """The page as a reader sees it, one blank between words: no
    hyphenation, no line breaks inside a sentence, no bold or underline."""
    run = render(page, "-rHY=0", "-rLL=4000n", "-P-cbou")
    text = run.stdout.decode("utf-8")
    return re.sub(r"\s+", " ", text.replace("\u2010", "-").replace("\u2212", "-"))


def has_word(text, word):
    return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None


@unittest.skipUnless(shutil.which("groff"), "groff is missing (Debian package groff-base)")
class Pages(unittest.TestCase):

    def test_every_page_renders_without_a_warning_in_80_columns(self):
        # groff does not warn about a line of an example that runs past the
        # right margin; an 80-column terminal would wrap it.
        for page in PAGES:
            with self.subTest(page=page):
                run = render(page, "-P-cbou")
                self.assertEqual(run.returncode, 0)
                self.assertEqual(run.stderr.decode(), "")
                wide = [l for l in run.stdout.decode("utf-8").splitlines() if len(l) > 80]
                self.assertEqual(wide, [])

    def test_the_language_page_names_every_keyword_and_builtin(self):
        text = plain_text("velmor.7")
        names = set(sources.full_keywords()) | sources.called_names()
        self.assertTrue({"input", "abs", "split"} <= names, "the guide's tables were not found")
        missing = sorted(n for n in names if not has_word(text, n))
        self.assertEqual(missing, [])

    def test_the_edition_pages_name_their_keywords(self):
        for page in ("velmor-core.1", "velmor-beta.1"):
            with self.subTest(page=page):
                text = plain_text(page)
                self.assertEqual([k for k in sources.reduced_keywords() if not has_word(text, k)], [])

    def test_each_program_page_names_every_form_of_its_command_line(self):
        forms = sources.command_forms()
        self.assertIn("ryn install", forms["velmor"], "the guide's usage text was not found")
        for program, found in forms.items():
            with self.subTest(program=program):
                self.assertTrue(found)
                text = plain_text(program + ".1")
                self.assertEqual(sorted(f for f in found if not has_word(text, f)), [])


@unittest.skipUnless(shutil.which("mandoc"), "mandoc is missing (Debian package mandoc)")
class Mandoc(unittest.TestCase):

    def test_every_page_is_clean_to_mandoc_above_style(self):
        # mandoc's levels: STYLE, WARNING, ERROR, UNSUPP, BADARG, SYSERR.
        for page in sorted(os.listdir(MAN)):
            with self.subTest(page=page):
                run = subprocess.run(["mandoc", "-Tlint", "-W", "warning", os.path.join(MAN, page)],
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.stdout + run.stderr, "")
                self.assertEqual(run.returncode, 0)


class Installed(unittest.TestCase):

    def test_every_installed_program_has_its_page_and_the_pages_their_links(self):
        if not BUILD:
            self.skipTest("no build folder given (--build)")
        with tempfile.TemporaryDirectory(prefix="velmor-man-") as prefix:
            programs = sources.install(BUILD, prefix)
            pages = os.path.join(prefix, "share", "man", "man1")
            installed = set(os.listdir(pages))
            see_also = plain_text("velmor.1").split("SEE ALSO")[-1]
        self.assertIn("velmor-repo", programs)
        self.assertEqual([p for p in programs if p + ".1" not in installed], [])
        self.assertEqual(sorted(installed), sorted(p for p in PAGES if p.endswith(".1")))
        for page in ("velmor-lint(1)", "velmor-repo(1)", "/usr/share/doc/velmor/"):
            self.assertIn(page, see_also)
        # A page names installed files, not the source tree's.
        for page in PAGES:
            with self.subTest(page=page):
                self.assertEqual(re.findall(r"(?<![/\w])docs/\w+\.md", plain_text(page)), [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    options, rest = parser.parse_known_args()
    BUILD = options.build
    unittest.main(argv=[sys.argv[0]] + rest)
