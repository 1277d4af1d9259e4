#!/usr/bin/env python3
"""Lists the user-visible texts of the sources that do not go through Qt's
translation system, so that a new caption, message or menu entry cannot be
added in English only.

    find_untranslated.py SOURCE_ROOT    (exit status 1 when something is found)
    find_untranslated.py --cases FILE   (checks the scanner against FILE: the lines
                                         marked "untranslated" and no others)

A literal counts as user-visible prose when it has a word of two letters or
more and either a blank, or is one capitalised word ("Close"), or ends as a
sentence or a menu entry does ("...", "!", "?", ":"). It is wrapped when the
innermost call around it (QStringLiteral and its kin looked through) is
tr(), translate() or one of the QT_*_NOOP markers. Everything else below is
either a context where a text is never shown, or an entry of the allow-list.
"""
import os
import re
import sys

# The folders whose texts reach the user; storage/ and core/ hold file,
# section and key names, the protocol rooms of mail/ what servers are sent.
SCANNED = ["src/ui", "src/alerts", "src/app", "src/platform/linux", "src/mail/monitor",
           "src/mail/imap/ImapIdleWatcher.cpp", "src/core/IniFile.cpp"]

# Calls whose text argument is translated.
TRANSLATED = {"tr", "translate", "QT_TR_NOOP", "QT_TR_N_NOOP", "QT_TRANSLATE_NOOP",
              "QT_TRANSLATE_N_NOOP", "QT_TRANSLATE_NOOP3"}
# Wrappers that only make a QString of the literal: the call around them counts.
TRANSPARENT = {"QStringLiteral", "QLatin1String", "QLatin1StringView", "QString",
               "fromLatin1", "fromUtf8", "QStringView", "u8", "QByteArrayLiteral",
               "QLatin1Char", "QByteArray", "arg"}
# Calls whose text argument is a name, never shown: object and property names,
# style sheets, theme icon names, environment and D-Bus names.
NAMES = {"setObjectName", "findChild", "findChildren", "Named", "setProperty", "property",
         "setStyleSheet", "fromTheme", "qgetenv", "qputenv", "qEnvironmentVariable",
         "qEnvironmentVariableIsSet", "qEnvironmentVariableIntValue", "createMethodCall",
         "connect", "QDBusInterface", "RunStep", "QFont",
         "setFamilies", "Q_CLASSINFO", "QImage", "QPixmap", "QIcon", "Offers", "SendCommand", "Q_ASSERT",

         # INI file, section and key names are never translated.
         "ReadString", "WriteString", "ReadInteger", "WriteInteger", "ReadBool", "WriteBool",
         "ReadFloat", "WriteFloat", "ValueExists", "SectionExists", "DeleteKey",
         "EraseSection"}
# Calls that put their text on the screen: there even one lower-case word
# ("minutes") is a caption.
SHOWN = {"QLabel", "QPushButton", "QCheckBox", "QRadioButton", "QGroupBox", "setText",
         "setTitle", "setWindowTitle", "addAction", "addMenu", "addTab", "setTabText",
         "setToolTip", "setStatusTip", "setWhatsThis", "setPlaceholderText", "setAccessibleName",
         "setAccessibleDescription", "setHeaderLabels", "addItem", "addItems", "MessageDlg",
         "MakeLabel", "MakeButton", "MakeCheck", "MakeEdit", "showMessage"}
# Statements that only log (standard error of the tray program, Qt's log).
LOGGING = re.compile(r"\b(qDebug|qInfo|qWarning|qCritical|qFatal|fprintf\s*\(\s*stderr)\b")

# Texts that look like prose but are names or data, each with its reason.
ALLOWED = {
    # The program's name, the same in every language, and the checker's
    # prefix of its messages.
    "Vandrel", "vandrel-check: ", "\\nvandrel-check: ",
    # Font families the windows are measured with.
    "Tahoma", "Lato", "DejaVu Sans Condensed",
    # Names of properties: the tool bars' scale mark (Qt), the state of
    # NetworkManager and of the keyring's collection (D-Bus).
    "Tag", "State", "Locked",
    # Key names of the desktop's .desktop files (autostart entry, mail program).
    "[Desktop Entry]", "Type", "Name", "Exec", "Hidden",
    # The keyring item's label: what the keyring manager lists, a name.
    "Vandrel mail passwords pass phrase",
    # A JSON value of the forward event; and the forwarding warning's prefix
    # as the mail layer writes it, which the checker takes off again.
    "not sent (dry run)", "ERROR: ",
    # The sign-in providers' names in the account dialog's list.
    "Google", "Microsoft",
    # Values of the status-notifier protocol (item status and category).
    "Active", "NeedsAttention", "Communications",
    # The example host name in the account dialog's field, an address.
    "mail.example.com",
    # The scheme of the About box's mail link.
    "mailto:",
    # PortAudio's name of the default output device, compared with its list.
    "System default device",
    # Protocol and method names in the account dialog's lists: technical terms.
    "SSLv3 (default)",
    # Values of the status-notifier protocol (the item's status and category).
    "Active", "Communications",
    # Machine-readable output of vandrel-check (--json): keys and fixed values.
    "cycle", "total", "balloon", "count", "sound", "command", "skipped", "forward",
}

