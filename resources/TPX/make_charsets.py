#!/usr/bin/python3
# Prints the character-set resources of TPX.vrs, made from the glyph names of its string list
# 21501 (TPX.vrs, given as the argument) and fontTools (Debian's python3-fonttools):
#   'Str#' 21502  the further glyph names, which the charsets number from 501 on;
#   'PsNa' 21523  the Windows code page 1252 for the codes 32 to 255 (0 where it has no glyph);
#   'PsNa' 21533  the Adobe standard Latin glyph set: StandardEncoding's 149 glyphs first, then
#                 those of ISOLatin1 and the other accented letters (228 in all);
#   'PsNa' 21550  the 258 standard Macintosh glyph names in their order, which 'post' tables
#                 of formats 1, 2 and 2.5 number their glyph names by.
import codecs
import re
import sys

from fontTools import agl
from fontTools.cffLib import cffISOAdobeStrings
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder

text = open(sys.argv[1], encoding="utf-8").read()
block = text.split("resource 'Str#' 21501\n", 1)[1].split("\nend\n", 1)[0]
listed = re.findall(r'"([^"]*)"', block)
further = []


def number(name):
    if name in listed:
        return listed.index(name) + 1
    if name not in further:
        further.append(name)
    return 500 + further.index(name) + 1


def glyph_of(byte):
    try:
        char = codecs.decode(bytes([byte]), "cp1252")
    except UnicodeDecodeError:
        return 0
    return number(agl.UV2AGL[ord(char)]) if ord(char) in agl.UV2AGL else 0


cp1252 = [glyph_of(b) for b in range(32, 256)]
latin = [number(n) for n in cffISOAdobeStrings[1:]]
macintosh = [number(n) for n in standardGlyphOrder]


def rows(values):
    return ["  u16 " + " ".join(str(v) for v in values[i:i + 16]) for i in range(0, len(values), 16)]


out = ["# The glyph names past list 21501 that the charsets name: entry 500 + n is string n.",
       "resource 'Str#' 21502"] + ['  "%s"' % n for n in further] + ["end", "",
       "# Windows code page 1252 from code 32 (0 where the code page has no character).",
       "resource 'PsNa' 21523", "  i16 %d" % len(cp1252)] + rows(cp1252) + ["end", "",
       "# The standard Latin glyph set: StandardEncoding's 149 glyphs, then the others.",
       "resource 'PsNa' 21533", "  i16 %d" % len(latin)] + rows(latin) + ["end", "",
       "# The standard Macintosh glyph order of 'post' tables (258 names).",
       "resource 'PsNa' 21550", "  i16 %d" % len(macintosh)] + rows(macintosh) + ["end"]
print("\n".join(out))
