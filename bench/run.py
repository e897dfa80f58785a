#!/usr/bin/env python3
"""Time the benchmark workloads with a built velmor executable.

Each workload in bench/workloads/NAME.vlm is run --runs times with its
standard output sent to /dev/null, and once more to read its memory use; the
table shows the median wall time and the peak resident set size of the child. A workload that fails with the
current executable (for example because it uses a built-in statement that is
not available yet) is skipped with a note. This script builds nothing and
never fails because of a timing: it only reports.

With --compare, the Lua and Python twins of each workload (NAME.lua,
NAME.py) are timed too, when a lua or python3 interpreter is on the PATH.

    python3 bench/run.py [--velmor build/velmor] [--runs 5] [--compare] [NAME ...]
"""

import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = os.path.join(BENCH_DIR, "workloads")
PR_SET_CHILD_SUBREAPER = 36  # from <linux/prctl.h>

# The workloads run in a scratch directory, so that nothing velmor creates in
# its working directory lands in the caller's.
SCRATCH = tempfile.TemporaryDirectory(prefix="velmor-bench-")


def measure(argv):
    """Run argv once with stdout to /dev/null; give (exit status, wall seconds)."""
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, cwd=SCRATCH.name,
                                 stdout=devnull, stderr=subprocess.DEVNULL)
        _, status, _ = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    # Reaped by wait4 (for its resource usage); tell Popen so.
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, wall


def become_subreaper():
    """Make orphaned descendants our children (Linux); give True on success."""
    if not sys.platform.startswith("linux"):
        return False
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        return libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    except (OSError, AttributeError):
        return False


def peak_rss(argv, small_parent):
    """Run argv once; give its peak resident set size in KiB.

    Linux carries a process's high-water mark across exec, so a child forked
    straight from this Python process reports at least Python's own size.
    With small_parent, the workload is started in the background by a small
    shell instead, and collected here as an orphan (we are a subreaper), so
    its resource usage is its own.
    """
    if not small_parent:
        with open(os.devnull, "wb") as devnull:
            child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, cwd=SCRATCH.name,
                                     stdout=devnull, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
        return usage.ru_maxrss // 1024 if sys.platform == "darwin" else usage.ru_maxrss
    launch = '"$@" >/dev/null 2>/dev/null </dev/null & echo $!'
    shell = subprocess.Popen(["/bin/sh", "-c", launch, "sh"] + argv,
                             cwd=SCRATCH.name, stdout=subprocess.PIPE)
    pid = int(shell.communicate()[0])
    _, _, usage = os.wait4(pid, 0)  # reparented to us once the shell exited
    return usage.ru_maxrss


def first_error_line(argv):
    """Run argv once with stderr captured; give its first stderr line."""
    proc = subprocess.run(argv, stdin=subprocess.DEVNULL, cwd=SCRATCH.name,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = proc.stderr.decode("utf-8", "replace").strip().splitlines()
    return lines[0] if lines else "exit status %d" % proc.returncode


def bench(argv, runs, small_parent):
    """Give (median seconds, peak KiB), or an error note when a run fails."""
    walls = []
    for _ in range(runs):
        status, wall = measure(argv)
        if status != 0:
            return None, first_error_line(argv)
        walls.append(wall)
    # One more run for the memory figure, so the timed runs carry no
    # launcher overhead.
    return (statistics.median(walls), peak_rss(argv, small_parent)), None


def workload_names(wanted):
    names = sorted(f[:-4] for f in os.listdir(WORKLOADS) if f.endswith(".vlm"))
    if not wanted:
        return names
    missing = [w for w in wanted if w not in names]
    if missing:
        sys.exit("unknown workload(s): %s (have: %s)"
                 % (", ".join(missing), ", ".join(names)))
    return wanted


def main():
    parser = argparse.ArgumentParser(
        description="Time the benchmark workloads with a built velmor.")
    parser.add_argument("--velmor", default="build/velmor",
                        help="velmor executable (default: build/velmor, from here or the repository root)")
    parser.add_argument("--runs", type=int, default=5,
                        help="runs per workload (default: 5)")
    parser.add_argument("--compare", action="store_true",
                        help="also time the .lua and .py twins")
    parser.add_argument("names", nargs="*", metavar="NAME",
                        help="workloads to run (default: all)")
    opts = parser.parse_args()
    if opts.runs < 1:
        parser.error("--runs must be at least 1")

    velmor = os.path.abspath(opts.velmor)
    if not os.access(velmor, os.X_OK) and not os.path.isabs(opts.velmor):
        # A relative path may also be meant from the repository root.
        velmor = os.path.join(os.path.dirname(BENCH_DIR), opts.velmor)
    if not os.access(velmor, os.X_OK):
        sys.exit("velmor executable not found: %s (build it first)" % opts.velmor)

    runners = [("velmor", velmor, ".vlm")]
    if opts.compare:
        for label, program, ext in (("lua", "lua", ".lua"),
                                    ("python3", sys.executable, ".py")):
            path = shutil.which(program) if label == "lua" else program
            if path:
                runners.append((label, path, ext))
            else:
                print("note: no %s on the PATH; its twins are not timed" % label)

    small_parent = become_subreaper()
    rows, notes = [], []
    for name in workload_names(opts.names):
        for label, program, ext in runners:
            script = os.path.join(WORKLOADS, name + ext)
            if not os.path.isfile(script):
                continue
            result, note = bench([program, script], opts.runs, small_parent)
            if result is None:
                notes.append("skipped %s%s with %s: %s" % (name, ext, label, note))
                if label == "velmor":
                    break  # no point timing twins of a workload velmor cannot run
                continue
            rows.append((name, label, result[0], result[1]))

    print("%-10s %-8s %12s %12s" % ("workload", "runner", "median ms", "peak KiB"))
    for name, label, wall, rss in rows:
        print("%-10s %-8s %12.1f %12d" % (name, label, wall * 1000.0, rss))
    print("(%d run%s each, stdout to /dev/null)" % (opts.runs, "" if opts.runs == 1 else "s"))
    if not small_parent:
        print("note: peak KiB may include this script's own size (no subreaper support)")
    for note in notes:
        print("note: " + note)
    return 0


if __name__ == "__main__":
    sys.exit(main())
