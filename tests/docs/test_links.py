#!/usr/bin/env python3
"""Every link between the README, DEVELOPERS.md and the pages of docs/
leads to a file that exists and, when it names one, to a heading there."""

import glob
import os
import re
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def slug(title):
    """The anchor a Markdown host gives a heading."""
    title = re.sub(r"[^\w\- ]", "", title.strip().lower())
    return title.replace(" ", "-")


def anchors(path):
    found, fence = set(), False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fence = not fence
            m = None if fence else re.match(r"#{1,6} (.*)", line)
            if m:
                found.add(slug(m.group(1)))
    return found


def links(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Code blocks and spans hold examples, not links.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    text = re.sub(r"`[^`\n]*`", "", text)
    return re.findall(r"\]\(([^)\s]+)\)", text)


class Links(unittest.TestCase):
    def test_every_link_leads_somewhere(self):
        pages = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "DEVELOPERS.md")]
        pages += sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
        self.assertGreater(len(pages), 3, "docs/ was not found")
        broken = []
        for page in pages:
            for link in links(page):
                if re.match(r"[a-z]+:", link):
                    continue  # another site
                target, _, anchor = link.partition("#")
                path = os.path.normpath(os.path.join(os.path.dirname(page), target)) if target else page
                if not os.path.exists(path):
                    broken.append((os.path.relpath(page, ROOT), link, "no such file"))
                elif anchor and path.endswith(".md") and anchor not in anchors(path):
                    broken.append((os.path.relpath(page, ROOT), link, "no such heading"))
        self.assertEqual(broken, [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
