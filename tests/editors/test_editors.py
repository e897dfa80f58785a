#!/usr/bin/env python3
"""The editor files: the TextMate grammars (also the VS Code extension's),
the extension's manifest and package, and the Vim files. Their word lists
must equal what the lexer and the routing table define; the real TextMate
engine must scope every token of the examples and the case scripts as the
lexer reads it; vsce must package the extension without a warning; and a
real Vim must highlight, set its options, indent and fill the quickfix list
from velmor-lint.
    test_editors.py [--lint PATH_OF_VELMOR_LINT] [unittest arguments]"""

import argparse
import fcntl
import glob
import json
import os
import re
import shutil
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "man"))
import sources  # noqa: E402
import reference_lexer  # noqa: E402

EDITORS = os.path.join(sources.ROOT, "editors")
VSCODE = os.path.join(EDITORS, "vscode")
SYNTAXES = os.path.join(VSCODE, "syntaxes")
GRAMMAR = os.path.join(SYNTAXES, "velmor.tmLanguage.json")
PACKAGE_GRAMMAR = os.path.join(SYNTAXES, "velmor-package.tmLanguage.json")
VIM = os.path.join(EDITORS, "vim")
# npm ci in tests/editors/engine (tools/setup test) installs the engine and vsce;
# npm ci in editors/vscode the extension's language client and esbuild.
ENGINE = os.path.join(HERE, "engine", "node_modules")
EXTENSION_MODULES = os.path.join(VSCODE, "node_modules")
NODE = shutil.which("node")


def node_major():
    run = subprocess.run([NODE, "--version"], capture_output=True, text=True, timeout=30) if NODE else None
    found = re.match(r"v(\d+)", run.stdout) if run and run.returncode == 0 else None
    return int(found.group(1)) if found else 0


# vsce 3 runs on node 20 and later.
VSCE_NODE = 20
LINT = None  # velmor-lint of the build, from --lint
LSP = None  # velmor-lsp of the build, from --lsp


def alternatives(pattern):
    """The words of the first group of alternatives "(?:a|b|c)" in a regex."""
    group = re.search(r"\(\?:([\w|]+)\)", pattern)
    return set(group.group(1).split("|")) if group else set()


def rules(entry):
    return entry.get("patterns", [entry])


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def vim_syntax():
    with open(os.path.join(VIM, "syntax", "velmor.vim"), encoding="utf-8") as f:
        return f.read()


class TextMateGrammar(unittest.TestCase):

    def setUp(self):
        self.grammar = load(GRAMMAR)
        self.repository = self.grammar["repository"]

    def words_of(self, *entries):
        return set().union(*(alternatives(r["match"]) for e in entries for r in rules(self.repository[e])))

    def test_keyword_lists_equal_the_lexer_table_and_the_word_statements(self):
        self.assertEqual(self.words_of("keywords", "builtins", "packages"),
                         set(sources.full_keywords()) | sources.word_statements())

    def test_function_list_equals_the_expression_functions(self):
        self.assertEqual(self.words_of("functions"), sources.expression_functions())

    def test_every_rule_of_both_grammars_is_reached(self):
        for path in (GRAMMAR, PACKAGE_GRAMMAR):
            grammar = load(path)
            text = json.dumps(grammar)
            with self.subTest(grammar=os.path.basename(path)):
                unused = [n for n in grammar["repository"] if '"#%s"' % n not in text]
                self.assertEqual(unused, [])


# What each word of the keyword table is to an editor; every other word of
# the table is a built-in statement.
CONTROL = {"if", "else", "while", "for", "function", "return"}
PACKAGE = {"ryn", "rym", "install", "i", "update", "u", "remove", "r", "mirror"}
OPERATOR_SCOPES = {
    "keyword.operator.logical": {"&&", "||", "!"},
    "keyword.operator.comparison": {"==", "!=", "<", ">", "<=", ">="},
    "keyword.operator.arithmetic": {"+", "-", "*", "/", "%"},
    "keyword.operator.assignment": {"="},
    "punctuation": {";", ",", "(", ")", "{", "}", "[", "]"},
}


KEYWORDS = sources.full_keywords()
WORD_STATEMENTS = sources.word_statements()
EXPRESSION_FUNCTIONS = sources.expression_functions()


