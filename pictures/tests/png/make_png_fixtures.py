#!/usr/bin/env python3
"""Writes the PNG bitmap tests' pictures into a folder: NAME.png, and NAME.raw holding the rows
the bitmap must deliver (samples packed as in the file, 16-bit samples low byte first, a
transparent colour turned into an alpha sample). The pictures are written here byte by byte, so
that every colour type, depth and chunk is exactly as asked; Pillow then reads each 8-bit one
and must find the same pixels.

usage: make_png_fixtures.py FOLDER
"""
import os
import struct
import sys
import zlib

W, H = 13, 11  # odd sizes: partial bytes at row ends and short interlace passes
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))


def pack_row(pixels, depth):
    """pixels: list of sample tuples; big-endian file packing."""
    samples = [s for p in pixels for s in p]
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b''.join(struct.pack('>H', s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def image_data(pixels, depth, interlace):
    raw = bytearray()
    if not interlace:
        for row in pixels:
            raw += b'\0' + pack_row(row, depth)
    else:
        for xs, ys, dx, dy in ADAM7:
            if xs >= W or ys >= H:
                continue
            for y in range(ys, H, dy):
                raw += b'\0' + pack_row([pixels[y][x] for x in range(xs, W, dx)], depth)
    return zlib.compress(bytes(raw), 9)


def png(colour, depth, pixels, interlace=0, extra=b''):
    header = struct.pack('>IIBBBBB', W, H, depth, colour, 0, 0, interlace)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + extra +
            chunk(b'IDAT', image_data(pixels, depth, interlace)) + chunk(b'IEND', b''))


def expected(pixels, depth):
    """Our rows: file packing, 16-bit samples swapped."""
    out = bytearray()
    for row in pixels:
        packed = pack_row(row, depth)
        if depth == 16:
            packed = b''.join(packed[i + 1:i + 2] + packed[i:i + 1] for i in range(0, len(packed), 2))
        out += packed
    return bytes(out)


def samples(colour, depth):
    top = (1 << depth) - 1
    n = CHANNELS[colour]
    return [[tuple((x * 7 + y * 13 + c * 5 + x * y) * 2654435761 % (top + 1) for c in range(n))
             for x in range(W)] for y in range(H)]


def write(folder, name, data, rows):
    with open(os.path.join(folder, name + '.png'), 'wb') as f:
        f.write(data)
    with open(os.path.join(folder, name + '.raw'), 'wb') as f:
        f.write(rows)




def palette(count):
    return b''.join(bytes((i * 37 % 256, i * 91 % 256, (i * 53 + 7) % 256)) for i in range(count))


def icc_profile():
    """A display profile that libpng accepts: header, a table of one tag, the tag's data."""
    data = b'vorlano test profile'.ljust(32, b'\0')
    tail = struct.pack('>4sII', b'desc', 128 + 4 + 12, len(data)) + data
    size = 128 + 4 + len(tail)
    header = struct.pack('>I4sI4s4s4s12s4s4s4sI4s8sI12s4s16s28s', size, b'none', 0x02100000,
                         b'mntr', b'RGB ', b'XYZ ', bytes(12), b'acsp', b'APPL', b'none', 0,
                         b'none', bytes(8), 0, struct.pack('>iii', 0xF6D6, 0x10000, 0xD32D),
                         b'none', bytes(16), bytes(28))
    assert len(header) == 128
    return header + struct.pack('>I', 1) + tail


ICC = icc_profile()


def main(folder):
    allowed = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
    names = {0: 'gray', 2: 'rgb', 3: 'palette', 4: 'grayalpha', 6: 'rgba'}
    made = []
    for colour, depths in allowed.items():
        for depth in depths:
            pixels = samples(colour, depth)
            extra = chunk(b'PLTE', palette(1 << depth)) if colour == 3 else b''
            for interlace in (0, 1):
                name = '%s%d%s' % (names[colour], depth, 'i' if interlace else '')
                write(folder, name, png(colour, depth, pixels, interlace, extra),
                      expected(pixels, depth))
                made.append((name, colour, depth))
    # A transparent colour: gray and RGB gain an alpha sample (255, or 0 where it matches).
    for colour, name in ((0, 'graytrns'), (2, 'rgbtrns')):
        pixels = samples(colour, 8)
        key = pixels[1][2]
        trns = b''.join(struct.pack('>H', s) for s in key)
        rows = [[p + ((0,) if p == key else (255,)) for p in row] for row in pixels]
        write(folder, name, png(colour, 8, pixels, 0, chunk(b'tRNS', trns)), expected(rows, 8))
    # A palette of 16 entries, alpha for the first 5 only; pHYs of 2835 per metre; an iCCP.
    pixels = samples(3, 4)
    write(folder, 'palettetrns',
          png(3, 4, pixels, 0, chunk(b'PLTE', palette(16)) + chunk(b'tRNS', bytes([0, 50, 100, 150, 200]))),
          expected(pixels, 4))
    # A palette longer than a 4-bit index can reach.
    write(folder, 'palette4long', png(3, 4, pixels, 0, chunk(b'PLTE', palette(20))),
          expected(pixels, 4))
    pixels = samples(2, 8)
    phys = chunk(b'pHYs', struct.pack('>IIB', 2835, 2835, 1))
    icc = chunk(b'iCCP', b'test\0\0' + zlib.compress(ICC))
    write(folder, 'rgbphys', png(2, 8, pixels, 0, phys + icc), expected(pixels, 8))
    with open(os.path.join(folder, 'profile.icc'), 'wb') as f:
        f.write(ICC)

    # Pillow must read the 8-bit pictures as we expect them.
    try:
        from PIL import Image
    except ImportError:
        print('Pillow absent: cross-check skipped')
        return
    modes = {0: 'L', 2: 'RGB', 3: 'P', 4: 'LA', 6: 'RGBA'}
    for name, colour, depth in made:
        if depth != 8:
            continue
        with Image.open(os.path.join(folder, name + '.png')) as im:
            assert im.mode == modes[colour], (name, im.mode)
            with open(os.path.join(folder, name + '.raw'), 'rb') as f:
                assert im.tobytes() == f.read(), name
    print('fixtures made and checked by Pillow')


if __name__ == '__main__':
    main(sys.argv[1])
