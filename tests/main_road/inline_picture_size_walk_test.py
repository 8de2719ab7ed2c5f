#!/usr/bin/python3
"""A picture standing in a text sized as a user does it: tests/data/pict/bitmap-picture.rtf
opened from the command line (its text holds a bitmap of 120 x 75 points in a line of its own),
the picture clicked, Format > Picture Size… given a width of 240 pt with the proportions kept:
the picture in the line grows to twice its width and height, without an alert, and Edit > Undo
(Ctrl+Z) gives it its old size back.

    inline_picture_size_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import sys

from main_road_test import ROOT, run_walk, steady
from text_chain_walk_test import caution, front_window

DOCUMENT = os.path.join(ROOT, "tests", "data", "pict", "bitmap-picture.rtf")
# The Format menu's title from the frame's top-left corner, and the row of Picture Size… in its
# pull-down.
FORMAT_TITLE = (405, 37)
PICTURE_SIZE_ROW = 57
WIDTH = "240 pt"
# A run of coloured pixels this long in a row is the picture's (letters are black or grey).
PICTURE_RUN = 20
# Pixels the measured sides may be off by (the picture's frame, rounding at 100 %).
SLACK = 4


def coloured(rgb):
    return max(rgb) - min(rgb) > 60


def longest_run(pixels):
    best = run = 0
    for p in pixels:
        run = run + 1 if coloured(p) else 0
        best = max(best, run)
    return best


def picture_size(picture, layout):
    """The width and height in pixels of the first picture in the layout's window: the rows
    from the first one holding a coloured run down to the last one in a row that does."""
    x0, top, x1 = layout
    width = height = 0
    for y in range(top + 40, top + 360):
        run = longest_run(picture.getpixel((x, y)) for x in range(x0 + 4, x1 - 20))
        if run >= PICTURE_RUN:
            width = max(width, run)
            height += 1
        elif height:
            break
    return (width, height) if height else None


def walk(road, _make_reference):
    road.begin("open the text with its picture")
    road.start_server()
    road.start(DOCUMENT)
    layout = front_window(road, "layout")
    was = road.wait(steady(lambda: picture_size(road.shot("opened"), layout)),
                    "the picture shown in its line")

    road.begin("select the picture")
    x0, top, x1 = layout
    picture = road.shot("before-click")
    # The picture's first row, and the middle of its coloured run there.
    for y in range(top + 40, top + 360):
        row = [picture.getpixel((x, y)) for x in range(x0 + 4, x1 - 20)]
        if longest_run(row) >= PICTURE_RUN:
            first = next(i for i, p in enumerate(row) if coloured(p))
            road.click(x0 + 4 + first + was[0] // 2, y + was[1] // 2)
            break

    road.begin("Format > Picture Size")
    road.menu_item(FORMAT_TITLE, PICTURE_SIZE_ROW, "Format")
    road.wait(lambda: road.dialog("Picture Size"), "the Picture Size dialog")
    road.shot("dialog")
    # The width field holds the focus, its text selected: the typing replaces it.
    road.type(WIDTH)
    road.keys("Return")
    road.wait(lambda: road.dialog("Picture Size") is None, "the dialog closed")

    def grown():
        road.check(caution(road) is None, "no alert after the size was given")
        now = picture_size(road.shot("sized"), layout)
        return now if now and now[0] >= 2 * was[0] - SLACK and now[1] >= 2 * was[1] - SLACK \
            else None
    sized = road.wait(grown, f"the picture twice as wide and high as {was}")
    road.check(sized[0] <= 2 * was[0] + SLACK and sized[1] <= 2 * was[1] + SLACK,
               f"the picture {sized}, twice {was}")

    road.begin("undo")
    road.keys("ctrl+z")

    def back():
        now = picture_size(road.shot("undone"), layout)
        return now if now and abs(now[0] - was[0]) <= SLACK and abs(now[1] - was[1]) <= SLACK \
            else None
    road.wait(back, f"the picture back at {was} after Edit > Undo")
    road.check(road.child.poll() is None, "the program still running")


def main():
    return run_walk(__doc__, "inline picture size walk", walk)


if __name__ == "__main__":
    sys.exit(main())
