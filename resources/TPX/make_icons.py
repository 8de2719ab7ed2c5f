#!/usr/bin/env python3
"""Writes the list icons of the font kinds (icons/*.png, 16 x 16) from the pixel maps below.

Run from this folder; the PNG files it writes are kept in the repository. Each map row is one
line of pixels: '.' is clear, the other letters are colours of PALETTE.
"""
import struct
import zlib

PALETTE = {
    'k': (0x1F, 0x3A, 0x7A, 0xFF),  # the front letter of TrueType
    'g': (0x8C, 0x8C, 0x8C, 0xFF),  # the letter behind it
    'o': (0x14, 0x6B, 0x3A, 0xFF),  # OpenType
    'r': (0xB0, 0x20, 0x20, 0xFF),  # Type 1
}

ICONS = {
    # Two letters T, one behind the other.
    'truetype.png': [
        '................',
        '.ggggggggg......',
        '.ggggggggg......',
        '.....g..........',
        '.....g..........',
        '.....kkkkkkkkkk.',
        '.....kkkkkkkkkk.',
        '.....g...kk.....',
        '.....g...kk.....',
        '.....g...kk.....',
        '.........kk.....',
        '.........kk.....',
        '.........kk.....',
        '.........kk.....',
        '.........kk.....',
        '................',
    ],
    # A letter O.
    'opentype.png': [
        '................',
        '.....oooooo.....',
        '....oooooooo....',
        '...ooo....ooo...',
        '..ooo......ooo..',
        '..oo........oo..',
        '..oo........oo..',
        '..oo........oo..',
        '..oo........oo..',
        '..oo........oo..',
        '..oo........oo..',
        '..ooo......ooo..',
        '...ooo....ooo...',
        '....oooooooo....',
        '.....oooooo.....',
        '................',
    ],
    # A letter a.
    'type1.png': [
        '................',
        '................',
        '................',
        '....rrrrrrr.....',
        '...rrrrrrrrr....',
        '..........rrr...',
        '..........rrr...',
        '....rrrrrrrrr...',
        '..rrrrrrrrrrr...',
        '..rrr.....rrr...',
        '..rrr.....rrr...',
        '..rrr....rrrr...',
        '...rrrrrrrrrrr..',
        '....rrrrr..rrr..',
        '................',
        '................',
    ],
}


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)


def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b''
    for row in rows:
        assert len(row) == width
        raw += b'\0' + b''.join(bytes(PALETTE.get(c, (0, 0, 0, 0))) for c in row)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


for name, rows in ICONS.items():
    with open('icons/' + name, 'wb') as out:
        out.write(png(rows))
