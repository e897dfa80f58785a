#!/usr/bin/env python3
"""The playground: velmor's interpreter built for the web, run in Chromium.

The test builds the web target with Emscripten, serves the page on
127.0.0.1, and drives a headless Chromium through its DevTools protocol.
Every example and a set of the case scripts run in the page through its
controls, and what the page shows and keeps (standard output, the error
line, the exit status) must equal what the native velmor gives for the same
script and input, byte for byte. Stop must end a runaway script, and the
page must also work opened from file://. The editor is driven as a user
drives it: typed into, its highlighting, the error's mark, velmor-lint's
underlines (whose messages must be the native velmor-lint's), the script
kept across a reload and carried by a share link into a new browser
profile. Screenshots at 1280 and 420 px are kept in the build directory, and
the build's size report is shown.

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
    """The build's own report of what a visitor's browser downloads."""
    with open(os.path.join(build, "playground", "size.txt")) as f:
        print(f.read(), end="")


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
    """Puts a script in the editor, by picking an example (or "": your
    script) or by setting its text."""
    if example is not None:
        BROWSER.evaluate("(() => { const s = document.getElementById('example'); s.value = %s;"
                         " s.dispatchEvent(new Event('change')); })()" % json.dumps(example))
    else:
        BROWSER.evaluate("playground.setScript(%s)" % json.dumps(source.decode()))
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
        # Besides "your script", once a test has typed one.
        picker = BROWSER.evaluate("Array.from(document.getElementById('example').options, (o) => o.value)")
        self.assertEqual([name for name in picker if name], names)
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
        # Another edition's lint module is loaded from the folder when it is chosen.
        set_script(b'var n = 7 % 2;\nprint(n);\n')  # no finding for velmor, one for velmor-core
        BROWSER.evaluate("(() => { const s = document.getElementById('edition'); s.value = 'core';"
                         " s.dispatchEvent(new Event('change')); })()")
        self.assertTrue(BROWSER.wait_for("typeof velmorLintModules.core === 'function'"
                                         " && !!document.querySelector('.cm-lintRange-error')"))
        BROWSER.evaluate("(() => { const s = document.getElementById('edition'); s.value = 'full';"
                         " s.dispatchEvent(new Event('change')); })()")


def native_findings(source, edition):
    """The native velmor-lint's findings for the script: (line, column, message)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "script.vlm")
        with open(path, "wb") as f:
            f.write(source)
        done = subprocess.run([ARGS.lint, "--format=json", "--edition=" + edition, path],
                              stdout=subprocess.PIPE, timeout=NATIVE_TIMEOUT)
    return [(f["line"], f["column"], f["message"]) for f in map(json.loads, done.stdout.decode().splitlines())]


def focus_editor():
    """An empty editor, clicked into: what is typed next goes there."""
    BROWSER.evaluate("playground.setScript('')")
    BROWSER.click(".cm-content")


def shown_findings():
    """The underlines velmor-lint's findings show: (line, column, text underlined)."""
    return BROWSER.evaluate("""Array.from(document.querySelectorAll('.cm-lintRange'), (e) => {
        const at = playground.view.posAtDOM(e), line = playground.view.state.doc.lineAt(at);
        return [line.number, at - line.from + 1, e.textContent]; })""")


def wait_for_findings(count):
    return BROWSER.wait_for("document.querySelectorAll('.cm-lintRange').length >= %d" % count)


