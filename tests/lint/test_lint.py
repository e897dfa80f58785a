"""velmor-lint against small scripts with known findings, the suite's own
passing scripts, and its command line.

    test_lint.py --bin DIR --source DIR [unittest arguments]

DIR holds velmor-lint, velmor-lint-core and velmor-lint-beta; the source
directory holds examples/, tests/cases/ and fuzz/corpus/.
"""
import argparse
import collections
import glob
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

BIN = SOURCE = None


def lint(*args, cwd=None, stdin=None, program="velmor-lint"):
    return subprocess.run([os.path.join(BIN, program), *args], capture_output=True,
                          timeout=60, cwd=cwd, input=stdin)


def summary(count, files):
    """The last line on standard error after findings were printed."""
    return ("%d finding%s in %d file%s\n" % (count, "" if count == 1 else "s", files,
                                             "" if files == 1 else "s")).encode()


def finding_rows(script, edition="full", extra=()):
    """The JSON rows of the findings for the script text."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "s.vlm")
        with open(path, "wb") as f:
            f.write(script.encode("latin-1"))
        r = lint("--format=json", "--edition=" + edition, *extra, path)
    rows = [json.loads(line) for line in r.stdout.decode().splitlines()]
    assert r.returncode == (1 if rows else 0), (r.returncode, r.stderr)
    assert r.stderr == (summary(len(rows), 1) if rows else b""), r.stderr
    assert all(row["file"] == path for row in rows), rows
    return rows


def findings(script, edition="full", extra=()):
    """(line, column, rule) of every finding for the script text; no finding
    may be reported twice."""
    rows = finding_rows(script, edition, extra)
    places = [(row["line"], row["column"], row["rule"]) for row in rows]
    assert len(places) == len(set(places)), places
    return set(places)


def numbered_vars(count):
    names = ["v%d" % i for i in range(count)]
    return "".join("var %s = 1;\n" % n for n in names) + "print(%s);\n" % ", ".join(names)


# (what it shows, edition, script, the findings it must give)
CASES = [
    ("var in a while body", "full",
     "var n = 0;\nwhile (n < 3) {\n  var t = n * 2;\n  print(t);\n  n = n + 1;\n}\n",
     {(3, 3, "var-in-loop")}),
    ("for with a var inside a loop", "full",
     "var k = 0;\nwhile (k < 2) {\n  for (var j = 0; j < 2; j = j + 1) { print(j); }\n  k = k + 1;\n}\n",
     {(3, 8, "var-in-loop")}),
    ("a second for (var n ...)", "full",
     "var n = 0;\nfor (var n = 0; n < 3; n = n + 1) { print(n); }\n",
     {(2, 6, "redeclaration")}),
    ("header after a comment line", "full", "# note\nsg<nel>\nprint(1);\n",
     {(2, 1, "misplaced-header")}),
    ("header after an empty line", "full", "\nsg<nel>\nprint(1);\n",
     {(2, 1, "misplaced-header")}),
    ("header without '>'", "full", "sg<x\nprint(\"channel\");\n",
     {(2, 12, "unclosed-header")}),
    ("header on the first line", "full", "sg<nel>\nprint(1, \"\\n\");\n", set()),
    ("two string variables compared", "full",
     "var a = \"x\";\nvar b = \"y\";\nif (a == b) { print(a, b); }\n",
     {(3, 7, "string-comparison")}),
    ("a string result compared", "full",
     "upper(\"a\");\nvar n = 1;\nif (n != __upper_result) { print(n); }\n",
     {(3, 7, "string-comparison")}),
    ("numbers compared", "full", "var a = 1;\nvar b = \"x\";\nb = 2;\nif (a < b) { print(a); }\n",
     set()),
    ("block left open", "full", "var x = 1;\nif (x) {\n  print(x);\n",
     {(2, 8, "unclosed-block")}),
    ("reserved one-letter name", "full", "var r = 2;\n", {(1, 5, "reserved-word")}),
    ("reserved loop variable", "full", "for (var i = 0; i < 3; i = i + 1) { }\n",
     {(1, 10, "reserved-word")}),
    ("reserved word assigned", "full", "var n = 1;\nu = 2;\nprint(n);\n", {(2, 1, "reserved-word")}),
    ("reserved word read", "full", "var n = time + 1;\n", {(1, 9, "reserved-word")}),
    ("literal of 1024 bytes", "full", "var s = \"%s\";\nprint(s);\n" % ("a" * 1024),
     {(1, 9, "string-too-long")}),
    ("literal of 1023 bytes", "full", "var s = \"%s\";\nprint(s);\n" % ("a" * 1023), set()),
    ("literal of 1023 bytes with escapes", "full",
     "var s = \"%s\";\nprint(s);\n" % ("\\n" * 1023), set()),
    ("literal never closed", "full", "var x = 1;\nprint(\"abc);\n", {(2, 7, "unterminated-string")}),
    ("result read before its built-in", "full", "print(__upper_result);\nupper(\"a\");\n",
     {(1, 7, "result-before-builtin")}),
    ("result no statement writes", "full", "var n = __length_result;\nprint(n);\n",
     {(1, 9, "result-before-builtin")}),
    ("result read after its built-in", "full", "split(\"1,2\", \",\");\nlength(__split_result);\n"
     "print(__length_result);\n", set()),
    ("assignment without var", "full", "x = 5;\n", {(1, 1, "undefined-variable")}),
    ("read before the var", "full", "print(y);\nvar y = 1;\n", {(1, 7, "undefined-variable")}),
    ("a var reading its own name", "full", "var y = y + 1;\n", {(1, 9, "undefined-variable")}),
    ("built-in arguments not closed", "full", "var n = 1;\nsleepms(n;\nprint(n);\n", {(2, 10, "syntax-error")}),
    ("print arithmetic's left name", "full", "print(nosuch + 1);\n", set()),
    ("type_of of any name", "full", "type_of(nosuch);\nprint(__type_of_result);\n", set()),
    ("tokens over the limit", "full", ";" * 4095 + "\nprint(1);\n", {(2, 6, "too-many-tokens")}),
    ("tokens at the limit", "full", "var a = 1;\n" + "a = a;\n" * 818 + "print(a);\n", set()),
    ("unknown characters, every one", "full", "var a = 1 ? 2;\nvar b = 3 ~ 4;\n",
     {(1, 11, "unknown-character"), (2, 11, "unknown-character")}),
    ("a byte order mark, one run of bytes", "full", "\xef\xbb\xbfprint(1);\n",
     {(1, 1, "unknown-character")}),
    ("unused variable", "full", "var used = 1;\nvar spare = 2;\nspare = 3;\nprint(used);\n",
     {(2, 5, "unused-variable")}),
    ("loop whose condition nothing changes", "full",
     "var n = 0;\nvar m = 0;\nwhile (n < 3) {\n  m = m + 1;\n}\nprint(m);\n",
     {(3, 8, "unchanging-condition")}),
    ("for whose update misses the condition", "full",
     "var n = 0;\nvar m = 0;\nfor (n = 0; m < 3; n = n + 1) { }\n",
     {(3, 13, "unchanging-condition")}),
    ("loop changed by a nested loop's update", "full",
     "var n = 0;\nvar k = 0;\nwhile (n < 3) {\n  for (k = 0; k < 2; n = n + 1) { k = 2; }\n}\n", set()),
    ("a key compared as a number", "full",
     "getch();\nwhile (__getch_result != 113) { getch(); }\n",
     {(2, 23, "string-comparison")}),
    ("loop changed by a built-in", "full",
     "split(\"1,2\", \",\");\nlength(__split_result);\n"
     "while (__length_result > 0) { pop(__split_result); length(__split_result); }\n", set()),
    ("statement without ';'", "full", "print(1)\nprint(2);\n", {(2, 1, "syntax-error")}),
    ("stray '}'", "full", "var x = 1;\n}\nprint(x);\n", {(2, 1, "syntax-error")}),
    ("string literal over two lines", "full", "var s = \"a\nb\";\nprint(s);\n",
     {(1, 9, "multiline-string")}),
    ("the 257th variable", "full", numbered_vars(257), {(257, 1, "too-many-variables")}),
    ("core: >=", "core", "var x = 1;\nif (x >= 1) { print(x); }\n", {(2, 7, "edition-construct")}),
    ("core: %", "core", "var x = 5;\nprint(x % 2);\n", {(2, 9, "edition-construct")}),
    ("core: for", "core", "var n = 0;\nfor (n = 0; n < 3; n = n + 1) { }\n",
     {(2, 1, "edition-construct")}),
    ("core: else", "core", "var n = 0;\nif (n) { print(n); } else { print(1); }\n",
     {(2, 22, "edition-construct")}),
    ("core: a call", "core", "var y = abs(1);\nprint(y);\n", {(1, 9, "edition-construct")}),
    ("core: a built-in", "core", "upper(\"a\");\n", {(1, 1, "edition-construct")}),
    ("core: i and for are names", "core",
     "var i = 0;\nvar for = 1;\nwhile (i < 2) { i = i + 1; for = i; }\nprint(for);\n", set()),
    ("beta: &&", "beta", "var a = 1;\nif (a && a) { print(a); }\n", {(2, 7, "edition-construct")}),
    ("beta: prefix minus", "beta", "var y = -1;\nprint(y);\n", {(1, 9, "edition-construct")}),
    ("beta: the 101st variable", "beta", numbered_vars(101), {(101, 1, "too-many-variables")}),
    ("beta: block left open", "beta", "var x = 1;\nwhile (x < 2) {\n  x = x + 1;\n",
     {(2, 15, "unclosed-block")}),
    ("beta: tokens over the limit", "beta", ";" * 999 + "\nprint", {(2, 6, "too-many-tokens")}),
    ("a quote after a backslash", "full", "var s = \"a\\\"b\"; print(s, q);\n",
     {(1, 26, "undefined-variable")}),
    ("beta: a quote after a backslash", "beta", "var s = \"a\\\"b\"; print(s, q);\n",
     {(1, 26, "undefined-variable")}),
    ("the first token after the header", "full", "sg<nel>\nq = 1;\n", {(2, 1, "undefined-variable")}),
    ("a var of the condition's name in the loop", "full", "var n = 0;\nwhile (n < 3) {\n  var n = 1;\n}\n",
     {(2, 8, "unchanging-condition"), (3, 3, "var-in-loop")}),
    ("unterminated literal of 1023 bytes", "full", "print(\"%s" % ("a" * 1023), {(1, 7, "unterminated-string")}),
    ("unterminated literal of 1024 bytes", "full", "print(\"%s" % ("a" * 1024), {(1, 7, "unterminated-string")}),
    ("trim's result compared", "full", "trim(\" a \");\nvar n = 1;\nif (n != __trim_result) { print(n); }\n",
     {(3, 7, "string-comparison")}),
    ("a variable that only takes str()'s 0", "full",
     "var spare = 0;\nspare = str(2 * 3);\nprint(__tmp_str_result);\n", set()),
    ("str() inside a larger value", "full", "var spare = str(2) + 1;\nprint(__tmp_str_result);\n",
     {(1, 5, "unused-variable")}),
    ("a single-quoted string, one finding", "full", "print('a b');\n", {(1, 7, "unknown-character")}),
    # Comments that silence rules, and the ones that name no rule.
    ("disable= on its own line and the next", "full",
     "print(a); # velmor-lint: disable=undefined-variable\nprint(b);\nprint(c);\n",
     {(3, 7, "undefined-variable")}),
    ("disable= of two rules", "full",
     "# velmor-lint: disable=undefined-variable, unused-variable\nvar spare = q;\n", set()),
    ("disable= of one of two rules", "full", "# velmor-lint: disable=unused-variable\nvar spare = q;\n",
     {(2, 13, "undefined-variable")}),
    ("disable-file= anywhere", "full", "print(a);\nprint(b);\n#velmor-lint:disable-file=undefined-variable\n",
     set()),
    ("disable= of another rule", "full", "# velmor-lint: disable=unused-variable\nprint(a);\n",
     {(2, 7, "undefined-variable")}),
    ("a rule that does not exist", "full", "# velmor-lint: disable=unused-variable,no-such\nvar a = 1;\n",
     {(1, 40, "bad-suppression")}),
    ("neither disable= nor disable-file=", "full", "var a = 1; # velmor-lint: enable=unused-variable\n",
     {(1, 27, "bad-suppression"), (1, 5, "unused-variable")}),
    ("a marker inside a string is no comment", "full",
     "print(\"# velmor-lint: disable=undefined-variable\", a);\n", {(1, 52, "undefined-variable")}),
    ("core: disable= in a reduced edition", "core",
     "var x = 5;\nprint(x % 2); # velmor-lint: disable=edition-construct\n", set()),
]

# (what it shows, script, rule, what its message must say)
HINTS = [
    ("a declared name misspelt", "var total = 1;\nprint(totl);\n", "undefined-variable",
     "did you mean 'total'?"),
    ("a byte too many", "var total = 1;\ntotall = 2;\nprint(total);\n", "undefined-variable",
     "did you mean 'total'?"),
    ("a byte changed", "var total = 1;\nprint(tetal);\n", "undefined-variable", "did you mean 'total'?"),
    ("a result variable misspelt", "upper(\"a\");\nprint(__uper_result);\n", "undefined-variable",
     "did you mean '__upper_result'?"),
    ("else if", "var n = 1;\nif (n) { print(n); } else if (n) { print(2); }\n", "syntax-error",
     "Expected '{' after 'else' (got 'if'): there is no 'else if'; nest the if in the else's braces"),
    ("single quotes", "print('a');\n", "unknown-character",
     "Unknown character: \'\'\': this byte starts no token, so the run stops before it starts; a string "
     "literal takes double quotes"),
]

# Where the kind of an argument's variable is not certain, nothing is said.
CASES += [
    ("a var in a branch, for an array", "full",
     "var n = 0;\nif (n) { var a = 1; }\nlength(a);\nprint(__length_result);\n", set()),
    ("a var in a loop, for an array", "full",
     "var n = 0;\nwhile (n < 1) { var a = 1; n = 1; }\nlength(a);\nprint(__length_result);\n",
     {(2, 17, "var-in-loop")}),
    ("a string assigned further down, in a loop", "full",
     "var n = 1;\nvar k = 0;\nwhile (k < 2) {\n  if (k == 1) { upper(n); }\n  n = \"a\";\n  k = k + 1;\n}\n", set()),
    ("a string var of the name in a branch", "full",
     "var n = 1;\nif (n) { var n = \"a\"; }\nupper(n);\nprint(__upper_result);\n", {(2, 10, "redeclaration")}),
    ("a string variable for a string", "full", "var s = \"a\";\nlower(s);\nprint(__lower_result);\n", set()),
    ("an array of split", "full", "split(\"1,2\", \",\");\npop(__split_result);\nprint(__pop_result);\n", set()),
    ("a script that installs packages", "full", "ryn(install pkg);\nvar s = \"a\";\nlength(s);\n", set()),
]

# Names two edits away, or no name near: no guess.
NO_HINTS = [
    ("two edits away", "var total = 1;\nprint(tatel);\n"),
    ("nothing near", "var total = 1;\nprint(q);\n"),
]


def says_run_message(finding, run):
    """Whether a finding's message is the run's message, or quotes it."""
    return finding == run or '"%s"' % run in finding


class Rules(unittest.TestCase):
    def test_each_script_gives_its_findings(self):
        for what, edition, script, expected in CASES:
            with self.subTest(what):
                self.assertEqual(findings(script, edition), expected)

    def test_builtin_arguments_stop_where_and_as_the_run_does(self):
        # Each built-in's argument list is one table that velmor and
        # velmor-lint both read: a wrong argument is the lint's one error,
        # on the line the run reports, with the run's own message (quoted in
        # a longer one for a variable's kind or a name the run looks up).
        syntax = "syntax-error"
        scripts = [
            ("a number for an array name", "pop(5);\n", syntax),
            ("an expression for a string", "var s = \"a\";\nupper(s + 1);\nprint(s);\n", syntax),
            ("a number for a string", "lower(5);\n", syntax),
            ("a comma missing", "var s = \"x\";\nsubstring(s 1, 2);\nprint(s);\n", syntax),
            ("an argument where none is taken", "rand(1);\n", syntax),
            ("a name for a prompt", "var p = \"?\";\ninput(p);\nprint(p);\n", syntax),
            ("a name for a literal", "var d = \",\";\nsplit(\"1,2\", d);\nprint(d);\n", syntax),
            ("no ')' before the ';'", "var n = 1;\nsleepms(n;\nprint(n);\n", syntax),
            ("an operator for type_of", "type_of(+);\n", syntax),
            ("an unknown package command", "ryn(fetch hello);\n", syntax),
            ("a package command without its name", "ryn(install);\n", syntax),
            ("a number for a repository command", "rym(5);\n", syntax),
            ("a string variable for an array", "var s = \"abc\";\npop(s);\n", "argument-kind"),
            ("a number variable for an array", "var n = 2;\ncontains(n, 2);\n", "argument-kind"),
            ("an array looked for at the list's ')'", "var n = 1;\npush(n,\n  n + 1\n);\n", "argument-kind"),
            ("a number variable for a string", "var n = 5;\nsplit(n, \",\");\n", "argument-kind"),
            ("a number declared in a branch, for a string", "var n = 1;\nif (n) { var m = 2; }\nupper(m);\n",
             "argument-kind"),
            ("a second argument of a number variable", "var n = 1;\nwrite_file(\"f\", n);\n", "argument-kind"),
            ("an undeclared string", "trim(nosuch);\n", "undefined-variable"),
            ("an undeclared array", "length(nosuch);\n", "undefined-variable"),
            ("an undeclared array over lines", "pop(\n  nosuch\n);\n", "undefined-variable"),
        ]
        for what, script, rule in scripts:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as work:
                    path = os.path.join(work, "s.vlm")
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(script)
                    ran = subprocess.run([os.path.join(BIN, "velmor"), path], capture_output=True, text=True,
                                         cwd=work, timeout=30)
                    checked = lint("--format=json", path)
                rows = [json.loads(line) for line in checked.stdout.decode().splitlines()]
                line, message = re.fullmatch(r"\[Error at line (\d+)\] (.*)\n", ran.stderr).groups()
                self.assertEqual([(r["severity"], r["rule"], r["line"]) for r in rows], [("error", rule, int(line))])
                self.assertTrue(says_run_message(rows[0]["message"], message), (rows[0]["message"], message))

    def test_messages_give_hints(self):
        for what, script, rule, hint in HINTS:
            with self.subTest(what):
                messages = [row["message"] for row in finding_rows(script) if row["rule"] == rule]
                self.assertEqual(len(messages), 1, messages)
                self.assertIn(hint, messages[0])
        for what, script in NO_HINTS:
            with self.subTest(what):
                for row in finding_rows(script):
                    self.assertNotIn("did you mean", row["message"])

    def test_disabled_rules_are_not_reported(self):
        script = "var a = \"x\";\nvar b = \"y\";\nif (a == b) { print(a, b); }\nvar spare = 1;\n"
        self.assertEqual(findings(script, extra=["--disable=string-comparison,unused-variable"]), set())
        self.assertEqual(findings(script, extra=["--disable=unused-variable"]),
                         {(3, 7, "string-comparison")})


# The findings of the suite's passing scripts, all true: (file, rule) -> count.
KNOWN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "suite_findings.txt")


def suite_cases():
    """(path, edition, expectations) of every case script of the suite."""
    sys.path.insert(0, os.path.join(SOURCE, "tests"))
    import run_case
    cases = os.path.join(SOURCE, "tests", "cases")
    for path in sorted(glob.glob(os.path.join(cases, "**", "*.vlm"), recursive=True)):
        folder = os.path.relpath(path, cases).split(os.sep)[0]
        yield path, folder if folder in ("core", "beta") else "full", run_case.load_expectations(path)


def passing_scripts():
    for path in sorted(glob.glob(os.path.join(SOURCE, "examples", "*.vlm"))):
        yield path, "full"
    for path, edition, expected in suite_cases():
        if expected["status"] == 0 and not expected["stderr"]:
            yield path, edition


def printf_pattern(form):
    """A regular expression for the texts a printf-style form gives."""
    fields = {"%s": ".*", "%d": r"-?\d+", "%c": "."}
    return "".join(fields.get(part, re.escape(part)) for part in re.split(r"(%[sdc])", form))


def builtin_argument_messages():
    """A regular expression for every message a built-in's arguments stop
    the run with: the entries of messages.hpp that the argument lists name
    (but the bare ones other statements share), the lookups of a string or
    array argument's name, and each list's generated "(" and ")" texts."""
    interp = os.path.join(SOURCE, "src", "interp")
    with open(os.path.join(interp, "messages.hpp"), encoding="utf-8") as f:
        texts = dict(re.findall(r'inline constexpr (?:char|const char\*) (\w+)(?:\[\])? = (?:say\()?"((?:[^"\\]|\\.)*)"',
                                f.read()))
    with open(os.path.join(interp, "arguments.hpp"), encoding="utf-8") as f:
        # A row's About names the errors of the built-in's own work, which
        # no static reading can foresee: they are left out.
        lists = re.sub(r'\{"(?:[^"\\]|\\.)*",\s*\{[^}]*\}\}', "", f.read())
        names = set(re.findall(r"\bm::([A-Z_]+)", lists))
    shared = set()
    for path in glob.glob(os.path.join(interp, "*.[ch]pp")):
        if os.path.basename(path) not in ("arguments.hpp", "messages.hpp"):
            with open(path, encoding="utf-8") as f:
                shared |= set(re.findall(r"\bmessage::([A-Z_]+)", f.read()))
    names = (names - shared) | {"UNDEFINED_STRING", "UNDEFINED_ARRAY", "NOT_AN_ARRAY"}
    forms = [printf_pattern(texts[name].replace('\\"', '"')) for name in sorted(names)]
    forms += [printf_pattern(texts[name]) + r"\w+" for name in ("LPAREN_AFTER", "RPAREN_AFTER")]
    return re.compile(r"\[Error at line (\d+)\] ((?:%s)(?: \(got '(.*)'\))?)\n" % "|".join(forms))


class Suite(unittest.TestCase):
    def test_passing_scripts_give_only_known_true_findings(self):
        known = {}
        with open(KNOWN, encoding="utf-8") as f:
            for line in f:
                line = line.split("#")[0].split()
                if line:
                    known[(line[0], line[1])] = int(line[2])
        by_edition = collections.defaultdict(list)
        for path, edition in passing_scripts():
            by_edition[edition].append(path)
        found = collections.Counter()
        for edition, paths in by_edition.items():
            r = lint("--format=json", "--edition=" + edition, *paths)
            self.assertIn(r.returncode, (0, 1), r.stderr)
            for line in r.stdout.decode().splitlines():
                row = json.loads(line)
                found[(os.path.relpath(row["file"], SOURCE), row["rule"])] += 1
        self.assertEqual(dict(found), known)

    def test_failing_scripts_stop_at_their_builtin_arguments(self):
        # Every case whose run stops on what a built-in's arguments hold: an
        # error at the line the run names, with its message. A token found
        # in place of a missing one may stand on a later line than the one
        # the run names (that of the token before): the finding is at it.
        stops = builtin_argument_messages()
        checked = []
        for path, edition, expected in suite_cases():
            stop = stops.fullmatch(expected["stderr"].decode("utf-8", "replace"))
            if expected["args"] is not None or not stop:
                continue
            line, message, found = int(stop.group(1)), stop.group(2), stop.group(3)
            checked.append(os.path.basename(path))
            with self.subTest(os.path.relpath(path, SOURCE)):
                with open(path, encoding="utf-8") as f:
                    lines = f.read().split("\n")
                r = lint("--format=json", "--edition=" + edition, path)
                errors = [row for row in map(json.loads, r.stdout.decode().splitlines()) if row["severity"] == "error"]
                at = [row for row in errors if says_run_message(row["message"], message)]
                self.assertTrue(at, (message, errors))
                row = at[0]
                if row["line"] != line:
                    self.assertIsNotNone(found, (line, row))
                    self.assertGreater(row["line"], line)
                    self.assertTrue(lines[row["line"] - 1][row["column"] - 1:].startswith(found), row)
        # The lookups of a name and the wrong kinds are among them.
        for name in ("length_of_string.vlm", "push_undefined_array.vlm", "upper_number_variable.vlm",
                     "contains_number_over_lines.vlm"):
            self.assertIn(name, checked)


# A script with three findings, of three rules that do not stop the walk.
SCRIPT = "print(q);\nvar spare = 1;\nvar s = \"x\";\nif (s == s) { print(s); }\n"


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def script(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_text_lines_name_file_position_severity_and_rule(self):
        path = self.script("a.vlm", "var r = 2;\nvar n = 0;\nwhile (n < 1) { var t = 1; n = 1; }\n")
        r = lint(path)
        self.assertEqual(r.returncode, 1)
        lines = r.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1)
        self.assertRegex(lines[0], "^" + re.escape(path) + r":1:5: error: 'r' is a reserved word .*"
                         r"\"Expected variable name \(got 'r'\)\" \[reserved-word\]$")
        fixed = self.script("b.vlm", "var n = 0;\nwhile (n < 1) { var t = 1; print(t); n = 1; }\n")
        self.assertRegex(lint(fixed).stdout.decode(),
                         "^" + re.escape(fixed) + r":2:17: warning: .* \[var-in-loop\]\n$")

    def test_json_lines_hold_the_same_findings(self):
        path = self.script("a.vlm", "print(q);\nvar s = \"x\";\nif (s == s) { }\n")
        text = lint(path).stdout.decode().splitlines()
        rows = [json.loads(line) for line in lint("--format=json", path).stdout.decode().splitlines()]
        self.assertEqual(len(rows), len(text))
        for line, row in zip(text, rows):
            self.assertEqual(set(row) - {"fix"}, {"file", "line", "column", "severity", "rule", "message"})
            self.assertEqual(line, "%s:%d:%d: %s: %s [%s]" % (
                row["file"], row["line"], row["column"], row["severity"], row["message"], row["rule"]))

    def test_json_gives_fixes_in_bytes_of_the_file(self):
        # Two misspelt names, after a two-byte character: each finding's
        # fix, made on the file's bytes, leaves nothing to report.
        path = os.path.join(self.tmp.name, "a.vlm")
        with open(path, "wb") as f:
            f.write('var total = 1;\nprint("é", totl);\nprint(totals);\n'.encode("utf-8"))
        rows = [json.loads(line) for line in lint("--format=json", path).stdout.decode().splitlines()]
        fixes = [row["fix"] for row in rows if "fix" in row]
        self.assertEqual([f["title"] for f in fixes], ["Change 'totl' to 'total'", "Change 'totals' to 'total'"])
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        for edit in sorted((e for f in fixes for e in f["edits"]), key=lambda e: (e["line"], e["column"]),
                           reverse=True):
            self.assertEqual(edit["line"], edit["end_line"])
            line = lines[edit["line"] - 1]
            lines[edit["line"] - 1] = line[:edit["column"] - 1] + edit["text"].encode() + line[edit["end_column"] - 1:]
        with open(path, "wb") as f:
            f.write(b"\n".join(lines))
        r = lint(path)
        self.assertEqual((r.returncode, r.stdout), (0, b""))

    def test_json_escapes_any_byte(self):
        path = self.script("a.vlm", "var a = 1 \x01 2;\n")
        with open(path, "ab") as f:
            f.write(b"var b = 1 \xff 2;\n")
        rows = [json.loads(line) for line in lint("--format=json", path).stdout.decode("utf-8").splitlines()]
        self.assertEqual([(r["line"], r["rule"]) for r in rows],
                         [(1, "unknown-character"), (2, "unknown-character")])
        self.assertIn("\x01", rows[0]["message"])
        self.assertIn("\ufffd", rows[1]["message"])

    def test_exit_statuses(self):
        clean = self.script("clean.vlm", "var x = 1;\nprint(x);\n")
        dirty = self.script("dirty.vlm", "print(x);\n")
        missing = os.path.join(self.tmp.name, "missing.vlm")
        r = lint(clean)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(lint(clean, dirty).returncode, 1)
        for unreadable in (missing, self.tmp.name):
            r = lint(dirty, unreadable, clean)
            self.assertEqual(r.returncode, 2)
            self.assertIn(b"velmor-lint: cannot read " + unreadable.encode(), r.stderr)
            self.assertEqual(len(r.stdout.splitlines()), 1)  # the other files are still read
        for wrong in (["--disable=no-such-rule", clean], ["--ignore=no-such-rule", clean],
                      ["--select=no-such-rule", clean], ["--edition=gamma", clean], ["--colour", clean],
                      ["--stdin-filename"], ["-", "-"], []):
            r = lint(*wrong)
            self.assertEqual((r.returncode, r.stdout), (2, b""), wrong)
            self.assertIn(b"Usage: velmor-lint", r.stderr)

    def test_summary_goes_to_standard_error_after_the_findings(self):
        one = self.script("one.vlm", "print(x);\n")
        two = self.script("two.vlm", "print(x);\nprint(y);\n")
        clean = self.script("clean.vlm", "print(1);\n")
        for files, last_line in (([one], summary(1, 1)), ([one, two, clean], summary(3, 2))):
            for form in ("--format=text", "--format=json"):
                r = lint(form, *files)
                self.assertEqual(r.stderr, last_line, form)
                lines = r.stdout.decode().splitlines()
                if form == "--format=json":
                    self.assertEqual(len([json.loads(line) for line in lines]), 3 if two in files else 1)

    def test_select_and_ignore(self):
        path = self.script("a.vlm", SCRIPT)
        for options, rules in ((["--select=undefined-variable"], {"undefined-variable"}),
                               (["--select=undefined-variable,unused-variable", "--ignore=unused-variable"],
                                {"undefined-variable"}),
                               (["--ignore=undefined-variable", "--disable=unused-variable"], {"string-comparison"}),
                               (["--select=redeclaration"], set())):
            r = lint("--format=json", *options, path)
            self.assertEqual({json.loads(line)["rule"] for line in r.stdout.decode().splitlines()}, rules, options)
            self.assertEqual(r.returncode, 1 if rules else 0, options)

    def test_standard_input(self):
        script = b"print(q);\n"
        r = lint("-", stdin=script)
        self.assertEqual((r.returncode, r.stdout), (1, b"-:1:7: error: no var declares 'q': the run stops here "
                                                        b"with \"Undefined variable: q\" [undefined-variable]\n"))
        r = lint("--stdin-filename", "pkg/main.vlm", "-", stdin=script)
        self.assertTrue(r.stdout.startswith(b"pkg/main.vlm:1:7: "), r.stdout)
        r = lint("--stdin-filename=pkg/main.vlm", "-", stdin=script)
        self.assertTrue(r.stdout.startswith(b"pkg/main.vlm:1:7: "), r.stdout)

    def test_version_and_help(self):
        for program, version in (("velmor-lint", b"velmor-lint (Velmor Re+4.0.1-Release(ryn+1.0.100+fix))\n"),
                                 ("velmor-lint-core", b"velmor-lint-core (Velmor Re+4.0.0-Release)\n"),
                                 ("velmor-lint-beta", b"velmor-lint-beta (Velmor Re+4.0.0-Beta)\n")):
            r = lint("--version", program=program)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (0, version, b""))
        velmor = subprocess.run([os.path.join(BIN, "velmor"), "-v"], capture_output=True, timeout=60)
        self.assertIn(b"Velmor Re+4.0.1-Release(ryn+1.0.100+fix)\n", velmor.stdout)
        for option in ("-h", "--help"):
            r = lint(option)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertTrue(r.stdout.startswith(b"Usage: velmor-lint [OPTION]... FILE...\n"))
            for word in (b"--select=", b"--ignore=", b"--stdin-filename", b"--version", b"velmor-lint.toml"):
                self.assertIn(word, r.stdout)

    def test_a_script_of_the_largest_size_is_read(self):
        limit = 16 << 20  # MAX_SCRIPT_BYTES
        path = os.path.join(self.tmp.name, "big.vlm")
        with open(path, "wb") as f:
            f.write(b"print(1);\n" + b" " * (limit - 10))
        self.assertEqual(os.path.getsize(path), limit)
        r = lint(path)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(path, "ab") as f:
            f.write(b" ")
        r = lint(path)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"larger than a script may be", r.stderr)

    def test_every_edition_program_hands_over_to_the_others(self):
        path = self.script("a.vlm", "var x = 5;\nprint(x % 2);\n")
        for program in ("velmor-lint", "velmor-lint-core", "velmor-lint-beta"):
            for edition, status in (("full", 0), ("core", 1), ("beta", 1)):
                r = subprocess.run([os.path.join(BIN, program), "--edition=" + edition, path],
                                   capture_output=True, timeout=60)
                self.assertEqual(r.returncode, status, (program, edition, r.stdout, r.stderr))

    def test_the_script_is_never_run(self):
        path = self.script("a.vlm", 'print("ran");\nwrite_file("marker", "x");\n'
                                    'ryn(install pkg);\nvar n = 0;\nwhile (1) { n = n + 1; }\n')
        work = os.path.join(self.tmp.name, "work")
        os.mkdir(work)
        r = lint("--disable=unchanging-condition", path, cwd=work)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(os.listdir(work), [])


# (what it shows, velmor-lint.toml, the rules reported for SCRIPT)
CONFIGS = [
    ("no keys", "", {"string-comparison", "undefined-variable", "unused-variable"}),
    ("disable", 'disable = ["undefined-variable", "unused-variable"]\n', {"string-comparison"}),
    ("enable", '# only these\nenable = ["undefined-variable"]\n', {"undefined-variable"}),
    ("enable less disable", 'enable = ["undefined-variable", "unused-variable"]\ndisable = ["unused-variable"]\n',
     {"undefined-variable"}),
    ("this program's edition", 'edition = "full"\n', {"string-comparison", "undefined-variable", "unused-variable"}),
]

# (what it shows, velmor-lint.toml, the line named, what the error must say)
BAD_CONFIGS = [
    ("not TOML", "disable = [\n\"unused-variable\"\nedition = \n", 3, ""),
    ("an unknown key", 'edition = "full"\n\nrules = []\n', 3, "unknown key 'rules'"),
    ("an unknown rule", 'disable = [\n  "unused-variable",\n  "no-such",\n]\n', 3, "no rule named 'no-such'"),
    ("a list of numbers", "enable = [1]\n", 1, "rule names in double quotes"),
    ("a rule name alone", 'disable = "unused-variable"\n', 1, "takes a list of rule names"),
    ("an unknown edition", 'edition = "gamma"\n', 1, 'edition takes "full", "core" or "beta"'),
    ("another program's edition", '\nedition = "core"\n', 2,
     'edition "core" is checked by velmor-lint-core, not velmor-lint: run velmor-lint-core'),
]


class Configuration(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.root = self.tmp.name
        self.deep = os.path.join(self.root, "a", "b")
        os.makedirs(self.deep)
        self.path = os.path.join(self.deep, "s.vlm")
        with open(self.path, "w") as f:
            f.write(SCRIPT)

    def write(self, folder, text):
        config = os.path.join(folder, "velmor-lint.toml")
        with open(config, "w") as f:
            f.write(text)
        return config

    def rules(self, r):
        return {json.loads(line)["rule"] for line in r.stdout.decode().splitlines()}

    def test_the_nearest_file_above_the_script_holds(self):
        for what, text, rules in CONFIGS:
            with self.subTest(what):
                self.write(self.root, text)
                self.assertEqual(self.rules(lint("--format=json", self.path)), rules)
        # A nearer file hides the one further up.
        self.write(self.root, 'disable = ["undefined-variable"]\n')
        self.write(os.path.join(self.root, "a"), 'disable = ["string-comparison"]\n')
        self.assertEqual(self.rules(lint("--format=json", self.path)), {"undefined-variable", "unused-variable"})
        # The command line adds to the file's lists, and --select takes enable's place.
        self.assertEqual(self.rules(lint("--format=json", "--ignore=unused-variable", self.path)),
                         {"undefined-variable"})
        self.assertEqual(self.rules(lint("--format=json", "--select=string-comparison,unused-variable", self.path)),
                         {"unused-variable"})

    def test_standard_input_looks_from_the_current_folder_or_its_name(self):
        self.write(os.path.join(self.root, "a"), 'disable = ["string-comparison", "unused-variable"]\n')
        script = SCRIPT.encode()
        self.assertEqual(self.rules(lint("--format=json", "-", cwd=self.deep, stdin=script)), {"undefined-variable"})
        self.assertEqual(self.rules(lint("--format=json", "-", cwd=self.root, stdin=script)),
                         {"string-comparison", "undefined-variable", "unused-variable"})
        r = lint("--format=json", "--stdin-filename", "a/b/s.vlm", "-", cwd=self.root, stdin=script)
        self.assertEqual(self.rules(r), {"undefined-variable"})
        self.assertEqual({json.loads(line)["file"] for line in r.stdout.decode().splitlines()}, {"a/b/s.vlm"})

    def test_a_wrong_file_names_itself_and_its_line(self):
        for what, text, line, says in BAD_CONFIGS:
            with self.subTest(what):
                config = self.write(self.root, text)
                r = lint(self.path)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                first = r.stderr.decode().splitlines()[0]
                self.assertTrue(first.startswith("velmor-lint: %s:%d: " % (config, line)), first)
                self.assertIn(says, first)

    def test_a_file_that_is_no_settings_is_refused_at_once(self):
        # Found by looking upward, in folders of others too: a FIFO must not
        # stall the lint, a huge file must not be read.
        fifo = os.path.join(self.root, "velmor-lint.toml")
        os.mkfifo(fifo)
        r = lint(self.path)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertEqual(r.stderr.decode().splitlines()[0], "velmor-lint: %s: not a regular file" % fifo)
        os.remove(fifo)
        config = self.write(self.root, "# %s\n" % ("x" * (1 << 20)))
        r = lint(self.path)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertEqual(r.stderr.decode().splitlines()[0], "velmor-lint: %s: larger than %d bytes" % (config, 1 << 20))

    def test_the_edition_key_and_the_programs(self):
        self.write(self.root, 'edition = "core"\n')
        script = os.path.join(self.deep, "mod.vlm")
        with open(script, "w") as f:
            f.write("var x = 5;\nprint(x % 2);\n")
        r = lint("--format=json", script, program="velmor-lint-core")
        self.assertEqual((r.returncode, self.rules(r)), (1, {"edition-construct"}))
        # --edition on the command line is the user's choice over the file's.
        self.assertEqual(lint("--edition=full", script).returncode, 0)
        # velmor-lint --edition=core hands over, and the file agrees.
        self.assertEqual(lint("--edition=core", script).returncode, 1)


class Corpus(unittest.TestCase):
    """Every seed of the fuzzing corpus, in every edition: findings or none,
    never a crash (the sanitizer build turns any fault into one)."""

    def test_corpus_lints_without_a_fault(self):
        files = sorted(p for p in glob.glob(os.path.join(SOURCE, "fuzz", "corpus", "*", "*"))
                       if os.path.isfile(p))
        self.assertGreater(len(files), 100)
        for edition in ("full", "core", "beta"):
            with self.subTest(edition):
                r = lint("--edition=" + edition, *files)
                self.assertIn(r.returncode, (0, 1), r.stderr[-2000:])
                self.assertRegex(r.stderr, rb"^(\d+ findings? in \d+ files?\n)?$")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    options, rest = parser.parse_known_args()
    BIN, SOURCE = os.path.abspath(options.bin), os.path.abspath(options.source)
    unittest.main(argv=[sys.argv[0]] + rest)
