#!/usr/bin/env python3
"""Makes the pseudo-translation from a catalogue: every text about 40 % longer
and with accented letters, its place markers (%1, %n), mnemonics (&) and line
breaks kept, so that tests see where texts are cut or not translated.

    PseudoTranslate.py IN.ts OUT.ts
"""
import math
import re
import sys
import xml.etree.ElementTree as ET

ACCENTED = str.maketrans(
    "aceinorsuyzACEINORSUYZ",
    "áçéîñöřšüýžÁÇÉÎÑÖŘŠÜÝŽ",
)
# Place markers and escapes that must come through unchanged.
KEEP = re.compile(r"(%L?\d+|%n|%L?n|&&|\n)")


def pseudo(text: str) -> str:
    if not text.strip():
        return text
    parts = KEEP.split(text)
    out = "".join(p if KEEP.fullmatch(p) else p.translate(ACCENTED) for p in parts)
    # 40 % of the text outside its place markers.
    shown = sum(len(p) for p in parts if not KEEP.fullmatch(p))
    padding = "ŵ" * max(1, math.ceil(shown * 0.4))
    # The padding goes before trailing blanks and punctuation (": ", "..."),
    # so that a caption still ends as the original does.
    body = out.rstrip(" :.!?…")
    tail = out[len(body):]
    return body + padding + tail


def main() -> int:
    source, target = sys.argv[1], sys.argv[2]
    tree = ET.parse(source)
    root = tree.getroot()
    root.set("language", "pseudo")
    for message in root.iter("message"):
        text = message.findtext("source") or ""
        translation = message.find("translation")
        if translation is None:
            translation = ET.SubElement(message, "translation")
        translation.attrib.pop("type", None)
        for child in list(translation):
            translation.remove(child)
        if message.get("numerus") == "yes":
            translation.text = None
            # Two forms, as English has; %n stays in both.
            for _ in range(2):
                ET.SubElement(translation, "numerusform").text = pseudo(text)
        else:
            translation.text = pseudo(text)
    tree.write(target, encoding="utf-8", xml_declaration=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
