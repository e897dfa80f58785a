"""What velmor's lexer makes of a file, as spans of the file's bytes: the
header line that the runner cuts out first, then the tokens of the rest,
with every byte that starts no token as a span of its own (the lexer stops
at the first one; an editor marks them all). A package file contributes
only its code lines. The TextMate grammar is checked against these spans."""

import os
import re


def listed_operators():
    """velmor's operators and punctuation as its token list spells them,
    the longer first, as the lexer tries them: an operator added there is
    checked against the grammar without a word changed here."""
    path = os.path.join(os.path.dirname(__file__), "..", "..", "src", "interp", "token_list.hpp")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.index("#define VELMOR_FULL_TOKENS")
    end = text.index("\n\n", start)
    spellings = re.findall(r'TOKEN\(TOKEN_\w+, \d+, "([^"]+)"\)', text[start:end])
    if not spellings:
        raise RuntimeError("%s: no spelled TOKEN lines in VELMOR_FULL_TOKENS" % path)
    return sorted(spellings, key=len, reverse=True)


OPERATORS = listed_operators()
WORD = re.compile(rb"[A-Za-z_][A-Za-z0-9_]{0,62}")
NUMBER = re.compile(rb"[0-9]+(?:\.[0-9]*)?|\.[0-9]+")
MAX_STRING = 1023


class Span:
    def __init__(self, kind, start, end, text):
        self.kind, self.start, self.end, self.text = kind, start, end, text

    def __repr__(self):
        return "%s%r@%d" % (self.kind, self.text, self.start)


def header_span(text):
    """Where the header line is in a script's text, or None: after blanks
    and whole comment lines, a line that starts with sg<, to its end."""
    i = 0
    while i < len(text):
        c = text[i:i + 1]
        if c in (b" ", b"\t", b"\r"):
            i += 1
        elif c == b"#":
            end = text.find(b"\n", i)
            i = len(text) if end < 0 else end + 1
        else:
            break
    if not text.startswith(b"sg<", i):
        return None
    end = text.find(b"\n", i)
    return i, len(text) if end < 0 else end


def script_spans(text):
    """The spans of a script's text; stops after a literal that would stop
    the lexer (unterminated, or longer than a string may be)."""
    spans = []
    header = header_span(text)
    if header:
        spans.append(Span("header", header[0], header[1], text[header[0]:header[1]]))
    i = 0
    while i < len(text):
        if header and i == header[0]:
            i = header[1]
            continue
        c = text[i:i + 1]
        if c in (b" ", b"\t", b"\r", b"\n"):
            i += 1
        elif c == b"#":
            end = text.find(b"\n", i)
            end = len(text) if end < 0 else end
            spans.append(Span("comment", i, end, text[i:end]))
            i = end
        elif c == b'"':
            end, stored = i + 1, 0
            while end < len(text) and text[end:end + 1] != b'"' and stored < MAX_STRING:
                end += 2 if text[end:end + 1] == b"\\" and end + 1 < len(text) else 1
                stored += 1
            if text[end:end + 1] != b'"':
                break
            spans.append(Span("string", i, end + 1, text[i:end + 1]))
            i = end + 1
        elif NUMBER.match(text, i):
            m = NUMBER.match(text, i)
            spans.append(Span("number", i, m.end(), m.group()))
            i = m.end()
        elif WORD.match(text, i):
            m = WORD.match(text, i)
            spans.append(Span("word", i, m.end(), m.group().decode()))
            i = m.end()
        else:
            op = next((o for o in OPERATORS if text.startswith(o.encode(), i)), None)
            if op:
                spans.append(Span("operator", i, i + len(op), op))
                i += len(op)
            else:
                spans.append(Span("unknown", i, i + 1, text[i:i + 1]))
                i += 1
    return spans


def package_spans(text):
    """The spans of a package file's code: the lines after the first
    "velmor:" line that are not empty, not comments and not markers, read
    as one script and mapped back to the file's offsets."""
    code, starts, offset, in_code = b"", [], 0, False
    for line in text.split(b"\n"):
        if line == b"velmor:":
            in_code = True
        elif in_code and line and not line.startswith(b"#"):
            starts.append((len(code), offset))
            code += line + b"\n"
        offset += len(line) + 1
    spans = script_spans(code)
    for span in spans:
        base, file_base = max((s for s in starts if s[0] <= span.start), default=(0, 0))
        span.start, span.end = span.start - base + file_base, span.end - base + file_base
    return spans


def spans_of(path, text):
    return package_spans(text) if path.endswith(".vlp") else script_spans(text)