class Editor(PageTest):
    def test_typed_text_is_highlighted_by_kind(self):
        focus_editor()
        BROWSER.type_text('sg<nel>\n# greet\nvar name = "Ada\\t!";\nupper(name);\n'
                          'print(__upper_result + str(sqrt(16)));\ninput("Name: ");\nprint(__rand_3);\n')
        spans = BROWSER.evaluate("""Array.from(document.querySelectorAll('.cm-content span[class^="vlm-"]'),
                                    (e) => [e.className, e.textContent])""")
        for kind, text in (("header", "sg<nel>"), ("comment", "# greet"), ("keyword", "var"), ("keyword", "print"),
                           ("string", '"Ada'), ("escape", "\\t"), ("string", '!"'), ("builtin", "upper"),
                           ("builtin", "input"), ("result", "__upper_result"), ("result", "__rand_3"),
                           ("function", "str"), ("function", "sqrt"), ("number", "16")):
            with self.subTest(kind=kind, text=text):
                self.assertIn(["vlm-" + kind, text], spans)
        # A plain name is no kind of word, and the typed text is the script.
        self.assertNotIn("name", [text for _, text in spans])
        self.assertTrue(BROWSER.evaluate("playground.script").startswith('sg<nel>\n# greet\nvar name'))

    def test_every_word_of_the_tables_is_highlighted_as_its_kind(self):
        # What the build read from the interpreter's tables: velmor itself
        # refuses each keyword and built-in's word as a variable name, and
        # runs each expression function.
        words = BROWSER.evaluate("VELMOR_WORDS")
        reserved = words["keywords"] + [w for w in words["builtins"] if w not in ("input", "str")]
        self.assertGreaterEqual(len(reserved), 40)
        for word in reserved:
            with self.subTest(word=word):
                got = native("w.vlm", ("var %s = 1;" % word).encode())
                self.assertEqual(got["stderr"], ("[Error at line 1] Expected variable name (got '%s')\n"
                                                 % word).encode())
        for function in words["functions"]:
            with self.subTest(function=function):
                argument = '"7"' if function in ("len", "num") else "7"
                got = native("f.vlm", ("var x = %s(%s);\n" % (function, argument)).encode())
                self.assertEqual((got["status"], got["stderr"]), (0, b""), function)
        source = "\n".join("%s(x);" % w for w in words["builtins"] + words["functions"]) + "\n" + \
                 " ".join(words["keywords"])
        BROWSER.evaluate("playground.setScript(%s)" % json.dumps(source))
        kinds = dict(BROWSER.evaluate("""Array.from(document.querySelectorAll('.cm-content span[class^="vlm-"]'),
                                         (e) => [e.textContent, e.className])"""))
        for word in words["keywords"]:
            self.assertEqual(kinds.get(word), "vlm-keyword", word)
        for word in words["builtins"]:
            self.assertIn(kinds.get(word), ("vlm-builtin", "vlm-function"), word)
        for word in words["functions"]:
            self.assertEqual(kinds.get(word), "vlm-function", word)

    def test_tab_indents_and_keys_run_and_stop(self):
        focus_editor()
        BROWSER.type_text("if (1) {")
        BROWSER.press("Tab", "Tab", 9)
        BROWSER.type_text('print("x");')
        # Tab indents the line, and the focus stays in the editor.
        self.assertEqual(BROWSER.evaluate("playground.script"), '  if (1) {print("x");')
        self.assertTrue(BROWSER.evaluate("document.activeElement.classList.contains('cm-content')"))
        BROWSER.evaluate("playground.setScript('var n = 0;\\nwhile (1) { n = n + 1; }\\n')")
        BROWSER.press("Enter", "Enter", 13, modifiers=2)  # Ctrl+Enter
        self.assertEqual(BROWSER.wait_for("playground.run && playground.run.state"), "running")
        self.assertEqual(BROWSER.evaluate("document.getElementById('status').textContent"),
                         "Running your script \u2026")
        BROWSER.press("Escape", "Escape", 27)
        self.assertEqual(BROWSER.evaluate("playground.run.done.then((run) => run.state)"), "stopped")
        # A typed Enter went into the editor, not to the run.
        self.assertEqual(BROWSER.evaluate("playground.script.split('\\n').length"), 3)

    def test_the_status_names_what_runs(self):
        set_script(b"", example="hello.vlm")
        self.assertEqual(BROWSER.evaluate("document.getElementById('example').value"), "hello.vlm")
        BROWSER.click("#run")
        self.assertEqual(BROWSER.evaluate("document.getElementById('status').textContent"), "Running hello.vlm \u2026")
        BROWSER.evaluate("playground.run.done")
        focus_editor()
        BROWSER.type_text('print("mine");')
        self.assertEqual(BROWSER.evaluate("document.getElementById('example').selectedOptions[0].text"), "your script")
        got = run_in_page()
        self.assertEqual(got["stdout"], b"mine\n")

    def test_the_error_marks_its_line(self):
        lines = ['print("a");'] * 30 + ["print(missing);", 'print("b");']
        set_script("\n".join(lines).encode())
        got = run_in_page()
        self.assertEqual(got["shownErr"], "[Error at line 31] Undefined variable: missing\n")
        # The mark sits beside line 31, which is scrolled into view.
        marked = BROWSER.wait_for("""(() => {
            const mark = Array.from(document.querySelectorAll('.vlm-error-gutter .vlm-error-line'))
                .find((e) => getComputedStyle(e).visibility !== 'hidden');
            if (!mark) return null;
            const top = mark.getBoundingClientRect().top;
            const number = Array.from(document.querySelectorAll('.cm-lineNumbers .cm-gutterElement'))
                .find((e) => Math.abs(e.getBoundingClientRect().top - top) < 1);
            const editor = document.getElementById('editor').getBoundingClientRect();
            return top >= editor.top && top < editor.bottom && number && number.textContent; })()""")
        self.assertEqual(marked, "31")
        # An edit takes the mark away; the next run would set it anew.
        BROWSER.evaluate("playground.view.dispatch({changes: {from: 0, insert: '#\\n'}})")
        self.assertEqual(BROWSER.wait_for("document.querySelectorAll('.vlm-error-gutter .vlm-error-line').length"
                                          " <= 1"), True)

    def test_lint_underlines_findings_with_their_message(self):
        source = b'var count = 1;\nprint(cuont);\nvar s = "a" % 2;\n'
        expected = native_findings(source, "full")
        self.assertTrue(expected)
        focus_editor()
        BROWSER.type_text(source.decode())
        self.assertTrue(wait_for_findings(len(expected)))
        shown = shown_findings()
        self.assertEqual([(line, column) for line, column, _ in shown], [(l, c) for l, c, _ in expected])
        self.assertIn([2, 7, "cuont"], shown)
        # Hovering the underline shows velmor-lint's message.
        BROWSER.hover(".cm-lintRange-error")
        tooltip = BROWSER.wait_for("(document.querySelector('.cm-tooltip-lint') || {}).textContent")
        message = next(m for line, _, m in expected if line == 2)
        self.assertIn(message, tooltip)
        # Checked for another edition, the findings are that edition's.
        beta = native_findings(source, "beta")
        self.assertNotEqual(beta, expected)
        BROWSER.evaluate("(() => { const s = document.getElementById('edition'); s.value = 'beta';"
                         " s.dispatchEvent(new Event('change')); })()")
        positions = [[line, column] for line, column, _ in beta]
        shown = BROWSER.wait_for("""(() => {
            const got = Array.from(document.querySelectorAll('.cm-lintRange'), (e) => {
                const at = playground.view.posAtDOM(e), line = playground.view.state.doc.lineAt(at);
                return [line.number, at - line.from + 1]; });
            return JSON.stringify(got) === %s && got; })()""" % json.dumps(json.dumps(positions, separators=(",", ":"))))
        self.assertEqual(shown, positions)
        BROWSER.evaluate("(() => { const s = document.getElementById('edition'); s.value = 'full';"
                         " s.dispatchEvent(new Event('change')); })()")


