#!/usr/bin/python3
# Prints what fontTools reads from a font's tables, one value a line, for the sfnt table tests:
#   glyphs N | upem U | hmtx GID ADVANCE LSB | cmap CODE GID | name ID HEX-UTF-8 |
#   os2 FIELD VALUE | hhea FIELD VALUE | kern LEFT RIGHT VALUE |
#   applekern HEX (the classic 'kern' table written by fontTools in the Apple form)
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
order = font.getGlyphOrder()
gid = {name: i for i, name in enumerate(order)}
out = ["glyphs %d" % font["maxp"].numGlyphs, "upem %d" % font["head"].unitsPerEm]
hmtx = font["hmtx"]
for i, name in enumerate(order):
    advance, lsb = hmtx[name]
    out.append("hmtx %d %d %d" % (i, advance, lsb))
for code, name in sorted(font.getBestCmap().items()):
    out.append("cmap %d %d" % (code, gid[name]))
for name_id in (1, 2, 4, 6):
    text = font["name"].getDebugName(name_id)
    if text is not None:
        out.append("name %d %s" % (name_id, text.encode("utf-8").hex()))
os2 = font["OS/2"]
for field in ("version", "xAvgCharWidth", "usWeightClass", "usWidthClass", "fsType",
              "ySubscriptXSize", "ySubscriptYSize", "ySubscriptXOffset", "ySubscriptYOffset",
              "ySuperscriptXSize", "ySuperscriptYSize", "ySuperscriptXOffset",
              "ySuperscriptYOffset", "yStrikeoutSize", "yStrikeoutPosition", "sFamilyClass",
              "ulUnicodeRange1", "ulUnicodeRange2", "ulUnicodeRange3", "ulUnicodeRange4",
              "fsSelection", "usFirstCharIndex", "usLastCharIndex", "sTypoAscender",
              "sTypoDescender", "sTypoLineGap", "usWinAscent", "usWinDescent",
              "ulCodePageRange1", "ulCodePageRange2", "sxHeight", "sCapHeight", "usDefaultChar",
              "usBreakChar", "usMaxContext"):
    if hasattr(os2, field):
        out.append("os2 %s %d" % (field, getattr(os2, field)))
hhea = font["hhea"]
for field in ("ascent", "descent", "lineGap", "advanceWidthMax", "minLeftSideBearing",
              "minRightSideBearing", "xMaxExtent", "numberOfHMetrics"):
    out.append("hhea %s %d" % (field, getattr(hhea, field)))
if "kern" in font and font["kern"].version == 0:
    for (left, right), value in font["kern"].kernTables[0].kernTable.items():
        out.append("kern %d %d %d" % (gid[left], gid[right], value))
    kern = font["kern"]
    kern.version = 1.0
    for subtable in kern.kernTables:
        subtable.apple = True
        subtable.coverage = 0
        subtable.tupleIndex = 0
    out.append("applekern " + kern.compile(font).hex())
print("\n".join(out))