def word_scopes(word, after):
    """The scopes (any one will do) that a word should have; `after` is the
    text that follows it."""
    if word in KEYWORDS:
        if word in CONTROL:
            return ["keyword.control"]
        if word == "var":
            return ["storage.type"]
        return ["keyword.other.package"] if word in PACKAGE else ["support.function.builtin"]
    if re.fullmatch(r"__\w*_result", word):
        return ["variable.language.result"]
    scopes = []
    if word in WORD_STATEMENTS and re.match(r"[ \t\r]*\(", after):
        scopes.append("support.function.builtin")
    if word in EXPRESSION_FUNCTIONS and after.startswith("("):
        scopes.append("support.function.expression")
    return scopes or ["variable.other"]


def expected_scopes(span, text):
    if span.kind == "word":
        return word_scopes(span.text, text[span.end:span.end + 80].decode("latin1"))
    if span.kind == "operator":
        return [scope for scope, ops in OPERATOR_SCOPES.items() if span.text in ops]
    return {"header": ["meta.preprocessor.header", "punctuation.definition.header"],
            "comment": ["comment.line"], "string": ["string.quoted.double"], "number": ["constant.numeric"],
            "unknown": ["invalid.illegal"]}[span.kind]


def engine_ready():
    return NODE and all(os.path.isdir(os.path.join(ENGINE, p)) for p in ("vscode-textmate", "vscode-oniguruma"))


def tokenize(paths):
    """The scopes of every character of each file as the TextMate engine
    gives them: {path: [[scopes of each byte] for each line]}."""
    run = subprocess.run([NODE, os.path.join(HERE, "tokenize.js"), SYNTAXES, *paths],
                         capture_output=True, timeout=300)
    if run.returncode != 0:
        raise AssertionError(run.stderr.decode())
    found = {}
    for line in run.stdout.decode().splitlines():
        result = json.loads(line)
        found[result["file"]] = [[scopes for start, end, scopes in tokens for _ in range(start, end)]
                                 for tokens in result["lines"]]
    return found


def scopes_at(lines, text, offset):
    line = text.count(b"\n", 0, offset)
    column = offset - (text.rfind(b"\n", 0, offset) + 1)
    return lines[line][column] if column < len(lines[line]) else []


@unittest.skipUnless(engine_ready(), "node or the npm packages vscode-textmate and vscode-oniguruma are missing "
                                     "(tools/setup test installs them)")
class TextMateEngine(unittest.TestCase):

    def check(self, paths):
        """Every token the lexer reads gets its scope, and nothing but the
        bytes that start no token is marked invalid."""
        found = tokenize(paths)
        wrong = []
        for path in paths:
            with open(path, "rb") as f:
                text = f.read()
            lines = found[path]
            spans = reference_lexer.spans_of(path, text)
            for span in spans:
                want = expected_scopes(span, text)
                have = scopes_at(lines, text, span.start)
                if not any(s.startswith(w) for s in have for w in want):
                    wrong.append("%s: %r wants %s, has %s" % (os.path.relpath(path, sources.ROOT), span, want, have))
            unknown = {s.start for s in spans if s.kind == "unknown"}
            limit = spans[-1].end if spans else 0
            for offset in range(limit):
                has_invalid = any(s.startswith("invalid") for s in scopes_at(lines, text, offset))
                if has_invalid and offset not in unknown:
                    wrong.append("%s: byte %d marked invalid" % (os.path.relpath(path, sources.ROOT), offset))
        self.assertEqual(wrong, [])

    def test_the_examples_and_the_case_scripts(self):
        cases = [p for p in glob.glob(os.path.join(sources.ROOT, "tests", "cases", "**", "*.vl[mp]"), recursive=True)
                 if not re.search(r"[/\\](core|beta)[/\\]", p)]
        examples = sorted(glob.glob(os.path.join(sources.ROOT, "examples", "*.vlm")))
        self.assertGreater(len(cases), 100)
        self.assertGreater(len(examples), 3)
        self.check(examples + sorted(cases))

    def test_every_word_of_the_keyword_table_and_every_lexical_corner(self):
        words = sources.full_keywords()
        self.assertIn("mirror", words)
        calls = ["%s(x);" % w for w in sorted(sources.word_statements() | sources.expression_functions())]
        script = "\n".join([
            "# a comment first, then the header, then every word",
            "sg<nel> print(1);",
            " ".join(words),
            " ".join(calls) + " var s = str(1); var a = abs (2);",
            "x==y; x===y; a!==b; 1.2.3; 5.; .5; 3abc; __upper_result; __result; if_1; print2;",
            "a && b || !c; a & b | c; a.b; $ : ? ~ @ ` \\ \x01;",
            '"multi', 'line # not a comment" # a comment with "quotes"',
            '"esc \\" \\n \\q" x = "{"; x = \u00e9 + "\u00e9";',
        ]) + "\n"
        package = "# greet: says hello\nname: greet\nversion: 1.2.0\n$ = : metadata\nvelmor:\n\n# skipped\n" \
                  "sg<nel>\nprint(\"hi\" && !x);\nvelmor:\nvar y = $;\n"
        with tempfile.TemporaryDirectory(prefix="velmor-textmate-") as scratch:
            paths = []
            for name, body in (("every.vlm", script), ("greet.vlp", package)):
                paths.append(os.path.join(scratch, name))
                with open(paths[-1], "w", encoding="utf-8") as f:
                    f.write(body)
            self.check(paths)
            found = tokenize(paths[1:])[paths[1]]
        # The package's metadata is no code: nothing there is invalid.
        self.assertEqual([s for line in found[:4] for scopes in line for s in scopes if "invalid" in s], [])
        self.assertTrue(any("keyword.other.marker.velmor" in s for s in found[4]))


