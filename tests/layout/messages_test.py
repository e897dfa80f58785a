#!/usr/bin/env python3
"""Every message a run can stop with is written once, in
src/interp/messages.hpp: no source under src/ passes a string literal as the
message of error(), consume() and the other calls that take one, and no two
entries of the table hold the same text."""

import ast
import os
import re
import sys
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TABLE = "src/interp/messages.hpp"

# The calls that take a message, and the index of the argument that holds
# it. For error() and error_at() it is the format: every argument from it on
# must be free of literals, except a bare "%s" format whose message is the
# argument after it.
MESSAGE_ARGUMENT = {
    "error": 0,
    "error_at": 1,
    "error_got": 0,
    "consume": 1,
    "missing": 0,
    "ScriptError": 1,
    "OutputFailed": 1,
    # The built-ins' argument helpers, whose message is the one for a bad argument.
    "string_argument": 0,
    "literal_argument": 0,
    "leading_argument": 0,
    "only_argument": 0,
    "array_name": 0,
    "word_argument": 0,
    # The grammar's readers (interp/grammar.hpp) and velmor-lint's helpers,
    # which take the run's message to stop with or to quote.
    "expect": 1,
    "semicolon": 0,
    "stop_got": 0,
    "fail_got": 0,
    "missing_value": 0,
}
FORMATTED = {"error", "error_at"}
# A statement's row, {TOKEN_..., word, handler, message}: the message for its ";".
ROW_MESSAGE = 3


LITERAL = r'"(?:[^"\\\n]|\\.)*"'


def strip_comments(text):
    """The source with its comments blanked out; literals and line breaks stay."""
    pattern = re.compile(r"//[^\n]*|/\*.*?\*/|" + LITERAL + r"|'(?:[^'\\\n]|\\.)*'", re.S)

    def blank(m):
        s = m.group(0)
        return re.sub(r"[^\n]", " ", s) if s.startswith("/") else s

    return pattern.sub(blank, text)


def split_arguments(text, start):
    """The top-level arguments of the call whose "(" is at start, as
    (offset, text) pairs, or None when the parenthesis never closes."""
    depth, args, begin, k = 0, [], start + 1, start
    while k < len(text):
        c = text[k]
        if c in "\"'":
            m = re.compile(LITERAL if c == '"' else r"'(?:[^'\\\n]|\\.)*'").match(text, k)
            k = m.end() if m else k + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append((begin, text[begin:k]))
                return [(o, a) for o, a in args if a.strip()]
        elif c == "," and depth == 1:
            args.append((begin, text[begin:k]))
            begin = k + 1
        k += 1
    return None


def literals(text):
    return [ast.literal_eval(s) for s in re.findall(LITERAL, text)]


def literals_at(code, offset, text):
    """(line, text) of each literal in text, which stands at offset of code."""
    return [(code.count("\n", 0, offset + m.start()) + 1, ast.literal_eval(m.group(0)))
            for m in re.finditer(LITERAL, text)]


def literal_messages(source):
    """(line, text) of every literal passed as a message in source."""
    code = strip_comments(source)
    found = []
    call = re.compile(r"(?<![\w.>:])(" + "|".join(MESSAGE_ARGUMENT) + r")\s*\(")
    for m in call.finditer(code):
        args = split_arguments(code, m.end() - 1)
        if not args:
            continue
        first = MESSAGE_ARGUMENT[m.group(1)]
        last = len(args) if m.group(1) in FORMATTED else first + 1
        for index, (offset, arg) in enumerate(args[first:last], first):
            if m.group(1) in FORMATTED and index == first and arg.strip() == '"%s"':
                continue
            found += literals_at(code, offset, arg)
    for m in re.finditer(r"\{\s*TOKEN_\w+\s*,", code):
        fields = split_arguments(code, m.start())
        if fields and len(fields) == ROW_MESSAGE + 1:
            found += literals_at(code, *fields[ROW_MESSAGE])
    return found


def table_texts(header):
    """The table's entries as {name: [texts]}: one text for a plain entry,
    the full edition's (and the beta's, when written out) for a say() entry."""
    code = strip_comments(header)
    entries = {}
    entry = re.compile(r"inline constexpr (?:char (\w+)\[\]|const char\* (\w+)) = ((?:" + LITERAL + r'|[^;"])*);')
    for m in entry.finditer(code):
        name = m.group(1) or m.group(2)
        # Adjacent literals are one text.
        runs = re.findall(r"(?:" + LITERAL + r"\s*)+", m.group(3))
        entries[name] = ["".join(literals(run)) for run in runs]
    return entries


def duplicates(entries):
    seen, twice = {}, []
    for name, texts in entries.items():
        for text in texts:
            if text in seen:
                twice.append((text, seen[text], name))
            seen.setdefault(text, name)
    return twice


def sources():
    for folder, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in sorted(files):
            if name.endswith((".cpp", ".hpp")):
                path = os.path.relpath(os.path.join(folder, name), ROOT)
                if path != TABLE:
                    yield path


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


class TheTable(unittest.TestCase):
    def setUp(self):
        self.entries = table_texts(read(TABLE))

    def test_no_text_is_written_twice(self):
        self.assertGreater(len(self.entries), 50, "the table's entries were not found")
        self.assertEqual(duplicates(self.entries), [])

    def test_no_source_spells_a_message(self):
        spelled = [f"{path}:{line}: {text!r}" for path in sources() for line, text in literal_messages(read(path))]
        self.assertEqual(spelled, [], "name the entry of messages.hpp instead")


class TheChecks(unittest.TestCase):
    """The checks above find what they look for."""

    def test_literal_messages_are_found(self):
        source = "\n".join([
            'void a() { error("Undefined thing: %s", name.c_str()); }',
            'void b() { consume(TOKEN_RPAREN, say("Expected \')\' here", "Expected \')\'")); }',
            "void c() { error_at(t.line, message::X, f(\"(\")); }",
            'void d() { throw ScriptError(current_line, std::string("Lost ") + why); }',
            '// error("in a comment")',
            'void e() { error("%s", bad); missing(message::Y); out.error("member"); }',
            'void f() { string_argument(\n    "Expected, split");  }',
            'constexpr StatementRow rows[] = {{TOKEN_PRINT, nullptr, execute_print, say("After print", X)},',
            '                                 {TOKEN_LPAREN, "(", f, nullptr}};',
        ])
        self.assertEqual(literal_messages(source), [
            (1, "Undefined thing: %s"),
            (2, "Expected ')' here"),
            (2, "Expected ')'"),
            (3, "("),
            (4, "Lost "),
            (8, "Expected, split"),
            (9, "After print"),
        ])

    def test_a_text_in_two_entries_is_found(self):
        header = "\n".join([
            'inline constexpr char A[] = "Expected \';\'";',
            "inline constexpr char B[] = \"Expected \" \"';'\";  // \"the same\"",
            'inline constexpr const char* C = say("Full words", A);',
            'inline constexpr const char* D = say("Other words",\n    "Full words");',
        ])
        self.assertEqual(duplicates(table_texts(header)), [
            ("Expected ';'", "A", "B"),
            ("Full words", "C", "D"),
        ])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
