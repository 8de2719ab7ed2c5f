# Writes the charstrings of a Type 1 (.t1) or CFF (.otf) font as fontTools reads them, for the
# charstring decoder tests: "format 1|2", "widths <default> <nominal>", "subr <i> <hex>",
# "gsubr <i> <hex>", "glyph <name> <hex>" and "encoding <code> <name>" lines (the standard
# encoding, for accented characters).
import sys

from fontTools.encodings.StandardEncoding import StandardEncoding


def hexof(b):
    return b.hex() or "-"


def main(path):
    out = []
    if path.endswith(".t1"):
        from fontTools import t1Lib

        font = t1Lib.T1Font(path)
        font.parse()
        out.append("format 1")
        out.append("widths 0 0")
        for i, s in enumerate(font.font["Private"]["Subrs"]):
            s.compile()
            out.append("subr %d %s" % (i, hexof(s.bytecode)))
        for name, c in font.font["CharStrings"].items():
            c.compile()
            out.append("glyph %s %s" % (name, hexof(c.bytecode)))
    else:
        from fontTools.ttLib import TTFont

        cff = TTFont(path)["CFF "].cff
        top = cff[cff.fontNames[0]]
        priv = top.Private
        out.append("format 2")
        out.append("widths %s %s" % (getattr(priv, "defaultWidthX", 0), getattr(priv, "nominalWidthX", 0)))
        for i, s in enumerate(getattr(priv, "Subrs", []) or []):
            s.compile()
            out.append("subr %d %s" % (i, hexof(s.bytecode)))
        for i, s in enumerate(cff.GlobalSubrs):
            s.compile()
            out.append("gsubr %d %s" % (i, hexof(s.bytecode)))
        for name in top.charset:
            c = top.CharStrings[name]
            c.compile()
            out.append("glyph %s %s" % (name, hexof(c.bytecode)))
    for code, name in enumerate(StandardEncoding):
        if name != ".notdef":
            out.append("encoding %d %s" % (code, name))
    print("\n".join(out))


main(sys.argv[1])
