#!/usr/bin/env python3
"""Writes what python3-fonttools reads of one face, for the font tests to compare with.

    font_facts.py <font file> <face index> <text> <folder>

writes <folder>/tables/<tag as 8 hex digits> with each table's bytes, and <folder>/facts.txt
with lines: "format <sfnt version, 8 hex digits>", "<measure> <value>", "advance <character>
<glyph> <advance>" for each character of the text, "kern <left> <right> <value>" for the
horizontal pairs of the 'kern' table (glyph indexes), and "point <x> <y>" for the TrueType
points of the text's first character."""
import os
import sys

from fontTools.misc.textTools import tobytes
from fontTools.ttLib import TTFont


def main():
    path, index, text, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    font = TTFont(path, fontNumber=index, lazy=True)
    os.makedirs(os.path.join(folder, 'tables'), exist_ok=True)
    for tag in font.reader.keys():
        name = ''.join('%02X' % ord(c) for c in tag)
        with open(os.path.join(folder, 'tables', name), 'wb') as out:
            out.write(font.reader[tag])
    lines = ['format %08X' % int.from_bytes(tobytes(font.reader.sfntVersion, encoding='latin-1'), 'big')]
    os2, hhea = font['OS/2'], font['hhea']
    lines += ['unitsPerEm %d' % font['head'].unitsPerEm, 'winAscent %d' % os2.usWinAscent,
              'winDescent %d' % os2.usWinDescent, 'hheaAscender %d' % hhea.ascent,
              'hheaDescender %d' % hhea.descent, 'lineGap %d' % hhea.lineGap,
              'averageWidth %d' % os2.xAvgCharWidth]
    cmap = font.getBestCmap()
    metrics = font['hmtx'].metrics
    for character in text:
        name = cmap[ord(character)]
        lines.append('advance %d %d %d' % (ord(character), font.getGlyphID(name), metrics[name][0]))
    if 'kern' in font:
        for subtable in font['kern'].kernTables:
            if subtable.format != 0 or not subtable.coverage & 1:
                continue
            for (left, right), value in subtable.kernTable.items():
                lines.append('kern %d %d %d' % (font.getGlyphID(left), font.getGlyphID(right), value))
    if 'glyf' in font:
        glyph = font['glyf'][cmap[ord(text[0])]]
        coordinates, _, _ = glyph.getCoordinates(font['glyf'])
        lines += ['point %d %d' % (x, y) for x, y in coordinates]
    with open(os.path.join(folder, 'facts.txt'), 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
