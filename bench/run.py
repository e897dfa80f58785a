#!/usr/bin/env python3
"""Compare velmor with Lua 5.4, LuaJIT's interpreter and CPython.

One command does everything:

    python3 bench/run.py [--runs 7] [NAME ...]

1. installs Debian's lua5.4, luajit, python3 and valgrind with apt-get when
   they are missing;
2. builds the Release velmor (cmake -S . -B build && cmake --build build -j);
3. runs each workload bench/workloads/NAME.vlm, its Lua twin NAME.lua with
   lua5.4 and with LuaJIT's interpreter (`luajit -joff`, its compiler off),
   and its twin NAME.py, --runs times, taking the programs in turn on every
   round so that a slow spell of a noisy machine hits all of them alike;
4. prints the median wall time and the peak resident set size of each, and
   the ratios velmor/lua5.4, velmor/luajit and velmor/python3;
5. counts the instructions of velmor, lua5.4 and luajit -joff once each
   under valgrind's callgrind, which a noisy machine does not disturb.
   Callgrind runs some fifty times slower, so these runs take each script
   with its loop count divided by --scale (default 10): the first integer
   literal of at least 100000 in the script, which is the bound of the main
   loop wherever there is one, is divided by the scale
   (nested, hello and bigscript have none and run whole). The counts are of
   whole runs, start-up included.

Standard output of every run goes to /dev/null. A workload that fails with
this velmor is reported with a note instead of a time. The script only
reports: no timing ever makes it fail.

--no-setup skips steps 1 and 2 (times an existing build/velmor, or
--velmor PATH); --no-callgrind skips step 5.

--check times nothing: it runs every twin once, whole and scaled, and
compares its output with velmor's; it exits with status 1 when one differs
or fails, so that a twin that has drifted from its workload is caught
before its times are believed.
"""

import argparse
import ctypes
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH_DIR)
WORKLOADS = os.path.join(BENCH_DIR, "workloads")
PR_SET_CHILD_SUBREAPER = 36  # from <linux/prctl.h>

# The peers as Debian ships them: (label, command, twin extension, package).
# LuaJIT runs with its compiler off: its interpreter is the peer of
# velmor's, which compiles nothing either.
PEERS = (("lua5.4", ["lua5.4"], ".lua", "lua5.4"),
         ("luajit -joff", ["luajit", "-joff"], ".lua", "luajit"),
         ("python3", ["/usr/bin/python3"], ".py", "python3"))
VALGRIND = "valgrind"

# The loop bound that --scale divides: the first integer literal of at least
# six digits; every twin of a workload spells its loop bound first.
LOOP_BOUND = re.compile(r"\b[1-9][0-9]{5,}\b")

# The workloads run in a scratch directory, so that nothing velmor creates in
# its working directory lands in the caller's.
SCRATCH = tempfile.TemporaryDirectory(prefix="velmor-bench-")


def find_program(program):
    return program if os.path.isabs(program) and os.access(program, os.X_OK) \
        else shutil.which(program)


def install_peers():
    """apt-get install the peers that are missing; never fails the run."""
    missing = [pkg for _, argv, _, pkg in PEERS if not find_program(argv[0])]
    if not find_program(VALGRIND):
        missing.append(VALGRIND)
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    print("installing %s with apt-get" % " ".join(missing), flush=True)
    for argv in (sudo + ["apt-get", "update"],
                 sudo + ["apt-get", "install", "-y", "--no-install-recommends"] + missing):
        if subprocess.call(argv, env=env) != 0:
            print("note: %s failed; the missing peers are not timed" % " ".join(argv))
            return


def build_release():
    for argv in (["cmake", "-S", ".", "-B", "build"], ["cmake", "--build", "build", "-j"]):
        if subprocess.call(argv, cwd=ROOT, stdout=subprocess.DEVNULL) != 0:
            sys.exit("build failed: %s" % " ".join(argv))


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


def workload_names(wanted):
    names = sorted(f[:-4] for f in os.listdir(WORKLOADS) if f.endswith(".vlm"))
    if not wanted:
        return names
    missing = [w for w in wanted if w not in names]
    if missing:
        sys.exit("unknown workload(s): %s (have: %s)"
                 % (", ".join(missing), ", ".join(names)))
    return wanted


