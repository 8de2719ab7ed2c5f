#!/usr/bin/python3
"""A selection across the pages of a layout taken away again, as a user does it: 120 paragraphs
pasted into the page's frame (three pages, the window at the last), Ctrl+A, Ctrl+B (the window
scrolls to show the selection's end), then Right. The selection's black band goes from the page
with it, and the rulers beside the pages stay as they are drawn: no block of a hilite is left on
the page shown, nor inverted over the rulers (where a part of the selection scrolled out of sight
under them lies), nor over the frame's indent strip under the horizontal ruler.

    stale_hilite_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import sys

from main_road_test import run_walk
from text_chain_walk_test import (PARAGRAPH, PARAGRAPHS, SELECTION_RUN, front_window, paste_text,
                                  selection_shown, settled_window, text_end, window_box)

# A run of dark pixels down a ruler, which its ticks and numbers never make.
RULER_RUN = 150
# The share of dark pixels along a strip of a ruler above which it is taken for inverted: its
# ticks and numbers darken a fifth of it at most, an inversion more than half even where the
# white ticks and numbers break it.
RULER_DARK_SHARE = 0.4


def dark(rgb):
    return sum(rgb) < 100


def longest_run(pixels):
    best = run = 0
    for p in pixels:
        run = run + 1 if dark(p) else 0
        best = max(best, run)
    return best


def stale_blocks(picture, layout):
    """What a stale hilite leaves in the layout's window: the rows (from the ruler under the
    title bar down) holding a band of near-black pixels as long as a selected line's, and the
    columns of the vertical ruler by the pages that are dark down a long run."""
    x0, top, x1 = layout
    rows = [y for y in range(top + 22, top + 350)
            if longest_run(picture.getpixel((x, y)) for x in range(x0 + 4, x1 - 20))
            >= SELECTION_RUN]
    columns = [x for x in range(x0 + 2, x0 + 34)
               if longest_run(picture.getpixel((x, y)) for y in range(top + 40, top + 350))
               >= RULER_RUN]
    return rows, columns


def dark_share(pixels):
    pixels = list(pixels)
    return sum(1 for p in pixels if dark(p)) / max(len(pixels), 1)


def inverted_rulers(picture, layout):
    """The rows of the horizontal ruler under the title bar and the columns of the vertical
    ruler by the pages that are dark over more than RULER_DARK_SHARE of their length: an
    inversion over a ruler, which the long-run test of stale_blocks misses."""
    x0, top, x1 = layout
    rows = [y for y in range(top + 25, top + 44)
            if dark_share(picture.getpixel((x, y)) for x in range(x0 + 24, x1 - 30))
            > RULER_DARK_SHARE]
    columns = [x for x in range(x0 + 2, x0 + 19)
               if dark_share(picture.getpixel((x, y)) for y in range(top + 57, top + 340))
               > RULER_DARK_SHARE]
    return rows, columns


def inverted_strip(picture, layout):
    """The rows of the frame's indent strip under the horizontal ruler that are mostly darker
    than its light grey: the strip inverted by a hilite drawn over it (its ticks and markers
    darken a few hundredths of a row)."""
    x0, top, x1 = layout
    return [y for y in range(top + 44, top + 54)
            if sum(1 for x in range(x0 + 24, x1 - 60) if sum(picture.getpixel((x, y))) < 300)
            / max(x1 - x0 - 84, 1) > RULER_DARK_SHARE]


def walk(road, _make_reference):
    road.begin("start")
    road.start_server()
    road.start()
    layout = front_window(road, "layout")
    page = road.wait(lambda: road.page_corner(road.shot("page"), layout), "the page's white sheet")

    road.begin("paste a long text")
    road.click(page[0] + 100, page[1] + 100)
    paste_text(road, layout, "\n".join(PARAGRAPH.format(i) for i in range(1, PARAGRAPHS + 1)))
    text_end(road, layout, "pasted-end")

    road.begin("select all and make it bold")
    road.keys("ctrl+a")
    selection_shown(road, layout, "selected")
    road.keys("ctrl+b")
    settled_window(road, layout, "bold")
    selection_shown(road, layout, "bold-selected")

    before = road.shot("rulers-before")
    rows, columns = inverted_rulers(before, layout)
    road.check(not rows and not columns,
               f"the rulers drawn plain with the selection shown (rows {rows[:5]}, "
               f"columns {columns[:5]})")
    strip = inverted_strip(before, layout)
    road.check(not strip, f"the frame's indent strip drawn plain with the selection shown "
               f"(rows {strip[:5]})")

    road.begin("move the caret off the selection")
    road.keys("Right")

    def clean():
        now = road.shot("moved")
        rows, columns = stale_blocks(now, layout)
        return now if not rows and not columns else None
    road.wait(clean, "no hilite left on the page nor over the rulers")
    settled_window(road, layout, "moved-settled")
    settled = road.shot("moved-settled")
    rows, columns = stale_blocks(settled, layout)
    road.check(not rows and not columns,
               f"the page and the rulers clean once the window settled (rows {rows[:5]}, "
               f"ruler columns {columns[:5]})")
    rows, columns = inverted_rulers(settled, layout)
    road.check(not rows and not columns,
               f"no inversion left over the rulers (horizontal ruler rows {rows[:5]}, "
               f"vertical ruler columns {columns[:5]})")
    strip = inverted_strip(settled, layout)
    road.check(not strip, f"no inversion left over the frame's indent strip (rows {strip[:5]})")
    road.check(road.child.poll() is None, "the program still running")


def main():
    return run_walk(__doc__, "stale hilite walk", walk)


if __name__ == "__main__":
    sys.exit(main())
