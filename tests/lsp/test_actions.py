#!/usr/bin/env python3
"""velmor-lsp's quick fixes, asked for as an editor asks: the script opened,
the actions asked for at a finding's diagnostic, the edit applied to the
text as the protocol places it (UTF-16 columns); then velmor-lint finds
nothing in the new text and velmor runs it (Actions). And Neovim's own
client, set up with docs/lsp.md's lines, applying the fix it is offered at
a misspelt name (Neovim).

    test_actions.py --bin DIR [unittest arguments]

DIR holds velmor-lsp, velmor-lint and velmor.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import test_lsp
from test_lsp import URI, Server, file_uri, run_neovim, span

BIN = None

# (what it shows, script, rule of the finding, the script after its fix,
# what the fixed script prints)
FIXES = [
    ("a ';' left out, after the statement's last token", 'print("é😀", 1)\nprint(2);\n', "syntax-error",
     'print("é😀", 1);\nprint(2);\n', "é😀 1\n2\n"),
    ("a ';' left out at the end of the script", "var n = 1;\nprint(n)", "syntax-error",
     "var n = 1;\nprint(n);", "1\n"),
    ("a keyword as a name, renamed wherever it is a name", "var print = 2;\nprint(print + 1);\n", "reserved-word",
     "var print_ = 2;\nprint(print_ + 1);\n", "3\n"),
    ("a loop counter named i, whose free name skips one in use",
     "var i_ = 5;\nfor (var i = 0; i < 2; i = i + 1) { print(i, i_); }\n", "reserved-word",
     "var i_ = 5;\nfor (var i_2 = 0; i_2 < 2; i_2 = i_2 + 1) { print(i_2, i_); }\n", "0 5\n1 5\n"),
    ("a misspelt name after a character of two UTF-16 units", 'var total = 1;\nprint("😀", totl);\n',
     "undefined-variable", 'var total = 1;\nprint("😀", total);\n', "😀 1\n"),
    ("a misspelt array name", 'split("a,b", ",");\nlength(__split_reslt);\nprint(__length_result);\n',
     "undefined-variable", 'split("a,b", ",");\nlength(__split_result);\nprint(__length_result);\n', "2\n"),
    ("single quotes around a double quote and an escape", "print('say \"hi\"\\tnow');\n", "unknown-character",
     'print("say \\"hi\\"\\tnow");\n', 'say "hi"\tnow\n'),
    ("else if, a whole chain", "var n = 2;\nif (n == 1) { print(1); } else if (n == 2) { print(2); } "
     "else if (n == 3) { print(3); } else { print(4); }\n", "syntax-error",
     "var n = 2;\nif (n == 1) { print(1); } else { if (n == 2) { print(2); } "
     "else { if (n == 3) { print(3); } else { print(4); } } }\n", "2\n"),
    ("else if without a last else, over lines", "var n = 3;\nif (n == 1) {\n  print(1);\n} else if (n == 3) {\n"
     "  print(3);\n}\nprint(n);\n", "syntax-error",
     "var n = 3;\nif (n == 1) {\n  print(1);\n} else { if (n == 3) {\n  print(3);\n} }\nprint(n);\n", "3\n3\n"),
]


def offset(text, position):
    """The index in text of a protocol position: a line, and UTF-16 units
    into it."""
    lines = text.split("\n")
    at = sum(len(line) + 1 for line in lines[:position["line"]])
    units = 0
    for ch in lines[position["line"]]:
        if units >= position["character"]:
            break
        units += 2 if ord(ch) > 0xFFFF else 1
        at += 1
    return at


def apply(text, edits):
    """The text with the edits made, each placed in the text as it was."""
    for edit in sorted(edits, key=lambda e: offset(text, e["range"]["start"]), reverse=True):
        start, end = offset(text, edit["range"]["start"]), offset(text, edit["range"]["end"])
        text = text[:start] + edit["newText"] + text[end:]
    return text


def run(program, text):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "s.vlm")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return subprocess.run([os.path.join(BIN, program), path], capture_output=True, cwd=work, timeout=60)


class Actions(unittest.TestCase):

    def open(self, text, uri=URI):
        """A server with the text open, and the diagnostics it published."""
        server = Server()
        self.addCleanup(server.close)
        server.send("initialize", {"processId": None, "rootUri": None, "capabilities": {}}, id=1)
        capabilities = server.next()["result"]["capabilities"]
        self.assertEqual(capabilities["codeActionProvider"], {"codeActionKinds": ["quickfix"]})
        server.send("initialized", {})
        server.send("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "velmor", "version": 1,
                                                              "text": text}})
        return server, server.diagnostics(uri)["diagnostics"]

    def actions(self, server, range, context, id=2, uri=URI):
        server.send("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": range, "context": context},
                    id=id)
        answer = server.next()
        self.assertEqual(answer["id"], id, answer)
        return answer["result"]

    def test_each_fix_mends_its_finding(self):
        for what, script, rule, fixed, printed in FIXES:
            with self.subTest(what):
                server, diagnostics = self.open(script)
                [diagnostic] = [d for d in diagnostics if d["code"] == rule]
                [action] = self.actions(server, diagnostic["range"], {"diagnostics": [diagnostic]})
                self.assertEqual((action["kind"], action["diagnostics"]), ("quickfix", [diagnostic]))
                self.assertEqual(set(action["edit"]["changes"]), {URI})
                text = apply(script, action["edit"]["changes"][URI])
                self.assertEqual(text, fixed)
                checked = run("velmor-lint", text)
                self.assertEqual((checked.returncode, checked.stdout), (0, b""))
                ran = run("velmor", text)
                self.assertEqual((ran.returncode, ran.stdout.decode("utf-8"), ran.stderr), (0, printed, b""))

    def test_actions_only_where_a_fix_is_asked_for(self):
        # An unused variable has no fix; a misspelt name on another line
        # has one. Asked over both lines, only the fix; over the first line
        # alone, or for kinds other than quick fixes, none.
        script = "var spare = 1;\nvar total = 2;\nprint(totl);\n"
        server, diagnostics = self.open(script)
        codes = {d["code"]: d for d in diagnostics}
        self.assertEqual(set(codes), {"unused-variable", "undefined-variable"})
        both = {"start": {"line": 0, "character": 0}, "end": {"line": 2, "character": 12}}
        first = {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 14}}
        cursor = {"start": {"line": 2, "character": 8}, "end": {"line": 2, "character": 8}}
        [action] = self.actions(server, both, {"diagnostics": diagnostics}, id=2)
        self.assertEqual(action["diagnostics"], [codes["undefined-variable"]])
        self.assertEqual(self.actions(server, first, {"diagnostics": diagnostics}, id=3), [])
        self.assertEqual(len(self.actions(server, cursor, {"diagnostics": [], "only": ["quickfix"]}, id=4)), 1)
        self.assertEqual(self.actions(server, cursor, {"diagnostics": [], "only": ["refactor"]}, id=5), [])
        # A document that is not open has nothing to fix.
        server.send("textDocument/codeAction", {"textDocument": {"uri": URI + ".other"}, "range": cursor,
                                                "context": {"diagnostics": []}}, id=6)
        self.assertEqual(server.next(), {"jsonrpc": "2.0", "id": 6, "result": []})
        self.assertEqual(span(codes["undefined-variable"]), (2, 6, 2, 10))

    def test_a_finding_the_settings_hide_gets_no_fix(self):
        # The file's velmor-lint.toml decides what the editor shows, and so
        # what it may fix: a rule left out, or another edition, hides it.
        script = "var total = 2;\nprint(totl);\n"
        whole = {"start": {"line": 0, "character": 0}, "end": {"line": 2, "character": 0}}
        for settings, fixes in [("", 1), ('disable = ["undefined-variable"]\n', 0),
                                ('disable = ["unused-variable"]\n', 1), ('edition = "core"\n', 0)]:
            with self.subTest(settings=settings), tempfile.TemporaryDirectory(prefix="velmor-lsp-") as folder:
                with open(os.path.join(folder, "velmor-lint.toml"), "w", encoding="utf-8") as f:
                    f.write(settings)
                uri = file_uri(os.path.join(folder, "s.vlm"))
                server, _ = self.open(script, uri)
                actions = self.actions(server, whole, {"diagnostics": []}, uri=uri)
                self.assertEqual([a["title"] for a in actions], ["Change 'totl' to 'total'"] * fixes)


# Waits for the diagnostics, puts the cursor on the misspelt name, asks for
# the code actions there, takes the first one offered (the choice a user
# makes in the menu) and writes the buffer once its line has changed.
CHECK = r"""
vim.ui.select = function(items, _, on_choice) on_choice(items[1], 1) end
local function found()
  for _, d in ipairs(vim.diagnostic.get(0)) do
    if d.code == 'undefined-variable' then return d end
  end