class VisualStudioCode(unittest.TestCase):

    def test_the_manifest_points_at_the_grammars_and_the_configuration(self):
        manifest = load(os.path.join(VSCODE, "package.json"))
        languages = {l["id"]: l for l in manifest["contributes"]["languages"]}
        grammars = {g["language"]: g for g in manifest["contributes"]["grammars"]}
        self.assertEqual(set(languages), set(grammars))
        self.assertEqual(sorted(e for l in languages.values() for e in l["extensions"]), [".vlm", ".vlp"])
        by_scope = {load(p)["scopeName"]: p for p in (GRAMMAR, PACKAGE_GRAMMAR)}
        for grammar in grammars.values():
            self.assertTrue(os.path.samefile(os.path.join(VSCODE, grammar["path"]), by_scope[grammar["scopeName"]]))
        self.assertEqual(grammars[languages["velmor"]["id"]]["scopeName"], "source.velmor")
        for language in languages.values():
            configuration = load(os.path.join(VSCODE, language["configuration"]))
            self.assertEqual(configuration["comments"], {"lineComment": "#"})
            self.assertEqual(sorted(map(tuple, configuration["brackets"])), [("(", ")"), ("[", "]"), ("{", "}")])
        self.assertEqual(manifest["license"], "MIT")
        with open(os.path.join(VSCODE, "LICENSE"), encoding="utf-8") as f:
            license_text = f.read()
        self.assertTrue(license_text.startswith("MIT License\n\nCopyright (c) 2026 The Velmor authors\n"))

    @unittest.skipUnless(NODE and os.path.exists(os.path.join(ENGINE, ".bin", "vsce")),
                         "node or the npm package @vscode/vsce is missing (tools/setup test installs it)")
    @unittest.skipUnless(os.path.isdir(os.path.join(EXTENSION_MODULES, "esbuild")),
                         "the extension's npm packages are missing (tools/setup test installs them)")
    @unittest.skipUnless(node_major() >= VSCE_NODE, "vsce needs node %d or later" % VSCE_NODE)
    def test_vsce_packages_the_client_and_the_grammars_without_a_warning(self):
        with tempfile.TemporaryDirectory(prefix="velmor-vsce-") as scratch:
            folder = os.path.join(scratch, "vscode")
            shutil.copytree(VSCODE, folder, ignore=shutil.ignore_patterns("dist"))
            vsix = os.path.join(scratch, "velmor.vsix")
            run = subprocess.run([os.path.join(ENGINE, ".bin", "vsce"), "package", "--out", vsix], cwd=folder,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240,
                                 env=dict(os.environ, HOME=scratch, npm_config_cache=os.path.join(scratch, "npm")))
            output = run.stdout + run.stderr
            self.assertEqual(run.returncode, 0, output)
            self.assertEqual([l for l in output.splitlines() if re.search(r"warn|error", l, re.I)], [], output)
            with zipfile.ZipFile(vsix) as archive:
                names = set(archive.namelist())
                manifest = json.loads(archive.read("extension/package.json"))
                bundle = archive.read("extension/" + os.path.normpath(manifest["main"])).decode("utf-8")
        for name in ("extension/package.json", "extension/syntaxes/velmor.tmLanguage.json",
                     "extension/syntaxes/velmor-package.tmLanguage.json", "extension/LICENSE.txt",
                     "extension/language-configuration.json"):
            self.assertIn(name, names)
        # The client and every package it needs are in the bundle, which
        # the .vsix carries in their place; only VS Code's own API is not.
        self.assertEqual([n for n in names if "node_modules" in n], [])
        for module in ("vscode-languageclient/lib/node/main.js", "vscode-jsonrpc/lib/node/main.js",
                       "vscode-languageserver-protocol/", "minimatch/", "semver/"):
            self.assertIn("// node_modules/" + module, bundle)
        self.assertIn("// server.js", bundle)
        self.assertIn('require("vscode")', bundle)
        self.assertEqual(manifest["activationEvents"], ["onLanguage:velmor"])

    @unittest.skipUnless(NODE and os.path.isdir(os.path.join(EXTENSION_MODULES, "vscode-jsonrpc")),
                         "node or the extension's npm packages are missing (tools/setup test installs them)")
    def test_the_extension_options_start_the_server(self):
        if not LSP:
            self.skipTest("no velmor-lsp given (--lsp)")
        bin_dir = os.path.dirname(os.path.abspath(LSP))
        # The settings as a user sets them, the script, the server that
        # answers and the rules of its findings; velmor.server.path left out
        # starts velmor-lsp from the PATH.
        cases = [
            ({}, "print(y);\n", "velmor-lsp", ["undefined-variable"]),
            ({"edition": "core"}, "var x = 5;\nprint(x % 2);\n", "velmor-lsp-core", ["edition-construct"]),
            ({"path": os.path.join(bin_dir, "velmor-lsp-core"), "edition": "beta"}, "var y = -1;\nprint(y);\n",
             "velmor-lsp-beta", ["edition-construct"]),
            ({"path": LSP, "edition": "full"}, "var y = -1;\nprint(y);\n", "velmor-lsp", []),
        ]
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        for settings, text, server, codes in cases:
            with self.subTest(settings=settings):
                result = self.start_server(settings, text, env)
                self.assertEqual((result["server"], result["status"], result["language"]), (server, 0, "velmor"))
                self.assertEqual([d["code"] for d in result["diagnostics"]], codes)
        self.assertIn("velmor.edition", self.start_server({"edition": "gold"}, "", env)["error"])
        # The settings' defaults and choices in the manifest are those the options take.
        manifest = load(os.path.join(VSCODE, "package.json"))
        properties = manifest["contributes"]["configuration"]["properties"]
        run = subprocess.run([NODE, "-e", "const s = require(process.argv[1]); process.stdout.write(JSON.stringify("
                              "[s.EDITIONS, s.serverOptions({}).command]))", os.path.join(VSCODE, "server.js")],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(json.loads(run.stdout), [properties["velmor.edition"]["enum"],
                                                  properties["velmor.server.path"]["default"]])
        self.assertEqual(properties["velmor.edition"]["default"], "full")

    def start_server(self, settings, text, env):
        run = subprocess.run([NODE, os.path.join(HERE, "start_server.js"), json.dumps(settings),
                              "untitled:velmor-test", text], capture_output=True, text=True, timeout=180, env=env)
        self.assertEqual(run.returncode, 0, run.stderr)
        return json.loads(run.stdout)


class VimFiles(unittest.TestCase):

    def test_keyword_lists_equal_the_lexer_table_and_the_word_statements(self):
        text = vim_syntax()
        keywords = set(" ".join(re.findall(r"^syn keyword \w+ (.*)$", text, re.M)).split())
        keywords |= set(re.findall(r'^syn match velmor\w+ "\\<(\w+)\\>"$', text, re.M))
        self.assertEqual(keywords, set(sources.full_keywords()))
        matched = re.findall(r'^syn match velmor(Builtin|Function) "\\<\\%\(([\w\\|]+)\\\)', text, re.M)
        lists = {group: set(words.split("\\|")) for group, words in matched}
        self.assertEqual(lists["Builtin"], sources.word_statements())
        self.assertEqual(lists["Function"], sources.expression_functions())

    def test_ftdetect_names_both_file_types(self):
        with open(os.path.join(VIM, "ftdetect", "velmor.vim"), encoding="utf-8") as f:
            self.assertRegex(f.read(), r"\*\.vlm,\*\.vlp setfiletype velmor")


def vim_with_syntax():
    for name in ("vim", "vim.basic", "vim.nox", "vim.gtk3"):
        path = shutil.which(name)
        if path and subprocess.run([path, "-Nu", "NONE", "-i", "NONE", "-es", "-c", "if !has('syntax') | cq | endif",
                                    "-c", "qa!"], timeout=30).returncode == 0:
            return path
    return None


VIM_PROGRAM = vim_with_syntax()


@unittest.skipUnless(VIM_PROGRAM, "no Vim with syntax highlighting (Debian package vim)")
class VimHeadless(unittest.TestCase):

    def vim(self, path, commands, results, env=None):
        """Opens `path` the way a user's Vim would, with file-type detection,
        plugins, indent files and syntax on; runs the Ex `commands` and gives
        the values of the expressions `results`, each as one line (lists
        joined by line feeds come as several)."""
        with tempfile.TemporaryDirectory(prefix="velmor-vim-") as scratch:
            out = os.path.join(scratch, "out")
            args = [VIM_PROGRAM, "-Nu", "NONE", "-i", "NONE", "-es", "--cmd", "set runtimepath^=" + VIM,
                    "-c", "filetype plugin indent on", "-c", "syntax on", "-c", "edit " + path]
            for command in commands:
                args += ["-c", command]
            values = ", ".join("string(%s)" % r for r in ["v:errmsg"] + results)
            args += ["-c", "call writefile([%s], '%s')" % (values, out), "-c", "qa!"]
            run = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                                 env=dict(env or os.environ, HOME=scratch))
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            with open(out, encoding="utf-8") as f:
                error, *values = [eval_vim_string(line) for line in f.read().splitlines()]
        self.assertEqual(error, "")
        return values

    def groups(self, path, places):
        return self.vim(path, [], ["&filetype", "get(b:, 'current_syntax', '')"] +
                        ["synIDattr(synID(%d, %d, 1), 'name')" % p for p in places])

    def test_the_syntax_loads_on_an_example_and_marks_its_parts(self):
        example = os.path.join(sources.ROOT, "examples", "textkit.vlm")
        with open(example, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[3], "trim(line);")
        self.assertEqual(lines[4], 'replace(__trim_result, " ", "");')
        places = [(1, 1), (4, 1), (5, 9), (5, 24), (3, 12)]
        self.assertEqual(self.groups(example, places),
                         ["velmor", "velmor", "velmorComment", "velmorBuiltin", "velmorResult", "velmorString",
                          "velmorString"])

    def test_the_header_counts_on_the_first_line_only(self):
        with tempfile.TemporaryDirectory(prefix="velmor-vim-") as scratch:
            script = os.path.join(scratch, "header.vlp")
            with open(script, "w", encoding="utf-8") as f:
                f.write("sg<nel>\nsg<nel>\nversion: 1.0\nvelmor:\n")
            found = self.groups(script, [(1, 1), (2, 1), (3, 1), (4, 1)])
        self.assertEqual(found, ["velmor", "velmor", "velmorHeader", "", "velmorMetadata", "velmorMarker"])

    def test_the_ftplugin_sets_comments_and_undoes_them(self):
        example = os.path.join(sources.ROOT, "examples", "hello.vlm")
        settings = ["&l:commentstring", "&l:comments", "&l:formatoptions =~# 'c'"]
        restored = ["&l:%s ==# &g:%s" % (o, o) for o in ("commentstring", "comments", "formatoptions")]
        # Another file type in the same buffer runs b:undo_ftplugin first.
        velmor, *after = self.vim(example, ["let g:set = [%s]" % ", ".join(settings), "set filetype=velmor_not"],
                                  ["g:set"] + restored + ["exists('b:undo_ftplugin')"])
        self.assertEqual(eval_vim_list(velmor), ["# %s", ":#", 1])
        self.assertEqual(after, [1, 1, 1, 0])

    def test_the_indent_file_indents_blocks(self):
        flat = ["var x = 1;", "if (x > 0) {", "print(x);", "while (x < 3) {", "x = x + 1; # {",
                "}", "} else {", 'print("{");', "}", "print(x);"]
        want = ["var x = 1;", "if (x > 0) {", "  print(x);", "  while (x < 3) {", "    x = x + 1; # {",
                "  }", "} else {", '  print("{");', "}", "print(x);"]
        with tempfile.TemporaryDirectory(prefix="velmor-vim-") as scratch:
            script = os.path.join(scratch, "blocks.vlm")
            with open(script, "w", encoding="utf-8") as f:
                f.write("\n".join(flat) + "\n")
            lines, typed = self.vim(script, ["setlocal expandtab shiftwidth=2", "normal gg=G",
                                             "let g:lines = getline(1, '$')", "%delete",
                                             "execute \"normal iif (1) {\\<CR>print(1);\\<CR>}\\<Esc>\""],
                                    ["g:lines", "getline(1, '$')"])
        self.assertEqual(eval_vim_list(lines), want)
        self.assertEqual(eval_vim_list(typed), ["if (1) {", "  print(1);", "}"])

    def test_the_compiler_fills_the_quickfix_list_from_velmor_lint(self):
        if not LINT:
            self.skipTest("no velmor-lint given (--lint)")
        with tempfile.TemporaryDirectory(prefix="velmor-vim-") as scratch:
            script = os.path.join(scratch, "faults.vlm")
            with open(script, "w", encoding="utf-8") as f:
                f.write("var n = 1;\nwhile (n < 3) {\n  var t = 2;\n  n = n + 1;\n}\nprint(y);\n")
            bin_dir = os.path.dirname(os.path.abspath(LINT))
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
            found = self.vim(script, ["compiler velmor-lint", "silent make",
                                      "let g:qf = map(getqflist(), "
                                      "'[bufname(v:val.bufnr), v:val.lnum, v:val.col, v:val.type, v:val.text]')"],
                             ["g:qf", "b:current_compiler"], env=env)
        entries = eval_vim_list(found[0])
        self.assertEqual(found[1], "velmor-lint")
        lines = {(e[1], e[3]) for e in entries}
        self.assertIn((3, "w"), lines)   # var-in-loop
        self.assertIn((6, "e"), lines)   # undefined-variable, where the run stops
        for name, line, column, kind, text in entries:
            self.assertTrue(os.path.basename(name) == "faults.vlm" and line > 0 and column > 0, entries)
            self.assertRegex(text, r" \[[a-z-]+\]$")
        stop = next(e for e in entries if e[1] == 6)
        self.assertEqual(stop[2], 7)
        self.assertIn("[undefined-variable]", stop[4])

