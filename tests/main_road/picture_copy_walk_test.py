#!/usr/bin/python3
"""A picture opened and copied as a user does it: vorlano starts on a copy of
tests/data/pict/sample.bmp, which opens as a document showing the picture; a click on the
picture selects it (its frame gets the dashed outline of a selection), Edit > Copy (Ctrl+C) puts
it on the clipboard, and Edit > Paste (Ctrl+V) on the page of a new layout (File > New) shows the
picture's colours there. Ctrl+W and Don't Save close the layout, and File > Quit (Ctrl+Q) ends
the program at once: a copy only reads the document, so nothing asks to save it, and the file
stays as it was.

    picture_copy_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots and the program's output go into OUTPUT-FOLDER."""

import filecmp
import os
import shutil
import sys

from main_road_test import ROOT, other_front_window, run_walk
from sheet_window_test import close_without_saving

PICTURE = os.path.join(ROOT, "tests", "data", "pict", "sample.bmp")
# Two colours of the picture, its orange top and its dark blue bottom rows, each within this
# distance on every channel; the picture counts as drawn with this many pixels of each.
TOP_COLOUR = (251, 163, 2)
BOTTOM_COLOUR = (9, 6, 123)
CLOSE = 24
LEAST_PIXELS = 200
# The selection's outline changes at least this many pixels of the picture's box.
LEAST_OUTLINE = 100
# A click on the new layout's left margin, right of the page's edge, and how far down the page
# its window shows it.
MARGIN_CLICK = (15, 200)
PAGE_SHOWN = 260


def near(colour, want):
    return all(abs(c - w) <= CLOSE for c, w in zip(colour, want))


def picture_box(picture):
    """The box (left, top, right, bottom) of the picture's top and bottom colours on the screen,
    or None while either is missing."""
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    top, bottom = [], []
    for y in range(rgb.height):
        for x in range(rgb.width):
            c = pixels[x, y]
            if near(c, TOP_COLOUR):
                top.append((x, y))
            elif near(c, BOTTOM_COLOUR):
                bottom.append((x, y))
    if len(top) < LEAST_PIXELS or len(bottom) < LEAST_PIXELS:
        return None
    both = top + bottom
    return (min(x for x, _ in both), min(y for _, y in both), max(x for x, _ in both),
            max(y for _, y in both))


def walk(road, _make_reference):
    road.begin("the picture opened from the command line")
    road.start_server()
    opened = os.path.join(road.documents, "sample.bmp")
    shutil.copy(PICTURE, opened)
    road.start(opened)
    box = road.wait(lambda: picture_box(road.shot("opened")), "the picture drawn in its window")
    before = road.shot("before-click").crop(box)

    road.begin("a click on the picture selects it")
    left, top, right, bottom = box
    # Below the picture's middle, clear of the white circle it shows there.
    road.click((left + right) // 2, top + (bottom - top) * 7 // 8)

    def outlined():
        now = road.shot("selected").crop(box)
        changed = sum(1 for a, b in zip(before.getdata(), now.getdata()) if a != b)
        return changed if changed >= LEAST_OUTLINE else None

    road.wait(outlined, "the selection's outline around the picture")

    road.begin("Ctrl+C copies the picture, and Ctrl+V shows it on a new layout's page")
    shown = road.wait(lambda: road.front_window(road.shot("picture-window")),
                      "the picture's window in front")
    road.keys("ctrl+c")
    road.shot("copied")
    road.file_menu("New")
    window = road.wait(other_front_window(road, "layout", (shown,)), "the new layout in front")
    page = road.wait(lambda: road.page_corner(road.shot("page"), window), "the page's corner")
    area = (page[0] + 1, page[1] + 1, min(window[2] - 30, road.shot("area").width - 1),
            page[1] + PAGE_SHOWN)
    road.check(picture_box(road.shot("empty-page").crop(area)) is None,
               "no picture on the new layout's page before the paste")
    road.click(page[0] + MARGIN_CLICK[0], page[1] + MARGIN_CLICK[1])
    road.keys("ctrl+v")
    road.wait(lambda: picture_box(road.shot("pasted").crop(area)),
              "the pasted picture's colours on the layout's page")
    close_without_saving(road)

    road.begin("Ctrl+Q quits without a question")
    road.keys("ctrl+q")
    road.ended("Ctrl+Q after copying the picture (a question to save would keep it running)")
    road.check(filecmp.cmp(PICTURE, opened, shallow=False), "the picture's file unchanged")


def main():
    return run_walk(__doc__, "picture copy", walk)


if __name__ == "__main__":
    sys.exit(main())