def bench_workload(name, runners, runs, small_parent, notes):
    """Give {label: (median seconds, peak KiB)} for the runners that succeed."""
    argvs = {}
    for label, command, ext in runners:
        script = os.path.join(WORKLOADS, name + ext)
        if os.path.isfile(script):
            argvs[label] = command + [script]
    walls = {label: [] for label in argvs}
    for _ in range(runs):
        for label, argv in list(argvs.items()):
            status, wall = measure(argv)
            if status != 0:
                notes.append("%s%s fails with %s: %s"
                             % (name, os.path.splitext(argv[-1])[1], label, first_error_line(argv)))
                del argvs[label]
                continue
            walls[label].append(wall)
    # One more run each for the memory figure, so the timed runs carry no
    # launcher overhead.
    return {label: (statistics.median(walls[label]), peak_rss(argv, small_parent))
            for label, argv in argvs.items()}


def scaled_script(name, ext, scale):
    """Write the workload's twin with its loop bound divided by scale; give its path."""
    with open(os.path.join(WORKLOADS, name + ext), encoding="utf-8") as f:
        text = f.read()
    text = LOOP_BOUND.sub(lambda m: str(int(m.group()) // scale), text, count=1)
    path = os.path.join(SCRATCH.name, "scaled-" + name + ext)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def instructions(argv):
    """Run argv once under callgrind; give its instruction count, or None."""
    out = os.path.join(SCRATCH.name, "callgrind.out")
    proc = subprocess.run([VALGRIND, "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
                          stdin=subprocess.DEVNULL, cwd=SCRATCH.name,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    found = re.search(rb"Collected : ([0-9]+)", proc.stderr)
    return int(found.group(1)) if proc.returncode == 0 and found else None


def count_workload(name, runners, scale, notes):
    """Give {label: instruction count} of one scaled run per runner."""
    counts = {}
    for label, command, ext in runners:
        if not os.path.isfile(os.path.join(WORKLOADS, name + ext)):
            continue
        count = instructions(command + [scaled_script(name, ext, scale)])
        if count is None:
            notes.append("%s%s under callgrind fails with %s" % (name, ext, label))
        else:
            counts[label] = count
    return counts


def output_of(argv):
    """Run argv once; give its standard output, or None when it fails."""
    proc = subprocess.run(argv, stdin=subprocess.DEVNULL, cwd=SCRATCH.name,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return proc.stdout if proc.returncode == 0 else None


def check_twins(names, runners, scale):
    """Compare every twin's output with velmor's, whole and scaled; give the faults."""
    faults = []
    for name in names:
        for size in ("whole", "loops / %d" % scale):
            def script(ext):
                return os.path.join(WORKLOADS, name + ext) if size == "whole" \
                    else scaled_script(name, ext, scale)
            expected = None
            for label, command, ext in runners:  # velmor first
                if not os.path.isfile(os.path.join(WORKLOADS, name + ext)):
                    continue
                out = output_of(command + [script(ext)])
                if out is None:
                    faults.append("%s%s (%s) fails with %s" % (name, ext, size, label))
                    if label == "velmor":
                        break  # nothing to compare the twins with
                elif expected is None:
                    expected = out
                elif out != expected:
                    faults.append("%s%s (%s) prints %r with %s, velmor %r"
                                  % (name, ext, size, out[-60:], label, expected[-60:]))
        print("checked %s" % name, file=sys.stderr, flush=True)
    return faults


def cell_ms(result):
    return "%9.1f" % (result[0] * 1000.0) if result else "%9s" % "-"


def cell_kib(result):
    return "%8d" % result[1] if result else "%8s" % "-"


def cell_ratio(mine, theirs):
    return "%7.2f" % (mine[0] / theirs[0]) if mine and theirs else "%7s" % "-"


def count_ratio(mine, theirs):
    return "%7.2f" % (mine / theirs) if mine and theirs else "%7s" % "-"


def print_counts(counts, scale):
    """The table of instruction counts."""
    labels = ("velmor", "lua5.4", "luajit -joff")
    print("%-9s | %13s %13s %13s | %7s %7s"
          % ("workload", "velmor", "lua5.4", "luajit-joff", "/lua", "/luajit"))
    print("%-9s | %41s | %15s" % ("", "instructions (callgrind, loops / %d)" % scale,
                                  "velmor ratio"))
    for name, by_label in counts:
        cells = [by_label.get(label) for label in labels]
        print("%-9s | %s | %s %s"
              % (name, " ".join("%13d" % c if c else "%13s" % "-" for c in cells),
                 count_ratio(cells[0], cells[1]), count_ratio(cells[0], cells[2])))
    by_name = dict(counts)
    for pair in (("manyvars", "fewvars"), ("skiplong", "skip")):
        mine, theirs = (by_name.get(name, {}).get("velmor") for name in pair)
        if mine and theirs:
            print("%s/%s: %.2f" % (pair[0], pair[1], mine / theirs))


def print_table(results, runs, small_parent, notes):
    labels = ["velmor"] + [label for label, _, _, _ in PEERS]
    print("%-9s | %9s %9s %9s %9s | %8s %8s %8s %8s | %7s %7s %7s"
          % ("workload", "velmor", "lua5.4", "luajit", "python3",
             "velmor", "lua5.4", "luajit", "python3", "/lua", "/luajit", "/python"))
    print("%-9s | %39s | %35s | %23s"
          % ("", "median wall ms", "peak RSS KiB", "velmor ratio"))
    for name, by_label in results:
        cells = [by_label.get(label) for label in labels]
        print("%-9s | %s | %s | %s"
              % (name, " ".join(cell_ms(c) for c in cells), " ".join(cell_kib(c) for c in cells),
                 " ".join(cell_ratio(cells[0], c) for c in cells[1:])))
    by_name = dict(results)
    for pair in (("manyvars", "fewvars"), ("skiplong", "skip")):
        mine, theirs = (by_name.get(name, {}).get("velmor") for name in pair)
        if mine and theirs:
            print("%s/%s: %.2f" % (pair[0], pair[1], mine[0] / theirs[0]))
    print("(%d rounds, stdout to /dev/null)" % runs)
    if not small_parent:
        print("note: peak KiB may include this script's own size (no subreaper support)")
    for note in notes:
        print("note: " + note)


def main():
    parser = argparse.ArgumentParser(
        description="Compare velmor with lua5.4, luajit -joff and python3 on the benchmark workloads.")
    parser.add_argument("--velmor", default=os.path.join(ROOT, "build", "velmor"),
                        help="velmor executable (default: build/velmor of this checkout)")
    parser.add_argument("--runs", type=int, default=7,
                        help="timed runs of each program per workload (default: 7)")
    parser.add_argument("--no-setup", action="store_true",
                        help="neither install the peers nor build velmor")
    parser.add_argument("--no-callgrind", action="store_true",
                        help="skip the instruction counts")
    parser.add_argument("--check", action="store_true",
                        help="time nothing: check that every twin prints what velmor prints")
    parser.add_argument("--scale", type=int, default=10,
                        help="divide each loop count by this under callgrind (default: 10)")
    parser.add_argument("names", nargs="*", metavar="NAME",
                        help="workloads to run (default: all)")
    opts = parser.parse_args()
    if opts.runs < 1:
        parser.error("--runs must be at least 1")
    if opts.scale < 1:
        parser.error("--scale must be at least 1")

    if not opts.no_setup:
        install_peers()
        build_release()
    velmor = os.path.abspath(opts.velmor)
    if not os.access(velmor, os.X_OK):
        sys.exit("velmor executable not found: %s" % opts.velmor)

    notes = []
    runners = [("velmor", [velmor], ".vlm")]
    for label, command, ext, _ in PEERS:
        path = find_program(command[0])
        if path:
            runners.append((label, [path] + command[1:], ext))
        else:
            notes.append("no %s; its twins are not timed" % command[0])
    counting = not opts.no_callgrind and find_program(VALGRIND)
    if not opts.no_callgrind and not counting:
        notes.append("no valgrind; instructions are not counted")

    if opts.check:
        faults = check_twins(workload_names(opts.names), runners, opts.scale)
        for note in notes + faults:
            print("note: " + note)
        print("%d workload(s) checked, %d fault(s)" % (len(workload_names(opts.names)), len(faults)))
        return 1 if faults else 0

    small_parent = become_subreaper()
    results, counts = [], []
    for name in workload_names(opts.names):
        print("running %s" % name, file=sys.stderr, flush=True)
        results.append((name, bench_workload(name, runners, opts.runs, small_parent, notes)))
        if counting:
            counted = [r for r in runners if r[0] != "python3"]
            counts.append((name, count_workload(name, counted, opts.scale, notes)))
    print_table(results, opts.runs, small_parent, notes)
    if counts:
        print()
        print_counts(counts, opts.scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
