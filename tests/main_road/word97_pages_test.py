#!/usr/bin/python3
"""A Word 97 document with headers and footers, opened as a new user opens it: vorlano started
with tests/data/wordio97/headers.doc (LibreOffice's, from headers.fodt: facing pages, mirrored
margins, a first page's own header and footer), the document window enlarged and zoomed out, one
page down on its scroll bar; the window then shows the foot of the first page with its own
footer and the left page with its header and footer (the body, set in its own serif font, fills
two pages). The window is compared with a reference picture within a
tolerance.

    word97_pages_test.py PROGRAM OUTPUT-FOLDER [--make-reference]

Screenshots go into OUTPUT-FOLDER; --make-reference writes the reference
(tests/data/wordio97/headers_pages.png) from this run instead of comparing."""

import os
import shutil
import sys

from PIL import Image, ImageChops

from main_road_test import ROOT, run_walk

DOCUMENT = os.path.join(ROOT, "tests", "data", "wordio97", "headers.doc")
REFERENCE = os.path.join(ROOT, "tests", "data", "wordio97", "headers_pages.png")
# Where the enlarged document window's bottom-right corner goes.
CORNER = (1260, 990)
# A pixel counts as different when its grey level differs by more than this; the pictures
# match when fewer than this share of pixels differ (anti-aliasing, a blinking caret).
GREY_STEP = 48
DIFFERENT_SHARE = 0.015
# The zoom-out button from the start of the window's title bar and the window's bottom, and how
# often it is pressed (100 % to 75 %).
ZOOM_OUT = (53, -14)
ZOOM_STEPS = 3


def window_box(road, picture, background):
    """The front document window as (left, top, right, bottom): its title bar down to the
    desktop's background."""
    window = road.front_window(picture)
    if not window:
        return None
    x0, top, x1 = window
    # A title bar found too near the picture's edges (a window still being moved or sized)
    # is not a window yet.
    if top + 60 >= picture.height or x0 + 60 >= picture.width:
        return None
    left = x0
    while left > 0 and picture.getpixel((left - 1, top + 5)) != background:
        left -= 1
    right = x1
    while right + 1 < picture.width and picture.getpixel((right + 1, top + 60)) != background:
        right += 1
    bottom = top
    while bottom + 1 < picture.height and picture.getpixel((left + 60, bottom + 1)) != background:
        bottom += 1
    return (left, top, right, bottom)


# A document window smaller than this across or down is still being painted.
WHOLE_WINDOW = 150


def drawn_window_box(road, background):
    """The front document window's box once it is drawn whole: a window still being painted
    ends where its painting does, and a drag at that end would move it instead of sizing it."""
    def drawn():
        box = window_box(road, road.shot("window"), background)
        return box if box and min(box[2] - box[0], box[3] - box[1]) > WHOLE_WINDOW else None
    return road.wait(drawn, "the document window drawn whole")


def walk(road, make_reference):
    road.begin("start with the document")
    road.start_server()
    shutil.copy(DOCUMENT, road.documents)
    road.start(os.path.join(road.documents, os.path.basename(DOCUMENT)))
    picture = road.wait(lambda: (lambda p: p if road.front_window(p) else None)(
        road.shot("window")), "the document window 'headers: Layout 1'")
    # The desktop's own grey, right of the document window.
    _, top, x1 = road.front_window(picture)
    background = picture.getpixel((min(x1 + 300, picture.width - 20), top + 200))
    # The window's frame, once two pictures agree: its zoom box and scroll bars are painted
    # after its pages, and a drag from a frame still being painted misses the corner.
    def settled():
        first = window_box(road, road.shot("window"), background)
        road.tool("sleep", "0.5")
        second = window_box(road, road.shot("window"), background)
        return second if first and first == second else None
    box = road.wait(settled, "the document window painted whole")

    road.begin("zoom out and enlarge")
    left, top, right, bottom = box
    x0 = road.front_window(picture)[0]
    for _ in range(ZOOM_STEPS):
        road.click(x0 + ZOOM_OUT[0], bottom + ZOOM_OUT[1])
        road.tool("sleep", "0.5")
    road.tool("xdotool", "mousemove", str(right - 1), str(bottom - 2), "mousedown", "1",
              "mousemove", str((right + CORNER[0]) // 2), str((bottom + CORNER[1]) // 2),
              "mousemove", str(CORNER[0]), str(CORNER[1]), "mouseup", "1")

    def enlarged():
        found = window_box(road, road.shot("enlarged"), background)
        return found if found and found[3] > CORNER[1] - 20 else None

    box = road.wait(enlarged, "the document window enlarged")

    road.begin("page down")
    left, top, right, bottom = box
    # The scroll bar's track below its thumb: one page further.
    road.click(right - 10, bottom - 120)
    road.tool("sleep", "2")
    picture = road.shot("paged-down").crop(box)
    picture.save(os.path.join(road.output, "window.png"))
    if make_reference:
        picture.convert("L").save(REFERENCE, optimize=True)
        return
    compare_with_reference(road, picture, REFERENCE, "word97 pages")


def compare_with_reference(road, picture, reference_file, label):
    """The window's picture against the reference in grey, within the tolerance."""
    road.begin("compare with the reference")
    reference = Image.open(reference_file).convert("L")
    road.check(reference.size == picture.size,
               f"the window {picture.size} as large as the reference {reference.size}")
    difference = ImageChops.difference(reference, picture.convert("L"))
    different = sum(1 for v in difference.getdata() if v > GREY_STEP)
    share = different / (picture.width * picture.height)
    difference.save(os.path.join(road.output, "difference.png"))
    road.check(share < DIFFERENT_SHARE,
               f"the window like the reference ({share:.2%} of its pixels differ)")
    print(f"{label}: {share:.2%} of the window's pixels differ from the reference")


def main():
    return run_walk(__doc__, "word97 pages", walk)


if __name__ == "__main__":
    sys.exit(main())
