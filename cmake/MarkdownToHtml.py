#!/usr/bin/python3
"""Turns the README into the HTML user guide that the program's help opens.

Only what the README uses: headings, paragraphs, nested lists, fenced code
blocks, tables, and inline code, bold text and links. Everything else is
text, escaped.
"""
import html
import re
import sys

INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*|\[([^\]]+)\]\(([^)\s]+)\)")


def inline(text):
    out, at = [], 0
    for match in INLINE.finditer(text):
        out.append(html.escape(text[at:match.start()]))
        code, bold, label, target = match.groups()
        if code is not None:
            out.append("<code>%s</code>" % html.escape(code))
        elif bold is not None:
            out.append("<strong>%s</strong>" % inline(bold))
        else:
            out.append('<a href="%s">%s</a>' % (html.escape(target), inline(label)))
        at = match.end()
    out.append(html.escape(text[at:]))
    return "".join(out)


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def convert(lines, title):
    body = []
    paragraph = []
    lists = []  # indentation of each open list
    i = 0

    def end_paragraph():
        if paragraph:
            body.append("<p>%s</p>" % inline(" ".join(paragraph)))
            paragraph.clear()

    def close_lists(indent=-1):
        while lists and lists[-1] > indent:
            lists.pop()
            body.append("</li></ul>")

    while i < len(lines):
        line = lines[i].rstrip("\n")
        stripped = line.strip()
        if stripped.startswith("```"):
            end_paragraph()
            close_lists()
            code = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("```"):
                code.append(lines[i].rstrip("\n"))
                i += 1
            body.append("<pre><code>%s</code></pre>" % html.escape("\n".join(code)))
        elif not stripped:
            end_paragraph()
        elif re.match(r"#{1,6} ", line):
            end_paragraph()
            close_lists()
            level = len(stripped) - len(stripped.lstrip("#"))
            body.append("<h%d>%s</h%d>" % (level, inline(stripped[level:].strip()), level))
        elif stripped.startswith("|") and i + 1 < len(lines) and re.match(r"^\s*\|[\s:|-]+\|\s*$", lines[i + 1]):
            end_paragraph()
            close_lists()
            body.append("<table><tr>%s</tr>" % "".join("<th>%s</th>" % inline(c) for c in cells(line)))
            i += 2
            while i < len(lines) and lines[i].strip().startswith("|"):
                body.append("<tr>%s</tr>" % "".join("<td>%s</td>" % inline(c) for c in cells(lines[i])))
                i += 1
            body.append("</table>")
            continue
        elif re.match(r"\s*[-*] ", line):
            end_paragraph()
            indent = len(line) - len(line.lstrip())
            if lists and indent == lists[-1]:
                body.append("</li><li>")
            elif not lists or indent > lists[-1]:
                lists.append(indent)
                body.append("<ul><li>")
            else:
                close_lists(indent)
                body.append("</li><li>" if lists else "<ul><li>")
                if not lists:
                    lists.append(indent)
            paragraph.append(stripped[2:])
        else:
            if lists and len(line) - len(line.lstrip()) <= lists[0] and not paragraph:
                close_lists()
            paragraph.append(stripped)
        i += 1
    end_paragraph()
    close_lists()
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
            "<title>%s</title>\n<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;"
            "padding:0 1em;line-height:1.45}pre{background:#f3f3f3;padding:.6em;overflow:auto}"
            "code{font-family:monospace}table{border-collapse:collapse}"
            "td,th{border:1px solid #bbb;padding:.25em .5em;text-align:left}</style>\n"
            "</head><body>\n%s\n</body></html>\n" % (html.escape(title), "\n".join(body)))


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        lines = f.readlines()
    title = lines[0].lstrip("# ").strip() if lines else "Guide"
    with open(target, "w", encoding="utf-8") as f:
        f.write(convert(lines, title))


if __name__ == "__main__":
    main()
