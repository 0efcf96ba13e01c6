#!/usr/bin/env python3
"""Every message the three programs can print is in a manual page.

messages_in_manual.py SOURCE-DIRECTORY

The messages are taken from the sources as they are now: every string
literal of the C++ sources of menu/, prep/, common/, platform/ and
launcher/ (adjacent literals joined) that holds at least two words, and
every message of a launcher written as a shell script (its say "..." lines
and the printf formats it writes to standard error). What is not a message is left out by the table NOT_MESSAGES below
(the usage texts, what goes into the files the programs write). Each
message must be found in the text of man/*.1 and man/talvern.5: its
placeholders (%d, %s, %lu, a shell's $name) stand for any short text, its
blanks for any blanks, and a text cut into pieces by the program (a
fragment ended by a placeholder) is looked for piece by piece as one
pattern. Exits 1 with every message not found, 0 when all are there.
"""
import os
import re
import sys

# Texts in the sources that no program prints as a message, each with why.
# A pattern is matched against the message text (escapes decoded, blanks
# collapsed); a file name restricts it to that file.
NOT_MESSAGES = [
    # The definition of the pause command that the launcher gives the batch
    # file's shell: shell text, not a message.
    ("launcher/cycle.cpp", r"^pause\(\) \{"),
    # The source a decompiled data file gives: comment lines and keyword
    # lines of a menu source, not messages.
    ("prep/layout/decompile.cpp", r"^-- "),
    ("prep/layout/decompile.cpp", r"^[A-Z_]+ = "),
    # The SVG picture's markup.
    ("platform/picture.cpp", r'="|<'),
    # The lines of the batch files the menu writes.
    ("menu/submit/submit.cpp", r"^(Echo off|IF NOT ERRORLEVEL 1)"),
    # The text at the start of every data file, for whoever opens it.
    ("common/data_codec.h", r""),
    # Compile-time checks' texts.
    ("platform/keys.cpp", r"^two named keys share a code$"),
    ("prep/header/header.h", r"^one initialiser for each attribute$"),
    # The shell definitions that the launcher puts before the commands.
    ("launcher/cycle.cpp", r"^pause\(\) \{"),
    # The line number forms that the editors' form of a message leaves out.
    ("prep/core/diagnostics.cpp", r"^(, )?(at|in) [Ll]ine( #-?)?$"),
]

# Identifiers whose initialisers are usage texts (--help, -?), which the
# manual pages give as their synopsis and options, not as messages.
USAGE_NAME = re.compile(r"\b\w*USAGE\w*\s*(?:\[\s*\])?\s*=")

C_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
PLACEHOLDER = re.compile(r"%[-+ #0]*[0-9*]*(?:\.[0-9*]+)?(?:hh|h|ll|l|z)?[diouxXcsfeEgG]")
SHELL_WORD = re.compile(r"\$(?:\{[^}]*\}|\([^)]*\)|[A-Za-z_][A-Za-z_0-9]*|[0-9])")


def strip_c_comments(text):
    """The text with its comments blanked out (strings kept, lines kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def decode_c(text):
    """A C literal's text with its escapes turned into what they print."""
    def one(m):
        e = m.group(1)
        if e in ("n", "r", "t"):
            return " "
        if e in ("a", "7", "b", "f", "v", "0") or e.startswith("x"):
            return ""
        return e  # \" \\ \' \?
    return re.sub(r"\\(x[0-9A-Fa-f]+|[0-7]{1,3}|.)", one, text)


def cpp_messages(root, folder):
    found = []
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            text = strip_c_comments(open(path, encoding="utf-8", errors="replace").read())
            # The file names of #include lines are no texts.
            text = re.sub(r'(?m)^\s*#\s*include\s*"[^"\n]*"', "", text)
            usage_spans = []
            for m in USAGE_NAME.finditer(text):
                end = text.find(";", m.end())
                usage_spans.append((m.start(), len(text) if end < 0 else end))
            # Adjacent literals are one text.
            pieces, last_end, start = [], None, None
            for m in C_LITERAL.finditer(text):
                if last_end is not None and text[last_end:m.start()].strip() == "":
                    pieces.append(m.group(1))
                else:
                    if pieces:
                        found.append((relative, text.count("\n", 0, start) + 1, "".join(pieces), start))
                    pieces, start = [m.group(1)], m.start()
                last_end = m.end()
            if pieces:
                found.append((relative, text.count("\n", 0, start) + 1, "".join(pieces), start))
            found = [f for f in found
                     if f[0] != relative or not any(a <= f[3] < b for a, b in usage_spans)]
    return [(f, line, decode_c(raw), "c") for f, line, raw, _ in found]


