#!/usr/bin/python3
"""An RTF file whose characters are not all Western, opened as a new user opens it: vorlano
started with tests/data/rtfio/characters.rtf, whose header names the Cyrillic code page, with a
line in the Symbol font (Greek letters and a radical) and one in a Japanese font (a double-byte
character set). The window shows the three lines in their own letters, with no question asked
on the way, and its text is compared with a reference picture within a tolerance.

    rtf_characters_test.py PROGRAM OUTPUT-FOLDER [--make-reference]

Screenshots go into OUTPUT-FOLDER; --make-reference writes the reference
(tests/data/rtfio/characters_text.png) from this run instead of comparing."""

import os
import shutil
import sys

from main_road_test import ROOT, run_walk
from word97_pages_test import compare_with_reference, window_box

DOCUMENT = os.path.join(ROOT, "tests", "data", "rtfio", "characters.rtf")
REFERENCE = os.path.join(ROOT, "tests", "data", "rtfio", "characters_text.png")
# The part of the window that holds the three lines, from its top-left corner: the text is all
# that is compared, so that letters drawn wrong stand out against the window's own parts.
TEXT_BOX = (120, 125, 300, 190)


def walk(road, make_reference):
    road.begin("start with the document")
    road.start_server()
    shutil.copy(DOCUMENT, road.documents)
    road.start(os.path.join(road.documents, os.path.basename(DOCUMENT)))
    picture = road.wait(lambda: (lambda p: p if road.front_window(p) else None)(
        road.shot("window")), "the document window 'characters: Layout 1'")
    _, top, x1 = road.front_window(picture)
    background = picture.getpixel((min(x1 + 300, picture.width - 20), top + 200))

    # The window painted whole: two pictures agree.
    def settled():
        first = window_box(road, road.shot("window"), background)
        road.tool("sleep", "0.5")
        second = window_box(road, road.shot("window"), background)
        return second if first and first == second else None

    box = road.wait(settled, "the document window painted whole")
    road.tool("sleep", "2")
    picture = road.shot("opened")
    # The document's window is the front one: no alert or question stands before it.
    road.check(road.front_window(picture) and road.front_window(picture)[1] == box[1],
               "the document's window in front, no question asked")
    left, top = box[0], box[1]
    text = picture.crop((left + TEXT_BOX[0], top + TEXT_BOX[1], left + TEXT_BOX[2],
                         top + TEXT_BOX[3]))
    text.save(os.path.join(road.output, "text.png"))
    if make_reference:
        text.convert("L").save(REFERENCE, optimize=True)
        return
    compare_with_reference(road, text, REFERENCE, "rtf characters")


def main():
    return run_walk(__doc__, "rtf characters", walk)


if __name__ == "__main__":
    sys.exit(main())
