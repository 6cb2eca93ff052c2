#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes one C++ source of a sketch's .ino files, as the Arduino tools do.

    hwbridge_sketch_source.py OUT.cpp MAIN.ino [OTHER.ino...]

The main file comes first, the others after it in the order of their names.
The source starts with #include <Arduino.h>, and a declaration of each
function that the files define at file scope goes in before the first such
definition, so that a sketch may call a function above the place that
defines it. #line directives keep the compiler's messages on the .ino
files' own lines.

Left without a declaration (the sketch declares these itself): functions
with default arguments (a declaration cannot repeat them), members defined
outside their class, and anything inside a namespace, class or function.
"""
import os
import re
import sys

PREPROCESSOR = re.compile(r"^[ \t]*#")
# What a definition's head may not be: a type, a namespace, a linkage block.
NOT_A_FUNCTION = re.compile(r"^(namespace|class|struct|union|enum|extern|typedef|using)\b")


def blank(text):
    """The text with comments, literals and preprocessor lines turned to
    spaces, line ends kept, so that positions stay where they were."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and PREPROCESSOR.match(text, i):
            # The directive and its continued lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out[i] = " "
                    i += 2
                    continue
                out[i] = " "
                i += 1
            continue
        line_start = c == "\n" or (line_start and c in " \t")
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out[i] = " "
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            for j in range(i, end):
                if text[j] != "\n":
                    out[j] = " "
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


def definitions(clean):
    """(start, declaration) of each function defined at file scope."""
    found = []
    braces = parens = 0
    start = 0
    for i, c in enumerate(clean):
        if c == "(":
            parens += 1
        elif c == ")":
            parens -= 1
        elif c == "{":
            if braces == 0 and parens == 0:
                head = clean[start:i]
                declaration = declaration_of(head)
                if declaration:
                    found.append((start + len(head) - len(head.lstrip()), declaration))
            braces += 1
        elif c == "}":
            braces -= 1
            if braces == 0:
                start = i + 1
        elif c == ";" and braces == 0 and parens == 0:
            start = i + 1
    return found


def declaration_of(head):
    text = " ".join(head.split())
    if not text.endswith(")") or NOT_A_FUNCTION.match(text):
        return None
    # The parameter list: from its matching opening parenthesis.
    depth = 0
    for open_at in range(len(text) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(text[open_at], 0)
        if depth == 0:
            break
    before, parameters = text[:open_at].rstrip(), text[open_at:]
    words = re.findall(r"[\w:~<>*&,\[\]]+", before)
    if len(words) < 2 or "::" in words[-1] or "=" in before or "=" in parameters:
        return None
    return text + ";"


def main():
    out_path, main_ino, others = sys.argv[1], sys.argv[2], sorted(sys.argv[3:], key=os.path.basename)
    pieces = []
    for path in [main_ino] + others:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        if not text.endswith("\n"):
            text += "\n"
        pieces.append((os.path.abspath(path), text))

    # Where each file's text begins in the whole.
    whole = "".join(text for _, text in pieces)
    found = definitions(blank(whole))

    def place(offset):
        for path, text in pieces:
            if offset < len(text):
                return path, text.count("\n", 0, offset) + 1
            offset -= len(text)
        return pieces[-1][0], pieces[-1][1].count("\n") + 1

    lines = ["#include <Arduino.h>\n"]
    insert_at = None
    if found:
        insert_at = whole.rfind("\n", 0, found[0][0]) + 1  # the start of the first definition's line
    offset = 0
    for path, text in pieces:
        name = path.replace("\\", "\\\\").replace('"', '\\"')
        lines.append('#line 1 "%s"\n' % name)
        if insert_at is not None and offset <= insert_at < offset + len(text):
            local = insert_at - offset
            lines.append(text[:local])
            for start, declaration in found:
                where, line = place(start)
                lines.append('#line %d "%s"\n%s\n' % (line, where.replace('"', '\\"'), declaration))
            lines.append('#line %d "%s"\n' % (text.count("\n", 0, local) + 1, name))
            lines.append(text[local:])
        else:
            lines.append(text)
        offset += len(text)

    generated = "".join(lines)
    try:
        with open(out_path, encoding="utf-8", errors="surrogateescape") as f:
            if f.read() == generated:
                return  # unchanged: nothing to rebuild
    except OSError:
        pass
    with open(out_path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(generated)


if __name__ == "__main__":
    main()
