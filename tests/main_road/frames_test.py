#!/usr/bin/python3
"""Frames on a layout's page, as a user makes and handles them: in a new document (File > New)
Draw > Spreadsheet Frame and a drag on the page make a frame that shows a new sheet's grid; a
click inside goes into the sheet (a cell tinted); Alt and a click inside select the frame
itself (its handles, no tint); a drag of its corner handle makes it bigger; a click inside goes
back into the sheet. Draw > Button Frame makes a frame that shows a button. Draw > Chart Frame
makes a frame whose new chart shows its empty-chart sign inside it, nothing of it outside. The
page's text frame, selected as a drawing object (a click on the margin, then Shift and a click
on the frame), is copied with Ctrl+C without an alert and pasted with Ctrl+V, the copy's handles
beside the frame's. Ctrl+W and Don't Save close the window.

    frames_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import sys
import time

from main_road_test import other_front_window, run_walk
from sheet_window_test import GRID_GREY, close_without_saving, dark_pixels, tinted_pixels

# The Draw menu's title from the frame's top-left corner, and its entries from the top of its
# pull-down.
DRAW_TITLE = (140, 37)
DRAW_ITEMS = {"Spreadsheet Frame": 296, "Chart Frame": 318, "Button Frame": 340}
# Where the frames are dragged out, from the page's top-left corner: all of it in the part of
# the page a new layout window shows, so that no drag scrolls the window.
SHEET_FROM, SHEET_TO = (80, 60), (240, 120)
BUTTON_FROM, BUTTON_TO = (80, 180), (220, 240)
CHART_FROM, CHART_TO = (240, 175), (330, 245)
# A click on a cell of the sheet frame, from its top-left corner.
CELL_CLICK = (40, 28)
# How far the sheet frame's corner handle is dragged.
GROW_BY = (50, 30)
# A click on the page's margin, left of the page's text frame.
MARGIN_CLICK = (15, 260)
# A point of the page's text frame clear of the frames drawn on it, and its top-left handle
# (the frame lies 40 points inside the page); a pasted copy lies 20 points further on.
TEXT_FRAME_CLICK = (340, 260)
TEXT_FRAME_CORNER = (40, 40)
PASTE_OFFSET = 20
# A handle: a small square of ink around its point.
HANDLE_REACH = 4
HANDLE_PIXELS = 8
# Ink a frame's contents leave inside it: the sheet's grid lines, the button's face.
GRID_PIXELS = 100
BUTTON_PIXELS = 30
# A new chart's empty-chart sign (two thick lines) inside its frame; beside the frame, clear
# of its handles, nothing of the chart.
SIGN_PIXELS = 60
BESIDE = (7, 16)
# A cell tinted as the sheet's selection.
TINT_PIXELS = 200
# How long an alert gets to come before it counts as not coming.
ALERT_WAIT = 3


def around(x, y, reach=HANDLE_REACH):
    return (x - reach, y - reach, x + reach + 1, y + reach + 1)


def grey_pixels(picture, box):
    grey = picture.convert("L").crop(box)
    return sum(1 for v in grey.getdata() if GRID_GREY[0] <= v <= GRID_GREY[1])


def inside(a, b, inset):
    return (a[0] + inset, a[1] + inset, b[0] - inset, b[1] - inset)


def draw_menu(road, item):
    road.menu_item(DRAW_TITLE, DRAW_ITEMS[item], "Draw")


def drag(road, start, end, modifier=None):
    steps = ["mousemove", str(start[0]), str(start[1]), "mousedown", "1"]
    for k in (1, 2, 3):
        steps += ["mousemove", str(start[0] + (end[0] - start[0]) * k // 3),
                  str(start[1] + (end[1] - start[1]) * k // 3)]
    steps += ["mouseup", "1"]
    if modifier:
        steps = ["keydown", modifier] + steps + ["keyup", modifier]
    road.tool("xdotool", *steps)


def modified_click(road, modifier, x, y):
    road.tool("xdotool", "keydown", modifier, "mousemove", str(x), str(y), "click", "1",
              "keyup", modifier)


def an_alert(road):
    """An untitled window of the program beside its frame (the program's alerts), or None."""
    for found in road.tool("xdotool", "search", "--onlyvisible", "--name", "^vorlano$",
                           check=False).split():
        if found == road.frame:
            continue
        _, _, w, h = road.geometry(found)
        if w > 100 and h > 50:
            return found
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

    road.begin("Draw > Spreadsheet Frame and a drag make a frame that shows a sheet")
    draw_menu(road, "Spreadsheet Frame")
    top_left, bottom_right = at(SHEET_FROM), at(SHEET_TO)
    drag(road, top_left, bottom_right)
    cells = inside(top_left, bottom_right, 6)

    def grid():
        shot = road.shot("sheet-frame")
        return shot if grey_pixels(shot, cells) >= GRID_PIXELS else None

    road.wait(grid, "the sheet's grid lines inside the frame").save(
        os.path.join(road.output, "sheet-frame.png"))
    # Inside a cell, clear of the selected frame's handles (its centre has one).
    middle = (top_left[0] + CELL_CLICK[0], top_left[1] + CELL_CLICK[1])

    road.begin("a click inside the frame goes into the sheet")
    road.click(*middle)

    def tinted():
        shot = road.shot("in-sheet")
        return shot if tinted_pixels(shot, cells) >= TINT_PIXELS else None

    road.wait(tinted, "a cell of the sheet tinted as its selection")

    road.begin("Alt and a click inside select the frame itself")
    modified_click(road, "alt", *middle)

    def frame_selected(corner, name):
        def seen():
            shot = road.shot(name)
            return shot if dark_pixels(shot, around(*corner)) >= HANDLE_PIXELS and \
                tinted_pixels(shot, cells) < TINT_PIXELS else None
        return seen

    road.wait(frame_selected(bottom_right, "frame-selected"),
              "the frame's corner handle, and no cell tinted").save(
        os.path.join(road.output, "frame-selected.png"))

    road.begin("a drag of the corner handle makes the frame bigger")
    grown = (bottom_right[0] + GROW_BY[0], bottom_right[1] + GROW_BY[1])
    drag(road, bottom_right, grown)
    road.wait(frame_selected(grown, "frame-grown"), "the corner handle where the drag ended")
    shot = road.shot("grown-grid")
    road.check(grey_pixels(shot, inside(bottom_right, grown, 6)) > 0,
               "the sheet's grid in the frame's new part")

    road.begin("a click inside goes back into the sheet")
    road.click(*middle)
    road.wait(tinted, "a cell tinted again")

    road.begin("Draw > Button Frame and a drag make a frame that shows a button")
    draw_menu(road, "Button Frame")
    drag(road, at(BUTTON_FROM), at(BUTTON_TO))
    face = inside(at(BUTTON_FROM), at(BUTTON_TO), 8)

    def button():
        shot = road.shot("button-frame")
        return shot if dark_pixels(shot, face) >= BUTTON_PIXELS else None

    road.wait(button, "the button's face inside the frame").save(
        os.path.join(road.output, "button-frame.png"))

    road.begin("Draw > Chart Frame and a drag make a frame that shows a new chart inside it")
    draw_menu(road, "Chart Frame")
    chart_from, chart_to = at(CHART_FROM), at(CHART_TO)
    drag(road, chart_from, chart_to)
    plot = inside(chart_from, chart_to, 6)

    def sign():
        shot = road.shot("chart-frame")
        return shot if dark_pixels(shot, plot) >= SIGN_PIXELS else None

    shot = road.wait(sign, "the empty chart's sign inside the frame")
    shot.save(os.path.join(road.output, "chart-frame.png"))
    left = (chart_from[0] - BESIDE[1], chart_from[1] + HANDLE_REACH + 2,
            chart_from[0] - BESIDE[0], chart_to[1] - HANDLE_REACH - 2)
    below = (chart_from[0] + HANDLE_REACH + 2, chart_to[1] + BESIDE[0],
             chart_to[0] - HANDLE_REACH - 2, chart_to[1] + BESIDE[1])
    road.check(dark_pixels(shot, left) == 0 and dark_pixels(shot, below) == 0,
               "nothing of the chart left of or below its frame")

    road.begin("the page's text frame selected as a drawing object, copied and pasted")
    road.click(*at(MARGIN_CLICK))
    modified_click(road, "shift", *at(TEXT_FRAME_CLICK))
    corner = at(TEXT_FRAME_CORNER)
    road.wait(frame_selected(corner, "text-frame-selected"), "the text frame's handle")
    road.keys("ctrl+c")
    end = time.monotonic() + ALERT_WAIT
    while time.monotonic() < end:
        road.check(an_alert(road) is None, "Edit > Copy of the text frame without an alert")
        time.sleep(0.2)
    road.keys("ctrl+v")
    copy = (corner[0] + PASTE_OFFSET, corner[1] + PASTE_OFFSET)
    road.wait(frame_selected(copy, "pasted"), "the pasted copy's handle beside the frame's")
    road.check(an_alert(road) is None, "Edit > Paste without an alert")
    road.shot("pasted").save(os.path.join(road.output, "pasted.png"))

    close_without_saving(road)


if __name__ == "__main__":
    sys.exit(run_walk(__doc__, "frames walk", walk))
