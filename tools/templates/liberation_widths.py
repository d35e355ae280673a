#!/usr/bin/python3
"""Writes the advance widths of the Liberation fonts that the template layout test measures texts with.

    tools/templates/liberation_widths.py [FONT_DIR] > tests/documents/liberation_widths.json

FONT_DIR defaults to /usr/share/fonts/truetype/liberation2 (Debian's fonts-liberation2). Liberation Serif and Sans
have the advance widths of Times New Roman and Arial, so the figures hold for both the fonts our templates name and
the ones LibreOffice prints them with. Widths are fractions of the font size (em), per character; only the
characters a template's table may hold are written (Latin and Cyrillic letters, digits, punctuation).
"""
import json
import os
import struct
import sys

FACES = {
    "serif": "LiberationSerif-Regular.ttf",
    "serif-bold": "LiberationSerif-Bold.ttf",
    "sans": "LiberationSans-Regular.ttf",
    "sans-bold": "LiberationSans-Bold.ttf",
}
CHARACTERS = ("0123456789"
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
              "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
              " .,:;!?-–—№%()[]/\\«»\"'<>#_@+=*&")


def tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    found = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        found[tag.decode()] = data[offset:offset + length]
    return found


def cmap_format4(cmap):
    """Code point to glyph id from the Unicode BMP subtable (format 4)."""
    count = struct.unpack(">H", cmap[2:4])[0]
    for i in range(count):
        platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        if (platform, encoding) in ((3, 1), (0, 3)) and struct.unpack(">H", cmap[offset:offset + 2])[0] == 4:
            sub = cmap[offset:]
            segs = struct.unpack(">H", sub[6:8])[0] // 2
            ends = struct.unpack(">%dH" % segs, sub[14:14 + 2 * segs])
            starts = struct.unpack(">%dH" % segs, sub[16 + 2 * segs:16 + 4 * segs])
            deltas = struct.unpack(">%dh" % segs, sub[16 + 4 * segs:16 + 6 * segs])
            range_base = 16 + 6 * segs
            ranges = struct.unpack(">%dH" % segs, sub[range_base:range_base + 2 * segs])

            def glyph(cp):
                for s in range(segs):
                    if starts[s] <= cp <= ends[s]:
                        if ranges[s] == 0:
                            return (cp + deltas[s]) & 0xFFFF
                        at = range_base + 2 * s + ranges[s] + 2 * (cp - starts[s])
                        g = struct.unpack(">H", sub[at:at + 2])[0]
                        return (g + deltas[s]) & 0xFFFF if g else 0
                return 0
            return glyph
    raise ValueError("no Unicode cmap")


def widths(path):
    with open(path, "rb") as f:
        data = f.read()
    t = tables(data)
    units = struct.unpack(">H", t["head"][18:20])[0]
    metrics = struct.unpack(">H", t["hhea"][34:36])[0]
    advances = struct.unpack(">%dH" % metrics, b"".join(t["hmtx"][4 * i:4 * i + 2] for i in range(metrics)))
    glyph = cmap_format4(t["cmap"])
    out = {}
    for ch in CHARACTERS:
        g = glyph(ord(ch))
        if g == 0:
            raise ValueError("%s has no glyph for %r" % (path, ch))
        out[ch] = round(advances[min(g, metrics - 1)] / units, 4)
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/truetype/liberation2"
    result = {face: widths(os.path.join(folder, name)) for face, name in FACES.items()}
    json.dump(result, sys.stdout, ensure_ascii=False, indent=0, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
