"""Writes COUNT small TrueType fonts (a few glyphs each, family "Small NNNN") into FOLDER with
fontTools' fontBuilder, for the font-cache benchmark."""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


def make(path, number):
    names = [".notdef", "space", "A", "B", "C"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x20: "space", 0x41: "A", 0x42: "B", 0x43: "C"})
    glyphs = {name: box() for name in names}
    glyphs["space"] = TTGlyphPen(None).glyph()
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (600, 100) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    family = "Small %04d" % number
    builder.setupNameTable({"familyName": family, "styleName": "Regular",
                            "uniqueFontIdentifier": family, "fullName": family,
                            "psName": "Small%04d" % number})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                     xAvgCharWidth=600)
    builder.setupPost()
    builder.save(path)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    for number in range(count):
        make("%s/small%04d.ttf" % (folder, number), number)


if __name__ == "__main__":
    main()
