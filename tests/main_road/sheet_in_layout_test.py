#!/usr/bin/python3
"""A sheet placed in a layout and selected there, as a user does it: a cell of a new Spreadsheet
from the File Browser is copied with Ctrl+C and pasted with Ctrl+V onto the page of a new
document (File > New); a click on the pasted cells selects the sheet, and the
window's rulers show its column letters on a strip under the horizontal ruler and its row
numbers on a strip beside the vertical one, over the sheet's frame. A drag of the boundary after
column A on the strip widens the column (its grid line moves with the drag); Ctrl+Z puts it
back. A drag over the letters A and B selects both whole columns. A click on the empty page takes the strips away; with the sheet selected again, Ctrl+W and
Don't Save close the window, and the program, running on, reports nothing of what its
sanitizers watch.

    sheet_in_layout_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import sys

from main_road_test import new_from_browser, other_front_window, run_walk, steady
from sheet_window_test import (CELLS_LEFT, CELLS_TOP, close_without_saving, dark_pixels,
                               tinted_pixels)

# Cell A1 of a sheet window: the inside of the first cell of its cells' area.
A1 = (CELLS_LEFT + 30, CELLS_TOP + 8)
# The pasted frame's handles: at least this much ink.
HANDLE_PIXELS = 10
# A column and a row of a new sheet at 100 %.
CELL_SIZE = (64, 16)
# A click on the page's left margin, right of the page's edge (the text frame lies further in).
MARGIN_CLICK = (15, 200)
# How far down the page a new layout window shows it (above the zoom box and scroll bar).
PAGE_SHOWN = 260
# How far the boundary after column A is dragged, and how near the grid line must come.
DRAG_BY = 40
NEAR = 3
# A strip's labels: at least this many pixels changed where the strip comes.
STRIP_PIXELS = 12


def changed_pixels(before, after, box):
    a = before.convert("RGB").crop(box).getdata()
    b = after.convert("RGB").crop(box).getdata()
    return sum(1 for p, q in zip(a, b) if p != q)


def ink_box(picture, box, level=100):
    """The bounds of the dark pixels in the box, or None."""
    grey = picture.convert("L")
    left, top, right, bottom = box
    found = None
    for y in range(top, bottom):
        for x in range(left, right):
            if grey.getpixel((x, y)) < level:
                found = (x, y, x, y) if not found else (min(found[0], x), min(found[1], y),
                                                         max(found[2], x), max(found[3], y))
    return found


def grid_line_right_of(picture, x, y, reach=120):
    """The x of the first light grey grid line right of (x, y) on that row."""
    rgb = picture.convert("RGB")
    for at in range(x, min(x + reach, picture.width - 1)):
        r, g, b = rgb.getpixel((at, y))
        if r == g == b and 150 <= r <= 235:
            return at
    return None


def make_sheet(road, start):
    """`start`: the box of the start document's title bar, in front until the sheet's window
    comes."""
    road.begin("a new Spreadsheet from the File Browser, its cell A1 copied")
    sheet = new_from_browser(road, "Spreadsheet", start)
    cell = (sheet[0] + A1[0], sheet[1] + A1[1])
    road.click(*cell)
    road.keys("ctrl+c")
    return sheet


def paste_into_layout(road, sheet):
    """`sheet`: the box of the sheet window's title bar, in front until the layout's comes."""
    road.begin("File > New, and Ctrl+V on the page's margin places the sheet in a frame")
    road.file_menu("New")
    window = road.wait(other_front_window(road, "layout", (sheet,)), "the new layout in front")
    page = road.wait(lambda: road.page_corner(road.shot("page"), window), "the page's corner")
    road.click(page[0] + MARGIN_CLICK[0], page[1] + MARGIN_CLICK[1])
    road.keys("ctrl+v")
    area = (page[0] + 1, page[1] + 1, min(window[2] - 30, road.shot("area").width - 1),
            page[1] + PAGE_SHOWN)

    def pasted():
        shot = road.shot("pasted")
        found = ink_box(shot, area)
        return (shot, found) if found and dark_pixels(shot, area) >= HANDLE_PIXELS else None

    # Read once steady: a loaded machine may show the frame half drawn.
    # The frame's handles stand on its edges: the cells lie between them.
    shot, frame = road.wait(steady(pasted), "the pasted cells' frame on the page")
    shot.save(os.path.join(road.output, "pasted.png"))
    return window, page, frame


def walk(road, _make_reference):
    road.start_server()
    road.start()
    start = road.wait(lambda: road.front_window(road.shot("start")),
                      "the start's document in front")
    sheet = make_sheet(road, start)
    window, page, frame = paste_into_layout(road, sheet)
    left, top = frame[0] + 3, frame[1] + 3

    road.begin("a click on the pasted cells selects the sheet: the strips show its lines")
    # Inside A1, clear of the frame's handles.
    cell = (left + CELL_SIZE[0] // 3, top + CELL_SIZE[1] // 2)
    before = road.shot("before-select")
    road.click(*cell)
    # Above the page, over column A: the column strip; left of the page, by row 1: the row
    # strip.
    over_column = (left + 4, window[1] + 22, left + CELL_SIZE[0] - 4, page[1] - 1)
    by_row = (window[0] + 2, top + 1, page[0], top + CELL_SIZE[1] - 1)

    def strips():
        shot = road.shot("selected")
        if changed_pixels(before, shot, over_column) < STRIP_PIXELS or \
                changed_pixels(before, shot, by_row) < STRIP_PIXELS:
            return None
        return shot

    shot = road.wait(strips, "the column strip over the sheet and the row strip beside it")
    shot.save(os.path.join(road.output, "strips.png"))
    # The label A: dark pixels of the column strip below the ruler's ticks, over column A.
    rows = [y for y in range(over_column[1], over_column[3])
            if changed_pixels(before, shot, (over_column[0], y, over_column[2], y + 1)) > 0]
    strip_y = (min(rows) + max(rows)) // 2
    boundary = grid_line_right_of(shot, cell[0] + 4, cell[1])
    road.check(boundary is not None, "the grid line after column A")
    print(f"sheet in layout: strip at y {strip_y}, boundary after A at x {boundary}")

    road.begin("a drag of the boundary after A on the strip widens the column")
    road.tool("xdotool", "mousemove", str(boundary), str(strip_y), "mousedown", "1",
              "mousemove", str(boundary + DRAG_BY // 2), str(strip_y), "mousemove",
              str(boundary + DRAG_BY), str(strip_y), "mouseup", "1")

    def widened():
        shot = road.shot("widened")
        now = grid_line_right_of(shot, cell[0], cell[1], reach=200)
        return shot if now and abs(now - (boundary + DRAG_BY)) <= NEAR else None

    road.wait(widened, "column A's grid line where the drag ended").save(
        os.path.join(road.output, "widened.png"))

    road.begin("Ctrl+Z puts the column's width back")
    road.keys("ctrl+z")

    def restored():
        shot = road.shot("undone")
        now = grid_line_right_of(shot, cell[0], cell[1], reach=200)
        return shot if now and abs(now - boundary) <= 1 else None

    road.wait(restored, "column A's grid line back where it was")

    road.begin("a drag over the letters A and B on the strip selects both columns")
    a_label = (cell[0], strip_y)
    b_label = (boundary + CELL_SIZE[0] // 2, strip_y)
    # Pauses between the steps: under load the press's tracking must see the pointer over B
    # before the button comes up, as a user's drag gives it time to.
    road.tool("xdotool", "mousemove", str(a_label[0]), str(a_label[1]), "mousedown", "1",
              "sleep", "0.3", "mousemove", str(b_label[0] - 10), str(strip_y), "sleep", "0.2",
              "mousemove", str(b_label[0]), str(strip_y), "sleep", "0.3", "mouseup", "1")
    a_cell = (left + 4, top + CELL_SIZE[1] + 3, left + CELL_SIZE[0] - 4, top + 2 * CELL_SIZE[1] - 3)
    b_cell = (a_cell[0] + CELL_SIZE[0], a_cell[1], a_cell[2] + CELL_SIZE[0], a_cell[3])

    def both():
        shot = road.shot("two-columns")
        inside = (a_cell[2] - a_cell[0]) * (a_cell[3] - a_cell[1])
        return shot if tinted_pixels(shot, a_cell) > inside // 2 and \
            tinted_pixels(shot, b_cell) > inside // 2 else None

    road.wait(both, "row 2 of columns A and B tinted").save(
        os.path.join(road.output, "two-columns.png"))

    road.begin("a click on the empty page takes the strips away")
    road.click(page[0] + MARGIN_CLICK[0], page[1] + MARGIN_CLICK[1])

    def gone():
        shot = road.shot("left")
        return shot if changed_pixels(before, shot, by_row) == 0 else None

    road.wait(gone, "the row strip gone")

    road.begin("the window closed while the sheet is selected in it")
    road.click(*cell)
    road.wait(strips, "the strips back")
    close_without_saving(road)


def main():
    return run_walk(__doc__, "sheet in layout", walk)


if __name__ == "__main__":
    sys.exit(main())
