#!/usr/bin/env python3
"""Writes each page of a bilevel TIFF file as a PNG: tiff_to_png.py IN.tif OUT_PREFIX.

The page images must be uncompressed (run `tiffcp -c none` first); pages of normal
resolution (under 150 lines per inch) get every row twice so that they keep their proportions.
Prints the names of the PNG files written."""
import struct
import sys
import zlib

TAG_WIDTH, TAG_LENGTH, TAG_COMPRESSION, TAG_PHOTOMETRIC = 256, 257, 259, 262
TAG_FILL_ORDER, TAG_STRIP_OFFSETS, TAG_STRIP_COUNTS, TAG_YRES, TAG_RES_UNIT = 266, 273, 279, 283, 296
TYPE_SIZES = {1: 1, 3: 2, 4: 4, 5: 8}
REVERSED = bytes(int(f"{b:08b}"[::-1], 2) for b in range(256))


def read_ifds(data):
    order = {b"II": "<", b"MM": ">"}[data[:2]]
    (offset,) = struct.unpack(order + "I", data[4:8])
    while offset:
        (count,) = struct.unpack(order + "H", data[offset:offset + 2])
        tags = {}
        for i in range(count):
            entry = offset + 2 + 12 * i
            tag, kind, n = struct.unpack(order + "HHI", data[entry:entry + 8])
            size = TYPE_SIZES.get(kind, 1) * n
            at = entry + 8 if size <= 4 else struct.unpack(order + "I", data[entry + 8:entry + 12])[0]
            if kind == 5:
                values = [struct.unpack(order + "II", data[at + 8 * k:at + 8 * k + 8]) for k in range(n)]
                values = [a / b if b else 0 for a, b in values]
            else:
                fmt = {1: "B", 3: "H", 4: "I"}.get(kind, "B")
                values = list(struct.unpack(order + fmt * n, data[at:at + size]))
            tags[tag] = values
        yield tags
        (offset,) = struct.unpack(order + "I", data[offset + 2 + 12 * count:offset + 6 + 12 * count])


def page_rows(data, tags):
    if tags.get(TAG_COMPRESSION, [1])[0] != 1:
        sys.exit("tiff_to_png: compressed page; run tiffcp -c none first")
    width, length = tags[TAG_WIDTH][0], tags[TAG_LENGTH][0]
    stride = (width + 7) // 8
    raw = b"".join(data[o:o + c] for o, c in zip(tags[TAG_STRIP_OFFSETS], tags[TAG_STRIP_COUNTS]))
    if tags.get(TAG_FILL_ORDER, [1])[0] == 2:
        raw = raw.translate(REVERSED)
    if tags.get(TAG_PHOTOMETRIC, [0])[0] == 0:  # white is zero: PNG grey wants black as zero
        raw = bytes(b ^ 0xFF for b in raw)
    yres = tags.get(TAG_YRES, [196])[0]
    if tags.get(TAG_RES_UNIT, [2])[0] == 3:
        yres *= 2.54
    repeat = 2 if yres < 150 else 1
    rows = [raw[r * stride:(r + 1) * stride] for r in range(length)]
    return width, [row for row in rows for _ in range(repeat)]


def write_png(name, width, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, len(rows), 1, 0, 0, 0, 0)
    pixels = zlib.compress(b"".join(b"\0" + row for row in rows), 9)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    for number, tags in enumerate(read_ifds(data), 1):
        width, rows = page_rows(data, tags)
        name = f"{sys.argv[2]}-{number}.png"
        write_png(name, width, rows)
        print(name)


if __name__ == "__main__":
    main()
