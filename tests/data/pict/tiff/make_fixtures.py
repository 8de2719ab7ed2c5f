#!/usr/bin/python3
"""Makes the small TIFF and BMP pictures of the TIFF reader's and the BMP import's tests, and beside
each the pixels it shows, as text: the width and height, then one line per row of AARRGGBB
values. The TIFFs are written uncompressed (by Pillow, or below for the kinds Pillow does not
write) and then turned by libtiff's tiffcp into the other compressions, byte orders, strips,
tiles and planes; the BMPs are written below. The expected pixels are those of the source."""
import os
import struct
import subprocess
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
W, H = 23, 13


def path(name):
    return os.path.join(here, name)


def write_pixels(name, argb):
    with open(path(name + ".pixels"), "w") as f:
        f.write("%d %d\n" % (W, H))
        for y in range(H):
            f.write(" ".join("%08X" % argb[y * W + x] for x in range(W)) + "\n")


def argb(r, g, b, a=255):
    return (a << 24) | (r << 16) | (g << 8) | b


# ---- sources ----
rgb = [(11 * x % 256, 19 * y % 256, (7 * x + 13 * y) % 256) for y in range(H) for x in range(W)]
alpha = [(x * 255 // (W - 1)) for y in range(H) for x in range(W)]
grey = [(x * 11 + y * 7) % 256 for y in range(H) for x in range(W)]
bits = [1 if (x + y) % 3 == 0 or x == y else 0 for y in range(H) for x in range(W)]
palette = [(0, 0, 0), (255, 0, 0), (0, 160, 0), (0, 0, 255), (250, 250, 0), (0, 200, 200),
           (120, 60, 30), (255, 255, 255)] + [(16 * i, 255 - 16 * i, 8 * i) for i in range(12)]
indices = [(x // 3 + y) % len(palette) for y in range(H) for x in range(W)]
indices16 = [i % 16 for i in indices]

expect_rgb = [argb(*p) for p in rgb]
expect_rgba = [argb(*p, a) for p, a in zip(rgb, alpha)]
expect_grey = [argb(g, g, g) for g in grey]
expect_bits = [argb(0, 0, 0) if b else argb(255, 255, 255) for b in bits]
expect_palette = [argb(*palette[i]) for i in indices]
expect_palette16 = [argb(*palette[i]) for i in indices16]


def image(mode, values):
    im = Image.new(mode, (W, H))
    im.putdata(values)
    return im


base = {}
image("RGB", rgb).save(path("base-rgb.tif"))
base["rgb"] = expect_rgb
rgba = Image.new("RGBA", (W, H))
rgba.putdata([p + (a,) for p, a in zip(rgb, alpha)])
rgba.save(path("base-rgba.tif"))
base["rgba"] = expect_rgba
image("L", grey).save(path("base-grey.tif"))
base["grey"] = expect_grey
# Mode "1" keeps 1 for white.
image("1", [0 if b else 255 for b in bits]).save(path("base-bits.tif"))
base["bits"] = expect_bits
pal = image("P", indices)
pal.putpalette([c for p in palette for c in p])
pal.save(path("base-palette.tif"))
base["palette"] = expect_palette
cmyk = [(255 - r, 255 - g, 255 - b, 0) for r, g, b in rgb]
image("CMYK", cmyk).save(path("base-cmyk.tif"))
base["cmyk"] = expect_rgb


def tiff(big, entries, data):
    """An uncompressed single-strip TIFF: entries are (tag, type, values)."""
    e = ">" if big else "<"
    sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8}
    fmt = {1: "B", 2: "B", 3: "H", 4: "I"}
    entries = sorted(entries + [(273, 4, [0]), (278, 3, [H]), (279, 4, [len(data)])])
    ifd = 8
    extra = ifd + 2 + 12 * len(entries) + 4
    blobs = b""
    out = []
    for tag, typ, values in entries:
        raw = b"".join(struct.pack(e + fmt[typ], v) for v in values)
        out.append([tag, typ, len(values), raw])
        if len(raw) > 4:
            blobs += raw + (b"\0" if len(raw) % 2 else b"")
    data_at = extra + len(blobs)
    at = extra
    body = struct.pack(e + "H", len(out))
    for item in out:
        tag, typ, count, raw = item
        if tag == 273:
            raw = struct.pack(e + "I", data_at)
        if len(raw) > 4:
            body += struct.pack(e + "HHI", tag, typ, count) + struct.pack(e + "I", at)
            at += len(raw) + (len(raw) % 2)
        else:
            body += struct.pack(e + "HHI", tag, typ, count) + raw.ljust(4, b"\0")
    body += b"\0\0\0\0"
    head = (b"MM\0*" if big else b"II*\0") + struct.pack(e + "I", ifd)
    return head + body + blobs + data


def pack(values, nbits):
    """Rows of samples packed most significant bit first, each row to a byte."""
    out = bytearray()
    per_row = len(values) // H
    for y in range(H):
        acc, n = 0, 0
        for v in values[y * per_row:(y + 1) * per_row]:
            acc = acc << nbits | v
            n += nbits
            while n >= 8:
                out.append((acc >> (n - 8)) & 0xFF)
                n -= 8
        if n:
            out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


common = [(256, 3, [W]), (257, 3, [H])]
# Four-bit grey stored WhiteIsZero.
grey4 = [g >> 4 for g in grey]
with open(path("base-grey4-wiz.tif"), "wb") as f:
    f.write(tiff(False, common + [(258, 3, [4]), (259, 3, [1]), (262, 3, [0]), (277, 3, [1])],
                 pack([15 - v for v in grey4], 4)))
base["grey4-wiz"] = [argb(v * 17, v * 17, v * 17) for v in grey4]
# A four-bit palette, big-endian.
cmap = [p[c] * 257 for c in range(3) for p in (palette[:16])]
with open(path("base-palette4.tif"), "wb") as f:
    f.write(tiff(True, common + [(258, 3, [4]), (259, 3, [1]), (262, 3, [3]), (277, 3, [1]),
                                 (320, 3, cmap)], pack(indices16, 4)))
base["palette4"] = expect_palette16
# Sixteen-bit RGB, big-endian.
with open(path("base-rgb16.tif"), "wb") as f:
    samples = [c * 257 for p in rgb for c in p]
    f.write(tiff(True, common + [(258, 3, [16, 16, 16]), (259, 3, [1]), (262, 3, [2]),
                                 (277, 3, [3])], struct.pack(">%dH" % len(samples), *samples)))
base["rgb16"] = expect_rgb

# ---- the variants: (name, source, tiffcp options) ----
variants = [
    ("rgb-none-strips", "rgb", ["-c", "none", "-r", "4"]),
    ("rgb-lzw-predictor", "rgb", ["-c", "lzw:2", "-r", "5"]),
    ("rgb-lzw-big", "rgb", ["-c", "lzw", "-B"]),
    ("rgb-packbits", "rgb", ["-c", "packbits", "-r", "3"]),
    ("rgb-deflate", "rgb", ["-c", "zip:2"]),
    ("rgb-tiles", "rgb", ["-c", "none", "-t", "-w", "16", "-l", "16"]),
    ("rgb-tiles-lzw-big", "rgb", ["-c", "lzw:2", "-t", "-w", "16", "-l", "16", "-B"]),
    ("rgb-planar", "rgb", ["-c", "lzw", "-p", "separate", "-r", "4"]),
    ("rgba-lzw", "rgba", ["-c", "lzw:2"]),
    ("grey-packbits-big", "grey", ["-c", "packbits", "-B", "-r", "2"]),
    ("grey-deflate-predictor", "grey", ["-c", "zip:2", "-r", "6"]),
    ("bits-none", "bits", ["-c", "none"]),
    ("bits-packbits", "bits", ["-c", "packbits", "-r", "4"]),
    ("palette-lzw", "palette", ["-c", "lzw", "-r", "7"]),
    ("cmyk-lzw", "cmyk", ["-c", "lzw"]),
    ("grey4-wiz-lzw", "grey4-wiz", ["-c", "lzw"]),
    ("palette4-packbits", "palette4", ["-c", "packbits", "-L"]),
    ("rgb16-lzw-predictor", "rgb16", ["-c", "lzw:2", "-r", "4"]),
]
made = []
for name, source, options in variants:
    subprocess.run(["tiffcp"] + options + [path("base-%s.tif" % source), path(name + ".tif")],
                   check=True)
    write_pixels(name, base[source])
    made.append(name + ".tif")
# CCITT modified Huffman, written by Pillow's libtiff.
image("1", [0 if b else 255 for b in bits]).save(path("bits-ccitt.tif"), compression="tiff_ccitt")
write_pixels("bits-ccitt", expect_bits)
for name in base:
    os.remove(path("base-%s.tif" % name))


# ---- BMPs ----
def bmp(nbits, rows, table=b"", compression=0, masks=b"", file_header=True, ppm=3780):
    """Rows bottom first, each already padded."""
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, nbits, compression, len(pixels), ppm, ppm,
                       len(table) // 4, 0)
    offset = 14 + 40 + len(masks) + len(table)
    head = struct.pack("<HIHHI", 0x4D42, offset + len(pixels), 0, 0, offset)
    return (head if file_header else b"") + info + masks + table + pixels


def padded(row):
    return row + b"\0" * (-len(row) % 4)


def packed_rows(values, nbits):
    per = len(values) // H
    rows = []
    for y in range(H):
        acc, n, out = 0, 0, bytearray()
        for v in values[y * per:(y + 1) * per]:
            acc = acc << nbits | v
            n += nbits
            while n >= 8:
                out.append((acc >> (n - 8)) & 0xFF)
                n -= 8
        if n:
            out.append((acc << (8 - n)) & 0xFF)
        rows.append(padded(bytes(out)))
    return rows[::-1]


def table_of(colours):
    return b"".join(bytes((b, g, r, 0)) for r, g, b in colours)


def rle(values, four):
    """Run-length lines bottom first: runs of equal pixels, an absolute run for the first
    pixels of odd lines, an end of line after each and the end of the bitmap at the last."""
    out = bytearray()
    for y in reversed(range(H)):
        line = values[y * W:(y + 1) * W]
        x = 0
        if y % 2 and W > 4:
            # Three pixels (an odd count, padded) as an absolute run.
            out += bytes((0, 3))
            if four:
                out += bytes((line[0] << 4 | line[1], line[2] << 4, 0, 0))[:2]
            else:
                out += bytes(line[:3]) + b"\0"
            x = 3
        while x < W:
            n = 1
            while x + n < W and line[x + n] == line[x] and n < 255:
                n += 1
            out += bytes((n, line[x] << 4 | line[x] if four else line[x]))
            x += n
        out += bytes((0, 1 if y == 0 else 0))
    return bytes(out)


bmps = {
    "bmp-1-bw": (bmp(1, packed_rows([1 - b for b in bits], 1),
                     table_of([(0, 0, 0), (255, 255, 255)])), expect_bits),
    "bmp-1-wb": (bmp(1, packed_rows(bits, 1), table_of([(255, 255, 255), (0, 0, 0)])),
                 expect_bits),
    "bmp-1-colours": (bmp(1, packed_rows(bits, 1), table_of([(255, 0, 0), (0, 0, 255)])),
                      [argb(0, 0, 255) if b else argb(255, 0, 0) for b in bits]),
    "bmp-4": (bmp(4, packed_rows(indices16, 4), table_of(palette[:16])), expect_palette16),
    "bmp-8": (bmp(8, packed_rows(indices, 8), table_of(palette)), expect_palette),
    "bmp-rle8": (bmp(8, [rle(indices, False)], table_of(palette), compression=1),
                 expect_palette),
    "bmp-rle4": (bmp(4, [rle(indices16, True)], table_of(palette[:16]), compression=2),
                 expect_palette16),
    "bmp-24": (bmp(24, [padded(b"".join(bytes((b, g, r)) for r, g, b in rgb[y * W:(y + 1) * W]))
                        for y in range(H)][::-1]), expect_rgb),
    "bmp-32": (bmp(32, [b"".join(bytes((b, g, r, 0)) for r, g, b in rgb[y * W:(y + 1) * W])
                        for y in range(H)][::-1]), expect_rgb),
}
# 16 bits: 5-5-5 without masks, 5-6-5 with them.
p555 = [(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) for r, g, b in rgb]
bmps["bmp-16-555"] = (bmp(16, [padded(struct.pack("<%dH" % W, *p555[y * W:(y + 1) * W]))
                               for y in range(H)][::-1]),
                      [argb((r >> 3) << 3, (g >> 3) << 3, (b >> 3) << 3) for r, g, b in rgb])
p565 = [(r >> 3) << 11 | (g >> 2) << 5 | (b >> 3) for r, g, b in rgb]
bmps["bmp-16-565"] = (bmp(16, [padded(struct.pack("<%dH" % W, *p565[y * W:(y + 1) * W]))
                               for y in range(H)][::-1], compression=3,
                          masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
                      [argb((r >> 3) << 3, (g >> 2) << 2, (b >> 3) << 3) for r, g, b in rgb])
for name, (data, expected) in bmps.items():
    with open(path(name + ".bmp"), "wb") as f:
        f.write(data)
    write_pixels(name, expected)
