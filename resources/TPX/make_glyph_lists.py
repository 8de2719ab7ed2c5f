#!/usr/bin/python3
# Writes the glyph lists that the typography module reads beside its resources, from the lists
# that fontTools.agl carries (Debian's python3-fonttools):
#   make_glyph_lists.py agl <file>        the Adobe Glyph List 2.0: "name;XXXX[ XXXX...]" lines
#   make_glyph_lists.py newfonts <file>   the Adobe Glyph List For New Fonts: "XXXX;name;text"
#   make_glyph_lists.py zapf <file>       the ITC Zapf Dingbats Glyph List: "name;XXXX" lines
# The comment lines ("#") of the published texts are kept.
import sys

from fontTools import agl


def zapf_text():
    lines = ["# ITC Zapf Dingbats Glyph List, made from fontTools.agl",
             "# Format: two semicolon-delimited fields: glyph name; Unicode value"]
    for number, char in enumerate(agl._AGL_ZAPF_DINGBATS):
        if char != " ":
            lines.append("a%d;%04X" % (number, ord(char)))
    return "\n".join(lines) + "\n"


def main():
    kind, out = sys.argv[1], sys.argv[2]
    text = {"agl": lambda: agl._aglText, "newfonts": lambda: agl._aglfnText,
            "zapf": zapf_text}[kind]()
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


main()
