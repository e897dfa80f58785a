#!/usr/bin/env python3
"""Run one end-to-end case against the velmor executable.

A case is a script NAME.vlm. Its expectations come from directive comments
inside the script, or from sidecar files next to it, which win when present:

  # expect: TEXT         one line of expected stdout (TEXT + line feed)
  # expect-error: TEXT   one line of expected stderr (TEXT + line feed)
  # expect-status: N     exit status (default 1 if stderr is expected, else 0)
  # stdin: TEXT          one line of stdin (TEXT + line feed)
  # args: ARGS           shlex-split arguments instead of the script path;
                         {script} stands for the script's absolute path
  # stop: after-output   the script never ends by itself: once its stdout and
                         stderr hold as many bytes as expected, the runner
                         kills it (its exit status is not checked); output
                         that has not reached the pipes by then is missing

  NAME.out / NAME.err / NAME.in   exact bytes of stdout / stderr / stdin
  NAME.status                     exit status

A stopped case shows what a script hands to its pipes while it still runs:
at a normal exit every buffered byte is flushed anyway.

Sidecars exist because comments are not always inert in this language (a
comment before the header line, or the word "nel" after an unclosed header,
changes what the script does), and because inline lines always end in a
line feed.

The script runs in a fresh temporary working directory, so files it creates
(including the package manager's state directory) never leak between cases.
"""

import argparse
import os
import re
import selectors
import shlex
import subprocess
import sys
import tempfile
import time

TIMEOUT_SECONDS = 20

# Recognised anywhere on a line, so a directive may trail a statement.
DIRECTIVE = re.compile(
    rb"#[ \t]*(expect-error|expect-status|expect|stdin|args|stop):(.*)$")


class CaseError(Exception):
    """The case itself is malformed (not an interpreter failure)."""


def directive_text(raw):
    # One separating blank after the colon is syntax, not content; a
    # trailing carriage return comes from CRLF case files.
    if raw.endswith(b"\r"):
        raw = raw[:-1]
    if raw.startswith(b" "):
        raw = raw[1:]
    return raw


def parse_status(text, origin):
    try:
        return int(text.strip())
    except ValueError:
        raise CaseError("bad exit status %r in %s" % (text, origin))


def load_expectations(script_path):
    with open(script_path, "rb") as f:
        source = f.read()

    out, err, stdin = [], [], []
    status = None
    args = None
    stop = False
    for line in source.split(b"\n"):
        m = DIRECTIVE.search(line)
        if not m:
            continue
        kind = m.group(1)
        text = directive_text(m.group(2))
        if kind == b"expect":
            out.append(text + b"\n")
        elif kind == b"expect-error":
            err.append(text + b"\n")
        elif kind == b"stdin":
            stdin.append(text + b"\n")
        elif kind == b"expect-status":
            if status is not None:
                raise CaseError("more than one expect-status directive")
            status = parse_status(text.decode("utf-8", "replace"), "directive")
        elif kind == b"args":
            if args is not None:
                raise CaseError("more than one args directive")
            args = text.decode("utf-8")
        elif kind == b"stop":
            if text != b"after-output":
                raise CaseError("stop takes only after-output, not %r" % text)
            stop = True

    exp = {
        "stdout": b"".join(out),
        "stderr": b"".join(err),
        "stdin": b"".join(stdin),
        "status": status,
        "args": args,
        "stop": stop,
    }

    base = os.path.splitext(script_path)[0]
    for suffix, key in ((".out", "stdout"), (".err", "stderr"), (".in", "stdin")):
        if os.path.isfile(base + suffix):
            with open(base + suffix, "rb") as f:
                exp[key] = f.read()
    if os.path.isfile(base + ".status"):
        with open(base + ".status", "r", encoding="utf-8") as f:
            exp["status"] = parse_status(f.read(), base + ".status")

    if exp["status"] is None:
        exp["status"] = 1 if exp["stderr"] else 0
    return exp


def build_argv(velmor, script_path, args):
    if args is None:
        return [velmor, script_path]
    return [velmor] + [a.replace("{script}", script_path)
                       for a in shlex.split(args)]


def describe(label, expected, actual):
    return "%s differs:\n  expected: %r\n  actual:   %r" % (label, expected, actual)


