#!/usr/bin/python3
"""A paragraph style changed through the Styles palette while its text runs over the pages of a
new layout, as a user walks it: 60 paragraphs pasted into the page's frame (two pages), Format >
Styles… opens the palette, Larger three times makes the chosen style (Body Text) larger and the
text flows onto more pages, Smaller three times brings it back and the pages it no longer reaches
go, and clicks and keys in the text keep working: the program runs on, and the last page's
number is the one after the paste again.

    style_pages_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import sys

from main_road_test import run_walk
from text_chain_walk_test import (changed_window, front_window, last_page_number, menu,
                                  page_number, paste_text, same, settled_window, text_end,
                                  window_box)

PARAGRAPHS = 60
PARAGRAPH = "Line {:03d} of the style walk, some words to fill a line or two of the frame here."
FORMAT_TITLE = (405, 37)
STYLES_ROW = 132
# The palette's Smaller and Larger buttons from its top-left corner.
SMALLER = (57, 359)
LARGER = (153, 359)
STEPS = 3


def step_style(road, layout, palette, button, name):
    """A press of one of the palette's size buttons, STEPS times, each once the layout shows the
    step before."""
    px, py, _, _ = road.geometry(palette)
    for n in range(STEPS):
        before = road.shot(f"{name}-{n}").crop(window_box(layout))
        road.click(px + button[0], py + button[1])
        changed_window(road, layout, f"{name}-{n}-done", before)
        settled_window(road, layout, f"{name}-{n}-settled")


def walk(road, _make_reference):
    road.begin("start")
    road.start_server()
    road.start()
    layout = front_window(road, "layout")
    page = road.wait(lambda: road.page_corner(road.shot("page"), layout), "the page's white sheet")
    into_text = (page[0] + 100, page[1] + 100)

    road.begin("paste a text of two pages")
    road.click(*into_text)
    paste_text(road, layout, "\n".join(PARAGRAPH.format(i) for i in range(PARAGRAPHS)))
    pasted = page_number(text_end(road, layout, "pasted-end"), layout)

    road.begin("the Styles palette")
    menu(road, FORMAT_TITLE, STYLES_ROW, "Format")
    palette = road.wait(lambda: road.dialog("Styles"), "the Styles palette")

    road.begin("the style larger")
    step_style(road, layout, palette, LARGER, "larger")
    road.click(*into_text)
    grown = page_number(text_end(road, layout, "grown-end"), layout)
    road.check(not same(grown, pasted), "more pages once the style is larger")

    road.begin("the style smaller again")
    step_style(road, layout, palette, SMALLER, "smaller")
    road.click(*into_text)
    last_page_number(road, layout, "shrunk-end", pasted,
                     "the pages of the paste alone once the style is as it was")
    # A click and the keys in the text after the pages went.
    road.click(*into_text)
    road.keys("ctrl+Home", "ctrl+End")
    text_end(road, layout, "after-clicks")
    road.check(road.child.poll() is None, "the program still running after the pages went")


def main():
    return run_walk(__doc__, "style pages walk", walk)


if __name__ == "__main__":
    sys.exit(main())
