#!/usr/bin/python3
"""Linked text frames, as a user links them: in a new document (File > New) Draw > Rectangle and
a drag on the page make a rectangle; Draw > Link Text Frames (ticked in the Draw menu once
chosen), a press in the page's text frame and the release in the rectangle link the two; text
typed past the end of the page's text frame shows in the rectangle, which held none before (the
rectangle of page 1, found beside the caret that Ctrl+Home puts at the text's start; pages the
text adds carry copies of it). Ctrl+W and Don't Save close the window.

    link_frames_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import sys

from frames_test import DRAW_TITLE, TEXT_FRAME_CORNER, drag, inside
from main_road_test import other_front_window, run_walk
from sheet_window_test import close_without_saving, dark_pixels

# The Draw menu's entries from the top of its pull-down.
RECTANGLE_ROW = 44
LINK_ROW = 392
# The tick left of a chosen entry, from the pull-down's left edge.
TICK_BOX = (2, 18)
TICK_PIXELS = 4
# The rectangle, from the page's top-left corner: in the part of the page a new layout window
# shows, inside the page's text frame (40 points inside the page), whose text flows around it.
RECT_FROM, RECT_TO = (100, 70), (300, 170)
# A point of the page's text frame clear of the rectangle.
TEXT_FRAME_POINT = (340, 260)
# Words enough to fill the page's text frame and more.
WORDS = 260
# How far an outline's length may be from the rectangle's.
OUTLINE_SLACK = 3
# How far the caret's top may be from its line's, and so from the frame's top.
CARET_SLACK = 8
# Ink of text inside the rectangle, clear of its outline.
TEXT_PIXELS = 40


def outline(picture, area, size):
    """The top-left corner of a dark rectangle outline of about `size` inside `area` (x, y, w,
    h), or None: a dark run as long as its top edge, a dark column under the run's start as
    long as its left edge."""
    grey = picture.convert("L")
    ink = grey.load()
    x0, y0, w, h = area
    x1, y1 = min(x0 + w, grey.width), min(y0 + h, grey.height)
    for y in range(max(y0, 0), y1 - size[1]):
        run = 0
        for x in range(max(x0, 0), x1):
            run = run + 1 if ink[x, y] < 100 else 0
            if run != size[0] - OUTLINE_SLACK:
                continue
            left = x - run + 1
            if all(ink[left, y + k] < 100 for k in range(size[1] - OUTLINE_SLACK)):
                return (left, y)
    return None


def walk(road, _make_reference):
    road.start_server()
    road.start()
    start = road.wait(lambda: road.front_window(road.shot("start")),
                      "the start's document in front")
    road.begin("File > New: a layout with its page")
    road.file_menu("New")
    window = road.wait(other_front_window(road, "layout", (start,)), "the new layout in front")
    page = road.wait(lambda: road.page_corner(road.shot("page"), window), "the page's corner")
    at = lambda p: (page[0] + p[0], page[1] + p[1])

    road.begin("Draw > Rectangle and a drag make a rectangle on the page")
    road.menu_item(DRAW_TITLE, RECTANGLE_ROW, "Draw")
    drag(road, at(RECT_FROM), at(RECT_TO))
    box = inside(at(RECT_FROM), at(RECT_TO), 8)
    shot = road.shot("rectangle")
    shot.save(os.path.join(road.output, "rectangle.png"))
    road.check(dark_pixels(shot, box) < TEXT_PIXELS, "no text inside the new rectangle")

    road.begin("Draw > Link Text Frames is ticked in the Draw menu once chosen")
    road.menu_item(DRAW_TITLE, LINK_ROW, "Draw")
    fx, fy, _, _ = road.geometry(road.frame)
    road.click(fx + DRAW_TITLE[0], fy + DRAW_TITLE[1])
    x, y, _, _ = road.wait(lambda: road.pull_down(DRAW_TITLE[0]), "the Draw menu's pull-down")
    shot = road.shot("link-ticked")
    shot.save(os.path.join(road.output, "link-ticked.png"))
    tick = (x + TICK_BOX[0], y + LINK_ROW - 7, x + TICK_BOX[1], y + LINK_ROW + 7)
    road.check(dark_pixels(shot, tick) >= TICK_PIXELS, "a tick beside Link Text Frames")
    road.keys("Escape")
    road.wait(lambda: road.pull_down(DRAW_TITLE[0]) is None, "the Draw menu closed")

    road.begin("a press in the page's text frame and the release in the rectangle link them")
    drag(road, at(TEXT_FRAME_POINT), at(((RECT_FROM[0] + RECT_TO[0]) // 2,
                                        (RECT_FROM[1] + RECT_TO[1]) // 2)))
    road.shot("linked").save(os.path.join(road.output, "linked.png"))

    road.begin("text typed past the page's text frame shows in the rectangle")
    road.click(*at(TEXT_FRAME_POINT))
    road.tool("xdotool", "type", "--delay", "6", "Words of the page " * WORDS)
    size = (RECT_TO[0] - RECT_FROM[0], RECT_TO[1] - RECT_FROM[1])

    def text_in_rectangle():
        # The typing scrolled the window: the rectangle is found by its outline.
        shot = road.shot("flowed")
        found = outline(shot, (window[0], window[1], window[2] - window[0], 480), size)
        if not found:
            return None
        box = inside(found, (found[0] + size[0], found[1] + size[1]), 8)
        return shot if dark_pixels(shot, box) >= TEXT_PIXELS else None

    road.wait(text_in_rectangle, "the text's last lines inside a rectangle").save(
        os.path.join(road.output, "flowed.png"))

    road.begin("back at the text's start, page 1's rectangle holds text")
    # The caret at the start of the text is in page 1's frame, at its top-left corner, and the
    # window scrolls to show it: page 1's rectangle is where the caret says, not a later copy.
    road.keys("ctrl+Home")
    area = (window[0] + 2, window[1] + 40, window[2] - 30, window[1] + 420)
    caret = road.wait_caret(area, "start")
    expected = (caret[0] + RECT_FROM[0] - TEXT_FRAME_CORNER[0],
                caret[1] + RECT_FROM[1] - TEXT_FRAME_CORNER[1])

    def first_page_filled():
        shot = road.shot("first-page")
        found = outline(shot, (window[0], window[1], window[2] - window[0], 480), size)
        if not found or abs(found[0] - expected[0]) > CARET_SLACK or \
                abs(found[1] - expected[1]) > CARET_SLACK:
            return None
        box = inside(found, (found[0] + size[0], found[1] + size[1]), 8)
        return shot if dark_pixels(shot, box) >= TEXT_PIXELS else None

    road.wait(first_page_filled, "page 1's rectangle beside the caret, with text inside").save(
        os.path.join(road.output, "first-page.png"))

    close_without_saving(road)


if __name__ == "__main__":
    sys.exit(run_walk(__doc__, "link frames walk", walk))
