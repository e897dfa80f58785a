"""The language guide (docs/language.md) as a page of its own beside the
playground, so that its links open in any browser, from a folder too, and
its sections can be linked to (ids as the repository's web view makes them).

Only what the project's docs use: headings, paragraphs, fenced code, lists,
tables, `code`, **strong**, *emphasis* and [links](target). A link to
another document of the repository stays as written; it leads nowhere from
the page, which says so at its top.
"""

import html
import re

INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*|\*(.+?)\*|\[([^\]]+)\]\(([^)]+)\)")


def slug(title):
    text = re.sub(r"[^\w\- ]", "", INLINE.sub(lambda m: m.group(1) or m.group(2) or m.group(3) or m.group(4),
                                              title).lower())
    return text.replace(" ", "-")


def inline(text):
    out, at = [], 0
    for m in INLINE.finditer(text):
        out.append(html.escape(text[at:m.start()]))
        code, strong, emphasis, label, target = m.groups()
        if code is not None:
            out.append("<code>%s</code>" % html.escape(code))
        elif strong is not None:
            out.append("<strong>%s</strong>" % inline(strong))
        elif emphasis is not None:
            out.append("<em>%s</em>" % inline(emphasis))
        else:
            out.append('<a href="%s">%s</a>' % (html.escape(target), inline(label)))
        at = m.end()
    out.append(html.escape(text[at:]))
    return "".join(out)


def cells(row):
    return [c.strip() for c in row.strip().strip("|").split("|")]


def to_html(markdown):
    lines = markdown.split("\n")
    out, paragraph, i = [], [], 0

    def flush():
        if paragraph:
            out.append("<p>%s</p>" % inline(" ".join(paragraph)))
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            flush()
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            out.append("<pre><code>%s</code></pre>" % html.escape("\n".join(lines[i + 1:end])))
            i = end + 1
            continue
        heading = re.match(r"(#{1,6}) (.*)", line)
        if heading:
            flush()
            level, title = len(heading.group(1)), heading.group(2)
            out.append('<h%d id="%s">%s</h%d>' % (level, slug(title), inline(title), level))
        elif line.startswith("|") and i + 1 < len(lines) and re.match(r"\|[\s:|-]+\|?$", lines[i + 1]):
            flush()
            rows = ["<tr>%s</tr>" % "".join("<th>%s</th>" % inline(c) for c in cells(line))]
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append("<tr>%s</tr>" % "".join("<td>%s</td>" % inline(c) for c in cells(lines[i])))
                i += 1
            out.append("<table>%s</table>" % "".join(rows))
            continue
        elif re.match(r"(- |\d+\. )", line):
            flush()
            ordered = not line.startswith("- ")
            items = []
            while i < len(lines) and (re.match(r"(- |\d+\. )", lines[i]) or
                                      (lines[i].startswith("  ") and items)):
                if re.match(r"(- |\d+\. )", lines[i]):
                    items.append(re.sub(r"^(- |\d+\. )", "", lines[i]))
                else:
                    items[-1] += " " + lines[i].strip()
                i += 1
            tag = "ol" if ordered else "ul"
            out.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % inline(t) for t in items), tag))
            continue
        elif line.strip():
            paragraph.append(line.strip())
        else:
            flush()
        i += 1
    flush()
    return "\n".join(out)


PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%(title)s</title>
<style>
  :root { color-scheme: light dark; }
  body { max-width: 52em; margin: 0 auto; padding: 1em; font: 15px/1.5 system-ui, sans-serif; }
  pre, code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
  pre { padding: .6em; overflow: auto; border: 1px solid #8b949e55; border-radius: 4px; }
  table { border-collapse: collapse; } td, th { border: 1px solid #8b949e77; padding: .2em .5em; text-align: left; }
  .note { color: #8b949e; }
</style>
</head>
<body>
<p class="note">%(note)s</p>
%(body)s
</body>
</html>
"""


def page(markdown, note):
    title = next((l[2:] for l in markdown.split("\n") if l.startswith("# ")), "Velmor")
    return PAGE % {"title": html.escape(title), "note": note, "body": to_html(markdown)}
