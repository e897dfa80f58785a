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

# Asks through the client, as a plugin would, about examples/textkit.vlm:
# a hover over split, the completions at the start of "var left", and a
# go-to-definition from count in that line. The first requests may meet a
# client not yet initialized; they are asked again until answered.
ASK = r"""
local function ask(method, line, character)
  local params = {textDocument = vim.lsp.util.make_text_document_params(),
                  position = {line = line, character = character}}
  local result
  vim.wait(30000, function()
    for _, answer in pairs(vim.lsp.buf_request_sync(0, method, params, 5000) or {}) do
      if answer.result then result = answer.result end
    end
    return result ~= nil
  end, 100)
  return result
end
local hover = ask('textDocument/hover', 6, 1)
local items = ask('textDocument/completion', 10, 0)
local labels = {}
for _, item in ipairs(items and (items.items or items) or {}) do labels[item.label] = true end
vim.api.nvim_win_set_cursor(0, {11, 12})
vim.lsp.buf.definition()
vim.wait(30000, function() return vim.api.nvim_win_get_cursor(0)[1] ~= 11 end, 50)
local file = io.open(vim.env.VELMOR_OUT, 'w')
file:write(vim.fn.json_encode({hover = hover and hover.contents.value or vim.NIL,
                               offered = {count = labels['count'] or false, left = labels['left'] or false,
                                          split_result = labels['__split_result'] or false,
                                          pop_result = labels['__pop_result'] or false},
                               cursor = vim.api.nvim_win_get_cursor(0)}))
file:close()
"""
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "textkit.vlm")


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
        return answer["result"]["capabilities"]

    def request(self, method, params, id):
        """The answer to one request: its result, or its error with a key "error"."""
        self.send(method, params, id=id)
        while True:
            answer = self.next()
            if answer.get("id") == id:
                return {"error": answer["error"]} if "error" in answer else answer["result"]
            assert answer.get("method") == "textDocument/publishDiagnostics", answer

    def open(self, test, text):
        capabilities = self.initialize(test)
        self.send("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "velmor", "version": 1,
                                                            "text": text}})
        self.diagnostics()
        return capabilities

    def wait(self):
        self.process.stdin.close()
        return self.process.wait(timeout=WAIT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")


def source(path):
    with open(os.path.join(SRC, path), encoding="utf-8") as f:
        return f.read()


def message(name):
    """A message of the interpreter's table, as the run stops with it."""
    return re.search(r"\b%s\[\] = \"((?:[^\"\\]|\\.)*)\"" % name, source("interp/messages.hpp")).group(1)


def summary(word):
    """A built-in's one-line summary, from its argument list."""
    row = re.search(r"ArgumentList %s =(.*?);\n" % word, source("interp/arguments.hpp"), re.S).group(1)
    return re.search(r"\{\"([^\"]+)\"", row).group(1)


def function_summary(word):
    return re.search(r"\{\"%s\",.*?, \"([^\"]+)\"" % word, source("interp/calls.cpp"), re.S).group(1)


def reserved_words():
    """Every word the lexer makes a keyword of, aliases included."""
    table = source("interp/token_list.hpp")
    table = table[table.index("#define VELMOR_FULL_TOKENS"):table.index("#define VELMOR_REDUCED_TOKENS")]
    return set(re.findall(r"(?:KEYWORD|BUILTIN)\(\w+, \d+, \"(\w+)\"", table) +
               re.findall(r"ALIAS\(\w+, \"(\w+)\"\)", table))


def at(line, character):
    return {"line": line, "character": character}


def word_range(line, start, word):
    """The range of a word of ASCII text that starts at UTF-16 column start."""
    return {"start": at(line, start), "end": at(line, start + len(word))}


def apply_edits(text, edits):
    """The text after a rename's edits (ranges on lines of ASCII text)."""
    lines = text.split("\n")
    for e in sorted(edits, key=lambda e: (e["range"]["start"]["line"], e["range"]["start"]["character"]),
                    reverse=True):
        start, end = e["range"]["start"], e["range"]["end"]
        assert start["line"] == end["line"], e
        line = lines[start["line"]]
        lines[start["line"]] = line[:start["character"]] + e["newText"] + line[end["character"]:]
    return "\n".join(lines)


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

    # A script for the editing features: é and 😀 (one and two UTF-16 units)
    # stand before words on line 0.
    SCRIPT = ('var s = "é😀"; upper(s);\n'           # 0
              'var count = 3;\n'                      # 1
              'print(__upper_result, sqrt(count));\n' # 2
              'split("1,2", ",");  # split again\n'   # 3
              'lower(s);\n'                           # 4
              'count = count + 1;\n'                  # 5
              'lower(__upper_result);\n'              # 6
              'print(__lower_result, total);\n'       # 7
              'var total = 0;\n')                     # 8

    def hover(self, line, character, id):
        return self.server.request("textDocument/hover", {"textDocument": {"uri": URI}, "position": at(line, character)}, id)

    def test_hover_shows_the_tables_texts_over_the_word(self):
        s = self.server
        s.open(self, self.SCRIPT)
        # upper stands at byte 17, code point 14, UTF-16 unit 15.
        upper = self.hover(0, 16, 10)
        self.assertEqual(upper["range"], word_range(0, 15, "upper"))
        self.assertEqual(upper["contents"]["kind"], "markdown")
        text = upper["contents"]["value"]
        self.assertIn("upper(string)", text)
        self.assertIn(summary("upper"), text)
        self.assertIn("`__upper_result`, a string", text)
        for name in ("UPPER_STRING", "UNDEFINED_STRING"):
            self.assertIn(message(name).replace("%s", "…"), text)

        split = self.hover(3, 2, 11)["contents"]["value"]
        self.assertIn('split(string, "delimiter")', split)
        self.assertIn(summary("split"), split)
        self.assertIn("`__split_result`, an array", split)
        for name in ("SPLIT_STRING", "SPLIT_DELIMITER", "EMPTY_DELIMITER"):
            self.assertIn("`%s`" % message(name), split)

        sqrt = self.hover(2, 24, 12)
        self.assertEqual(sqrt["range"], word_range(2, 22, "sqrt"))
        self.assertIn("sqrt(number)", sqrt["contents"]["value"])
        self.assertIn(function_summary("sqrt"), sqrt["contents"]["value"])

        # A variable: its kind where the hover is, and the line of its var.
        for (line, character), shown in [((0, 21), "A string variable, declared on line 1"),
                                         ((5, 0), "A number variable, declared on line 2"),
                                         ((7, 23), "declared on line 9, below")]:
            with self.subTest(line=line):
                self.assertIn(shown, self.hover(line, character, 13)["contents"]["value"])

        # A result variable: its built-in, and the statement that last wrote it above.
        result = self.hover(7, 8, 14)
        self.assertEqual(result["range"], word_range(7, 6, "__lower_result"))
        self.assertIn("The result variable of `lower`", result["contents"]["value"])
        self.assertIn("Last written on line 7, by `lower`", result["contents"]["value"])

        # Nothing over white space, a number, a string literal, a comment, punctuation.
        for line, character in [(1, 13), (1, 12), (3, 8), (3, 25), (1, 14)]:
            with self.subTest(line=line, character=character):
                self.assertIsNone(self.hover(line, character, 15))

    def test_completion_offers_what_the_cursor_can_use(self):
        s = self.server
        s.open(self, self.SCRIPT)

        def labels(line, character):
            items = s.request("textDocument/completion",
                              {"textDocument": {"uri": URI}, "position": at(line, character)}, 20)
            return {item["label"]: item for item in items}

        # Line 4, before "lower(s)": count and __upper_result are above,
        # total (line 8) and __lower_result (line 4) are not.
        before = labels(4, 0)
        for word in ("for", "if/else", "while", "print", "split", "sqrt", "count", "s", "__upper_result",
                     "__split_result"):
            self.assertIn(word, before)
        for word in ("total", "__lower_result"):
            self.assertNotIn(word, before)
        self.assertEqual(before["count"]["detail"], "number variable")
        self.assertEqual(before["split"]["insertText"], 'split(${1:string}, "${2:delimiter}");$0')
        self.assertEqual(before["sqrt"]["insertText"], "sqrt(${1:number})")
        self.assertIn("total", labels(8, 14))
        self.assertIn("__lower_result", labels(5, 0))

        # Snippets: every placeholder is a name the script could take, never
        # a reserved word (i is ryn's short form of install).
        reserved = reserved_words()
        self.assertIn("i", reserved)
        snippets = [item for item in before.values() if item.get("insertTextFormat") == 2]
        self.assertIn("for", [item["label"] for item in snippets])
        for item in snippets:
            for placeholder in re.findall(r"\$\{\d+:(\w+)\}", item["insertText"]):
                self.assertNotIn(placeholder, reserved, item["label"])

        # Nothing inside a string literal, a comment, or a var's new name.
        for line, character in [(0, 10), (3, 8), (3, 25), (8, 4), (8, 6)]:
            with self.subTest(line=line, character=character):
                self.assertEqual(labels(line, character), {})

    def test_definition_references_and_symbols(self):
        s = self.server
        capabilities = s.open(self, self.SCRIPT)
        for provider in ("hoverProvider", "completionProvider", "definitionProvider", "referencesProvider",
                         "documentSymbolProvider"):
            self.assertTrue(capabilities.get(provider), provider)
        self.assertEqual(capabilities["renameProvider"], {"prepareProvider": True})

        def ask(method, line, character, **more):
            return s.request("textDocument/" + method,
                             dict({"textDocument": {"uri": URI}, "position": at(line, character)}, **more), 30)

        self.assertEqual(ask("definition", 5, 10), {"uri": URI, "range": word_range(1, 4, "count")})
        # __upper_result on line 6 was last written by upper on line 0
        # (UTF-16 column 15), though lower then wrote another result.
        self.assertEqual(ask("definition", 6, 8), {"uri": URI, "range": word_range(0, 15, "upper")})
        self.assertEqual(ask("definition", 7, 8), {"uri": URI, "range": word_range(6, 0, "lower")})
        self.assertIsNone(ask("definition", 3, 2))

        uses = [word_range(1, 4, "count"), word_range(2, 27, "count"), word_range(5, 0, "count"),
                word_range(5, 8, "count")]
        every = ask("references", 2, 28, context={"includeDeclaration": True})
        self.assertEqual(every, [{"uri": URI, "range": r} for r in uses])
        self.assertEqual(ask("references", 2, 28, context={"includeDeclaration": False}),
                         [{"uri": URI, "range": r} for r in uses[1:]])
        self.assertEqual(ask("references", 6, 8, context={"includeDeclaration": True}),
                         [{"uri": URI, "range": word_range(2, 6, "__upper_result")},
                          {"uri": URI, "range": word_range(6, 6, "__upper_result")}])

        symbols = s.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}}, 31)
        self.assertEqual([(x["name"], x["kind"], x["detail"], x["selectionRange"]) for x in symbols],
                         [("s", 15, "string, line 1", word_range(0, 4, "s")),
                          ("count", 16, "number, line 2", word_range(1, 4, "count")),
                          ("total", 16, "number, line 9", word_range(8, 4, "total"))])

    def test_rename_changes_every_use_and_refuses_what_no_variable_can_be(self):
        s = self.server
        text = "var n = 1;\nn = n + 1;\nupper(\"a\");\nprint(n, __upper_result, sqrt(n));\nvar m = 2;\nprint(m, zz);\n"
        s.open(self, text)

        def rename(line, character, name, id=40):
            return s.request("textDocument/rename", {"textDocument": {"uri": URI}, "position": at(line, character),
                                                     "newName": name}, id)

        edit = rename(3, 6, "total")
        self.assertEqual(list(edit["changes"]), [URI])
        self.assertEqual(apply_edits(text, edit["changes"][URI]),
                         text.replace("var n", "var total").replace("n = n", "total = total")
                             .replace("(n,", "(total,").replace("sqrt(n)", "sqrt(total)"))
        self.assertEqual(s.request("textDocument/prepareRename",
                                   {"textDocument": {"uri": URI}, "position": at(1, 4)}, 41),
                         {"range": word_range(1, 4, "n"), "placeholder": "n"})

        refusals = [
            ((3, 6), "while", "reserved word"),
            ((3, 6), "i", "reserved word"),
            ((3, 6), "sqrt", "built-in"),
            ((3, 6), "input", "built-in"),
            ((3, 6), "__upper_result", "result variable of upper"),
            ((3, 6), "2n", "is no name"),
            ((3, 6), "a-b", "is no name"),
            ((3, 6), "m", "already declared on line 5"),
            ((3, 6), "zz", "already used"),
            ((3, 10), "x", "result variable of upper"),   # __upper_result itself
            ((2, 1), "x", "built-in statement"),          # upper
            ((3, 27), "x", "expression function"),        # sqrt
            ((0, 1), "x", "reserved word"),               # var
            ((5, 10), "x", "no var declares 'zz'"),
        ]
        for (line, character), name, why in refusals:
            with self.subTest(name=name, line=line):
                answer = rename(line, character, name)
                self.assertEqual(answer["error"]["code"], -32803)
                self.assertIn(why, answer["error"]["message"])
        prepared = s.request("textDocument/prepareRename", {"textDocument": {"uri": URI}, "position": at(3, 10)}, 42)
        self.assertIn("result variable", prepared["error"]["message"])

    def test_a_request_reads_the_text_as_changed_just_before(self):
        s = self.server
        s.open(self, "var a = 1;\n")
        s.send("textDocument/didChange", change(2, (0, 10), (0, 10), ' var t = "é😀"; trim(a); print(a);'))
        s.diagnostics()
        # "trim" starts at code point 25, UTF-16 unit 26; the last "a" at 41.
        hover = s.request("textDocument/hover", {"textDocument": {"uri": URI}, "position": at(0, 27)}, 50)
        self.assertEqual(hover["range"], word_range(0, 26, "trim"))
        self.assertEqual(s.request("textDocument/definition", {"textDocument": {"uri": URI}, "position": at(0, 41)}, 51),
                         {"uri": URI, "range": word_range(0, 4, "a")})

    def test_lines_end_at_lf_cr_lf_or_a_lone_cr_as_the_editor_shows_them(self):
        for n, end in enumerate(("\n", "\r\n", "\r")):
            with self.subTest(end=end):
                s = Server()
                self.addCleanup(s.close)
                s.initialize(self)
                s.send("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "velmor", "version": 1,
                                                                 "text": "var a = 1;" + end + "print(zz);" + end}})
                [undefined] = [d for d in s.diagnostics()["diagnostics"] if d["code"] == "undefined-variable"]
                self.assertEqual(span(undefined), (1, 6, 1, 8))
                hover = s.request("textDocument/hover", {"textDocument": {"uri": URI}, "position": at(1, 7)}, 80)
                self.assertEqual(hover["range"], word_range(1, 6, "zz"))
                s.send("textDocument/didChange", change(2, (1, 6), (1, 8), "a"))
                self.assertEqual(s.diagnostics()["diagnostics"], [])

    def test_a_position_is_two_integers_and_one_past_any_text_stands_at_its_end(self):
        s = self.server
        s.open(self, "var abc = 1;\nabc")
        # A number too large for any text (even for a signed 64-bit one)
        # stands at the end: there the word before is abc.
        answer = self.hover(2 ** 64 - 1, 0, 60)
        self.assertEqual(answer["range"], word_range(1, 0, "abc"))
        for n, (line, character) in enumerate([(1.5, 0), (1e300, 0), (0, -1e300), ("1", 0)]):
            for method in ("hover", "definition", "references", "rename"):
                with self.subTest(line=line, character=character, method=method):
                    answer = s.request("textDocument/" + method, {"textDocument": {"uri": URI},
                                                                  "position": {"line": line, "character": character},
                                                                  "newName": "x"}, 61 + n)
                    self.assertEqual(answer["error"]["code"], -32602, answer)
        # A change at such a place is no change: the text stays as it was.
        s.send("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [
            {"range": {"start": at(1e300, 0), "end": at(1e300, 0)}, "text": "print(zz);"}]})
        self.assertEqual(self.hover(0, 5, 70)["range"], word_range(0, 4, "abc"))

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


