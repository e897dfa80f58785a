#!/usr/bin/env python3
"""Every `#include "..."` of every file under src/ against the floors table
of DEVELOPERS.md (the table headed "| folder | includes |"), which is the one
statement of what each floor may include.

A row names folders (`pkg/`) or files (`pkg/statements.cpp`), paths under
src/; its includes are folders, which allow every file under them, and
files. A file may include what the row of its folder allows and what a row
naming the file itself adds; text outside backticks, and remarks in
parentheses, are commentary. Each
include that breaks the table is printed as FILE:LINE with the rule it
breaks, and so is a table entry that names nothing under src/, a folder of
src/ without a row and an include that names no file under src/.

    check_includes.py [--source DIR]    (the checkout by default)
"""

import argparse
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
HEADER = re.compile(r"^\|\s*folder\s*\|\s*includes\s*\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".inc")


class TableError(Exception):
    pass


def without_remarks(cell):
    """A cell without its remarks in parentheses, which may hold backticks
    and parentheses of their own."""
    kept, depth = [], 0
    for c in cell:
        depth += c == "("
        if depth == 0:
            kept.append(c)
        depth -= c == ")" and depth > 0
    return "".join(kept)


def read_table(developers):
    """The floors table as (line, names, allowed) rows, each a list of the
    row's backticked paths."""
    with open(developers, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next((n for n, line in enumerate(lines) if HEADER.match(line)), None)
    if start is None:
        raise TableError("%s has no table headed '| folder | includes |'" % developers)
    rows = []
    for n in range(start + 2, len(lines)):  # past the header and its |---| line
        line = lines[n]
        if not line.startswith("|"):
            break
        cells = line.strip().strip("|").split("|")
        if len(cells) != 2:
            raise TableError("%s:%d: a row of the floors table needs two cells" % (developers, n + 1))
        names, allowed = (re.findall(r"`([^`]+)`", without_remarks(cell)) for cell in cells)
        if not names:
            raise TableError("%s:%d: the row names no folder or file" % (developers, n + 1))
        rows.append((n + 1, names, allowed))
    if not rows:
        raise TableError("%s:%d: the floors table has no rows" % (developers, start + 1))
    return rows


def covers(entry, path):
    """Whether a table entry (a folder with its "/", or a file) takes in path."""
    return path.startswith(entry) if entry.endswith("/") else path == entry


def resolve(src, including, name):
    """The file under src/ that an include names, as the compiler finds it:
    beside the including file first, then from src/; None when neither has it."""
    for base in (os.path.dirname(os.path.join(src, including)), src):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate) and candidate.startswith(src + os.sep):
            return os.path.relpath(candidate, src).replace(os.sep, "/")
    return None


def source_files(src):
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")


def check(source):
    """The problems found under source/src/, one text each."""
    src = os.path.join(os.path.abspath(source), "src")
    developers = os.path.join(os.path.abspath(source), "DEVELOPERS.md")
    rows = read_table(developers)
    problems = []
    for line, names, allowed in rows:
        for entry in names + allowed:
            if not os.path.exists(os.path.join(src, entry)) or entry.endswith("/") != os.path.isdir(
                    os.path.join(src, entry)):
                problems.append("DEVELOPERS.md:%d: the floors table names %s, which src/ does not have"
                                % (line, entry))

    for folder in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, folder)) and not any(folder + "/" in names for _, names, _ in rows):
            problems.append("src/%s/: the floors table has no row for this folder" % folder)

    for path in source_files(src):
        # The rows of the file's folder, and a row naming the file itself.
        applying = [(names, allowed) for _, names, allowed in rows
                    if path in names or any(n.endswith("/") and covers(n, path) for n in names)]
        if not applying:
            problems.append("src/%s: the floors table has no row for this file or its folder" % path)
            continue
        rule = [entry for _, allowed in applying for entry in allowed]
        rows_named = " and ".join(n for names, _ in applying for n in names if covers(n, path))
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
            for number, text in enumerate(f, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                target = resolve(src, path, m.group(1))
                if target is None:
                    problems.append('src/%s:%d: includes "%s", which is no file under src/'
                                    % (path, number, m.group(1)))
                elif not any(covers(entry, target) for entry in rule):
                    problems.append('src/%s:%d: includes "%s" (%s), but the floors table lets %s include only %s'
                                    % (path, number, m.group(1), target, rows_named, ", ".join(rule)))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=ROOT, help="the checkout (default: this one)")
    args = parser.parse_args()
    try:
        problems = check(args.source)
    except TableError as e:
        print(e, file=sys.stderr)
        return 1
    for problem in problems:
        print(problem)
    if problems:
        print("%d problem(s) with the floors table of DEVELOPERS.md" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
