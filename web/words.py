"""The words the playground's editor highlights, read from the interpreter's
own tables when the page is built, so that a new keyword, built-in or
expression function is highlighted without an edit here:

- the token list of velmor (VELMOR_FULL_TOKENS in src/interp/token_list.hpp):
  its KEYWORD and ALIAS lines are keywords, its BUILTIN lines built-in
  statements, each with the kind of its result variable;
- the built-in statements named by an identifier and "(" (their
  BuiltinNames declared with TOKEN_IDENTIFIER in src/interp/arguments.hpp
  and src/builtins/);
- the expression functions (the `functions` table of src/interp/calls.cpp);
- the version velmor -v shows (VERSION_STRING in src/interp/version.hpp).

A table that cannot be read stops the build: a page that highlights nothing
would say nothing of why.
"""

import glob
import os
import re

KEYWORD = re.compile(r'\bKEYWORD\(\s*(\w+)\s*,\s*\d+\s*,\s*"(\w+)"\s*\)')
ALIAS = re.compile(r'\bALIAS\(\s*(\w+)\s*,\s*"(\w+)"\s*\)')
BUILTIN = re.compile(r'\bBUILTIN\(\s*(\w+)\s*,\s*\d+\s*,\s*"(\w+)"\s*,\s*(\w+)\s*\)')
IDENTIFIER_BUILTIN = re.compile(r'BuiltinNames\s+\w+\s*\{\s*TOKEN_IDENTIFIER\s*,\s*"(\w+)"\s*\}')
FUNCTION_ROW = re.compile(r'\{\s*"(\w+)"\s*,')
VERSION = re.compile(r'VERSION_STRING\s*=\s*"([^"]*)"')


class TableError(Exception):
    pass


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def block(text, start, path):
    """The lines of a macro or table from `start` to its end."""
    at = text.find(start)
    if at < 0:
        raise TableError("%s: no %s" % (path, start))
    if start.startswith("#define"):
        end = at
        while True:  # a macro ends at the first line without a backslash
            end = text.index("\n", end)
            if text[end - 1] != "\\":
                return text[at:end]
            end += 1
    return text[at:text.index("};", at)]


def words(source):
    tokens_path = os.path.join(source, "src", "interp", "token_list.hpp")
    table = block(read(tokens_path), "#define VELMOR_FULL_TOKENS", tokens_path)
    keywords = [word for _, word in KEYWORD.findall(table)] + [word for _, word in ALIAS.findall(table)]
    builtins = BUILTIN.findall(table)
    if not keywords or not builtins:
        raise TableError("%s: no KEYWORD or BUILTIN lines in VELMOR_FULL_TOKENS" % tokens_path)

    named = []
    for path in [os.path.join(source, "src", "interp", "arguments.hpp")] + sorted(
            glob.glob(os.path.join(source, "src", "builtins", "*.cpp"))):
        named += IDENTIFIER_BUILTIN.findall(read(path))

    calls_path = os.path.join(source, "src", "interp", "calls.cpp")
    functions = FUNCTION_ROW.findall(block(read(calls_path), "constexpr Function functions[]", calls_path))
    if not functions:
        raise TableError("%s: no rows in the functions table" % calls_path)

    version_path = os.path.join(source, "src", "interp", "version.hpp")
    version = VERSION.search(read(version_path))
    if not version:
        raise TableError("%s: no VERSION_STRING" % version_path)

    # Result variables: "__" + word + "_result" for a built-in that has one;
    # NUMBERED results are named after the size of the store ("__rand_3").
    results = sorted({"__%s_result" % word for _, word, kind in builtins if kind in ("NUMBER", "STRING", "ARRAY")}
                     | {"__%s_result" % word for word in named} | {"__tmp_str_result"})
    numbered = sorted({word for _, word, kind in builtins if kind == "NUMBERED"})
    return {
        "version": version.group(1),
        "keywords": keywords,
        "builtins": [word for _, word, _ in builtins] + named,
        "functions": functions,
        "results": results,
        # every numbered result shares the one prefix of the first such built-in
        "numberedResultPrefix": "__%s_" % numbered[0] if numbered else None,
    }
