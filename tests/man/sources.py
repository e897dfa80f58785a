"""What the manual pages and the editor files must keep up with, read from
the sources themselves: the lexer's keyword tables in src/interp/token_list.hpp,
and the built-ins and command-line forms that README.md and docs/ name."""

import glob
import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def _keyword_blocks():
    with open(os.path.join(ROOT, "src", "interp", "token_list.hpp"), encoding="utf-8") as f:
        header = f.read()
    # One token list per edition family, each line a macro call; the words
    # are those of the KEYWORD, BUILTIN and ALIAS lines.
    blocks = []
    for family in ("FULL", "REDUCED"):
        block = re.search(r"#define VELMOR_%s_TOKENS\(.*?\)(.*?)\n\n" % family, header, re.S)
        if not block:
            raise AssertionError("no VELMOR_%s_TOKENS list in token_list.hpp" % family)
        blocks.append(re.findall(r'\b(?:KEYWORD|BUILTIN)\(TOKEN_\w+,\s*\d+,\s*"([^"]+)"(?:,\s*\w+)?\)'
                                 r'|\bALIAS\(TOKEN_\w+,\s*"([^"]+)"\)', block.group(1)))
    return [[keyword or alias for keyword, alias in block] for block in blocks]


def full_keywords():
    return _keyword_blocks()[0]


def reduced_keywords():
    return _keyword_blocks()[1]


def guide_texts():
    """README.md and every page under docs/, as (name, text)."""
    paths = [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
    texts = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            texts.append((os.path.relpath(path, ROOT), f.read()))
    return texts


def called_names():
    """Every name written as a call in the first cell of a table row: the
    built-in statements and the expression functions of the guide's tables."""
    names = set()
    for _, text in guide_texts():
        for row in re.findall(r"^\|([^|\n]*)\|", text, re.M):
            for code in re.findall(r"`([^`]*)`", row):
                names.update(re.findall(r"\b([a-z_]\w*)\(", code))
    return names


def code_blocks():
    for _, text in guide_texts():
        yield from re.findall(r"^```[^\n]*\n(.*?)^```", text, re.S | re.M)


def command_forms():
    """The command-line forms the guide's usage texts and command lists
    name, per program: 'ryn install', '-v', '--version' and so on."""
    forms = {"velmor": set(), "velmor-core": set(), "velmor-beta": set()}
    for block in code_blocks():
        program = next((p for p in ("velmor-core", "velmor-beta") if "$ " + p in block), "velmor")
        usage = "Usage: velmor" in block
        for line in block.splitlines():
            words = re.match(r"\s*(?:velmor\s+)?(ryn|rym)\s+(install|i|update|u|remove|r|list|ls|mirror)\b", line)
            if words and (usage or line.startswith("velmor ")):
                forms[program].add(words.group(1) + " " + words.group(2))
            options = re.match(r"\s*(?:velmor\s+)?(-\w|--\w[\w-]*)(?:, (--\w[\w-]*))?\s", line + " ")
            if options and (usage or line.startswith("velmor ")):
                forms[program].update(o for o in options.groups() if o)
    return forms


def word_statements():
    """Built-in statements named by an ordinary identifier followed by "("
    (their names are declared by hand with TOKEN_IDENTIFIER and their word)."""
    words = set()
    for path in glob.glob(os.path.join(ROOT, "src", "**", "*.[ch]pp"), recursive=True):
        with open(path, encoding="utf-8") as f:
            words.update(re.findall(r'\bBuiltinNames\s+\w+\{TOKEN_IDENTIFIER,\s*"(\w+)"\}', f.read()))
    return words


def expression_functions():
    """The names of the expression functions' table in src/interp/calls.cpp."""
    with open(os.path.join(ROOT, "src", "interp", "calls.cpp"), encoding="utf-8") as f:
        return set(re.findall(r'^\s*\{"(\w+)",', f.read(), re.M))


def lint_rules():
    """The rule names of velmor-lint's rule table in src/lint/rules.cpp."""
    with open(os.path.join(ROOT, "src", "lint", "rules.cpp"), encoding="utf-8") as f:
        table = re.search(r"rule_table\[\] = \{(.*?)\n\};", f.read(), re.S)
    if not table:
        raise AssertionError("no rule_table in src/lint/rules.cpp")
    return re.findall(r'^\s*\{"([a-z-]+)",', table.group(1), re.M)


def install(build, prefix):
    """Installs the build under `prefix` as cmake --install does, and gives
    the programs it put in bin/."""
    import subprocess
    run = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True,
                         timeout=300)
    if run.returncode != 0:
        raise AssertionError(run.stdout + run.stderr)
    return sorted(os.listdir(os.path.join(prefix, "bin")))