def run_neovim(test, check, script):
    """What Neovim wrote to $VELMOR_OUT (as JSON) after the Lua of `check`
    ran in it, headless, set up with docs/lsp.md's lines, on a file holding
    `script`."""
    with tempfile.TemporaryDirectory(prefix="velmor-nvim-") as home:
        init = os.path.join(home, "init.lua")
        with open(init, "w", encoding="utf-8") as f:
            f.write(docs_lines(neovim_version()))
        check_file = os.path.join(home, "check.lua")
        with open(check_file, "w", encoding="utf-8") as f:
            f.write(check)
        path = os.path.join(home, "s.vlm")
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        out = os.path.join(home, "out.json")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, XDG_STATE_HOME=home,
                   XDG_CACHE_HOME=home, VELMOR_OUT=out, PATH=BIN + os.pathsep + os.environ["PATH"])
        run = subprocess.run(["nvim", "--headless", "-n", "-i", "NONE", "-u", init, path,
                              "-c", "luafile " + check_file, "-c", "qa!"],
                             cwd=home, env=env, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        test.assertEqual(run.returncode, 0, run.stderr)
        with open(out, encoding="utf-8") as f:
            return json.load(f)


@unittest.skipUnless(shutil.which("nvim"), "Neovim is missing (Debian package neovim)")
class Neovim(unittest.TestCase):

    def test_diagnostics_show_and_leave_as_the_buffer_is_edited(self):
        result = run_neovim(self, CHECK, 'var s = "é😀"; print(zz);\n')
        self.assertEqual(result["filetype"], "velmor")
        # Neovim keeps byte columns: it turned the server's UTF-16 columns 4
        # and 21 back into bytes 4 and 24 (é is two bytes, 😀 four).
        opened, fixed = result["seen"]
        self.assertEqual(opened, [[0, 4, 5, "unused-variable", 2], [0, 24, 26, "undefined-variable", 1]])
        self.assertEqual(fixed, [])

    def test_hover_completion_and_definition_on_an_example(self):
        with open(EXAMPLE, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.split("\n")[6].startswith("split("), "the example moved: adjust the positions")
        result = run_neovim(self, ASK, text)
        self.assertIn('split(string, "delimiter")', result["hover"])
        self.assertIn(summary("split"), result["hover"])
        # Above "var left": count and split's result, not left itself nor
        # pop's result, which only the loop below writes.
        self.assertEqual(result["offered"], {"count": True, "left": False, "split_result": True, "pop_result": False})
        # From count in "var left = count;" to its var on line 9, column 4
        # (Neovim's rows count from 1, its columns from 0).
        self.assertEqual(result["cursor"], [9, 4])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    options, rest = parser.parse_known_args()
    BIN = os.path.abspath(options.bin)
    unittest.main(argv=[sys.argv[0]] + rest)