DOCS_EDITORS = os.path.join(sources.ROOT, "docs", "editors.md")
# Waits (the callbacks of ALE's jobs and timers run while Vim sleeps) for
# the list of ALE's findings to hold g:want entries, records it; fixes the
# script, has ALE check it again and records the list once more.
ALE_CHECK = r"""
function! s:wait_for(count) abort
  let l:start = reltime()
  while len(ale#engine#GetLoclist(bufnr(''))) != a:count && reltimefloat(reltime(l:start)) < 60
    sleep 50m
  endwhile
  return map(copy(ale#engine#GetLoclist(bufnr(''))), '[v:val.lnum, v:val.col, v:val.type, get(v:val, "code", "")]')
endfunction
let s:seen = [&filetype, s:wait_for(2)]
call setline(2, 'print(x);')
ALELint
call add(s:seen, s:wait_for(0))
call writefile([json_encode(s:seen)], $VELMOR_OUT)
qa!
"""


def ale_lines():
    """The Vim block of docs/editors.md's ALE section."""
    with open(DOCS_EDITORS, encoding="utf-8") as f:
        section = f.read().split("## Vim with ALE", 1)[1]
    return re.search(r"```vim\n(.*?)```", section, re.S).group(1)


def ale_installed():
    return VIM_PROGRAM and subprocess.run(
        [VIM_PROGRAM, "-Nu", "NONE", "-i", "NONE", "-es", "-c", "packadd ale", "-c",
         "if !exists('*ale#linter#Define') && !exists('g:loaded_ale') | cq | endif", "-c", "qa!"],
        stdin=subprocess.DEVNULL, capture_output=True, timeout=30).returncode == 0


