#!/usr/bin/env python3
"""velmor-lsp spoken to as an editor speaks to it: raw Content-Length framed
messages on its standard input, its answers and notifications read back
from its standard output (Session); each edition's server, the hand over
among them, initializationOptions and velmor-lint.toml (Editions); and Neovim's own LSP client, headless,
started with the lines docs/editors.md gives for its version, which shows the
diagnostics of a script and drops them when an edit fixes it (Neovim).

    test_lsp.py --bin DIR [unittest arguments]
"""
import argparse
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

BIN = None
WAIT = 60  # seconds for one message: generous, a busy machine only makes it slower
URI = "file:///tmp/velmor-lsp-test/s.vlm"
# The Neovim test: the lines it is set up with, and what it does in the editor.
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "editors.md")
# Waits for the client's diagnostics, writes them, makes an edit through the
# buffer (sent as an incremental change), waits again and writes them again.
CHECK = r"""
local out = {}
local function wait_for(test)
  vim.wait(30000, function() return test(vim.diagnostic.get(0)) end, 50)
  local seen = {}
  for _, d in ipairs(vim.diagnostic.get(0)) do
    table.insert(seen, {d.lnum, d.col, d.end_col, d.code, d.severity})
  end
  table.sort(seen, function(a, b) return a[2] < b[2] end)
  table.insert(out, seen)
end
wait_for(function(list) return #list == 2 end)
vim.api.nvim_buf_set_text(0, 0, 24, 0, 26, {'s'})
wait_for(function(list) return #list == 0 end)
local file = io.open(vim.env.VELMOR_OUT, 'w')
file:write(vim.fn.json_encode({filetype = vim.bo.filetype, seen = out}))
file:close()
"""


class Server:
    """The running program, and the messages it has sent, in order."""

    def __init__(self, program="velmor-lsp", *args):
        self.process = subprocess.Popen([os.path.join(BIN, program), *args], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.messages = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        out = self.process.stdout
        while True:
            headers = {}
            while True:
                line = out.readline()
                if not line:
                    self.messages.put(None)
                    return
                line = line.rstrip(b"\r\n")
                if not line:
                    break
                name, _, value = line.partition(b":")
                headers[name.strip().lower()] = value.strip()
            self.messages.put(json.loads(out.read(int(headers[b"content-length"])).decode("utf-8")))

    def send_raw(self, body):
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def send(self, method, params=None, id=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        if id is not None:
            message["id"] = id
        self.send_raw(json.dumps(message, ensure_ascii=False).encode("utf-8"))

    def next(self):
        message = self.messages.get(timeout=WAIT)
        if message is None:
            raise AssertionError("the server closed its output; standard error: %r" % self.process.stderr.read())
        return message

    def diagnostics(self, uri=URI):
        message = self.next()
        assert message.get("method") == "textDocument/publishDiagnostics", message
        assert message["params"]["uri"] == uri, message
        return message["params"]

    def initialize(self, test):
        self.send("initialize", {"processId": None, "rootUri": None, "capabilities": {}}, id=1)
        answer = self.next()
        test.assertEqual(answer["id"], 1)
        test.assertEqual(answer["result"]["capabilities"]["textDocumentSync"]["change"], 2)  # incremental
        self.send("initialized", {})

    def wait(self):
        self.process.stdin.close()
        return self.process.wait(timeout=WAIT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


def change(version, start, end, text):
    return {"textDocument": {"uri": URI, "version": version},
            "contentChanges": [{"range": {"start": {"line": start[0], "character": start[1]},
                                          "end": {"line": end[0], "character": end[1]}}, "text": text}]}


def span(diagnostic):
    r = diagnostic["range"]
    return (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"])


class Session(unittest.TestCase):

    def setUp(self):
        self.server = Server()
        self.addCleanup(self.server.close)

    def test_diagnostics_follow_incremental_edits_to_a_clean_shutdown(self):
        s = self.server
        s.initialize(self)
        s.send("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "velmor", "version": 1,
                                                         "text": "var x = 1;\nprint(y);\n"}})
        published = s.diagnostics()
        self.assertEqual(published["version"], 1)
        [undefined] = [d for d in published["diagnostics"] if d["code"] == "undefined-variable"]
        self.assertEqual(span(undefined), (1, 6, 1, 7))
        self.assertEqual(undefined["severity"], 1)
        self.assertEqual(undefined["source"], "velmor-lint")
        self.assertIn('the run stops here with "Undefined variable: y"', undefined["message"])
        [unused] = [d for d in published["diagnostics"] if d["code"] == "unused-variable"]
        self.assertEqual((span(unused), unused["severity"]), ((0, 4, 0, 5), 2))

        # y becomes x: nothing is left to report.
        s.send("textDocument/didChange", change(2, (1, 6), (1, 7), "x"))
        self.assertEqual(s.diagnostics(), {"uri": URI, "version": 2, "diagnostics": []})

        # A line whose text before the mistake holds é (two bytes, one UTF-16
        # unit) and 😀 (four bytes, two units): zz stands at byte 24, code
        # point 20 and UTF-16 unit 21.
        s.send("textDocument/didChange", change(3, (2, 0), (2, 0), 'var s = "é😀"; print(zz);\n'))
        found = {d["code"]: span(d) for d in s.diagnostics()["diagnostics"]}
        self.assertEqual(found, {"unused-variable": (2, 4, 2, 5), "undefined-variable": (2, 21, 2, 23)})

        # The edit's own range counts UTF-16 units too: zz becomes s, which is
        # then read.
        s.send("textDocument/didChange", change(4, (2, 21), (2, 23), "s"))
        self.assertEqual(s.diagnostics()["diagnostics"], [])
        s.send("textDocument/didClose", {"textDocument": {"uri": URI}})
        self.assertEqual(s.diagnostics()["diagnostics"], [])

        s.send("shutdown", id=2)
        self.assertEqual(s.next(), {"jsonrpc": "2.0", "id": 2, "result": None})
        s.send("exit")
        self.assertEqual(s.process.wait(timeout=WAIT), 0)

    def test_a_malformed_message_gets_an_error_and_the_session_goes_on(self):
        s = self.server
        s.initialize(self)
        cases = [
            (b'{"jsonrpc": "2.0", "id": 7, "method": ', -32700),  # cut short: no JSON
            (b'[1, 2]', -32600),                                  # JSON, but no request
            (b'{"jsonrpc": "2.0", "id": 8, "method": "velmor/none"}', -32601),
        ]
        for body, code in cases:
            with self.subTest(body=body):
                s.send_raw(body)
                answer = s.next()
                self.assertEqual(answer["error"]["code"], code)
                self.assertTrue(answer["error"]["message"])
                self.assertEqual(answer["id"], 8 if code == -32601 else None)
        # Still serving: a document opened now gets its diagnostics.
        s.send("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "velmor", "version": 1,
                                                         "text": "print(q);\n"}})
        [undefined] = s.diagnostics()["diagnostics"]
        self.assertEqual(span(undefined), (0, 6, 0, 7))

    def test_a_client_that_goes_away_without_shutdown_ends_the_server_with_status_1(self):
        self.server.initialize(self)
        self.assertEqual(self.server.wait(), 1)


