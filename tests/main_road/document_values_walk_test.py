#!/usr/bin/python3
"""A formula that reads a cell of another document: vorlano is started, the File Browser's
Spreadsheet makes a sheet, 42 goes into its A1 and File > Save As saves it as Prices.vld. A
second sheet from the File Browser gets in A1 the formula ='Prices.vld'!'Spreadsheet 1'!A1*2,
and 84 and 100 typed into A2 and A3: A1 shows what A2 shows. The second window moved aside,
50 typed into A1 of Prices.vld makes A1 of the second sheet show what its A3 shows.

    document_values_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import sys

from main_road_test import new_from_browser, run_walk, steady
from sheet_window_test import cell_box, cells_box, dark_pixels, select_cell
from word97_pages_test import window_box

FORMULA = "='Prices.vld'!'Spreadsheet 1'!A1*2"
# The least ink of a number in a cell, and the most pixels of the same number that may differ
# between two cells (the selection's tint under one of them shades its edges).
NUMBER_PIXELS = 8
EDGE_PIXELS = 4
# Where the second window's title bar is dragged to, from where it is grabbed.
MOVE_BY = (560, 0)


def sheet_cells(road, name):
    """The cells' area of the sheet window in front, once it stands still."""

    def look():
        picture = road.shot(name)
        window = road.front_window(picture)
        if not window:
            return None
        x0, top, x1 = window
        background = picture.getpixel((picture.width - 20, picture.height - 60))
        box = window_box(road, picture, background)
        return cells_box(box, x0) if box else None

    return road.wait(steady(look), f"the cells of {name}")


def enter(road, cells, column, row, text, name):
    select_cell(road, cells, column, row, name)
    road.type(text)
    road.keys("Return")
    box = cell_box(cells, column, row)
    road.wait(lambda: dark_pixels(road.shot(name + "-in"), box) >= NUMBER_PIXELS or None,
              f"{text} in the cell")


def ink(picture, box):
    """Where the cell's dark pixels are: its number's shape, whatever tint is under it."""
    return [v < 100 for v in picture.convert("L").crop(box).getdata()]


def same_cells(road, cells, a, b, name):
    """The two cells' numbers alike: the same number shown (two numbers differ in many more
    pixels than EDGE_PIXELS)."""

    def alike():
        shot = road.shot(name)
        first = ink(shot, cell_box(cells, *a))
        if sum(first) < NUMBER_PIXELS:
            return None
        second = ink(shot, cell_box(cells, *b))
        differing = sum(x != y for x, y in zip(first, second))
        return shot if differing <= EDGE_PIXELS else None

    return road.wait(alike, f"cell {a} showing what cell {b} shows")


def walk(road, _make_reference):
    road.start_server()
    road.start()
    start = road.wait(lambda: road.front_window(road.shot("start")),
                      "the start's document in front")

    road.begin("a sheet with 42 in A1, saved as Prices.vld")
    prices = new_from_browser(road, "Spreadsheet", start)
    cells = sheet_cells(road, "prices")
    enter(road, cells, 0, 0, "42", "prices-a1")
    road.file_menu("Save As")
    road.choose_file("Save As", os.path.join(road.documents, "Prices.vld"))
    road.wait(lambda: os.path.exists(os.path.join(road.documents, "Prices.vld")) or None,
              "Prices.vld saved")

    road.begin("a second sheet reads A1 of Prices.vld")
    totals = new_from_browser(road, "Spreadsheet", prices)
    other = sheet_cells(road, "totals")
    enter(road, other, 0, 1, "84", "totals-a2")
    enter(road, other, 0, 2, "100", "totals-a3")
    enter(road, other, 0, 0, FORMULA, "totals-a1")
    shot = same_cells(road, other, (0, 0), (0, 1), "totals-84")
    shot.save(os.path.join(road.output, "read.png"))

    road.begin("the second window moved aside, 50 in A1 of Prices.vld")
    x0, top, x1 = totals
    grab = (x0 + 120, top + 8)
    road.tool("xdotool", "mousemove", str(grab[0]), str(grab[1]), "mousedown", "1")
    road.tool("xdotool", "mousemove", str(grab[0] + MOVE_BY[0] // 2), str(grab[1] + 40))
    road.tool("xdotool", "mousemove", str(grab[0] + MOVE_BY[0]), str(grab[1] + MOVE_BY[1]),
              "mouseup", "1")
    moved = (other[0] + MOVE_BY[0], other[1] + MOVE_BY[1], other[2] + MOVE_BY[0],
             other[3] + MOVE_BY[1])
    same_cells(road, moved, (0, 0), (0, 1), "moved")
    # The first sheet's window in front, then its cell.
    road.click(prices[0] + 120, prices[1] + 8)
    enter(road, cells, 0, 0, "50", "prices-50")
    shot = same_cells(road, moved, (0, 0), (0, 2), "totals-100")
    shot.save(os.path.join(road.output, "followed.png"))


if __name__ == "__main__":
    sys.exit(run_walk(__doc__, "document values walk", walk))
