#!/usr/bin/env python3
"""Makes the small probe fonts of the font tests and the font fuzz seeds.

    make_probe_fonts.py <folder>

writes VorlanoProbe.ttf (TrueType, a 'kern' table), VorlanoProbe.ttc (a collection of it and
a bold face), and VorlanoProbeOne.pfb, .pfa and .t1 (one Type 1 font in the three forms).
Needs python3-fonttools."""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.misc import eexec
from fontTools.misc.psCharStrings import T1CharString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
from fontTools.ttLib.ttCollection import TTCollection

# Glyph name, character, advance and outline (a closed polygon).
GLYPHS = [
    ('.notdef', None, 500, [(50, 0), (450, 0), (450, 700), (50, 700)]),
    ('space', 0x20, 250, []),
    ('A', 0x41, 600, [(20, 0), (300, 700), (580, 0)]),
    ('V', 0x56, 620, [(20, 700), (310, 0), (600, 700)]),
]


def truetype(family, style, weight):
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([g[0] for g in GLYPHS])
    builder.setupCharacterMap({g[1]: g[0] for g in GLYPHS if g[1]})
    glyphs = {}
    for name, _, _, points in GLYPHS:
        pen = TTGlyphPen(None)
        if points:
            pen.moveTo(points[0])
            for p in points[1:]:
                pen.lineTo(p)
            pen.closePath()
        glyphs[name] = pen.glyph()
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({g[0]: (g[2], 0) for g in GLYPHS})
    builder.setupHorizontalHeader(ascent=800, descent=-200, lineGap=90)
    builder.setupNameTable({'familyName': family, 'styleName': style,
                            'psName': (family + '-' + style).replace(' ', '')})
    builder.setupOS2(usWinAscent=850, usWinDescent=250, sTypoAscender=800, sTypoDescender=-200,
                     usWeightClass=weight, xAvgCharWidth=480,
                     fsSelection=0x20 if weight >= 700 else 0x40)
    builder.setupPost()
    builder.updateHead(macStyle=1 if weight >= 700 else 0)
    kern = newTable('kern')
    kern.version = 0
    subtable = KernTable_format_0()
    subtable.version, subtable.coverage, subtable.format = 0, 1, 0
    subtable.kernTable = {('A', 'V'): -80, ('V', 'A'): -70}
    kern.kernTables = [subtable]
    builder.font['kern'] = kern
    return builder.font


def type1_parts():
    """The clear text, the encrypted section and the trailer of a Type 1 font."""
    text = (
        '%!PS-AdobeFont-1.0: VorlanoProbeOne 001.000\n'
        '11 dict begin\n'
        '/FontInfo 5 dict dup begin\n'
        '/FullName (Vorlano Probe One) readonly def\n'
        '/FamilyName (Vorlano Probe One) readonly def\n'
        '/Weight (Regular) readonly def\n'
        '/ItalicAngle 0 def\n'
        '/isFixedPitch false def\n'
        'end readonly def\n'
        '/FontName /VorlanoProbeOne def\n'
        '/Encoding StandardEncoding def\n'
        '/PaintType 0 def\n'
        '/FontType 1 def\n'
        '/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n'
        '/FontBBox {20 0 600 700} readonly def\n'
        'currentdict end\n'
        'currentfile eexec\n').encode('ascii')
    strings = []
    for name, _, advance, points in GLYPHS:
        program = [0, advance, 'hsbw']
        if points:
            x, y = points[0]
            program += [x, y, 'rmoveto']
            for nx, ny in points[1:]:
                program += [nx - x, ny - y, 'rlineto']
                x, y = nx, ny
            program += ['closepath']
        program += ['endchar']
        charstring = T1CharString(program=program)
        charstring.compile()
        encrypted, _ = eexec.encrypt(b'\0\0\0\0' + charstring.bytecode, 4330)
        strings.append(b'/%s %d RD ' % (name.encode('ascii'), len(encrypted)) + encrypted + b' ND\n')
    private = (
        b'dup /Private 8 dict dup begin\n'
        b'/RD {string currentfile exch readstring pop} executeonly def\n'
        b'/ND {noaccess def} executeonly def\n'
        b'/NP {noaccess put} executeonly def\n'
        b'/BlueValues [] def\n'
        b'/MinFeature {16 16} def\n'
        b'/password 5839 def\n'
        b'2 index /CharStrings %d dict dup begin\n' % len(GLYPHS)
        + b''.join(strings)
        + b'end\nend\nreadonly put\nnoaccess put\n'
        b'dup /FontName get exch definefont pop\n'
        b'mark currentfile closefile\n')
    section, _ = eexec.encrypt(b'\x17\x2b\x3a\x4c' + private, 55665)
    trailer = (('0' * 64 + '\n') * 8 + 'cleartomark\n').encode('ascii')
    return text, section, trailer


def segment(kind, data):
    return bytes([0x80, kind]) + len(data).to_bytes(4, 'little') + data


def main():
    folder = sys.argv[1]
    regular = truetype('Vorlano Probe', 'Regular', 400)
    regular.save(os.path.join(folder, 'VorlanoProbe.ttf'))
    collection = TTCollection()
    collection.fonts = [truetype('Vorlano Probe', 'Regular', 400), truetype('Vorlano Probe', 'Bold', 700)]
    collection.save(os.path.join(folder, 'VorlanoProbe.ttc'))
    text, section, trailer = type1_parts()
    with open(os.path.join(folder, 'VorlanoProbeOne.pfb'), 'wb') as out:
        out.write(segment(1, text) + segment(2, section) + segment(1, trailer) + b'\x80\x03')
    with open(os.path.join(folder, 'VorlanoProbeOne.t1'), 'wb') as out:
        out.write(text + section + trailer)
    hexed = section.hex().upper()
    lines = ''.join(hexed[i:i + 64] + '\n' for i in range(0, len(hexed), 64)).encode('ascii')
    with open(os.path.join(folder, 'VorlanoProbeOne.pfa'), 'wb') as out:
        out.write(text + lines + trailer)


if __name__ == '__main__':
    main()