class Keep(unittest.TestCase):
    def test_a_reload_finds_the_script_again(self):
        open_page(PAGE_URL)
        focus_editor()
        BROWSER.type_text('print("kept");')
        BROWSER.evaluate("document.getElementById('stdin').value = 'typed'; "
                         "document.getElementById('stdin').dispatchEvent(new Event('input'))")
        open_page(PAGE_URL)
        self.assertEqual(BROWSER.evaluate("playground.script"), 'print("kept");')
        self.assertEqual(BROWSER.evaluate("document.getElementById('example').value"), "")
        self.assertEqual(BROWSER.evaluate("document.getElementById('stdin').value"), "typed")
        # Picking an example keeps the script for the picker's "your script".
        set_script(b"", example="hello.vlm")
        open_page(PAGE_URL)
        self.assertEqual(BROWSER.evaluate("document.getElementById('example').value"), "hello.vlm")
        set_script(b"", example="")
        self.assertEqual(BROWSER.evaluate("playground.script"), 'print("kept");')

    def test_a_share_link_opens_its_script_in_a_new_profile(self):
        open_page(PAGE_URL)
        script = 'var s = "Zoë \\"quoted\\" #not a comment";\nprint(s);\n' + "# filler\n" * 50
        BROWSER.evaluate("playground.setScript(%s)" % json.dumps(script))
        BROWSER.click("#share")
        link = BROWSER.wait_for("location.hash.startsWith('#code/') && location.href")
        self.assertLess(len(link), len(PAGE_URL) + len(script))  # compressed
        fresh = devtools.Browser(devtools.find_chromium())
        try:
            fresh.open(link, "typeof playground === 'object' && document.readyState === 'complete'")
            self.assertEqual(fresh.evaluate("playground.script"), script)
            self.assertEqual(fresh.evaluate("localStorage.getItem('velmor-playground') !== null"), True)
            fresh.click("#run")
            got = fresh.evaluate("playground.run.done.then((run) => run.result())")
            self.assertEqual(bytes(got["stdout"]), 'Zoë "quoted" #not a comment\n'.encode())
        finally:
            fresh.close()


