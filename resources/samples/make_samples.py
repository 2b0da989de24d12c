#!/usr/bin/env python3
"""Draws the sample scanned page: a one-page business letter at 200 dots per inch (1654 x 2339
pixels, A4), written as a 1-bit BMP (letter.bmp) and a 24-bit colour BMP (letter-colour.bmp).

    make_samples.py OUTPUT_FOLDER

The letters come from a small 5 x 7 dot font defined below, drawn at three times its size."""

import os
import struct
import sys

WIDTH, HEIGHT = 1654, 2339

FONT = {  # 5 x 7 dots per character, '#' is ink
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'B': ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    'C': [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    'D': ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'F': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    'G': [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    'H': ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'I': [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    'J': ["  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "],
    'K': ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'M': ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    'N': ["#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'P': ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    'T': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    'U': ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'V': ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    'W': ["#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "],
    'X': ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    'Y': ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
    'Z': ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    '0': [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    '1': ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    '2': [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    '3': ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    '4': ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    '5': ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    '6': ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    '7': ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    '8': [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    '9': [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    '.': ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    ',': ["     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "],
    ':': ["     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "],
    '-': ["     ", "     ", "     ", "#####", "     ", "     ", "     "],
    '+': ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
    '/': ["    #", "   # ", "   # ", "  #  ", " #   ", " #   ", "#    "],
    '@': [" ### ", "#   #", "# ###", "# # #", "# ###", "#    ", " ####"],
    "'": ["  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "],
    '(': ["   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "],
    ')': [" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "],
    ' ': ["     "] * 7,
}

LETTER = [
    ("NORTHWIND TRADING LTD", 5, 160, 140),
    ("14 HARBOUR ROAD, PORTSEA  PO1 3AX", 3, 160, 215),
    ("TEL +44 23 9200 0101   FAX +44 23 9200 0102", 3, 160, 250),
    ("MRS A. FINCH", 3, 160, 420),
    ("FINCH AND SONS, 2 MILL LANE", 3, 160, 455),
    ("CHESTER  CH1 2HB", 3, 160, 490),
    ("12 MARCH 2024", 3, 1180, 420),
    ("OUR REF: NT/4471", 3, 1180, 455),
    ("DEAR MRS FINCH,", 3, 160, 620),
    ("RE: ORDER 4471 - DELIVERY OF 40 OAK CHAIRS", 3, 160, 690),
]

BODY = """THANK YOU FOR YOUR ORDER OF 2 MARCH. WE ARE PLEASED TO CONFIRM THAT THE
FORTY OAK CHAIRS WILL LEAVE OUR WAREHOUSE ON FRIDAY 15 MARCH AND SHOULD
REACH YOUR PREMISES THE FOLLOWING MONDAY BEFORE NOON.

THE DRIVER WILL CALL YOU ON ARRIVAL. PLEASE MAKE SURE THAT SOMEONE IS
AVAILABLE TO SIGN FOR THE GOODS, AND THAT THE LOADING BAY IS CLEAR. IF
THE DATE DOES NOT SUIT YOU, CALL US ON THE NUMBER ABOVE OR REPLY BY FAX.

OUR INVOICE (NO. 88213, 2,480.00 POUNDS INCLUDING VAT) IS ENCLOSED. PAYMENT
IS DUE WITHIN THIRTY DAYS OF DELIVERY.

WE LOOK FORWARD TO WORKING WITH YOU AGAIN.""".split("\n")


class Canvas:
    """One byte per pixel: 0 paper, otherwise an index into the ink colours."""

    def __init__(self):
        self.px = bytearray(WIDTH * HEIGHT)

    def rect(self, x, y, w, h, ink=1):
        x0, x1 = max(0, x), min(WIDTH, x + w)
        if x1 <= x0:
            return
        run = bytes([ink]) * (x1 - x0)
        for yy in range(max(0, y), min(HEIGHT, y + h)):
            self.px[yy * WIDTH + x0:yy * WIDTH + x1] = run

    def text(self, s, scale, x, y, ink=1):
        for ch in s:
            glyph = FONT.get(ch, FONT[' '])
            for gy, line in enumerate(glyph):
                for gx, dot in enumerate(line):
                    if dot == '#':
                        self.rect(x + gx * scale, y + gy * scale, scale, scale, ink)
            x += 6 * scale

    def disc(self, cx, cy, r, ink):
        for dy in range(-r, r + 1):
            half = int((r * r - dy * dy) ** 0.5)
            self.rect(cx - half, cy + dy, 2 * half + 1, 1, ink)


def draw_letter(c):
    c.disc(95, 190, 55, 2)                       # logo
    c.disc(95, 190, 30, 0)
    c.rect(160, 290, WIDTH - 320, 6, 3)           # rule under the letterhead
    for s, scale, x, y in LETTER:
        c.text(s, scale, x, y)
    y = 780
    for line in BODY:
        c.text(line, 3, 160, y)
        y += 44
    c.text("YOURS SINCERELY,", 3, 160, y + 40)
    sx, sy = 180, y + 130                         # signature: a scribble of short strokes
    for i in range(260):
        dy = int(18 * ((i % 37) / 37.0 - 0.5) * (1 if (i // 37) % 2 else -1))
        c.rect(sx + i, sy + dy, 3, 3)
    c.text("J. MARLOW, SALES MANAGER", 3, 160, y + 200)
    c.rect(160, 2180, WIDTH - 320, 2, 3)
    c.text("REGISTERED IN ENGLAND NO. 0451177", 2, 160, 2200)
    for i in range(10):                           # grey scale strip (colour page only)
        c.rect(1180 + i * 30, 2260, 30, 40, 10 + i)


PALETTE = {0: (250, 248, 240), 1: (25, 30, 70), 2: (200, 30, 40), 3: (30, 80, 160)}
for i in range(10):
    PALETTE[10 + i] = (25 * i, 25 * i, 25 * i)


def write_bmp(path, bits, rows, palette=b""):
    stride = (WIDTH * bits + 31) // 32 * 4
    offset = 14 + 40 + len(palette)
    size = offset + stride * HEIGHT
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", size, 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, bits, 0, stride * HEIGHT, 7874, 7874,
                            len(palette) // 4, 0))
        f.write(palette)
        for y in range(HEIGHT - 1, -1, -1):      # bottom row first
            row = rows(y)
            f.write(row + b"\0" * (stride - len(row)))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    c = Canvas()
    draw_letter(c)

    # One bit per pixel, palette 0 black, 1 white; only the text, rules and logo are ink (the
    # grey strip is what a black-and-white scanner would threshold away, below 50 % grey).
    white = bytes.maketrans(bytes(range(256)), bytes([1] + [0] * 9 + [0 if i < 15 else 1 for i in range(10, 20)] + [0] * 236))
    pad = (-WIDTH) % 8

    def mono_row(y):
        bits = c.px[y * WIDTH:(y + 1) * WIDTH].translate(white) + b"\1" * pad
        return int(bits.translate(bytes.maketrans(b"\0\1", b"01")), 2).to_bytes((WIDTH + pad) // 8, "big")

    write_bmp(os.path.join(out, "letter.bmp"), 1, mono_row, struct.pack("<II", 0x000000, 0xFFFFFF))

    tables = [bytes(PALETTE.get(i, PALETTE[0])[2 - k] for i in range(256)) for k in range(3)]

    def colour_row(y):
        line = c.px[y * WIDTH:(y + 1) * WIDTH]
        b, g, r = (line.translate(t) for t in tables)
        row = bytearray(3 * WIDTH)
        row[0::3], row[1::3], row[2::3] = b, g, r
        return bytes(row)

    write_bmp(os.path.join(out, "letter-colour.bmp"), 24, colour_row)


if __name__ == "__main__":
    main()
