#!/usr/bin/env python3
"""Rebuild the seed corpora of fuzz/corpus/ from tests/cases and examples.

Every candidate seed goes through libFuzzer's merge with the harness it is
meant for, which keeps only the seeds that add coverage, so the corpora stay
small. The script corpus, which the differential harness starts from too,
also draws on the branchy scripts of the differential harness's generator
(fuzz_shapes). Needs the harnesses built (run.sh builds them into
build-fuzz; fuzz_shapes with `cmake --build build-fuzz --target fuzz_shapes`):

    python3 fuzz/make_corpus.py [--build build-fuzz] [--kept-only | --shapes-only]
"""

import argparse
import glob
import hashlib
import os
import shutil
import struct
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CASES = os.path.join(ROOT, "tests", "cases")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
MAX_SEED = 8192  # bytes; the largest input run.sh lets the fuzzers make
SHAPES = 3000  # generated scripts offered to the merge; about a tenth stay

# Folders whose cases speak only the language the reduced editions share.
CORE_LANGUAGE = ["core", "beta", "expr", "control", "print", "vars", "header",
                 "lexer", "limit", "bad_input", "dispatch"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def scripts(folders=None):
    paths = sorted(glob.glob(os.path.join(CASES, "**", "*.vlm"), recursive=True))
    if folders is not None:
        paths = [p for p in paths
                 if os.path.relpath(p, CASES).split(os.sep)[0] in folders]
    paths += sorted(glob.glob(os.path.join(ROOT, "examples", "*.vlm")))
    return [read(p) for p in paths if os.path.getsize(p) <= MAX_SEED]


# The ryn and rym statements, which no case script holds (their tests drive
# a package server).
PACKAGE_STATEMENTS = [
    b"ryn(install p);\nprint(from_pkg);\n",
    b"var from_pkg = 1;\nryn(i \"p\");\nryn(list);\nryn(ls);\n",
    b"ryn(i p);\nryn(update p);\nryn(u p);\nryn(remove p);\nryn(r q);\n",
    b"rym(list);\nrym(mirror \"http://127.0.0.1:9/r/\");\nrym(mirror bare);\nrym(ls);\nryn(i p);\n",
    b"var once = 0;\nif (once == 0) {\n  once = 1;\n  ryn(install p);\n}\nprint(once);\n",
    # The nested runs of the same code pass over the block, so p is installed
    # once and then met again.
    b"var depth = 0;\ndepth = depth + 1;\nif (depth == 1) {\n  ryn(install p);\n  ryn(i p);\n"
    b"  ryn(update p);\n  ryn(list);\n  ryn(remove p);\n  ryn(remove p);\n}\n",
    b"ryn(install \"../name\");\nryn(i \".hidden\");\nrym(mirror \"a|b\");\nrym(mirror \"\");\nrym(ls);\n",
]

# Inputs that once broke velmor, beyond what the cases hold: run as a script
# or as package code, this one installs itself from 817 blocks deep in every
# nested package run.
FOUND = [b"if(1){\n" * 817 + b"ryn(i p);\n"]


# Seeds every script corpus keeps whatever coverage they add, since what
# they reach is a line or a run count that the prepared forms could get
# wrong on a path the walker shares: blocks whose braces sit inside a for
# loop's header, and errors right after each kind of block end.
KEPT_FOLDERS = [os.path.join("control", "brace_in_for_header*"), os.path.join("exit_line", "*")]
BRACES_IN_HEADERS = [
    b"if(1){for(;0};){}",
    b"if(1){for(;0;}){}",
    b"if(0){for(;0};){}",
    b"var k = 0; if (1) { for (k = 0; k } 1; k = k + 1) { } print(1); } print(2);",
    b"var k = 0; if (1) { for (k = 0; k < 0; k = k } 1) { } print(1); } print(2);",
    b"var k = 0; if (0) { } else { for (k = 0; k } 1; k = k + 1) { } print(1); } print(2);",
    b"var k = 0; if (1) { } else { for (k = 0; k } 1; k = k + 1) { } print(1); } print(2);",
    b"var n = 0; while (n < 3) { n = n + 1; if (n) { for (; 0 } ; ) { } print(n); }\n)",
    b"var n = 0; while (n < 3) { n = n + 1; if (n) { for (; n } ; ) { } n = n; }\n)",
]


def kept_seeds():
    paths = []
    for pattern in KEPT_FOLDERS:
        paths += sorted(glob.glob(os.path.join(CASES, pattern + ".vlm")))
    return BRACES_IN_HEADERS + [read(p) for p in paths]


def keep(seeds, target):
    # Named as libFuzzer names what it merges: by the SHA-1 of the content.
    for seed in seeds:
        with open(os.path.join(target, hashlib.sha1(seed).hexdigest()), "wb") as f:
            f.write(seed)


def packages(code):
    # The file shapes the package reader tells apart, around some of the code.
    seeds = [b"# comment\nname: p\nversion: 1.2.3\n\nvelmor:\n" + c for c in code]
    seeds += [
        b"velmor:\r\nprint(\"crlf\");\r\n",
        b"velmor: \nprint(1);\n",
        b"version:2.0|x\nvelmor:\n# c\n\n  # kept\nprint(1);\nvelmor:\nprint(2);\n",
        b"velmor:\nvar from_pkg = 1;\nryn(install p);\nprint(from_pkg);\n",
        b"velmor:\nsg<nel>\nprint(\"a\");\nrym(mirror \"http://127.0.0.1/r/\");\nrym(list);\nryn(ls);\n",
        b"velmor:\nryn(i p);\nryn(u p);\nryn(r p);\nryn(remove q);\n",
    ]
    return seeds


def state(repositories, packages, present=3):
    return struct.pack("<BH", present, len(repositories)) + repositories + packages


STATE_SEEDS = [
    state(b"", b"", 0),
    state(b"", b"", 3),
    state(b"https://a.example/ryn/\n\nhttps://b.example/\n",
          b"p|1.0.0|https://a.example/ryn/|2026-01-02 03:04:05\nq\n||||\n"),
    state(b"r\r\n" * 12, b"a||b|c\nname|v|r|t|extra\n|lead\n", 3),
    state(b"x" * 1030 + b"\n", b"n" * 70 + b"|" + b"v" * 40 + b"|" + b"r" * 1100 + b"\n", 3),
    state(b"", b"".join(b"p%d|1\n" % k for k in range(105)), 2),
    state(b"no line feed", b"p\0q|1\n", 1),
]


def merge_shapes(build, target):
    with tempfile.TemporaryDirectory(prefix="velmor-shapes-") as tmp:
        subprocess.run([os.path.join(build, "fuzz_shapes"), str(SHAPES), tmp], check=True)
        merge(os.path.join(build, "fuzz_script"), tmp, target, fresh=False, edges_only=True)


def write_seeds(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for k, seed in enumerate(seeds):
        with open(os.path.join(folder, "seed-%04d" % k), "wb") as f:
            f.write(seed)


def merge(harness, candidates, target, fresh=True, edges_only=False):
    # Into a corpus that is kept, the merge adds only what it lacks.
    if fresh:
        shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target, exist_ok=True)
    # Counted by how often each edge runs, nearly every generated script
    # adds something; by the edges alone, only those that reach new code.
    counters = ["-use_counters=0"] if edges_only else []
    subprocess.run([harness, "-merge=1", "-max_len=%d" % MAX_SEED] + counters + [target, candidates],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("%-18s %d seeds" % (os.path.basename(target), len(os.listdir(target))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-fuzz"))
    only = parser.add_mutually_exclusive_group()
    only.add_argument("--kept-only", action="store_true",
                      help="only add the kept seeds to the script corpora, merging nothing")
    only.add_argument("--shapes-only", action="store_true",
                      help="only merge generated scripts into the script corpus as it is")
    args = parser.parse_args()
    if args.kept_only:
        for name in ("script", "script_core", "script_beta"):
            keep(kept_seeds(), os.path.join(CORPUS, name))
        return
    if args.shapes_only:
        merge_shapes(args.build, os.path.join(CORPUS, "script"))
        return

    full = scripts()
    core = scripts(CORE_LANGUAGE)
    sets = {
        "script": full + PACKAGE_STATEMENTS + FOUND,
        "script_core": core,
        "script_beta": core,
        "package": packages(full[::8]) + [b"velmor:\n" + c for c in PACKAGE_STATEMENTS + FOUND],
        "state": STATE_SEEDS,
    }
    with tempfile.TemporaryDirectory(prefix="velmor-seeds-") as tmp:
        for name, seeds in sets.items():
            candidates = os.path.join(tmp, name)
            write_seeds(candidates, seeds)
            merge(os.path.join(args.build, "fuzz_" + name), candidates, os.path.join(CORPUS, name))
            if name == "script":
                merge_shapes(args.build, os.path.join(CORPUS, name))
            if name.startswith("script"):
                keep(kept_seeds(), os.path.join(CORPUS, name))


if __name__ == "__main__":
    main()
