#!/usr/bin/python3
"""A formula that reads a cell of another document: vorlano is started, the File Browser's
Spreadsheet makes a sheet, 42 goes into its A1 and File > Save As saves it as Prices.vld. A
second sheet from the File Browser gets in A1 the formula ='Prices.vld'!'Spreadsheet 1'!A1*2,
and 84 and 100 typed into A2 and A3: A1 shows what A2 shows. The second window moved aside,
50 typed into A1 of Prices.vld makes A1 of the second sheet show what its A3 shows. In the
second sheet "=" typed into B1 and a click on A1 of Prices.vld put that cell's reference into
the formula line while the second window stays in front: B1 shows the 50. Sheet >
Insert Cells on A1 of Prices.vld moves its 50 to B1: the second sheet's formula line names B1
now. Saved as Totals.vld, closed and opened again, the second sheet shows its formula at once;
both closed, Totals.vld opened alone names B1 in its formula line and A1 keeps its result.
Totals.vld closed, Insert Cells on A1 of the reopened Prices.vld moves 50 to C1 and Prices.vld
is saved: Totals.vld opened again still shows in A1 what A3 shows, and its formula line names
C1 at once: the very line it shows once the cell moved on to D1 and back with both open.

    document_values_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import shutil
import sys
import tempfile

from main_road_test import new_from_browser, run_walk, steady
from menu_states_test import SHEET_ROWS
from sheet_window_test import (cell_box, cells_box, dark_pixels, formula_line_box, select_cell,
                               tinted_pixels)
from word97_pages_test import window_box

FORMULA = "='Prices.vld'!'Spreadsheet 1'!A1*2"
# The least ink of a number in a cell, and the most pixels of the same number that may differ
# between two cells (the selection's tint under one of them shades its edges).
NUMBER_PIXELS = 8
EDGE_PIXELS = 4
# Where the second window's title bar is dragged to, from where it is grabbed.
MOVE_BY = (560, 0)
# The Sheet menu's title, from the frame's top-left corner.
SHEET_TITLE = (250, 37)
# How much of the formula's end is compared where the texts before it differ ("B1*2").
TAIL_WIDTH = 36
# How far the end's glyphs may lie apart, and how many of their pixels may differ then.
SHIFT = 2
TAIL_PIXELS = 30
# The least ink of a reference into another document in the formula line (an equal sign alone
# has a few dozen pixels).
REFERENCE_PIXELS = 300
# How far above and below a cell's box its number is looked for.
ROW_SLACK = 5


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


def number_box(picture, box):
    """The box of the dark pixels inside `box`, in the picture's coordinates, or None."""
    dark = picture.convert("L").crop(box).point(lambda v: 255 if v < 100 else 0).getbbox()
    if not dark:
        return None
    return (box[0] + dark[0], box[1] + dark[1], box[0] + dark[2], box[1] + dark[3])


def ink(picture, box):
    """Where the cell's dark pixels are: its number's shape, whatever tint is under it."""
    return [v < 100 for v in picture.convert("L").crop(box).getdata()]


def same_cells(road, cells, a, b, name, other=None):
    """The two cells' numbers alike: the same number shown (two numbers differ in many more
    pixels than EDGE_PIXELS). Cell b is in the cells `other` when given: two windows' cells may
    lie a pixel apart from where their title bars put them, so the numbers' own boxes compare."""

    def look(shot, box):
        if other is None:
            return ink(shot, box)
        # The row's box from the title bar may be a pixel or two off the row's real place.
        x0, y0, x1, y1 = box
        inked = number_box(shot, (x0, y0 - ROW_SLACK, x1, y1 + ROW_SLACK))
        return ink(shot, inked) if inked else []

    def alike():
        shot = road.shot(name)
        first = look(shot, cell_box(cells, *a))
        if sum(first) < NUMBER_PIXELS:
            return None
        second = look(shot, cell_box(other or cells, *b))
        if len(first) != len(second):
            return None
        differing = sum(x != y for x, y in zip(first, second))
        return shot if differing <= EDGE_PIXELS else None

    return road.wait(alike, f"cell {a} showing what cell {b} shows")


def walk(road, make_reference):
    # The documents lie in a folder of a short path: a closed document's formula names it by its
    # path, whose end the formula line then still shows.
    road.short = tempfile.mkdtemp(prefix="vlv")
    try:
        walk_documents(road, make_reference)
    finally:
        shutil.rmtree(road.short, ignore_errors=True)


