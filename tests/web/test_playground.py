#!/usr/bin/env python3
"""The playground: velmor's interpreter built for the web, run in Chromium.

The test builds the web target with Emscripten, serves the page on
127.0.0.1, and drives a headless Chromium through its DevTools protocol.
Every example and a set of the case scripts run in the page through its
controls, and what the page shows and keeps (standard output, the error
line, the exit status) must equal what the native velmor gives for the same
script and input, byte for byte. Stop must end a runaway script, and the
page must also work opened from file://. A screenshot of the page after a
run is kept in the build directory, and the size of the web build is
reported.

Without emcc or Chromium the test is skipped (exit status 77).
"""

import argparse
import functools
import gzip
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import devtools

SKIP = 77
NATIVE_TIMEOUT = 20   # seconds for one native run
STOP_WITHIN = 1.0     # seconds from the click on Stop to the run's end

ARGS = None
BROWSER = None
SERVER = None
PAGE_URL = None

# The case folders whose scripts behave the same wherever they run. Left
# out: the reduced editions, the command line and the package manager (not
# in the page), random numbers and time (different on every run), and the
# console, whose clear and terminal modes the page does differently.
CASE_FOLDERS = ("arrays", "bad_input", "cache", "calls", "control", "convert", "dispatch", "expr",
                "files", "header", "lexer", "limit", "print", "regression", "strings", "vars")
# A case needing a command line of its own, one that never ends, or one that
# uses the operating system's devices (/dev/full, /proc/self/mem), which the
# page's memory file system does not have, is no script for the page.
NOT_FOR_PAGE = re.compile(rb'#[ \t]*(args|stop):|"/(dev|proc|sys)/')
# Expressions nested two thousand deep and more (up to the 4092 open
# parentheses the token limit allows) recurse deeper than the stack a
# browser gives a worker; the page reports the overflow instead
# (Errors.test_a_stack_overflow_is_reported).
TOO_DEEP_FOR_PAGE = {"bad_input/deepest_parentheses.vlm", "bad_input/deep_parentheses.vlm",
                     "bad_input/deepest_calls.vlm"}


def build_web():
    """Configures and builds the playground; gives the folder to serve."""
    build = os.path.join(ARGS.build, "web")
    toolchain = os.path.join(ARGS.source, "cmake", "emscripten.cmake")
    for command in ([ARGS.cmake, "-S", ARGS.source, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
                     "-DCMAKE_BUILD_TYPE=Release"],
                    [ARGS.cmake, "--build", build, "--target", "playground", "-j4"]):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        if done.returncode != 0:
            sys.exit("web build failed: %s\n%s" % (" ".join(command), done.stdout.decode(errors="replace")))
    return build


def report_size(build):
    """The download a visitor's browser makes: wasm and loader, gzipped."""
    def gzipped(path):
        with open(path, "rb") as f:
            return len(gzip.compress(f.read(), 9))
    wasm = gzipped(os.path.join(build, "velmor-web.wasm"))
    loader = gzipped(os.path.join(build, "velmor-web.js"))
    bundle = gzipped(os.path.join(build, "playground", "velmor.js"))
    text = ("web build, gzipped: wasm %d + loader %d = %d bytes; velmor.js as served "
            "(wasm in base64, loader, worker) %d bytes\n" % (wasm, loader, wasm + loader, bundle))
    with open(os.path.join(build, "size.txt"), "w") as f:
        f.write(text)
    print(text, end="")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def native(name, source, stdin=b""):
    """What velmor gives for the script, run as NAME in a fresh folder."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(source)
        done = subprocess.run([ARGS.velmor, name], cwd=folder, input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=NATIVE_TIMEOUT)
        return {"stdout": done.stdout, "stderr": done.stderr, "status": done.returncode}


def open_page(url):
    BROWSER.open(url, "typeof playground === 'object' && document.readyState === 'complete'")


def set_script(source, stdin=b"", example=None):
    """Puts a script in the editor, by picking an example or by typing it."""
    if example:
        BROWSER.evaluate("(() => { const s = document.getElementById('example'); s.value = %s;"
                         " s.dispatchEvent(new Event('change')); })()" % json.dumps(example))
    else:
        BROWSER.evaluate("document.getElementById('editor').value = %s" % json.dumps(source.decode()))
    BROWSER.evaluate("document.getElementById('stdin').value = %s" % json.dumps(stdin.decode()))


def run_in_page():
    """Clicks Run and gives the run's end: bytes kept, text shown, status line."""
    BROWSER.click("#run")
    result = BROWSER.evaluate("""playground.run.done.then((run) => Object.assign(run.result(), {
        shownOut: document.getElementById('stdout').textContent,
        shownErr: document.getElementById('stderr').textContent,
        statusLine: document.getElementById('status').textContent}))""")
    result["stdout"] = bytes(result["stdout"])
    result["stderr"] = bytes(result["stderr"])
    return result


