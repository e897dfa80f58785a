#!/usr/bin/env python3
"""The editor files: the TextMate grammar (also the VS Code extension's),
the extension's manifest and language configuration, and the Vim files.
Their word lists must equal what the lexer and the routing table define, and
Vim must load the syntax on an example without an error."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "man"))
import sources  # noqa: E402

EDITORS = os.path.join(sources.ROOT, "editors")
VSCODE = os.path.join(EDITORS, "vscode")
GRAMMAR = os.path.join(VSCODE, "syntaxes", "velmor.tmLanguage.json")
VIM = os.path.join(EDITORS, "vim")


def alternatives(pattern):
    """The words of the first group of alternatives "(?:a|b|c)" in a regex."""
    group = re.search(r"\(\?:([\w|]+)\)", pattern)
    return set(group.group(1).split("|")) if group else set()


def rules(entry):
    return entry.get("patterns", [entry])


def load_grammar():
    with open(GRAMMAR, encoding="utf-8") as f:
        return json.load(f)


def vim_syntax():
    with open(os.path.join(VIM, "syntax", "velmor.vim"), encoding="utf-8") as f:
        return f.read()


class TextMateGrammar(unittest.TestCase):

    def setUp(self):
        self.grammar = load_grammar()
        self.repository = self.grammar["repository"]

    def words_of(self, *entries):
        return set().union(*(alternatives(r["match"]) for e in entries for r in rules(self.repository[e])))

    def test_keyword_lists_equal_the_lexer_table_and_the_word_statements(self):
        self.assertEqual(self.words_of("keywords", "builtins", "packages"),
                         set(sources.full_keywords()) | sources.word_statements())

    def test_function_list_equals_the_expression_functions(self):
        self.assertEqual(self.words_of("functions"), sources.expression_functions())

    def test_every_rule_is_included_and_every_regex_compiles(self):
        included = {p["include"].lstrip("#") for p in self.grammar["patterns"]}
        self.assertEqual(included, set(self.repository))
        for name, entry in self.repository.items():
            for rule in rules(entry):
                for key in ("match", "begin", "end"):
                    if key in rule:
                        with self.subTest(rule=name, key=key):
                            re.compile(rule[key].replace("\\A", "^"))

    def test_the_rules_take_the_constructs_of_the_language(self):
        r = self.repository
        cases = [
            (r["header"]["match"], "sg<nel>", "sg<nel>"),
            (r["comment"]["match"], 'x = 1; # "not a string"', '# "not a string"'),
            (r["number"]["match"], "x = .5;", ".5"),
            (r["number"]["match"], "x1 = 5.;", "5."),
            (r["result-variable"]["match"], "print(__split_result);", "__split_result"),
            (r["functions"]["match"], "var y = sqrt(2);", "sqrt"),
            (r["string"]["patterns"][0]["match"], r'"a\"b"', r"\""),
        ]
        for pattern, line, taken in cases:
            with self.subTest(line=line):
                found = re.search(pattern.replace("\\A", "^"), line)
                self.assertIsNotNone(found)
                self.assertEqual(found.group(0), taken)
        self.assertIsNone(re.search(r["functions"]["match"], "var abs = 3; print(abs);"))
        self.assertIsNone(re.search(r["result-variable"]["match"], "var __result = 1;"))


class VisualStudioCode(unittest.TestCase):

    def test_the_manifest_points_at_the_grammar_and_the_configuration(self):
        with open(os.path.join(VSCODE, "package.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        language = manifest["contributes"]["languages"][0]
        grammar = manifest["contributes"]["grammars"][0]
        self.assertEqual(set(language["extensions"]), {".vlm", ".vlp"})
        self.assertEqual(grammar["language"], language["id"])
        self.assertEqual(grammar["scopeName"], load_grammar()["scopeName"])
        self.assertTrue(os.path.samefile(os.path.join(VSCODE, grammar["path"]), GRAMMAR))
        with open(os.path.join(VSCODE, language["configuration"]), encoding="utf-8") as f:
            configuration = json.load(f)
        self.assertEqual(configuration["comments"], {"lineComment": "#"})
        self.assertEqual(sorted(map(tuple, configuration["brackets"])), [("(", ")"), ("[", "]"), ("{", "}")])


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

    def groups_in(self, example, places):
        """Loads the example the way a user's Vim would, through ftdetect,
        and gives the error message (empty when none), the file type, the
        syntax name and the syntax group at each (line, column)."""
        with tempfile.TemporaryDirectory(prefix="velmor-vim-") as scratch:
            out = os.path.join(scratch, "out")
            groups = ", ".join("synIDattr(synID(%d, %d, 1), 'name')" % p for p in places)
            run = subprocess.run(
                [VIM_PROGRAM, "-Nu", "NONE", "-i", "NONE", "-es",
                 "--cmd", "set runtimepath^=" + VIM, "-c", "filetype on", "-c", "syntax on",
                 "-c", "edit " + example,
                 "-c", "call writefile([v:errmsg, &filetype, get(b:, 'current_syntax', ''), %s], '%s')"
                       % (groups, out),
                 "-c", "qa!"],
                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            with open(out, encoding="utf-8") as f:
                return f.read().splitlines()

    def test_the_syntax_loads_on_an_example_and_marks_its_parts(self):
        example = os.path.join(sources.ROOT, "examples", "textkit.vlm")
        with open(example, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[3], "trim(line);")
        self.assertEqual(lines[4], 'replace(__trim_result, " ", "");')
        places = [(1, 1), (4, 1), (5, 9), (5, 24), (3, 12)]
        error, filetype, syntax, *groups = self.groups_in(example, places)
        self.assertEqual((error, filetype, syntax), ("", "velmor", "velmor"))
        self.assertEqual(groups, ["velmorComment", "velmorBuiltin", "velmorResult", "velmorString",
                                  "velmorString"])

    def test_the_header_counts_on_the_first_line_only(self):
        with tempfile.TemporaryDirectory(prefix="velmor-vim-") as scratch:
            script = os.path.join(scratch, "header.vlp")
            with open(script, "w", encoding="utf-8") as f:
                f.write("sg<nel>\nsg<nel>\nversion: 1.0\nvelmor:\n")
            error, filetype, _, *groups = self.groups_in(script, [(1, 1), (2, 1), (3, 1), (4, 1)])
        self.assertEqual((error, filetype), ("", "velmor"))
        self.assertEqual(groups, ["velmorHeader", "", "velmorMetadata", "velmorMarker"])


if __name__ == "__main__":
    unittest.main()