def fold_crlf(data):
    # A Windows console program writes every line feed as CR LF.
    return data.replace(b"\r\n", b"\n")


def run_until_output(argv, exp, workdir, crlf):
    """Run a script that never ends by itself until its pipes hold as many
    bytes as expected, then kill it. Gives (stdout, stderr, problems)."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, cwd=workdir)
    proc.stdin.write(exp["stdin"])
    proc.stdin.close()
    got = {"stdout": b"", "stderr": b""}
    streams = selectors.DefaultSelector()
    streams.register(proc.stdout, selectors.EVENT_READ, "stdout")
    streams.register(proc.stderr, selectors.EVENT_READ, "stderr")

    def complete():
        for key in got:
            data = fold_crlf(got[key]) if crlf else got[key]
            # A CR without its LF yet may be half of a folded line feed.
            if len(data) < len(exp[key]) or (crlf and data.endswith(b"\r")):
                return False
        return True

    deadline = time.monotonic() + TIMEOUT_SECONDS
    problems = []
    while not complete():
        left = deadline - time.monotonic()
        if left <= 0:
            problems.append("the expected output did not arrive within %d s"
                            % TIMEOUT_SECONDS)
            break
        if not streams.get_map():
            break
        for key, _ in streams.select(left):
            chunk = os.read(key.fileobj.fileno(), 65536)
            if chunk:
                got[key.data] += chunk
            else:
                streams.unregister(key.fileobj)
    if not problems and (proc.poll() is not None or not streams.get_map()):
        problems.append("the script ended by itself; a stopped case must "
                        "still run when its output is complete")
    streams.close()
    proc.kill()
    proc.wait()
    proc.stdout.close()
    proc.stderr.close()
    return got["stdout"], got["stderr"], problems


def run_case(velmor, script_path, wrapper=(), crlf=False):
    exp = load_expectations(script_path)
    argv = list(wrapper) + build_argv(velmor, script_path, exp["args"])

    with tempfile.TemporaryDirectory(prefix="velmor-case-") as workdir:
        if exp["stop"]:
            out, err, problems = run_until_output(argv, exp, workdir, crlf)
            status = None  # the runner's own kill
        else:
            try:
                proc = subprocess.run(argv, input=exp["stdin"], cwd=workdir,
                                      stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE,
                                      timeout=TIMEOUT_SECONDS)
            except subprocess.TimeoutExpired as e:
                return ["timed out after %d s\n  stdout so far: %r\n  stderr so far: %r"
                        % (TIMEOUT_SECONDS, e.stdout, e.stderr)]
            out, err, status, problems = proc.stdout, proc.stderr, proc.returncode, []

    if crlf:
        out, err = fold_crlf(out), fold_crlf(err)
    if status is not None and status < 0:
        problems.append("killed by signal %d" % -status)
    if out != exp["stdout"]:
        problems.append(describe("stdout", exp["stdout"], out))
    if err != exp["stderr"]:
        problems.append(describe("stderr", exp["stderr"], err))
    if status is not None and status != exp["status"]:
        problems.append(describe("exit status", exp["status"], status))
    if problems:
        problems.insert(0, "command: %s" % " ".join(shlex.quote(a) for a in argv))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velmor", required=True, help="path to the velmor executable")
    parser.add_argument("--wrapper", default="",
                        help="command that runs the executable, e.g. wine for a Windows build")
    parser.add_argument("--crlf", action="store_true",
                        help="read CR LF in the output as LF (Windows text-mode output)")
    parser.add_argument("case", help="path to the case script (.vlm)")
    opts = parser.parse_args()

    velmor = os.path.abspath(opts.velmor)
    script = os.path.abspath(opts.case)
    if not opts.wrapper and not os.access(velmor, os.X_OK):
        print("velmor executable not found or not executable: %s" % velmor)
        return 1

    try:
        problems = run_case(velmor, script, shlex.split(opts.wrapper), opts.crlf)
    except CaseError as e:
        print("malformed case %s: %s" % (opts.case, e))
        return 1

    if problems:
        print("FAIL %s" % opts.case)
        for p in problems:
            print(p)
        return 1
    print("ok %s" % opts.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