class PageTest(unittest.TestCase):
    def setUp(self):
        open_page(PAGE_URL)

    def assertSameAsNative(self, name, source, stdin=b"", example=None):
        expected = native(name, source, stdin)
        set_script(source, stdin, example)
        got = run_in_page()
        self.assertEqual(got["state"], "exited", got["statusLine"])
        for key in ("stdout", "stderr", "status"):
            self.assertEqual(got[key], expected[key], "%s of %s" % (key, name))
        # What the page shows is that text, and the status line says the status.
        self.assertEqual(got["shownOut"], expected["stdout"].decode("utf-8", "replace"), name)
        self.assertEqual(got["shownErr"], expected["stderr"].decode("utf-8", "replace"), name)
        self.assertTrue(got["statusLine"].startswith("Exit status %d " % expected["status"]), got["statusLine"])
        return got


class Examples(PageTest):
    def test_every_example_runs_as_natively(self):
        folder = os.path.join(ARGS.source, "examples")
        names = sorted(n for n in os.listdir(folder) if n.endswith(".vlm"))
        picker = BROWSER.evaluate("Array.from(document.getElementById('example').options, (o) => o.value)")
        self.assertEqual(picker, names)
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                source = f.read()
            with self.subTest(example=name):
                got = self.assertSameAsNative(name, source, example=name)
                self.assertNotEqual(got["stdout"], b"")
        # The artifact: the page after a run, its output in view.
        with open(os.path.join(folder, "fizzbuzz.vlm"), "rb") as f:
            self.assertSameAsNative("fizzbuzz.vlm", f.read(), example="fizzbuzz.vlm")
        BROWSER.screenshot(os.path.join(ARGS.build, "web", "playground-after-run.png"))


def page_cases():
    """The case scripts of CASE_FOLDERS the page can take, with their input."""
    root = os.path.join(ARGS.source, "tests", "cases")
    for folder in CASE_FOLDERS:
        for base, _, files in sorted(os.walk(os.path.join(root, folder))):
            for name in sorted(files):
                if not name.endswith(".vlm"):
                    continue
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    source = f.read()
                stdin = stdin_of(path, source)
                case = os.path.relpath(path, root)
                if (NOT_FOR_PAGE.search(source) or case in TOO_DEEP_FOR_PAGE
                        or not typeable(source) or not typeable(stdin)):
                    continue
                yield case, name, source, stdin


def stdin_of(path, source):
    sidecar = path[:-len(".vlm")] + ".in"
    if os.path.exists(sidecar):
        with open(sidecar, "rb") as f:
            return f.read()
    return b"".join(m.group(1).removeprefix(b" ") + b"\n"
                    for m in re.finditer(rb"#[ \t]*stdin:(.*?)\r?$", source, re.M))


def typeable(text):
    """Text a text box holds as it is: UTF-8 without carriage returns or NULs."""
    try:
        text.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return b"\r" not in text and b"\0" not in text


class Cases(PageTest):
    def test_case_scripts_run_as_natively(self):
        cases = list(page_cases())
        self.assertGreater(len(cases), 100)
        print("comparing %d case scripts with velmor" % len(cases))
        for case, name, source, stdin in cases:
            with self.subTest(case=case):
                self.assertSameAsNative(name, source, stdin)


class Console(PageTest):
    def test_input_and_getch_read_the_input_box(self):
        script = (b'input("Name: ");\nprint("Hello, " + __input_result);\ngetch();\nprint(__getch_result);\n'
                  b'getch();\nprint(__getch_result);\ninput("more: ");\n')
        for stdin in (b"Ada\nxy", "Zoë\n字".encode(), b""):
            with self.subTest(stdin=stdin):
                self.assertSameAsNative("ask.vlm", script, stdin)

    def test_sleep_shows_earlier_output_and_keeps_the_page_responsive(self):
        # Two lines at once: the worker sends the second only because of the pause.
        set_script(b'print("one");\nprint("two");\nsleepms(1500);\nprint("after");\n')
        BROWSER.click("#run")
        # The lines show while the script still waits, and the page answers
        # meanwhile.
        deadline = time.monotonic() + NATIVE_TIMEOUT
        shown, state = "", "running"
        while time.monotonic() < deadline and shown != "one\ntwo\n" and state == "running":
            shown, state = BROWSER.evaluate(
                "[document.getElementById('stdout').textContent, playground.run.state]")
        self.assertEqual((shown, state), ("one\ntwo\n", "running"))
        got = BROWSER.evaluate("playground.run.done.then((run) => run.result())")
        self.assertEqual(bytes(got["stdout"]), b"one\ntwo\nafter\n")

    def test_clear_empties_the_output(self):
        set_script(b'print("old");\nclear();\nprint("new");\n')
        got = run_in_page()
        self.assertEqual((got["shownOut"], got["stdout"], got["status"]), ("new\n", b"new\n", 0))