WORD = re.compile(r"[A-Za-z]{2,}")
IDENT_BEFORE_PAREN = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*(?:<[^<>()]*>)?\s*$")


def strip_comments(code: str):
    """Blanks out comments, keeping offsets; returns the code and its string
    literals as (offset, text)."""
    out = []
    literals = []
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c == '"':
            j = i + 1
            while j < n and code[j] != '"':
                j += 2 if code[j] == "\\" else 1
            out.append(code[i:j + 1])
            literals.append((i, code[i + 1:j]))
            i = j + 1
        elif c == "'":
            j = i + 1
            while j < n and code[j] != "'":
                j += 2 if code[j] == "\\" else 1
            out.append(code[i:j + 1])
            i = j + 1
        elif code.startswith("//", i):
            j = code.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", code[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out), literals


def is_prose(text: str) -> bool:
    if not WORD.search(text):
        return False
    if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", text):
        # One word: prose only when capitalised and otherwise lower case.
        return bool(re.fullmatch(r"[A-Z][a-z]+", text))
    if re.search(r"[/\\]|[.:][A-Za-z0-9*]", text) and " " not in text:
        return False  # paths, addresses, D-Bus and resource names
    return " " in text.strip() or bool(re.search(r"(\.\.\.|[!?:])\s*$", text))


def enclosing_calls(prefix: str):
    """The names of the calls still open at the end of prefix, innermost first."""
    depth = 0
    names = []
    for i in range(len(prefix) - 1, -1, -1):
        c = prefix[i]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth == 0:
                m = IDENT_BEFORE_PAREN.search(prefix[:i])
                names.append(m.group(1) if m else "")
            else:
                depth -= 1
        elif c in ";{}" and depth == 0:
            break
    return names


def statement_start(code: str, pos: int) -> int:
    return max(code.rfind(";", 0, pos), code.rfind("{", 0, pos), code.rfind("}", 0, pos)) + 1


def findings(path: str, code: str):
    code, literals = strip_comments(code)
    for offset, text in literals:
        line_start = code.rfind("\n", 0, offset) + 1
        if code[line_start:offset].lstrip().startswith("#"):
            continue  # #include, #define of a name
        if text in ALLOWED or not WORD.search(text):
            continue
        start = statement_start(code, offset)
        statement = code[start:offset]
        calls = [c for c in enclosing_calls(statement) if c not in TRANSPARENT]
        innermost = calls[0] if calls else ""
        if not is_prose(text) and innermost not in SHOWN:
            continue
        if LOGGING.search(statement):
            continue
        if re.search(r'"\s*$', statement):
            continue  # a continuation of the literal before it, judged with it
        if innermost in TRANSLATED or innermost in NAMES:
            continue
        # The second literal of translate("Context", "text") is the text; the
        # first one is the context.
        if innermost == "" and calls == [] and re.search(r"\btranslate\s*\($", statement):
            continue
        line = code.count("\n", 0, offset) + 1
        yield f"{path}:{line}: \"{text}\""


def check_cases(path: str) -> int:
    with open(path, encoding="utf-8") as handle:
        code = handle.read()
    expected = {i + 1 for i, line in enumerate(code.split("\n"))
                if line.rstrip().endswith("// untranslated")}
    found = {int(entry.split(":")[1]) for entry in findings(path, code)}
    for line in sorted(expected - found):
        print(f"{path}:{line}: not reported")
    for line in sorted(found - expected):
        print(f"{path}:{line}: reported, but is no untranslated text")
    return 0 if found == expected else 1


def main() -> int:
    if sys.argv[1] == "--cases":
        return check_cases(sys.argv[2])
    root = sys.argv[1]
    found = []
    for entry in SCANNED:
        full = os.path.join(root, entry)
        files = [full] if os.path.isfile(full) else [
            os.path.join(d, f) for d, _, fs in os.walk(full) for f in fs
            if f.endswith((".cpp", ".h"))]
        for file in sorted(files):
            with open(file, encoding="utf-8") as handle:
                found.extend(findings(os.path.relpath(file, root), handle.read()))
    for entry in found:
        print(entry)
    print(f"{len(found)} text(s) not wrapped for translation", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