SERVERS = {"full": "velmor-lsp", "core": "velmor-lsp-core", "beta": "velmor-lsp-beta"}
# (script, what each edition's server finds in it: (line, character, rule, severity) from 0)
EDITION_CASES = [
    # Prefix minus is missing in velmor-beta alone, % in both reduced editions.
    ("var y = -1;\nprint(y);\n", {"full": set(), "core": set(), "beta": {(0, 8, "edition-construct", 1)}}),
    ("var x = 5;\nprint(x % 2);\n",
     {"full": set(), "core": {(1, 8, "edition-construct", 1)}, "beta": {(1, 8, "edition-construct", 1)}}),
    # A header after a comment line: removed but not applied, save in
    # velmor-beta, whose scan stops at the comment's line feed and reads it as code.
    ("#\nsg<nel>\nprint(1);\n", {"full": {(1, 0, "misplaced-header", 2)}, "core": {(1, 0, "misplaced-header", 2)},
                                 "beta": {(1, 0, "misplaced-header", 1)}}),
    # A header on the first line is cut out with all that stands on it, and
    # the findings below keep the lines of the file.
    ("sg<nel> print(a);\nprint(b);\n", {e: {(1, 6, "undefined-variable", 1)} for e in SERVERS}),
]


def found(diagnostics):
    return {(d["range"]["start"]["line"], d["range"]["start"]["character"], d.get("code"), d["severity"])
            for d in diagnostics}


def file_uri(path):
    return "file://" + urllib.parse.quote(path)


