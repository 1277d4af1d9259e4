#!/usr/bin/env python3
"""Renders the program's pictures from the SVG sources in resources/art and
packs the icon files.

Needs rsvg-convert (Debian package librsvg2-bin); everything else is the
Python standard library. Run from anywhere:

    python3 resources/make_art.py            # writes the files into resources/
    python3 resources/make_art.py --preview sheet.png   # also a contact sheet
                                                         # on light and dark

Icon files hold uncompressed 32-bit BGRA images with alpha (no PNG entries),
each with an AND mask that marks the fully transparent pixels.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "art")

TRAY_LARGE = (256, 128, 96, 72, 64, 48, 44, 40, 32)
TRAY_SMALL = (24, 22, 20, 16)

# Output file -> list of (size, source); the first entry is the first image.
ICONS = {
    "EDIT_ADD.ico": [(48, "edit-add.svg")],
    "EDIT_REMOVE.ico": [(48, "edit-remove.svg")],
    "X.ico": [(s, "delete-all.svg") for s in (48, 32, 24, 16)],
    "EDIT_SETTINGS.ico": [(s, "edit-settings.svg") for s in (48, 32, 24, 16)],
    # Small sizes come from sources drawn on the 16-pixel grid.
    # Every size a panel's tray asks for (16 to 64, and doubles for scaled
    # outputs) is drawn, none left to a resize.
    "01TRAY.ico": [(s, "tray-idle.svg") for s in TRAY_LARGE]
    + [(s, "tray-idle-small.svg") for s in TRAY_SMALL],
    "02TRAY.ico": [(s, "tray-new.svg") for s in TRAY_LARGE]
    + [(s, "tray-new-small.svg") for s in TRAY_SMALL],
}
PNGS = {
    "logo.png": (400, 150, "logo.svg"),
    "ListItem.png": (16, 16, "list-row.svg"),
}


class Image:
    """Straight (not premultiplied) RGBA, rows top-down."""

    def __init__(self, width, height, rgba):
        self.width, self.height, self.rgba = width, height, rgba

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return self.rgba[i:i + 4]


def render(source, width, height):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.png")
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height),
                        "-o", out, os.path.join(ART, source)], check=True)
        with open(out, "rb") as f:
            data = f.read()
    image = read_png(data)
    if (image.width, image.height) != (width, height):
        sys.exit(f"{source}: rendered {image.width}x{image.height}, wanted {width}x{height}")
    return image


def read_png(data):
    """Decodes the 8-bit RGBA or RGB, non-interlaced PNGs that rsvg-convert writes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    width = height = channels = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour not in (2, 6):
                raise ValueError("unsupported PNG layout")
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out += line if channels == 4 else b"".join(
            bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3))
        prev = line
    return Image(width, height, bytes(out))


def write_png(path, image):
    rows = b"".join(b"\x00" + image.rgba[y * image.width * 4:(y + 1) * image.width * 4]
                    for y in range(image.height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def dib(image):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, AND mask bottom-up."""
    w, h = image.width, image.height
    xor = bytearray()
    mask = bytearray()
    mask_stride = ((w + 31) // 32) * 4
    for y in reversed(range(h)):
        bits = bytearray(mask_stride)
        for x in range(w):
            r, g, b, a = image.pixel(x, y)
            xor += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def write_ico(path, images):
    count = len(images)
    blobs = [dib(im) for im in images]
    offset = 6 + 16 * count
    out = bytearray(struct.pack("<HHH", 0, 1, count))
    for im, blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", im.width % 256, im.height % 256, 0, 0, 1, 32,
                           len(blob), offset)
        offset += len(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def blend_over(image, background):
    """The image composited over a plain colour, for the preview sheet."""
    out = bytearray()
    for i in range(0, len(image.rgba), 4):
        r, g, b, a = image.rgba[i:i + 4]
        out += bytes(((c * a + bg * (255 - a)) // 255 for c, bg in zip((r, g, b), background)))
        out += b"\xff"
    return Image(image.width, image.height, bytes(out))


def preview(path, rendered):
    """Every rendered icon on a light and on a dark strip, side by side."""
    pad = 8
    width = sum(im.width + pad for im in rendered) + pad
    height = max(im.height for im in rendered) + 2 * pad
    sheet = bytearray()
    strips = []
    for background in ((240, 240, 240), (40, 40, 48)):
        canvas = [bytearray(bytes(background) + b"\xff") * width for _ in range(height)]
        x = pad
        for im in rendered:
            flat = blend_over(im, background)
            for y in range(im.height):
                row = flat.rgba[y * im.width * 4:(y + 1) * im.width * 4]
                canvas[pad + y][x * 4:(x + im.width) * 4] = row
            x += im.width + pad
        strips.append(canvas)
    for canvas in strips:
        for row in canvas:
            sheet += row
    write_png(path, Image(width, height * 2, bytes(sheet)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=HERE, help="folder for the generated files")
    parser.add_argument("--preview", help="also write a contact sheet PNG here")
    args = parser.parse_args()

    shown = []
    for name, entries in ICONS.items():
        images = [render(source, size, size) for size, source in entries]
        write_ico(os.path.join(args.out, name), images)
        shown += [im for im in images if im.width <= 128]
    for name, (w, h, source) in PNGS.items():
        image = render(source, w, h)
        write_png(os.path.join(args.out, name), image)
        if w <= 128:
            shown.append(image)
    if args.preview:
        preview(args.preview, shown)


if __name__ == "__main__":
    main()
