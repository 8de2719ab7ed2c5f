#!/usr/bin/python3
"""A formula typed into a sheet framed on a page while a sheet's own window is open: vorlano is
started, the File Browser's Spreadsheet makes a sheet in a window of its own (with its formula
line), File > New a layout, and Draw > Spreadsheet Frame and a drag a sheet on its page. A
click on a cell of the framed sheet and "=2*21" with Return put the formula into that cell,
which shows its result 42 at its right edge, as numbers stand, not the typed characters as a
text at its left edge (the "=" once went to the other window's formula line, and the rest
became a text). Sheet > Insert Function is greyed then: the other window's formula line is no
line of the framed cell (it once took the function). Ctrl+W and Don't Save close the layout's
window, and in the sheet's own window Insert Function is enabled again.

    framed_formula_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import sys

from frames_test import SHEET_FROM, SHEET_TO, draw_menu, drag, inside, grey_pixels
from main_road_test import new_from_browser, other_front_window, run_walk
from menu_states_test import SHEET_ROWS, expect, item_states
from sheet_window_test import close_without_saving, dark_pixels, tinted_pixels

# The cell clicked, from the frame's top-left corner: column A, row 2 (cells 64 by 16 at 100 %).
CELL = (0, 16, 64, 32)
CELL_CLICK = (40, 24)
# The cell's left and right parts, clear of its grid lines and of the frame's edge handles.
LEFT_PART = (8, 3, 26, 14)
RIGHT_PART = (36, 3, 62, 14)
# The least ink of "42"; a cell tinted as the selection.
RESULT_PIXELS = 8
GRID_PIXELS = 100
TINT_PIXELS = 200


def part(top_left, box):
    x, y = top_left[0] + CELL[0], top_left[1] + CELL[1]
    return (x + box[0], y + box[1], x + box[2], y + box[3])


def walk(road, _make_reference):
    road.start_server()
    road.start()
    start = road.wait(lambda: road.front_window(road.shot("start")),
                      "the start's document in front")
    road.begin("the File Browser's Spreadsheet: a sheet in its own window, with its formula line")
    sheet = new_from_browser(road, "Spreadsheet", start)

    road.begin("File > New: a layout with its page")
    road.file_menu("New")
    window = road.wait(other_front_window(road, "layout", (start, sheet)),
                       "the new layout in front")
    page = road.wait(lambda: road.page_corner(road.shot("page"), window), "the page's corner")
    top_left = (page[0] + SHEET_FROM[0], page[1] + SHEET_FROM[1])
    bottom_right = (page[0] + SHEET_TO[0], page[1] + SHEET_TO[1])

    road.begin("Draw > Spreadsheet Frame and a drag make a sheet on the page")
    draw_menu(road, "Spreadsheet Frame")
    drag(road, top_left, bottom_right)
    cells = inside(top_left, bottom_right, 6)
    road.wait(lambda: grey_pixels(road.shot("frame"), cells) >= GRID_PIXELS or None,
              "the sheet's grid lines inside the frame")

    road.begin("a click on a cell of the framed sheet selects it")
    road.click(top_left[0] + CELL_CLICK[0], top_left[1] + CELL_CLICK[1])
    road.wait(lambda: tinted_pixels(road.shot("in-sheet"), cells) >= TINT_PIXELS or None,
              "a cell of the sheet tinted as its selection")

    road.begin("=2*21 and Return put the formula into the framed cell")
    road.type("=2*21")
    road.keys("Return")
    right = part(top_left, RIGHT_PART)

    def result():
        shot = road.shot("result")
        return shot if dark_pixels(shot, right) >= RESULT_PIXELS else None

    shot = road.wait(result, "the result at the cell's right edge")
    shot.save(os.path.join(road.output, "result.png"))
    road.check(dark_pixels(shot, part(top_left, LEFT_PART)) == 0,
               "nothing at the cell's left edge: a number, not the typed text")

    road.begin("Sheet > Insert Function is greyed for the framed sheet")
    row = {"Insert Function": SHEET_ROWS["Insert Function"]}
    expect(road, "Sheet", item_states(road, "Sheet", row), {"Insert Function": False})

    close_without_saving(road)

    road.begin("back in the sheet's own window, Sheet > Insert Function is there for its line")
    road.wait(lambda: road.front_window(road.shot("sheet-again")) == sheet or None,
              "the sheet's window in front")
    expect(road, "Sheet", item_states(road, "Sheet", row), {"Insert Function": True})


if __name__ == "__main__":
    sys.exit(run_walk(__doc__, "framed formula walk", walk))
