#!/usr/bin/env python3
"""Fails when the window shows a text that does not go through the translation call."""
import pathlib
import re
import sys

# A literal, with what opens the innermost bracket before it.
RAW = re.compile(r'u?R"(\w*)\(.*?\)\1"(_s)?', re.DOTALL)
LITERAL = re.compile(r'(?:u|u8|L)?"((?:[^"\\\n]|\\.)*)"')
# A literal first: an address in one has slashes, too.
TOKEN = re.compile(LITERAL.pattern + r'|//[^\n]*|/\*.*?\*/', re.DOTALL)
TRANSLATED = {"tr", "translate", "QT_TRANSLATE_NOOP", "QT_TR_NOOP"}
# What nobody sees in the window.
INTERNAL = {"qFatal", "qWarning", "qCWarning", "qCInfo", "qCDebug", "Q_LOGGING_CATEGORY", "setObjectName", "setProperty",
            "setStyleSheet", "Q_MOC_INCLUDE", "static_assert", "Q_DECLARE_METATYPE", "findChild", "QRegularExpression"}
SHOWING = {"setText", "setToolTip", "setWindowTitle", "setPlaceholderText", "setAccessibleName", "setStatusTip",
           "setAccessibleDescription", "setTitle", "setLabelText", "setSuffix", "setPrefix", "addTab", "addMenu",
           "addAction", "addItem", "addRow", "messageRaised", "tell", "ask", "offer", "setInformativeText"}
SENTENCE = re.compile(r"[A-Za-z]{2,}[,.]? [A-Za-z]{2,}")
WORD = re.compile(r"[A-Za-z]{2,}")
# Names of programs and fonts, examples of what can be typed, and what programs say in English themselves.
ALLOWED = {
    "Moorix", "Inter, JetBrains Mono", "JetBrains Mono", "DejaVu Sans", "DejaVu Sans Mono", "Color Emoji", "Aa",
    "Ctrl+Return", "/media/disk/backups", "web-01.example.com", "~/.ssh/id_ed25519", r"node_modules/\n*.log\n/build",
    "-----BEGIN OPENSSH PRIVATE KEY-----", "HOST IDENTIFICATION HAS CHANGED", "does not match pinned public key",
    "host key is known for",
}
# Names of styles as the lexers give them, to be compared.
WITHOUT_TEXTS = {"EditorLexers.cpp"}


def callers(code, position):
    """The names before the brackets that are open at a position, the innermost first."""
    depth = 0
    for at in range(position - 1, max(-1, position - 2000), -1):
        character = code[at]
        if character in ")}]":
            depth += 1
        elif character in "({[" and depth:
            depth -= 1
        elif character in "({[":
            yield re.search(r"(\w*)\s*(?:<[^<>]*>)?\s*$", code[max(0, at - 60):at]).group(1)
        elif character == ";" and not depth:
            return


def joined(match):
    return re.sub(r"[^\n]", " ", match.group())


def problems(path):
    text = path.read_text(encoding="utf-8")
    # Literals are blanked in what brackets are counted in, so that those within texts do not count.
    code = TOKEN.sub(lambda m: joined(m) if m.group().startswith("/") else m.group(), RAW.sub(joined, text))
    bare = LITERAL.sub(lambda m: '"' + " " * (len(m.group()) - 2) + '"', code)
    for match in LITERAL.finditer(code):
        literal = match.group(1)
        line = code.count("\n", 0, match.start()) + 1
        if code[code.rfind("\n", 0, match.start()) + 1:match.start()].lstrip().startswith("#"):
            continue
        names = list(callers(bare, match.start()))
        wrapper = names[1:] if names and names[0] in {"QStringLiteral", "QLatin1String"} else names
        if TRANSLATED & set(names[:2]) or INTERNAL & set(wrapper[:2]) or literal in ALLOWED:
            continue
        shown = bool(wrapper) and wrapper[0] in SHOWING and WORD.search(literal)
        if SENTENCE.search(literal) or shown:
            yield line, literal


def main():
    root = pathlib.Path(sys.argv[1])
    found = [f"{path.relative_to(root)}:{line}: not translated: {literal}"
             for path in sorted((root / "ui").rglob("*.cpp")) if path.name not in WITHOUT_TEXTS
             for line, literal in problems(path)]
    print("\n".join(found) or "All texts of the window go through the translation call.")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
