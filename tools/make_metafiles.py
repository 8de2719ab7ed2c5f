#!/usr/bin/python3
"""Writes small Windows metafiles that use most record kinds: the seeds of the metafile fuzz
target (fuzz/corpus/wmf) and files to place as pictures by hand.
    tools/make_metafiles.py <folder>"""
import os
import struct
import sys


def old_record(function, *words):
    return struct.pack('<IH', 3 + len(words), function) + b''.join(
        struct.pack('<h' if w < 0 else '<H', w) for w in words)


def old_metafile(records, placeable=None):
    body = b''.join(records) + old_record(0)
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, 9 + len(body) // 2, 8, 16, 0)
    front = b''
    if placeable:
        left, top, right, bottom, units = placeable
        front = struct.pack('<IHhhhhHIH', 0x9AC6CDD7, 0, left, top, right, bottom, units, 0, 0)
    return front + header + body


def colour(c):
    return (c & 0xFFFF, c >> 16)


def emf_record(kind, *words, raw=b''):
    body = b''.join(struct.pack('<i' if w < 0 else '<I', w) for w in words) + raw
    body += b'\0' * (-len(body) % 4)
    return struct.pack('<II', kind, 8 + len(body)) + body


def emf(bounds, frame, records):
    body = b''.join(records) + emf_record(14, 0, 16, 20)
    header = struct.pack('<II4i4iIIIIHHIII2i2i', 1, 88, *bounds, *frame, 0x464D4520, 0x10000,
                         88 + len(body), len(records) + 2, 8, 0, 0, 0, 0, 1024, 768, 320, 240)
    return header + body


def shorts(*values):
    return struct.pack('<%dh' % len(values), *values)


def floats(*values):
    return struct.pack('<%df' % len(values), *values)


def placeable_wmf():
    return old_metafile([
        old_record(0x020B, 0, 0), old_record(0x020C, 1000, 1000),
        old_record(0x02FA, 0, 20, 0, *colour(0x000080)),          # pen
        old_record(0x02FC, 0, *colour(0x00C0FF), 0),              # brush
        old_record(0x02FC, 2, *colour(0x008000), 5),              # hatched brush
        old_record(0x012D, 0), old_record(0x012D, 1),
        old_record(0x041B, 400, 450, 100, 100),                   # rectangle
        old_record(0x012D, 2),
        old_record(0x0418, 900, 950, 500, 550),                   # ellipse
        old_record(0x0324, 3, 600, 100, 900, 100, 750, 400),      # polygon
        old_record(0x0817, 900, 100, 600, 400, 950, 450, 550, 50), # arc
        old_record(0x081A, 900, 100, 600, 400, 950, 450, 550, 50), # pie
        old_record(0x001E), old_record(0x0416, 800, 400, 500, 100), old_record(0x0127, 0xFFFF),
        old_record(0x0214, 950, 50), old_record(0x0213, 50, 950),
        old_record(0x0521, 5, *struct.unpack('<3H', b'Text\0\0'), 980, 60),
    ], placeable=(0, 0, 1000, 1000, 1440))


def plain_wmf():
    return old_metafile([
        old_record(0x0103, 8), old_record(0x020C, 100, 200), old_record(0x020E, 50, 100),
        old_record(0x02FC, 0, *colour(0x0000FF), 0), old_record(0x012D, 0),
        old_record(0x0538, 2, 4, 4, *shorts(10, 10, 90, 10, 90, 90, 10, 90),
                   *shorts(30, 30, 70, 30, 70, 70, 30, 70)),
        old_record(0x0106, 2), old_record(0x061C, 20, 20, 80, 180, 10, 10),
        old_record(0x06FF, 0, 0, 0, 0, 30, 13, 0, 20, 20, 60, 60),
        old_record(0x012C, 0), old_record(0x0104, 4), old_record(0x041B, 95, 195, 5, 5),
    ])


def shapes_emf():
    path = [emf_record(59), emf_record(27, 100, 100)] + [emf_record(54, x, y) for x, y in
                                                           ((300, 100), (300, 300), (100, 300))]
    return emf((0, 0, 999, 999), (0, 0, 10000, 10000), [
        emf_record(39, 1, 0, 0x0000FF, 0), emf_record(37, 1),
        emf_record(38, 2, 0, 5, 0, 0x00FF00), emf_record(37, 2),
        emf_record(43, 50, 50, 400, 400), emf_record(42, 500, 50, 950, 400),
        emf_record(86, 0, 0, 0, 0, 3, raw=shorts(100, 500, 400, 500, 250, 900)),
        emf_record(91, 0, 0, 0, 0, 2, 8, 4, 4,
                   raw=shorts(500, 500, 900, 500, 900, 900, 500, 900,
                              600, 600, 800, 600, 800, 800, 600, 800)),
        emf_record(85, 0, 0, 0, 0, 4, raw=shorts(50, 950, 300, 600, 600, 999, 950, 950)),
        emf_record(37, 0x80000005), emf_record(33),
        emf_record(30, 0, 0, 500, 500),
        emf_record(36, raw=floats(1, 0.2, 0, 1, 10, 0) + struct.pack('<I', 2)),
    ] + path + [emf_record(60), emf_record(64, 0, 0, 0, 0), emf_record(34, -1),
                emf_record(82, 3, raw=struct.pack('<5i8B', -40, 0, 0, 0, 700, 1, 0, 0, 0, 0, 0,
                                                  0, 0) + 'Arial'.encode('utf-16-le').ljust(64, b'\0')
                                                  + b'\0' * 256),
                emf_record(37, 3),
                # A 2 x 2 24-bit bitmap stretched over (600, 600, 900, 900).
                emf_record(81, 0, 0, 0, 0, 600, 600, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020,
                           300, 300, raw=struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 24, 0, 16, 0,
                                                     0, 0, 0) +
                           bytes([255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0])),
                emf_record(84, 0, 0, 0, 0, 1, *struct.unpack('<2I', floats(1, 1)),
                           100, 980, 5, 76, 0, 0, 0, 0, 0, 0, raw='Hello'.encode('utf-16-le'))])


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    os.makedirs(folder, exist_ok=True)
    for name, data in (('placeable.wmf', placeable_wmf()), ('plain.wmf', plain_wmf()),
                       ('shapes.emf', shapes_emf())):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


main()