class Around(PageTest):
    def test_version_links_and_shortcuts_are_shown(self):
        version = subprocess.run([ARGS.velmor, "-v"], stdout=subprocess.PIPE).stdout.decode().split("\n")[0]
        self.assertEqual("V" + BROWSER.evaluate("document.getElementById('version').textContent")[1:], version)
        footer = BROWSER.evaluate("document.querySelector('footer').textContent")
        self.assertIn("Ctrl+Enter runs, Esc stops", " ".join(footer.split()))
        links = BROWSER.evaluate("Array.from(document.querySelectorAll('footer a'), (a) => a.href)")
        self.assertEqual(len(links), 2)
        for link in links:  # pages beside the page, in the folder the build made
            page = link.split("127.0.0.1:", 1)[1].split("/", 1)[1].split("#")[0]
            self.assertTrue(os.path.exists(os.path.join(ARGS.build, "web", "playground", page)), link)
        anchor = links[1].split("#")[1]
        with open(os.path.join(ARGS.build, "web", "playground", "docs", "language.html"), encoding="utf-8") as f:
            self.assertIn('id="%s"' % anchor, f.read())

    def test_layout_at_1280_and_420_px_with_screenshots(self):
        source = b'# The greeting\nvar name = "world";\nupper(name);\nprint(__upper_result);\nprint(nmae);\n'
        folder = os.path.join(ARGS.build, "web")
        try:
            for width in (1280, 420):
                with self.subTest(width=width):
                    BROWSER.set_width(width)
                    open_page(PAGE_URL)
                    set_script(source)
                    run_in_page()
                    self.assertTrue(wait_for_findings(1))
                    BROWSER.hover(".cm-lintRange")
                    BROWSER.wait_for("document.querySelector('.cm-tooltip-lint')")
                    layout = BROWSER.evaluate("""(() => {
                        const box = (id) => document.getElementById(id).getBoundingClientRect();
                        return {wide: document.documentElement.scrollWidth, editor: box('editor').right,
                                beside: box('stdout').left >= box('editor').right,
                                header: document.querySelector('header').scrollWidth}; })()""")
                    self.assertLessEqual(layout["wide"], width)
                    self.assertLessEqual(layout["editor"], width)
                    self.assertLessEqual(layout["header"], width)
                    self.assertEqual(layout["beside"], width == 1280)
                    BROWSER.screenshot(os.path.join(folder, "playground-%d.png" % width))
        finally:
            BROWSER.set_width(1280)

    def test_the_dark_scheme_follows_the_system(self):
        colours = {}
        try:
            for scheme in ("light", "dark"):
                BROWSER.call("Emulation.setEmulatedMedia", features=[{"name": "prefers-color-scheme", "value": scheme}])
                open_page(PAGE_URL)
                colours[scheme] = BROWSER.evaluate(
                    "[getComputedStyle(document.body).backgroundColor,"
                    " getComputedStyle(document.querySelector('.cm-editor')).backgroundColor || '']")
        finally:
            BROWSER.call("Emulation.setEmulatedMedia", features=[])
        self.assertEqual(colours["light"][0], "rgb(238, 241, 244)")
        self.assertEqual(colours["dark"][0], "rgb(14, 18, 23)")


def main():
    global ARGS, BROWSER, SERVER, PAGE_URL
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--build", required=True, help="the native build folder; the web build goes in web/")
    parser.add_argument("--velmor", required=True)
    parser.add_argument("--lint", required=True, help="the native velmor-lint")
    parser.add_argument("--cmake", required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("source", "build", "velmor", "lint"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))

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