end
vim.wait(30000, function() return found() ~= nil end, 50)
local d = found()
local before = vim.api.nvim_buf_get_lines(0, d.lnum, d.lnum + 1, false)[1]
vim.api.nvim_win_set_cursor(0, {d.lnum + 1, d.col})
vim.lsp.buf.code_action()
vim.wait(30000, function() return vim.api.nvim_buf_get_lines(0, d.lnum, d.lnum + 1, false)[1] ~= before end, 50)
local file = io.open(vim.env.VELMOR_OUT, 'w')
file:write(vim.fn.json_encode({lines = vim.api.nvim_buf_get_lines(0, 0, -1, false)}))
file:close()
"""


@unittest.skipUnless(shutil.which("nvim"), "Neovim is missing (Debian package neovim)")
class Neovim(unittest.TestCase):

    def test_the_fix_offered_at_a_misspelt_name_mends_it(self):
        result = run_neovim(self, CHECK, 'var total = 1;\nprint("é😀", totl);\n')
        # The edit's UTF-16 columns, turned back into bytes by Neovim, land
        # on the name after the two- and four-byte characters.
        self.assertEqual(result["lines"], ["var total = 1;", 'print("é😀", total);'])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    options, rest = parser.parse_known_args()
    BIN = test_lsp.BIN = os.path.abspath(options.bin)
    unittest.main(argv=[sys.argv[0]] + rest)
