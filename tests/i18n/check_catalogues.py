#!/usr/bin/env python3
"""Checks the catalogues against their source texts: every text translated,
the place markers (%1, %n) and the line breaks kept, one mnemonic where the
source has one, no two mnemonics alike among the captions of one window, and
as many plural forms as the language has.

    check_catalogues.py FOLDER_WITH_TS_FILES
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

PLURAL_FORMS = {"de": 2, "fr": 2}
MARKER = re.compile(r"%L?\d+|%L?n")
MNEMONIC = re.compile(r"&([^&\s])")
# The contexts whose captions share one window (and so one set of
# mnemonics): the main window's buttons and settings group; the tray and
# menu entries are lists of their own and left out.
WINDOWS = {
    "TFormAccountSettingsBase": "account dialog",
    "TFormNotificationSettings": "notification dialog",
    "TFormEMail": "send e-mail dialog",
}
MAIN_WINDOW = {("TFormMain", "&Check for incoming e-mails now"), ("TFormMain", "C&lose"),
               ("TFormMain", "E&xit"), ("TFormMain", "&File"), ("TFormMain", "&Options")}


def forms(message):
    translation = message.find("translation")
    if message.get("numerus") == "yes":
        return [f.text or "" for f in translation.findall("numerusform")]
    return [translation.text or ""]


def main() -> int:
    faults = []
    files = sorted(glob.glob(os.path.join(sys.argv[1], "vandrel_*.ts")))
    if not files:
        print("no catalogues found")
        return 1
    for path in files:
        root = ET.parse(path).getroot()
        language = root.get("language", "")
        name = os.path.basename(path)
        keys = {}
        for context in root.iter("context"):
            ctx = context.findtext("name")
            for message in context.iter("message"):
                source = message.findtext("source") or ""
                translation = message.find("translation")
                where = f"{name}: {ctx}: {source!r}"
                if translation.get("type") in ("unfinished", "obsolete", "vanished"):
                    faults.append(f"{where}: not translated")
                    continue
                texts = forms(message)
                if message.get("numerus") == "yes" and len(texts) != PLURAL_FORMS.get(language, 2):
                    faults.append(f"{where}: {len(texts)} plural forms")
                for text in texts:
                    if not text.strip() and source.strip():
                        faults.append(f"{where}: empty")
                    if sorted(MARKER.findall(text)) != sorted(MARKER.findall(source)):
                        faults.append(f"{where}: place markers {MARKER.findall(text)}")
                    if text.count("\n") != source.count("\n"):
                        faults.append(f"{where}: line breaks differ")
                    if len(MNEMONIC.findall(text)) != len(MNEMONIC.findall(source)):
                        faults.append(f"{where}: mnemonic in {text!r}")
                    lead = lambda t: t[:len(t) - len(t.lstrip())]
                    trail = lambda t: t[len(t.rstrip()):]
                    if (lead(text), trail(text)) != (lead(source), trail(source)):
                        faults.append(f"{where}: the blanks around the text differ")
                window = WINDOWS.get(ctx) or ("main window" if (ctx, source) in MAIN_WINDOW else None)
                for key in MNEMONIC.findall(texts[0]):
                    if window:
                        keys.setdefault((window, key.lower()), []).append(texts[0])
        for (window, key), captions in sorted(keys.items()):
            if len(captions) > 1 and len(set(captions)) > 1:
                faults.append(f"{name}: {window}: mnemonic {key!r} used by {captions}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