class Errors(PageTest):
    def test_an_error_shows_its_one_line_apart(self):
        got = self.assertSameAsNative("oops.vlm", b'print("start");\nvar x = 1;\nprint(y);\nprint("never");\n')
        self.assertEqual(got["shownOut"], "start\n")
        self.assertEqual(got["shownErr"], "[Error at line 3] Undefined variable: y\n")
        self.assertEqual(BROWSER.evaluate("getComputedStyle(document.getElementById('stderr')).color"),
                         "rgb(179, 38, 30)")

    def test_packages_stop_with_a_reason(self):
        for statement in (b"ryn(install greet);", b"ryn(list);", b"rym(mirror \"https://example.org\");"):
            with self.subTest(statement=statement):
                set_script(b'print("one");\n' + statement + b'\nprint("two");\n')
                got = run_in_page()
                self.assertEqual((got["stdout"], got["stderr"], got["status"]),
                                 (b"one\n", b"[Error at line 2] Packages are not available in the browser\n", 1))


    def test_a_stack_overflow_is_reported(self):
        set_script(b'print("deep");\nvar x = ' + b"(" * 4087)  # as deep as the token limit allows
        got = run_in_page()
        overflow = "RangeError: Maximum call stack size exceeded"
        self.assertEqual((got["state"], got["stdout"]), ("crashed", b"deep\n"))
        self.assertEqual(got["statusLine"], "The interpreter failed: " + overflow)
        self.assertEqual(got["shownErr"], overflow)
        # The next run has a new worker and goes as usual.
        self.assertSameAsNative("after.vlm", b'print("fine");\n')


class Files(PageTest):
    def test_files_live_in_memory_for_one_run(self):
        script = (b'read_file("notes.txt");\nprint(__read_file_result);\n')
        writer = b'write_file("notes.txt", "first");\nappend_file("notes.txt", " second");\n' + script
        got = self.assertSameAsNative("notes.vlm", writer)
        self.assertEqual(got["stdout"], b"first second\n")
        self.assertEqual(got["files"], ["notes.txt"])
        # The next run has a new file system: the file is gone, as from a new folder.
        got = self.assertSameAsNative("notes.vlm", script)
        self.assertEqual(got["status"], 1)


class Stop(PageTest):
    def test_stop_ends_a_runaway_script(self):
        loops = {"silent": b"var n = 0;\nwhile (1) { n = n + 1; }\n",
                 "printing": b'var n = 0;\nwhile (1) { print(n); n = n + 1; }\n',
                 "printing without line feeds": b'sg<nel>\nwhile (1) { print("x"); }\n',
                 "sleeping": b"sleep(3600);\n"}
        for kind, script in loops.items():
            with self.subTest(loop=kind):
                set_script(script)
                BROWSER.click("#run")
                time.sleep(0.5)
                self.assertEqual(BROWSER.evaluate("playground.run.state"), "running")
                if kind.startswith("printing"):  # the output shows while the script runs
                    self.assertNotEqual(BROWSER.evaluate("document.getElementById('stdout').textContent"), "")
                start = time.monotonic()
                BROWSER.click("#stop")
                while BROWSER.evaluate("playground.run.state") == "running":
                    self.assertLess(time.monotonic() - start, STOP_WITHIN + 5, "Stop did nothing")
                    time.sleep(0.01)
                took = time.monotonic() - start
                print("Stop ended the %s loop after %.3f s" % (kind, took))
                self.assertLess(took, STOP_WITHIN)
                self.assertEqual(BROWSER.evaluate("playground.run.state"), "stopped")
                self.assertTrue(BROWSER.evaluate("document.getElementById('status').textContent")
                                .startswith("Stopped"))
        # The page runs the next script as usual.
        self.assertSameAsNative("hello.vlm", b'print("again");\n')


class FromFile(unittest.TestCase):
    def test_the_page_works_opened_from_a_folder(self):
        page = os.path.join(ARGS.build, "web", "playground", "index.html")
        open_page("file://" + page)
        set_script(b"", example="hello.vlm")
        got = run_in_page()
        self.assertEqual((got["stdout"], got["stderr"], got["status"]), (b"Hello, world!\n", b"", 0))


def main():
    global ARGS, BROWSER, SERVER, PAGE_URL
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--build", required=True, help="the native build folder; the web build goes in web/")
    parser.add_argument("--velmor", required=True)
    parser.add_argument("--cmake", required=True)
    ARGS, rest = parser.parse_known_args()

    chromium = devtools.find_chromium()
    missing = [name for name, found in (("emcc", shutil.which("emcc")), ("em-config", shutil.which("em-config")),
                                        ("chromium", chromium)) if not found]
    if missing:
        print("SKIPPED: the playground test needs %s (Debian packages emscripten and chromium)"
              % " and ".join(missing))
        return SKIP

    build = build_web()
    report_size(build)
    SERVER = serve(os.path.join(build, "playground"))
    PAGE_URL = "http://127.0.0.1:%d/index.html" % SERVER.server_address[1]
    BROWSER = devtools.Browser(chromium)
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    finally:
        BROWSER.close()
        SERVER.shutdown()
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