@unittest.skipUnless(ale_installed(), "no Vim with ALE (Debian packages vim and vim-ale)")
class VimAle(unittest.TestCase):

    def test_the_documented_lines_show_the_findings_and_drop_them_after_a_fix(self):
        if not LSP:
            self.skipTest("no velmor-lsp given (--lsp)")
        with tempfile.TemporaryDirectory(prefix="velmor-ale-") as home:
            # The .vimrc is found in HOME as a user's is, so that Vim is not
            # compatible with vi; the Vim files velmor installs are where the
            # source tree has them.
            files = {".vimrc": "set runtimepath^=%s\n%s" % (VIM, ale_lines()), "check.vim": ALE_CHECK,
                     "s.vlm": "var x = 1;\nprint(y);\n"}
            for name, text in files.items():
                with open(os.path.join(home, name), "w", encoding="utf-8") as f:
                    f.write(text)
            check, script = os.path.join(home, "check.vim"), os.path.join(home, "s.vlm")
            out = os.path.join(home, "out.json")
            env = dict(os.environ, HOME=home, VELMOR_OUT=out, TERM="xterm",
                       PATH=os.path.dirname(os.path.abspath(LSP)) + os.pathsep + os.environ.get("PATH", ""))
            status, screen = run_in_terminal([VIM_PROGRAM, "-i", "NONE", "-n", script,
                                              "-c", "source " + check], home, env)
            self.assertEqual(status, 0, screen[-2000:])
            with open(out, encoding="utf-8") as f:
                filetype, opened, fixed = json.load(f)
        self.assertEqual(filetype, "velmor")
        # ALE's columns count from 1: the server's characters 4 and 6.
        self.assertEqual(sorted(opened), [[1, 5, "W", "unused-variable"], [2, 7, "E", "undefined-variable"]])
        self.assertEqual(fixed, [])


