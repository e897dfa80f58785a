#!/usr/bin/env python3
"""Regenerate the fixtures that are too large or too exact to write by hand.

Writes the limit cases of this folder (token count, literal length, name and
number length) and the deep-input cases of ../bad_input. Each fixture is a
script plus sidecar files, so the scripts hold no directive comments and the
expected bytes are exact. Run it from anywhere; commit what it writes.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
BAD_INPUT = os.path.join(HERE, "..", "bad_input")

MAX_TOKENS = 4096      # the end-of-input token included
MAX_LITERAL = 1023     # bytes after escape processing
MAX_NAME = 63          # identifiers and number literals


def write_case(folder, name, script, out="", err=""):
    base = os.path.join(folder, name)
    with open(base + ".vlm", "w", newline="\n") as f:
        f.write(script)
    with open(base + ".out", "w", newline="\n") as f:
        f.write(out)
    if err:
        with open(base + ".err", "w", newline="\n") as f:
            f.write(err)
    elif os.path.exists(base + ".err"):
        os.remove(base + ".err")


def count_increments(n, per_line=10):
    stmts = ["a = a + 1;"] * n
    return "".join(" ".join(stmts[i:i + per_line]) + "\n"
                   for i in range(0, n, per_line))


def token_limit_cases():
    # var a = 0; (5) + var b = 0; (5) + 680 x a = a + 1; (6 each) + print(a); (5)
    # = 4095 tokens, so the end-of-input token is exactly the 4096th.
    increments = 680
    fits = ("var a = 0;\nvar b = 0;\n" + count_increments(increments)
            + "print(a);\n")
    write_case(HERE, "tokens_4095", fits, out="%d\n" % increments)

    # Same script with one token more ("-0" instead of "0"): still valid, but
    # the end-of-input token would be the 4097th. It is appended on the line
    # after the last line feed.
    over = fits.replace("var b = 0;", "var b = -0;", 1)
    last_line = over.count("\n") + 1
    write_case(HERE, "tokens_4096", over,
               err="[Error at line %d] Too many tokens (max %d)\n"
                   % (last_line, MAX_TOKENS))


def literal_limit_cases():
    longest = "x" * MAX_LITERAL
    # 1022 characters plus an escape: 1024 bytes of source, 1023 after
    # processing, so it must still fit.
    escaped = "y" * (MAX_LITERAL - 1) + "\\t"
    write_case(HERE, "literal_1023",
               'print("%s");\nvar n = len("%s");\nprint(n);\n' % (longest, escaped),
               out=longest + "\n%d\n" % MAX_LITERAL)

    write_case(HERE, "literal_1024",
               'print(1);\nprint("%s");\n' % ("x" * (MAX_LITERAL + 1)),
               err="[Error at line 2] Unterminated string literal\n")


def name_limit_cases():
    name = "n" * MAX_NAME
    digits = "9" * MAX_NAME
    write_case(HERE, "within_name_and_number_limits",
               "var %s = 5;\nvar m = %s;\nprint(%s, m);\n" % (name, digits, name),
               out="5 1e+63\n")

    # A 70-letter run splits into identifiers of 63 and 7 letters.
    write_case(HERE, "name_70_letters",
               "var a = 1;\nvar %szzzzzzz = 1;\n" % name,
               err="[Error at line 2] Expected '=' after variable name (got 'zzzzzzz')\n")

    write_case(HERE, "number_64_digits",
               "var n = %s2;\n" % ("1" * MAX_NAME),
               err="[Error at line 1] Expected ';' after variable declaration (got '2')\n")


def deep_input_cases():
    # Each stays within the token limit; the interpreter has no nesting limit
    # of its own, so these must simply work.
    depth = 2000
    write_case(BAD_INPUT, "deep_parentheses",
               "var x = %s1%s;\nprint(x);\n" % ("(" * depth, ")" * depth),
               out="1\n")

    minuses = 3999
    write_case(BAD_INPUT, "deep_unary",
               "var x = %s!0;\nprint(x);\n" % ("-" * minuses),
               out="-1\n")

    levels = 680
    write_case(BAD_INPUT, "deep_nesting",
               "if(1){" * levels + 'print("deep");' + "}" * levels + "\n",
               out="deep\n")

    # The deepest each kind of nesting gets when nothing is ever closed:
    # every token but the end-of-input token opens a level. The recursion
    # must unwind to the one-line error, or run to the end, within the
    # stack (8 MiB, AddressSanitizer included).
    write_case(BAD_INPUT, "deepest_parentheses",
               "var x = " + "(" * (MAX_TOKENS - 4),
               err="[Error at line 1] Expected expression (got '')\n")
    # A call uses the most stack of any level.
    write_case(BAD_INPUT, "deepest_calls",
               "var x = " + "str(" * ((MAX_TOKENS - 4) // 2),
               err="[Error at line 1] Expected expression (got '')\n")
    # The end of input closes every block.
    write_case(BAD_INPUT, "deepest_blocks",
               "if(1){" * ((MAX_TOKENS - 1) // 5) + "\n")
    # Statements nest deepest as for loops that each start in the update
    # clause of the one before, four tokens a level; the last update is an
    # if whose block holds a one-token statement, 1024 levels down.
    write_case(BAD_INPUT, "deepest_statements",
               "for(;;" * ((MAX_TOKENS - 8) // 4) + "if(1){5",
               err="[Error at line 1] Unexpected token: 5\n")


def main():
    token_limit_cases()
    literal_limit_cases()
    name_limit_cases()
    deep_input_cases()


if __name__ == "__main__":
    main()
