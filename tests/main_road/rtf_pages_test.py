#!/usr/bin/python3
"""An RTF file with a picture, bold words and a footnote, opened as a new user opens it: vorlano
started with its new document, File > Open and the file dialog given the path of
tests/data/rtfio/picture_note.rtf; the new document's window shows its first page with the text,
the picture and the footnote. The window is compared with a reference picture within a
tolerance.

    rtf_pages_test.py PROGRAM OUTPUT-FOLDER [--make-reference]

Screenshots go into OUTPUT-FOLDER; --make-reference writes the reference
(tests/data/rtfio/picture_note_page.png) from this run instead of comparing."""

import os
import shutil
import sys

from main_road_test import ROOT, run_walk
from word97_pages_test import compare_with_reference, window_box

DOCUMENT = os.path.join(ROOT, "tests", "data", "rtfio", "picture_note.rtf")
REFERENCE = os.path.join(ROOT, "tests", "data", "rtfio", "picture_note_page.png")


def walk(road, make_reference):
    road.begin("start with a new document")
    road.start_server()
    shutil.copy(DOCUMENT, road.documents)
    road.start()
    first = road.front_window(road.wait(
        lambda: (lambda p: p if road.front_window(p) else None)(road.shot("new")),
        "the new document's window"))

    road.begin("open the RTF file")
    road.file_menu("Open")
    road.choose_file("Open", os.path.join(road.documents, os.path.basename(DOCUMENT)))

    # The opened document's window comes in front of the new one's, at another place.
    def opened():
        shown = road.shot("opening")
        window = road.front_window(shown)
        return shown if window and window != first else None

    road.wait(opened, "the window 'picture_note: Layout 1' in front")
    road.tool("sleep", "3")
    picture = road.shot("opened")
    _, top, x1 = road.front_window(picture)
    background = picture.getpixel((min(x1 + 300, picture.width - 20), top + 200))
    box = window_box(road, picture, background)
    road.check(box is not None, "the opened document's window")
    picture = picture.crop(box)
    picture.save(os.path.join(road.output, "window.png"))
    if make_reference:
        picture.convert("L").save(REFERENCE, optimize=True)
        return
    compare_with_reference(road, picture, REFERENCE, "rtf pages")

def main():
    return run_walk(__doc__, "rtf pages", walk)


if __name__ == "__main__":
    sys.exit(main())
