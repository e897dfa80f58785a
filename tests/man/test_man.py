#!/usr/bin/env python3
"""The manual pages: each renders with groff without a single warning, and
they name every keyword of the lexer, every built-in and expression
function of the guide, and every command-line form of its usage texts, so
that they cannot fall behind the program."""

import os
import re
import shutil
import subprocess
import sys
import unittest

import sources

MAN = os.path.join(sources.ROOT, "man")
PAGES = ["velmor.1", "velmor-core.1", "velmor-beta.1", "velmor-lint.1", "velmor.7"]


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


if __name__ == "__main__":
    unittest.main()