def run_in_terminal(args, cwd, env, limit=180):
    """Runs a program on a pseudo-terminal of 24 lines of 80 columns; gives
    its exit status (None when it was still running after `limit` seconds,
    say at a prompt, and was killed) and all it wrote to the terminal."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    process = subprocess.Popen(args, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                               start_new_session=True)
    os.close(slave)
    written = bytearray()
    deadline = time.monotonic() + limit
    try:
        while time.monotonic() < deadline:
            if not select.select([master], [], [], 1)[0]:
                continue
            try:
                piece = os.read(master, 65536)
            except OSError:  # EIO: every holder of the terminal's other end has closed it
                break
            if not piece:
                break
            written += piece
    finally:
        os.close(master)
        if process.poll() is None and time.monotonic() >= deadline:
            process.kill()
    status = process.wait(timeout=60)
    return (None if status < 0 else status), written.decode("utf-8", "replace")


def eval_vim_string(text):
    """A Vim string() value as Python: 'x' with '' for a quote, or a number."""
    if text.startswith("'"):
        return text[1:-1].replace("''", "'")
    return int(text) if re.fullmatch(r"-?\d+", text) else text


def eval_vim_list(text):
    """A Vim string() of a list (nested lists, strings, numbers) as Python."""
    tokens = re.findall(r"'(?:[^']|'')*'|-?\d+|[\[\],]", text)
    stack = [[]]
    for token in tokens:
        if token == "[":
            stack.append([])
        elif token == "]":
            done = stack.pop()
            stack[-1].append(done)
        elif token != ",":
            stack[-1].append(eval_vim_string(token))
    return stack[0][0]


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--lint")
    parser.add_argument("--lsp")
    options, rest = parser.parse_known_args()
    LINT = options.lint
    LSP = options.lsp
    unittest.main(argv=[sys.argv[0]] + rest)