class Editions(unittest.TestCase):

    def start(self, program, *args):
        server = Server(program, *args)
        self.addCleanup(server.close)
        return server

    def initialize(self, server, options=None):
        params = {"processId": None, "rootUri": None, "capabilities": {}}
        if options is not None:
            params["initializationOptions"] = options
        server.send("initialize", params, id=1)
        return server.next()

    def open(self, server, uri, text):
        server.send("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "velmor", "version": 1,
                                                              "text": text}})
        return server.diagnostics(uri)["diagnostics"]

    def test_each_server_checks_its_edition_and_hands_over_to_the_others(self):
        programs = list(SERVERS.values())
        for edition, own in SERVERS.items():
            # Its own program, and another one told --edition, which must
            # become it before reading a message.
            other = programs[(programs.index(own) + 1) % len(programs)]
            for program, args in ((own, ()), (other, ("--stdio", "--edition=" + edition))):
                with self.subTest(edition=edition, program=program, args=args):
                    server = self.start(program, *args)
                    answer = self.initialize(server)
                    self.assertEqual(answer["result"]["serverInfo"]["name"], own)
                    for n, (script, expected) in enumerate(EDITION_CASES):
                        uri = "untitled:case-%d" % n
                        self.assertEqual(found(self.open(server, uri, script)), expected[edition], script)
                    server.send("shutdown", id=2)
                    self.assertIsNone(server.next()["result"])
                    server.send("exit")
                    self.assertEqual(server.process.wait(timeout=WAIT), 0)

    def test_a_header_line_is_read_as_each_interpreter_reads_it(self):
        # The run and the server must agree: no error where the script runs
        # to its end, and the run's own message where it stops.
        scripts = ["sg<nel> print(a);\r\nprint(b);\r\n", "#\nsg<nel>\nprint(1);\n", "  sg<channel>\nprint(m);\n",
                   "\nsg<nel>\nprint(1);\n"]
        interpreters = {"full": "velmor", "core": "velmor-core", "beta": "velmor-beta"}
        with tempfile.TemporaryDirectory(prefix="velmor-lsp-") as scratch:
            for edition, server_name in SERVERS.items():
                server = self.start(server_name)
                self.initialize(server)
                for n, script in enumerate(scripts):
                    with self.subTest(edition=edition, script=script):
                        path = os.path.join(scratch, "h%d.vlm" % n)
                        with open(path, "w", encoding="utf-8", newline="") as f:
                            f.write(script)
                        run = subprocess.run([os.path.join(BIN, interpreters[edition]), path], cwd=scratch,
                                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=WAIT)
                        errors = [d["message"] for d in self.open(server, "untitled:h%d" % n, script)
                                  if d["severity"] == 1]
                        if run.returncode == 0:
                            self.assertEqual(errors, [])
                            continue
                        stop = run.stderr.strip().split("] ", 1)[1]
                        self.assertTrue(errors and all(stop in e for e in errors), (run.stderr, errors))

    def test_the_command_line_names_the_edition_server(self):
        version = {"full": "velmor-lsp (Velmor Re+4.0.1", "core": "velmor-lsp-core (Velmor Re+4.0.0-Release)",
                   "beta": "velmor-lsp-beta (Velmor Re+4.0.0-Beta)"}
        for edition in SERVERS:
            for program in SERVERS.values():
                run = subprocess.run([os.path.join(BIN, program), "--edition=" + edition, "--version"],
                                     capture_output=True, text=True, timeout=WAIT)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertTrue(run.stdout.startswith(version[edition]), (program, edition, run.stdout))
        run = subprocess.run([os.path.join(BIN, "velmor-lsp-core"), "--edition=gamma"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=WAIT)
        self.assertEqual((run.returncode, run.stdout), (2, ""))
        self.assertIn("velmor-lsp-core: no edition named 'gamma'", run.stderr)
        # Alone in its folder, it has no server to hand over to.
        with tempfile.TemporaryDirectory(prefix="velmor-lsp-") as alone:
            shutil.copy(os.path.join(BIN, "velmor-lsp"), alone)
            run = subprocess.run([os.path.join(alone, "velmor-lsp"), "--edition=beta"], stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=WAIT)
        self.assertEqual((run.returncode, run.stdout), (2, ""))
        self.assertIn("velmor-lsp: cannot start velmor-lsp-beta: No such file or directory", run.stderr)

    def test_initialization_options_that_name_another_edition_are_refused(self):
        # (program, initializationOptions, the server it names, or None when it serves)
        cases = [
            ("velmor-lsp-core", {"edition": "core"}, None),
            ("velmor-lsp", {"edition": None, "other": 1}, None),
            ("velmor-lsp", "not an object", None),
            ("velmor-lsp", {"edition": "beta"}, "velmor-lsp-beta"),
            ("velmor-lsp-beta", {"edition": "full"}, "velmor-lsp"),
            ("velmor-lsp-core", {"edition": "gold"}, '"full", "core" or "beta"'),
            ("velmor-lsp-core", {"edition": 2}, '"full", "core" or "beta"'),
        ]
        for program, options, named in cases:
            with self.subTest(program=program, options=options):
                server = self.start(program)
                answer = self.initialize(server, options)
                if named is None:
                    self.assertEqual(answer["result"]["serverInfo"]["name"], program)
                    continue
                error = answer["error"]
                self.assertEqual((error["code"], error["data"]), (-32602, {"retry": False}))
                self.assertIn(named, error["message"])
                # Refused, it serves nothing, and says so; it still ends as asked.
                server.send("shutdown", id=2)
                self.assertEqual(server.next()["error"]["code"], -32002)
                server.send("exit")
                self.assertEqual(server.process.wait(timeout=WAIT), 1)

    def test_the_velmor_lint_toml_of_a_file_counts(self):
        script = "var spare = 0;\nvar y = -1;\nprint(y, q);\n"
        unused, undefined = (0, 4, "unused-variable", 2), (2, 9, "undefined-variable", 1)
        # (the file's text, the server, the findings it shows, or the words of the one diagnostic in their place)
        cases = [
            ('edition = "core"\n', "velmor-lsp-core", {unused, undefined}),
            ('edition = "beta"\n', "velmor-lsp-beta", {(1, 8, "edition-construct", 1)}),
            ('\nedition = "core"\n', "velmor-lsp",
             'velmor-lint.toml:2: edition "core" is checked by velmor-lsp-core, not velmor-lsp'),
            ('edition = "full"\n', "velmor-lsp-beta",
             'velmor-lint.toml:1: edition "full" is checked by velmor-lsp, not velmor-lsp-beta'),
            ('disable = ["unused-variable"]\n', "velmor-lsp-core", {undefined}),
            ('enable = ["unused-variable"]\n', "velmor-lsp", {unused}),
            ('disable = ["unused-var"]\n', "velmor-lsp", "velmor-lint.toml:1: no rule named 'unused-var'"),
        ]
        with tempfile.TemporaryDirectory(prefix="velmor-lsp-") as root:
            folder = os.path.join(root, "a dir é", "below")  # the URI escapes the blank and the é
            os.makedirs(folder)
            path = os.path.join(folder, "s.vlm")
            uri = file_uri(path)
            self.assertIn("%20", uri)
            for text, program, expected in cases:
                with self.subTest(text=text, program=program):
                    with open(os.path.join(root, "velmor-lint.toml"), "w", encoding="utf-8") as f:
                        f.write(text)
                    server = self.start(program)
                    self.initialize(server)
                    diagnostics = self.open(server, uri, script)
                    if isinstance(expected, set):
                        self.assertEqual(found(diagnostics), expected)
                        continue
                    [only] = diagnostics
                    self.assertEqual((only["severity"], span(only)), (1, (0, 0, 0, len("var spare = 0;"))))
                    self.assertIn(os.path.join(root, expected), only["message"])
                    # A buffer that is not a file has no settings: its findings show.
                    self.assertEqual(found(self.open(server, "untitled:1", "print(q);\n")),
                                     {(0, 6, "undefined-variable", 1)})


def neovim_version():
    first = subprocess.run(["nvim", "--version"], capture_output=True, text=True, timeout=60).stdout.split("\n")[0]
    return tuple(int(n) for n in re.search(r"v(\d+)\.(\d+)", first).groups())


def docs_lines(version):
    """The Lua block of docs/editors.md for this Neovim: the first for 0.8 on,
    the second for 0.7."""
    with open(DOCS, encoding="utf-8") as f:
        blocks = re.findall(r"```lua\n(.*?)```", f.read(), re.S)
    return blocks[0] if version >= (0, 8) else blocks[1]


@unittest.skipUnless(shutil.which("nvim"), "Neovim is missing (Debian package neovim)")
class Neovim(unittest.TestCase):

    def test_diagnostics_show_and_leave_as_the_buffer_is_edited(self):
        with tempfile.TemporaryDirectory(prefix="velmor-nvim-") as home:
            init = os.path.join(home, "init.lua")
            with open(init, "w", encoding="utf-8") as f:
                f.write(docs_lines(neovim_version()))
            check = os.path.join(home, "check.lua")
            with open(check, "w", encoding="utf-8") as f:
                f.write(CHECK)
            script = os.path.join(home, "s.vlm")
            with open(script, "w", encoding="utf-8") as f:
                f.write('var s = "é😀"; print(zz);\n')
            out = os.path.join(home, "out.json")
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, XDG_STATE_HOME=home,
                       XDG_CACHE_HOME=home, VELMOR_OUT=out, PATH=BIN + os.pathsep + os.environ["PATH"])
            run = subprocess.run(["nvim", "--headless", "-n", "-i", "NONE", "-u", init, script,
                                  "-c", "luafile " + check, "-c", "qa!"],
                                 cwd=home, env=env, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(out, encoding="utf-8") as f:
                result = json.load(f)
        self.assertEqual(result["filetype"], "velmor")
        # Neovim keeps byte columns: it turned the server's UTF-16 columns 4
        # and 21 back into bytes 4 and 24 (é is two bytes, 😀 four).
        opened, fixed = result["seen"]
        self.assertEqual(opened, [[0, 4, 5, "unused-variable", 2], [0, 24, 26, "undefined-variable", 1]])
        self.assertEqual(fixed, [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    options, rest = parser.parse_known_args()
    BIN = os.path.abspath(options.bin)
    unittest.main(argv=[sys.argv[0]] + rest)