def launcher_messages(root):
    path = os.path.join(root, "launcher", "talvern-run.sh")
    if not os.path.exists(path):
        return []
    found = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        if re.match(r"\s*say\(\)", line) or line.lstrip().startswith("#"):
            continue
        for m in re.finditer(r'\bsay\s+"((?:[^"\\]|\\.)*)"', line):
            found.append(("launcher/talvern-run.sh", number, re.sub(r"\\(.)", r"\1", m.group(1)), "sh"))
        if ">&2" in line:
            for m in re.finditer(r"\bprintf\s+'([^']*)'", line):
                found.append(("launcher/talvern-run.sh", number, m.group(1), "c"))
    return found


def pattern_of(text, kind):
    """The regular expression that finds a message in the manual's text, or
    None when the text holds fewer than two words outside placeholders."""
    holder = PLACEHOLDER if kind == "c" else SHELL_WORD
    text = text.replace("%%", "\x00") if kind == "c" else text
    parts = [p.replace("\x00", "%") for p in holder.split(text)]
    # Words are blank-separated and hold letters: a path or a name is one.
    words = sum(1 for p in parts for w in p.split() if re.search(r"[A-Za-z]{2,}", w))
    if words < 2:
        return None
    pieces = []
    for p in parts:
        p = " ".join(p.split())
        pieces.append(r"\s+".join(re.escape(w) for w in p.split(" ")) if p else "")
    # Leading and trailing placeholders and blanks need no match.
    while pieces and pieces[0] == "":
        pieces.pop(0)
    while pieces and pieces[-1] == "":
        pieces.pop()
    return re.compile(r".{0,60}?".join(pieces), re.S)


ROFF_ESCAPES = [
    (r"\(dq", '"'), (r"\(aq", "'"), (r"\(ga", "`"), (r"\(em", "--"), (r"\(en", "-"),
    (r"\-", "-"), (r"\e", "\\"), (r"\&", ""), (r"\%", ""), (r"\|", ""), (r"\ ", " "),
    (r"\fB", ""), (r"\fI", ""), (r"\fR", ""), (r"\fP", ""), (r"\c", ""),
]


def manual_text(root):
    """The text of the manual pages, their requests and font changes gone."""
    out = []
    man = os.path.join(root, "man")
    for name in sorted(os.listdir(man)):
        if not (name.endswith(".1") or name == "talvern.5"):
            continue
        for line in open(os.path.join(man, name), encoding="utf-8"):
            line = line.rstrip("\n")
            if line.startswith(('.\\"', "'\\\"")):
                continue
            if line.startswith("."):
                request, _, rest = line.partition(" ")
                args = re.findall(r'"((?:[^"]|"")*)"|(\S+)', rest)
                words = [a or b for a, b in args]
                # The alternating font requests join their words.
                line = ("" if request in (".BR", ".RB", ".IR", ".RI", ".BI", ".IB") else " ").join(words)
                if request in (".TH", ".SH", ".SS", ".TP", ".PP", ".IP", ".RS", ".RE", ".TQ", ".nf", ".fi", ".br"):
                    line = "\n" + line
            for escape, plain in ROFF_ESCAPES:
                line = line.replace(escape, plain)
            line = re.sub(r"\\\[u([0-9A-Fa-f]{4})\]", lambda m: chr(int(m.group(1), 16)), line)
            out.append(line)
    return " ".join(" ".join(out).split())


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    manual = manual_text(root)
    messages = []
    for folder in ("menu", "prep", "common", "platform", "launcher"):
        messages += cpp_messages(root, folder)
    messages += launcher_messages(root)

    checked, missing = 0, []
    for path, line, text, kind in messages:
        text = " ".join(text.split())
        if text.endswith("$") and kind == "c":
            text = text[:-1].rstrip()  # the end mark of a DOS string
        if any(path == f and re.search(p, text) for f, p in NOT_MESSAGES):
            continue
        pattern = pattern_of(text, kind)
        if pattern is None:
            continue
        checked += 1
        if not pattern.search(manual):
            missing.append(f"{path}:{line}: {text}")

    # The extraction itself: the two kinds of message it must always see.
    if checked < 50:
        print(f"only {checked} messages found in the sources: the extraction is broken")
        return 1
    if missing:
        print(f"{len(missing)} of {checked} messages are in no manual page (man/*.1, man/talvern.5):")
        for m in missing:
            print("  " + m)
        return 1
    print(f"all {checked} messages are in the manual pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
