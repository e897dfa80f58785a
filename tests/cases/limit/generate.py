#!/usr/bin/env python3
"""Regenerate the fixtures that are too large or too exact to write by hand.

Writes the limit cases of this folder (token count, literal length, name and
number length), the deep-input cases of ../bad_input, and the same limits of
the reduced editions in ../core and ../beta, and a full-array loop in
../cache. Each fixture is a
script plus sidecar files, so the scripts hold no directive comments and the
expected bytes are exact. Run it from anywhere; commit what it writes.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
BAD_INPUT = os.path.join(HERE, "..", "bad_input")
CORE = os.path.join(HERE, "..", "core")
BETA = os.path.join(HERE, "..", "beta")
CACHE = os.path.join(HERE, "..", "cache")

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


def token_limit_cases(folder=HERE):
    # var a = 0; (5) + var b = 0; (5) + 680 x a = a + 1; (6 each) + print(a); (5)
    # = 4095 tokens, so the end-of-input token is exactly the 4096th.
    increments = 680
    fits = ("var a = 0;\nvar b = 0;\n" + count_increments(increments)
            + "print(a);\n")
    write_case(folder, "tokens_4095", fits, out="%d\n" % increments)

    # Same script with one token more ("-0" instead of "0"): still valid, but
    # the end-of-input token would be the 4097th. It is appended on the line
    # after the last line feed.
    over = fits.replace("var b = 0;", "var b = -0;", 1)
    last_line = over.count("\n") + 1
    write_case(folder, "tokens_4096", over,
               err="[Error at line %d] Too many tokens (max %d)\n"
                   % (last_line, MAX_TOKENS))


def full_array_loop_case():
    # A loop at the very end of a full token array: its condition, body and
    # the last expression before the end-of-input token run from their
    # prepared forms. 4 declarations (20) + 676 increments (6 each) + the
    # loop (14) + print(c); (5) = 4095 tokens.
    increments = 676
    script = ("var a = 0;\nvar b = 0;\nvar c = 0;\nvar d = 0;\n"
              + count_increments(increments).replace("a = a + 1;", "b = b + 1;")
              + "while (c < b) { c = c + 1; }\nprint(c);\n")
    write_case(CACHE, "tokens_4095_loop", script, out="%d\n" % increments)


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


def deep_input_cases(folder=BAD_INPUT):
    # Each stays within the token limit; the interpreter has no nesting limit
    # of its own, so these must simply work.
    depth = 2000
    write_case(folder, "deep_parentheses",
               "var x = %s1%s;\nprint(x);\n" % ("(" * depth, ")" * depth),
               out="1\n")

    minuses = 3999
    write_case(folder, "deep_unary",
               "var x = %s!0;\nprint(x);\n" % ("-" * minuses),
               out="-1\n")

    levels = 680
    write_case(folder, "deep_nesting",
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


def beta_cases():
    # 1000 tokens with the end of input, 100 variables, and no line numbers.
    # var a = 0; var b = 0; (10) + 164 x a = a + 1; (6 each) + print(a); (5)
    # = 999 tokens, so the end-of-input token is exactly the 1000th.
    increments = 164
    fits = ("var a = 0;\nvar b = 0;\n" + count_increments(increments)
            + "print(a);\n")
    write_case(BETA, "tokens_999", fits, out="%d\n" % increments)
    write_case(BETA, "tokens_1000", fits + "a\n",
               err="[Error] Too many tokens (max 1000)\n")

    declare = "".join("var v%d = %d;\n" % (k, k) for k in range(100))
    write_case(BETA, "vars_100", declare + "print(v0, v99);\n", out="0 99\n")
    write_case(BETA, "vars_101", declare + 'print("full");\nvar v0 = 1;\nprint("never");\n',
               out="full\n", err="[Error] Too many variables (max 100)\n")

    # Texts of any length: a literal and a name far past the full edition's
    # 1023 and 63 bytes.
    text, name = "x" * 3000, "n" * 200
    write_case(BETA, "texts_of_any_length",
               'var %s = "%s";\nprint(%s);\n' % (name, text, name), out=text + "\n")
    # A literal printed as it stands, one byte past the full edition's
    # longest and spanning a line feed, and one whose escaped quote falls
    # past that length: each is kept whole, its backslashes with it.
    past = "p" * MAX_LITERAL + "\nq"
    quoted = "r" * MAX_LITERAL + '\\"s'
    write_case(BETA, "literals_past_1023_bytes",
               'print("%s");\nprint("%s");\n' % (past, quoted), out=past + "\n" + quoted + "\n")

    # The deepest nesting the 1000 tokens allow: no unary operators here.
    depth = 494
    write_case(BETA, "deep_parentheses",
               "var x = %s1%s;\nprint(x);\n" % ("(" * depth, ")" * depth), out="1\n")
    levels = 165
    write_case(BETA, "deep_nesting",
               "if(1){" * levels + 'print("deep");' + "}" * levels + "\n", out="deep\n")


def main():
    token_limit_cases()
    full_array_loop_case()
    literal_limit_cases()
    name_limit_cases()
    deep_input_cases()
    # The core edition keeps the full edition's token limit, and so its depths.
    token_limit_cases(CORE)
    deep_input_cases(CORE)
    beta_cases()


if __name__ == "__main__":
    main()
