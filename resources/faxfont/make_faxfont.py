#!/usr/bin/env python3
"""Builds the 16384-byte fax font from the misc-fixed bitmap fonts of xfonts-base.

    make_faxfont.py [--fonts DIR] [--out FILE] [--show CODES]

Layout of the output: 256 small glyphs (12 x 8 cells, 2 bytes a row, 16 bytes a glyph), then 256
standard glyphs (20 x 16 cells, 3 bytes a row, 48 bytes a glyph); rows top to bottom, leftmost
pixel in the top bit, 1 = black, bits past the cell width 0. Glyph n is the code page 437 shape of
code n.

Fax pixels at normal resolution are twice as tall as they are wide, so every source column is
drawn twice: the 6 x 9 font fills the small cells (12 x 8, one row dropped), the 9 x 15 font
the standard ones (18 columns centred in 20, one blank row on top, which puts the capitals in rows
4 to 13 and the descenders down to row 16). Box-drawing and block characters repeat their edge
columns and rows into the rest of the cell, so that they join from cell to cell.
"""
import argparse
import gzip
import os
import struct
import sys

# PCF table types and format bits (the X11 compiled font format).
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1
PCF_COMPRESSED_METRICS = 0x100


class PcfFont:
    """The glyphs of a PCF font as rows of pixel strings, placed in the font's character cell."""

    def __init__(self, path):
        with gzip.open(path, 'rb') if path.endswith('.gz') else open(path, 'rb') as f:
            self.data = f.read()
        if self.data[:4] != b'\x01fcp':
            raise ValueError(f'{path}: not a PCF font')
        (count,) = struct.unpack_from('<i', self.data, 4)
        self.tables = {}
        for i in range(count):
            ttype, fmt, size, offset = struct.unpack_from('<iiii', self.data, 8 + 16 * i)
            self.tables[ttype] = (fmt, offset)
        self._read_accelerators()
        self._read_metrics()
        self._read_bitmaps()
        self._read_encodings()

    def _table(self, ttype):
        fmt, offset = self.tables[ttype]
        (fmt2,) = struct.unpack_from('<i', self.data, offset)
        endian = '>' if fmt2 & 4 else '<'
        return fmt2, endian, offset + 4

    def _read_accelerators(self):
        ttype = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        fmt, e, pos = self._table(ttype)
        self.ascent, self.descent = struct.unpack_from(e + 'ii', self.data, pos + 8)

    def _read_metrics(self):
        fmt, e, pos = self._table(PCF_METRICS)
        self.metrics = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(e + 'h', self.data, pos)
            pos += 2
            for i in range(n):
                lsb, rsb, width, asc, desc = (b - 0x80 for b in self.data[pos:pos + 5])
                self.metrics.append((lsb, rsb, width, asc, desc))
                pos += 5
        else:
            (n,) = struct.unpack_from(e + 'i', self.data, pos)
            pos += 4
            for i in range(n):
                self.metrics.append(struct.unpack_from(e + 'hhhhh', self.data, pos))
                pos += 12

    def _read_bitmaps(self):
        fmt, e, pos = self._table(PCF_BITMAPS)
        (n,) = struct.unpack_from(e + 'i', self.data, pos)
        pos += 4
        self.offsets = struct.unpack_from(e + f'{n}i', self.data, pos)
        pos += 4 * n + 16
        self.bits = pos
        self.pad = 1 << (fmt & 3)
        self.msb_bit = bool(fmt & 8)
        if not self.msb_bit or ((fmt >> 4) & 3) != 0:
            raise ValueError('only byte-sized scan units with the top bit first are read')

    def _read_encodings(self):
        fmt, e, pos = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, self.default = struct.unpack_from(e + 'hhhhh', self.data, pos)
        pos += 10
        n = (max2 - min2 + 1) * (max1 - min1 + 1)
        idx = struct.unpack_from(e + f'{n}H', self.data, pos)
        self.index = {}
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                g = idx[(b1 - min1) * (max2 - min2 + 1) + (b2 - min2)]
                if g != 0xFFFF:
                    self.index[b1 * 256 + b2] = g

    def cell(self, codepoint):
        """The glyph in a cell of the font's width x (ascent + descent), as a list of 0/1 rows."""
        g = self.index.get(codepoint)
        if g is None:
            return None
        lsb, rsb, width, asc, desc = self.metrics[g]
        rows = [[0] * width for _ in range(self.ascent + self.descent)]
        stride = ((rsb - lsb + 7) // 8 + self.pad - 1) // self.pad * self.pad
        base = self.bits + self.offsets[g]
        for y in range(asc + desc):
            cy = self.ascent - asc + y
            if not 0 <= cy < len(rows):
                continue
            for x in range(rsb - lsb):
                byte = self.data[base + y * stride + x // 8]
                if byte & (0x80 >> (x % 8)):
                    cx = lsb + x
                    if 0 <= cx < width:
                        rows[cy][cx] = 1
        return rows


# Code page 437: codes 1-31 and 127 are pictures, not controls, on this character set.
CP437_LOW = ('\u0000\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640'
             '\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193'
             '\u2192\u2190\u221F\u2194\u25B2\u25BC')


def cp437(code):
    if code < 32:
        return ord(CP437_LOW[code])
    if code == 127:
        return 0x2302
    return ord(bytes([code]).decode('cp437'))


def joins(codepoint):
    """Box drawing and block elements reach the edges of their cell."""
    return 0x2500 <= codepoint <= 0x259F


def shade(code, cell_w, cell_h):
    """Light, medium and dark shade as regular patterns of 2 x 1 pixel dots, so that they tile."""
    light = lambda x, y: y % 2 == 0 and (x // 2 + y // 2) % 2 == 0
    pattern = {176: light,
               177: lambda x, y: (x // 2 + y) % 2 == 0,
               178: lambda x, y: not light(x, y)}[code]
    return [[int(pattern(x, y)) for x in range(cell_w)] for y in range(cell_h)]


# Shapes drawn here rather than taken from the 6 x 9 font, whose V and v look like W and u once
# every column is doubled.
SMALL_OVERRIDES = {
    ord('V'): ['......', '#...#.', '#...#.', '#...#.', '.#.#..', '.#.#..', '..#...', '......', '......'],
    ord('v'): ['......', '......', '......', '#...#.', '#...#.', '.#.#..', '..#...', '......', '......'],
}


def crop_small(rows, codepoint):
    """Row of the cell where the 6 x 9 glyph's top row goes: the top row (used only by accents)
    is dropped, unless the glyph has an accent there and no descender in the bottom row."""
    if any(rows[0]) and not any(rows[-1]):
        return 0
    return -1


def fit(rows, codepoint, cell_w, cell_h, top):
    """Doubles each column, centres the result in cell_w, places row 0 of rows at cell row `top`
    (rows outside the cell are dropped); joining glyphs repeat their edges into the free space."""
    src_w = len(rows[0])
    left = (cell_w - 2 * src_w) // 2
    out = [[0] * cell_w for _ in range(cell_h)]
    for cy in range(cell_h):
        sy = cy - top
        if joins(codepoint):
            sy = min(max(sy, 0), len(rows) - 1)
        if not 0 <= sy < len(rows):
            continue
        for cx in range(cell_w):
            sx = (cx - left) // 2 if cx >= left else -1
            if joins(codepoint):
                sx = min(max(sx, 0), src_w - 1)
            if 0 <= sx < src_w:
                out[cy][cx] = rows[sy][sx]
    return out


def pack(cell, bytes_per_row):
    data = bytearray()
    for row in cell:
        value = 0
        for x, bit in enumerate(row):
            if bit:
                value |= 1 << (8 * bytes_per_row - 1 - x)
        data += value.to_bytes(bytes_per_row, 'big')
    return bytes(data)


def build(font, cell_w, cell_h, top, bytes_per_row, overrides=None):
    """`top`: the cell row of the source's top row, or a function of (rows, codepoint) giving it."""
    overrides = overrides or {}
    glyphs = []
    missing = []
    for code in range(256):
        cp = cp437(code)
        rows = None if code in (0, 32, 255) else font.cell(cp)
        if code in (176, 177, 178):
            cell = shade(code, cell_w, cell_h)
        elif rows is None:
            if code not in (0, 32, 255):
                missing.append(f'{code}(U+{cp:04X})')
            cell = [[0] * cell_w for _ in range(cell_h)]
        else:
            if cp in overrides:
                rows = [[int(c == '#') for c in line] for line in overrides[cp]]
            cell = fit(rows, cp, cell_w, cell_h, top(rows, cp) if callable(top) else top)
        glyphs.append(cell)
    return glyphs, missing


def show(glyphs, codes):
    for code in codes:
        print(f'--- {code}')
        for row in glyphs[code]:
            print(''.join('#' if b else '.' for b in row))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--fonts', default='/usr/share/fonts/X11/misc')
    ap.add_argument('--out', default=os.path.join(os.path.dirname(__file__), 'faxfont.bin'))
    ap.add_argument('--show', default='', help='comma-separated codes to print (no file written)')
    args = ap.parse_args()

    small_src = PcfFont(os.path.join(args.fonts, '6x9.pcf.gz'))
    std_src = PcfFont(os.path.join(args.fonts, '9x15.pcf.gz'))
    # 6x9 loses one of its 9 rows (see crop_small).
    small, miss_s = build(small_src, 12, 8, crop_small, 2, SMALL_OVERRIDES)
    # 9x15: one blank row above.
    standard, miss_l = build(std_src, 20, 16, 1, 3)
    if args.show:
        codes = [int(c) for c in args.show.split(',')]
        show(small, codes)
        show(standard, codes)
        return
    for name, miss in (('small', miss_s), ('standard', miss_l)):
        if miss:
            print(f'{name}: no glyph for {" ".join(miss)}', file=sys.stderr)
    data = b''.join(pack(g, 2) for g in small) + b''.join(pack(g, 3) for g in standard)
    assert len(data) == 16384
    with open(args.out, 'wb') as f:
        f.write(data)
    print(f'wrote {args.out} ({len(data)} bytes)')


if __name__ == '__main__':
    main()
