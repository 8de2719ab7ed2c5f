#!/usr/bin/python3
"""Linked text frames, as a user links them: in a new document (File > New) Draw > Rectangle and
a drag on the page make a rectangle; Draw > Link Text Frames (ticked in the Draw menu once
chosen), a press in the page's text frame and the release in the rectangle link the two; text
typed past the end of the page's text frame shows in the rectangle, which held none before (the
rectangle of page 1, found beside the caret that Ctrl+Home puts at the text's start; pages the
text adds carry copies of it). Ctrl+W and Don't Save close the window.

Then a link across pages: in a second new layout, text typed past page 1 fills part of page 2,
where a rectangle is drawn below the text's end; with Draw > Link Text Frames a press in page
1's frame (the window scrolled back to page 1) is held below the window's bottom edge, which
scrolls the window on, and each time the pointer comes back over the window the rectangle is
looked for; once it shows, the release over it links the two: page 2's rectangle fills with
text.

    link_frames_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import sys
import time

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
# The link across pages: words that fill page 1 and go on onto page 2; the rectangle drawn on
# page 2, from the window's left edge and below the caret at the text's end; the clicks in the
# vertical scroll bar's track, from the window's right end and top, that page the window back
# to page 1; the press in page 1's frame and the pointer's places while the button is held,
# from the window's left end and top (below the window's bottom edge, and back over the view),
# the seconds each place is held and how often the window is scrolled on.
CROSS_WORDS = 260
CROSS_RECT_FROM = (80, 40)
CROSS_RECT_SIZE = (200, 80)
TRACK_CLICK = (-9, 80)
PAGE_UPS = 6
CROSS_PRESS = (200, 250)
HELD_BELOW = 440
HELD_OVER = 200
HOLD_SECONDS = 0.3
NUDGES = 16
# Where the rectangle is looked for, from the window's left end and top (the view, clear of its
# rulers and scroll bars), and how far inside its found edge the release goes.
VIEW_AREA = (20, 60, -30, 360)
RELEASE_INSIDE = 25
# A rectangle's edge: gaps in it (the selection handles' insides) up to EDGE_GAP pixels, its
# length within EDGE_SLACK of the rectangle's width, its side EDGE_DEPTH pixels down or up.
EDGE_GAP = 6
EDGE_SLACK = 12
EDGE_DEPTH = 12
# Ink of lines of text flowed into page 2's rectangle (more than a stray line's).
FLOWED_PIXELS = 300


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


def edge(picture, area, width):
    """(left, y, "top" or "bottom") of a rectangle's edge about `width` long in `area` (x0, y0,
    x1, y1): a dark run along a row, as long as the rectangle is wide, with a dark column below
    its left end (its top edge) or above it (its bottom edge); None when there is none."""
    ink = picture.convert("L").load()
    x0, y0, x1, y1 = area
    dark = lambda x, y: ink[x, y] < 100
    for y in range(y0 + EDGE_DEPTH, y1 - EDGE_DEPTH):
        runs, start, last = [], None, None
        for x in range(x0, x1):
            if not dark(x, y):
                continue
            if start is None or x - last > EDGE_GAP:
                if start is not None:
                    runs.append((start, last))
                start = x
            last = x
        if start is not None:
            runs.append((start, last))
        for a, b in runs:
            if abs(b - a + 1 - width) > EDGE_SLACK:
                continue
            for left in range(a, a + EDGE_SLACK):
                # The handles' borders cross the side near the corner.
                if sum(dark(left, y + k) for k in range(2, EDGE_DEPTH)) >= EDGE_DEPTH - 4:
                    return (left, y, "top")
                if sum(dark(left, y - k) for k in range(2, EDGE_DEPTH)) >= EDGE_DEPTH - 4:
                    return (left, y, "bottom")
    return None


def cross_page_link(road, start):
    road.begin("a second layout: text typed past page 1 goes on on page 2")
    road.file_menu("New")
    window = road.wait(other_front_window(road, "layout", (start,)), "the second layout in front")
    page = road.wait(lambda: road.page_corner(road.shot("page-2nd"), window), "its page's corner")
    x0, top, x1 = window
    road.click(page[0] + TEXT_FRAME_POINT[0], page[1] + TEXT_FRAME_POINT[1])
    road.type("Words of the page " * CROSS_WORDS, delay=6)
    road.keys("ctrl+End")
    area = (x0 + 2, top + 40, x1 - 30, top + 370)
    caret = road.wait_caret(area, "end")

    road.begin("Draw > Rectangle and a drag make a rectangle on page 2, below the text")
    road.menu_item(DRAW_TITLE, RECTANGLE_ROW, "Draw")
    corner = (x0 + CROSS_RECT_FROM[0], caret[1] + CROSS_RECT_FROM[1])
    far = (corner[0] + CROSS_RECT_SIZE[0], corner[1] + CROSS_RECT_SIZE[1])
    drag(road, corner, far)
    box = inside(corner, far, 8)
    shot = road.shot("page-2-rectangle")
    shot.save(os.path.join(road.output, "page-2-rectangle.png"))
    road.check(dark_pixels(shot, box) < TEXT_PIXELS, "no text inside page 2's rectangle")

    road.begin("Draw > Link Text Frames, and the window paged back to page 1")
    road.menu_item(DRAW_TITLE, LINK_ROW, "Draw")
    for _ in range(PAGE_UPS):
        road.click(x1 + TRACK_CLICK[0], top + TRACK_CLICK[1])
    look = (x0 + VIEW_AREA[0], top + VIEW_AREA[1], x1 + VIEW_AREA[2], top + VIEW_AREA[3])

    def away():
        shot = road.shot("page-1-again")
        return shot if edge(shot, look, CROSS_RECT_SIZE[0]) is None else None

    road.wait(away, "page 2's rectangle out of sight")

    road.begin("a press in page 1's frame held below the window scrolls to page 2's rectangle")
    x, y = x0 + CROSS_PRESS[0], top + CROSS_PRESS[1]
    road.tool("xdotool", "mousemove", str(x), str(y), "mousedown", "1", "mousemove", str(x),
              str(y + 10))
    target = None
    for _ in range(NUDGES):
        road.tool("xdotool", "mousemove", str(x), str(top + HELD_BELOW))
        time.sleep(HOLD_SECONDS)
        road.tool("xdotool", "mousemove", str(x), str(top + HELD_OVER))
        time.sleep(HOLD_SECONDS)
        found = edge(road.shot("scrolled"), look, CROSS_RECT_SIZE[0])
        if found:
            left, at, side = found
            inner = at + RELEASE_INSIDE if side == "top" else at - RELEASE_INSIDE
            if look[1] + RELEASE_INSIDE < inner < look[3] - RELEASE_INSIDE:
                target = (left + CROSS_RECT_SIZE[0] // 3, inner)
                break
    if not target:
        road.tool("xdotool", "mouseup", "1")
        road.fail("page 2's rectangle in sight while the pointer was held below the window")
    road.tool("xdotool", "mousemove", str(target[0]), str(target[1]))
    time.sleep(HOLD_SECONDS)
    road.shot("over-rectangle").save(os.path.join(road.output, "over-rectangle.png"))
    road.tool("xdotool", "mouseup", "1")

    road.begin("the release over page 2's rectangle links it: the text flows on into it")

    def filled():
        shot = road.shot("cross-linked")
        found = edge(shot, look, CROSS_RECT_SIZE[0])
        if not found or found[2] != "top":
            return None
        box = inside(found[:2], (found[0] + CROSS_RECT_SIZE[0], found[1] + CROSS_RECT_SIZE[1]), 8)
        # The hilite gone (the page shows white again) and lines of text, not a stray line.
        light = sum(1 for v in shot.convert("L").crop(box).getdata() if v > 200)
        area = (box[2] - box[0]) * (box[3] - box[1])
        filled = light * 2 > area and dark_pixels(shot, box) >= FLOWED_PIXELS
        return shot if filled else None

    road.wait(filled, "text inside page 2's rectangle").save(
        os.path.join(road.output, "cross-linked.png"))
    close_without_saving(road)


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
    road.type("Words of the page " * WORDS, delay=6)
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
    cross_page_link(road, start)


if __name__ == "__main__":
    sys.exit(run_walk(__doc__, "link frames walk", walk))