def walk_documents(road, _make_reference):
    road.start_server()
    road.start()
    start = road.wait(lambda: road.front_window(road.shot("start")),
                      "the start's document in front")

    road.begin("a sheet with 42 in A1, saved as Prices.vld")
    prices = new_from_browser(road, "Spreadsheet", start)
    cells = sheet_cells(road, "prices")
    enter(road, cells, 0, 0, "42", "prices-a1")
    road.file_menu("Save As")
    road.choose_file("Save As", os.path.join(road.short, "Prices.vld"))
    road.wait(lambda: os.path.exists(os.path.join(road.short, "Prices.vld")) or None,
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

    road.begin("typing a formula in the second sheet, a click into Prices.vld's A1 points at it")
    totals_title = (grab[0] + MOVE_BY[0], grab[1] + MOVE_BY[1])
    road.click(*totals_title)
    # The cells found anew where the window now stands, to compare with the other window's.
    here = sheet_cells(road, "totals-here")
    # A cell of the first row, as A1 of Prices.vld is: the rows' boxes lie alike in both.
    select_cell(road, here, 1, 0, "totals-b1")
    road.type("=")
    box = cell_box(cells, 0, 0)
    road.click((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
    road.wait(lambda: line_ink(road, here, "pointed") >= REFERENCE_PIXELS or None,
              "the reference to Prices.vld's A1 in the second sheet's formula line")
    shot = road.shot("pointed")
    shot.save(os.path.join(road.output, "pointed.png"))
    road.check(in_front(road, totals_title[0] - 120, "pointed-front"),
               "the second sheet's window stays in front while its formula points into another")
    road.keys("Return")
    shot = same_cells(road, here, (1, 0), (0, 0), "totals-b1-50", other=cells)
    shot.save(os.path.join(road.output, "pointed-entered.png"))
    # The cell cursor back on A2, where the walk's next step expects it.
    select_cell(road, here, 0, 1, "totals-a2-again")

    road.begin("Insert Cells on A1 of Prices.vld: the formula names where the cell went")
    road.click(*totals_title)
    # A2 holds the cell cursor since the formula was entered.
    cursor_up(road, moved, 0, "totals-a1")
    before = formula_line(road, moved, "line-a1")
    road.click(prices[0] + 120, prices[1] + 8)
    select_cell(road, cells, 0, 0, "prices-a1-again")
    road.menu_item(SHEET_TITLE, SHEET_ROWS["Insert Cells"], "Sheet")
    box = cell_box(cells, 1, 0)
    road.wait(lambda: dark_pixels(road.shot("prices-b1"), box) >= NUMBER_PIXELS or None,
              "50 moved to B1")
    road.click(*totals_title)
    road.keys("Down")
    cursor_up(road, moved, 0, "totals-a1-again")
    after = formula_line(road, moved, "line-b1")
    road.check(differing(before, after) > EDGE_PIXELS,
               "the formula line shows another reference after the cell moved")
    same_cells(road, moved, (0, 0), (0, 2), "totals-still-100")

    road.begin("Totals.vld saved, closed and opened again beside Prices.vld")
    totals_path = os.path.join(road.short, "Totals.vld")
    road.file_menu("Save As")
    road.choose_file("Save As", totals_path)
    road.wait(lambda: os.path.exists(totals_path) or None, "Totals.vld saved")
    close_front(road, totals_title[0] - 120, "totals-closed")
    road.file_menu("Open")
    road.choose_file("Open", totals_path)
    beside = sheet_cells(road, "beside")
    opened = formula_line(road, beside, "line-beside")
    road.shot("beside").save(os.path.join(road.output, "beside.png"))
    road.check(differing(opened, after) <= EDGE_PIXELS,
               "the formula line of the opened document shows its formula at once")
    window = road.front_window(road.shot("beside-window"))

    road.begin("both closed, Totals.vld opened alone")
    close_front(road, window[0], "beside-closed")
    road.click(prices[0] + 120, prices[1] + 8)
    road.keys("ctrl+s")
    close_front(road, prices[0], "prices-closed")
    road.file_menu("Open")
    road.choose_file("Open", totals_path)
    alone = sheet_cells(road, "alone")
    opened = formula_line(road, alone, "line-alone")
    road.shot("alone").save(os.path.join(road.output, "alone.png"))
    # The closed document is named by its path: the references at the texts' ends compare
    # (glyphs placed anew after another text differ a little at their edges).
    to_b1 = shifted_differing(tail(opened), tail(after))
    to_a1 = shifted_differing(tail(opened), tail(before))
    road.check(to_b1 < to_a1 and to_b1 <= TAIL_PIXELS,
               f"the formula line of the document opened alone names B1 ({to_b1} pixels "
               f"differ from B1's text, {to_a1} from A1's)")
    same_cells(road, alone, (0, 0), (0, 2), "alone-100")

    road.begin("Totals.vld closed, Prices.vld's cell moved again and saved, Totals.vld beside it")
    close_front(road, road.front_window(road.shot("alone-window"))[0], "alone-closed")
    road.file_menu("Open")
    road.choose_file("Open", os.path.join(road.short, "Prices.vld"))
    again_cells = sheet_cells(road, "prices-again")
    select_cell(road, again_cells, 0, 0, "prices-again-a1")
    road.menu_item(SHEET_TITLE, SHEET_ROWS["Insert Cells"], "Sheet")
    box = cell_box(again_cells, 2, 0)
    road.wait(lambda: dark_pixels(road.shot("prices-c1"), box) >= NUMBER_PIXELS or None,
              "50 moved to C1")
    road.keys("ctrl+s")
    road.file_menu("Open")
    road.choose_file("Open", totals_path)
    reader = sheet_cells(road, "reader")
    # The save kept the export the closed document reads: its formula finds the cell in C1.
    shot = same_cells(road, reader, (0, 0), (0, 2), "reader-100")
    shot.save(os.path.join(road.output, "reopened-reader.png"))
    # Its formula line (the cell cursor on A1, where it was saved) names C1 at once, not the B1
    # it was saved with; so it does after the cursor came back to A1.
    named = formula_line(road, reader, "line-reader")
    road.shot("reader-line").save(os.path.join(road.output, "reader-line.png"))
    road.check(differing(named, after) > EDGE_PIXELS,
               "the formula line of the document opened beside the moved cell names C1")
    road.keys("Down")
    cursor_up(road, reader, 0, "reader-a1")
    again = formula_line(road, reader, "line-reader-again")
    road.check(differing(again, named) <= EDGE_PIXELS,
               "the formula line names the same cell after the cursor came back")

    road.begin("the cell moved on and back while both are open: the line names C1 as shown")
    # With both open the reference follows the cell as it moves: Insert Cells takes 50 to D1,
    # its undo back to C1, and the line then shows the very text a line naming C1 shows.
    reader_window = road.front_window(road.shot("reader-front"))
    reader_left = reader_window[0]
    road.click(prices[0] + 120, prices[1] + 8)
    road.wait(lambda: not in_front(road, reader_left, "prices-front") or None,
              "Prices.vld in front")
    select_cell(road, again_cells, 0, 0, "prices-a1-third")
    road.menu_item(SHEET_TITLE, SHEET_ROWS["Insert Cells"], "Sheet")
    box = cell_box(again_cells, 3, 0)
    road.wait(lambda: dark_pixels(road.shot("prices-d1"), box) >= NUMBER_PIXELS or None,
              "50 moved to D1")
    road.keys("ctrl+z")
    box = cell_box(again_cells, 2, 0)
    road.wait(lambda: dark_pixels(road.shot("prices-c1-back"), box) >= NUMBER_PIXELS or None,
              "50 back in C1")
    road.click(reader_left + 120, reader_window[1] + 8)
    road.wait(lambda: in_front(road, reader_left, "reader-again-front") or None,
              "Totals.vld in front")
    road.keys("Down")
    cursor_up(road, reader, 0, "reader-a1-live")
    live = formula_line(road, reader, "line-reader-live")
    road.shot("reader-live").save(os.path.join(road.output, "reader-live.png"))
    road.check(differing(named, live) <= EDGE_PIXELS,
               "the reopened document's formula line showed C1 as the moved reference does")


def close_front(road, left, name):
    """Ctrl+W closes the window in front, whose title bar starts at `left`."""
    road.keys("ctrl+w")
    road.wait(lambda: not in_front(road, left, name) or None, f"the window closed ({name})")


def formula_line(road, cells, name):
    """The ink of the formula's text in the sheet's formula line, once it stands still: its
    rows of pixels."""

    def look():
        shot = road.shot(name)
        x0, y0, x1, y1 = formula_line_box(cells)
        line = ink(shot, (x0, y0, x1, y1))
        if sum(line) < NUMBER_PIXELS:
            return None
        width = x1 - x0
        return tuple(tuple(line[y:y + width]) for y in range(0, len(line), width))

    return road.wait(steady(look), f"the formula in the formula line ({name})")


def line_ink(road, cells, name):
    """How many pixels of the formula line are ink."""
    return sum(ink(road.shot(name), formula_line_box(cells)))


def cursor_up(road, cells, row, name):
    """The Up key moves the cell cursor to the cell of column A in `row`."""
    road.keys("Up")
    box = cell_box(cells, 0, row)
    inside = (box[2] - box[0]) * (box[3] - box[1])
    road.wait(lambda: tinted_pixels(road.shot(name), box) > inside // 2 or None,
              f"the cell cursor on A{row + 1}")


def in_front(road, left, name):
    """Whether the window in front has its title bar's left edge at `left`."""
    window = road.front_window(road.shot(name))
    return bool(window) and abs(window[0] - left) <= 4


def tail(line):
    """The last TAIL_WIDTH columns of the line's ink, up to its last inked column."""
    end = max((x for row in line for x, v in enumerate(row) if v), default=0) + 1
    return tuple(row[max(0, end - TAIL_WIDTH):end] for row in line)


def shifted_differing(first, second):
    """The least differing pixels of the two with the first moved by up to SHIFT pixels."""
    def moved(line, by):
        return tuple(row[by:] if by >= 0 else (False,) * -by + row for row in line)
    return min(differing(moved(first, by), second, quiet=True) for by in range(-SHIFT, SHIFT + 1))


def differing(first, second, quiet=False):
    """How many pixels of the two lines' ink differ (over the narrower one's width)."""
    n = sum(x != y for a, b in zip(first, second) for x, y in zip(a, b))
    if not quiet:
        print(f"document values walk: {n} pixels of the formula lines differ", flush=True)
    return n + abs(len(first) - len(second))


if __name__ == "__main__":
    sys.exit(run_walk(__doc__, "document values walk", walk))
