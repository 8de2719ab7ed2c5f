#!/usr/bin/python3
"""A SYLK file opened as a user opens it: vorlano is started, File > Open chooses
tests/data/sylkio/cells-libreoffice.slk and the import's options are confirmed; the sheet then
shows in a window of its own, its cells' texts in the first rows inside the grid. Two turns of
the mouse wheel scroll the sheet by whole rows: the rows with texts leave the window while the
grid stays; two turns back show the first rows again exactly as before. The window, enlarged
by its corner, is drawn again to its new edges: the grid reaches beyond the width it had. A click
on an empty cell selects it (its tint shows), and 42 typed with Return puts the number into it.
The formula line shows the number of a clicked cell and follows the arrow keys; a number entered
there goes into the cell, and Escape there leaves the cell as it was; a click on another cell
while the line shows a number adds no reference to it. The two cells of formula
results, selected and copied with Ctrl+C, are pasted with Ctrl+V into a new chart (the File Browser's Chart, Ctrl+Shift+N): the chart shows them as bars.
Ctrl+W then asks whether to save the changed chart, and Don't Save closes its window with the
program running on and no sanitizer report in its output.

    sheet_window_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import shutil
import sys
import time

from main_road_test import ROOT, new_from_browser, run_walk, steady, until_seen
from word97_pages_test import window_box

DOCUMENT = os.path.join(ROOT, "tests", "data", "sylkio", "cells-libreoffice.slk")
OPTIONS_DIALOG = "Open a SYLK File"
# The cells' area inside the window: below the title bar, the formula line (26 pixels) and the
# column ruler (its measuring band and the column letters, 38 pixels), right of the row numbers'
# ruler (44 pixels) from the title bar's left end, left of the vertical scroll bar.
RULERS = (44, 38)
FORMULA_LINE = 26
CELLS_TOP = 24 + FORMULA_LINE + RULERS[1]
CELLS_LEFT = 2 + RULERS[0]
# The first rows that hold texts (five rows of 16 points), and the texts' least ink there.
TEXT_ROWS_HEIGHT = 80
TEXT_PIXELS = 150
# A grid line: a light grey run across most of the cells' area.
GRID_GREY = (150, 235)
GRID_RUN = 0.6
# The empty cell clicked and typed into (in row 8, five steps of 64 pixels right of the cells'
# area's left edge, rows 16 pixels high at 100 %), and the least ink of the typed number in it.
TYPED_CELL = (5, 7)
CELL_SIZE = (64, 16)
TYPED_PIXELS = 10
# The empty cell that gets the formulas (the rows below it the further ones), in column F.
FORMULA_CELL = (5, 9)
# A pixel of the selection's tint: bluer than it is red by at least this.
TINT_BLUE = 25
# Where the enlarged window's corner goes, from the old corner.
GROW_BY = (300, 200)
# The least number of pixels of the bars' blue (a channel order and spread) in the chart's window.
BAR_PIXELS = 2000
# A click on the empty desk, so that the keys go to the frame's front window.
CLICK_ON_DESK = (1000, 800)
# The save question: as wide as these, its Don't Save button at the left of its row of buttons,
# here from its outer bottom-left corner (the frame's edge, then the alert layout's distances: 16
# from the left, the row 14 above the bottom, the button 24 high).
SAVE_QUESTION_LEAST_WIDTH = 300
SAVE_QUESTION_MOST_WIDTH = 600
DONT_SAVE_BUTTON = (3 + 16 + 30, 3 + 14 + 12)


def dark_pixels(picture, box):
    grey = picture.convert("L").crop(box)
    return sum(1 for v in grey.getdata() if v < 100)


def grid_columns(picture, box):
    """The x of the vertical grid lines in the box: columns mostly of light grey."""
    left, top, right, bottom = box
    grey = picture.convert("L")
    found = []
    for x in range(left, right):
        light = sum(1 for y in range(top, bottom, 2) if GRID_GREY[0] <= grey.getpixel((x, y))
                    <= GRID_GREY[1])
        if light >= GRID_RUN * ((bottom - top) // 2):
            found.append(x)
    return found


def open_sheet(road):
    """vorlano started and the SYLK file opened through File > Open: the box of the start
    document's title bar, in front until the sheet's window comes."""
    road.begin("File > Open of the SYLK file")
    road.start_server()
    road.start()
    start = road.wait(lambda: road.front_window(road.shot("start")),
                      "the start's document in front")
    shutil.copy(DOCUMENT, road.documents)
    road.file_menu("Open")
    road.choose_file("Open", os.path.join(road.documents, os.path.basename(DOCUMENT)))
    dialog = road.wait(lambda: road.dialog(OPTIONS_DIALOG), f"the dialog '{OPTIONS_DIALOG}'")
    road.tool("xdotool", "windowfocus", "--sync", dialog, check=False)
    road.keys("Return")
    if road.dialog(OPTIONS_DIALOG):
        x, y, w, h = road.geometry(dialog)
        road.click(x + w - 150, y + h - 25)  # its OK button
    road.wait(lambda: road.dialog(OPTIONS_DIALOG) is None, f"the dialog '{OPTIONS_DIALOG}' closed")
    return start


def cells_box(box, title_left):
    """The cells' area: the window box may reach left over a window behind, so the left edge
    is found from the title bar's."""
    _, top, right, bottom = box
    return (title_left + CELLS_LEFT, top + CELLS_TOP, right - 30, bottom - 30)


def cell_box(cells, column, row):
    """The inside of a cell (0-based column and row) of the cells' area, off its grid lines."""
    left = cells[0] + column * CELL_SIZE[0]
    top = cells[1] + row * CELL_SIZE[1]
    return (left + 4, top + 3, left + CELL_SIZE[0] - 4, top + CELL_SIZE[1] - 3)


def tinted_pixels(picture, box):
    return sum(1 for r, _, b in picture.convert("RGB").crop(box).getdata() if b - r >= TINT_BLUE)


def click_and_type(road, cells):
    road.begin("a click selects an empty cell")
    box = cell_box(cells, *TYPED_CELL)
    road.click((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)

    def selected():
        shot = road.shot("selected")
        inside = (box[2] - box[0]) * (box[3] - box[1])
        return shot if tinted_pixels(shot, box) > inside // 2 else None

    road.wait(selected, "the clicked cell tinted as the selection")

    road.begin("42 typed with Return goes into the cell")
    road.tool("xdotool", "type", "42")
    road.keys("Return")

    def typed():
        shot = road.shot("typed")
        return shot if dark_pixels(shot, box) >= TYPED_PIXELS else None

    shot = road.wait(typed, "the number 42 in the clicked cell")
    shot.save(os.path.join(road.output, "typed.png"))
    print(f"sheet window: typed into {box}, ink {dark_pixels(shot, box)}")


def formula_line_box(cells):
    """The formula line above the rulers, inside its frame."""
    top = cells[1] - RULERS[1] - FORMULA_LINE
    return (cells[0] - RULERS[0] + 8, top + 5, cells[2] - 20, top + FORMULA_LINE - 5)


def select_cell(road, cells, column, row, name):
    box = cell_box(cells, column, row)
    road.click((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)

    def selected():
        shot = road.shot(name)
        inside = (box[2] - box[0]) * (box[3] - box[1])
        return shot if tinted_pixels(shot, box) > inside // 2 else None

    road.wait(selected, f"the cell {name} tinted as the selection")
    return box


def wait_for_ink(road, box, name, looked_for, least=TYPED_PIXELS):
    def inked():
        shot = road.shot(name)
        return shot if dark_pixels(shot, box) >= least else None

    return road.wait(inked, looked_for)


def line_ink(road, cells, name):
    return dark_pixels(road.shot(name), formula_line_box(cells))


def entry_line(road, cells):
    """The formula line shows the clicked cell's number and follows the arrow keys; a number
    entered there goes into the cell, and Escape there keeps the cell as it was."""
    line = formula_line_box(cells)
    road.begin("the formula line shows the number of a clicked cell")
    box = select_cell(road, cells, *TYPED_CELL, "line-number")
    shot = wait_for_ink(road, line, "line-42", "the number 42 in the formula line", least=6)
    shot.save(os.path.join(road.output, "line-number.png"))

    road.begin("the arrow keys give the formula line the next cell")
    road.keys("Up")
    road.wait(lambda: line_ink(road, cells, "line-empty") < 4 or None,
              "the formula line empty for the empty cell above")
    road.keys("Down")
    wait_for_ink(road, line, "line-back", "the number 42 in the formula line again", least=6)

    road.begin("a number entered in the formula line goes into the cell")
    before = road.shot("line-before").crop(box)
    road.click(line[2] - 40, (line[1] + line[3]) // 2)
    road.keys("End", "BackSpace", "BackSpace")
    road.type("17")
    road.keys("Return")

    def stored():
        shot = road.shot("line-stored")
        cell = shot.crop(box)
        changed = list(cell.getdata()) != list(before.getdata())
        # 17 has less ink than 42 in the box: its digits stand at the cell's right margin.
        return shot if changed and dark_pixels(shot, box) >= TYPED_PIXELS // 2 else None

    shot = road.wait(stored, "the number 17 in the cell instead of 42")
    shot.save(os.path.join(road.output, "line-stored.png"))
    below = cell_box(cells, TYPED_CELL[0], TYPED_CELL[1] + 1)
    road.wait(lambda: road.shot("line-moved") if tinted_pixels(road.shot("line-moved"), below) >
              (below[2] - below[0]) * (below[3] - below[1]) // 2 else None,
              "the cell cursor moved on to the cell below")

    road.begin("Escape in the formula line keeps the cell")
    # Return in the formula line moved the cell cursor on, as after a value typed in the cell.
    select_cell(road, cells, *TYPED_CELL, "line-back")
    kept = road.shot("line-kept").crop(box)
    road.click(line[2] - 40, (line[1] + line[3]) // 2)
    road.keys("End", "BackSpace", "BackSpace")
    road.type("99")
    road.keys("Escape")
    time.sleep(1)
    select_cell(road, cells, TYPED_CELL[0], TYPED_CELL[1] + 1, "line-away")
    select_cell(road, cells, *TYPED_CELL, "line-again")
    road.wait(lambda: list(road.shot("line-escaped").crop(box).getdata()) ==
              list(kept.getdata()) or None, "the cell still showing 17")

    road.begin("a click on another cell while the line shows a number leaves the number")
    road.click(line[2] - 40, (line[1] + line[3]) // 2)
    other = cell_box(cells, TYPED_CELL[0] + 1, TYPED_CELL[1] + 1)
    road.click((other[0] + other[2]) // 2, (other[1] + other[3]) // 2)
    time.sleep(0.5)
    road.keys("Return")
    time.sleep(1)
    select_cell(road, cells, TYPED_CELL[0], TYPED_CELL[1] + 1, "point-away")
    select_cell(road, cells, *TYPED_CELL, "point-again")
    road.wait(lambda: list(road.shot("line-pointed").crop(box).getdata()) ==
              list(kept.getdata()) or None, "the cell still showing 17, no reference added")


def alert_shown(road):
    """Whether one of the program's alerts is mapped (a small top-level of its own)."""
    for line in road.tool("xwininfo", "-root", "-children").splitlines():
        if '"vorlano"' not in line or ")" not in line:
            continue
        try:
            size = line.rsplit(")", 1)[1].split()[0].split("+")[0]
            w, h = map(int, size.split("x"))
        except ValueError:
            continue
        if 150 <= w <= 700 and 60 <= h <= 400:
            return True
    return False


def type_formulas(road, cells):
    line = formula_line_box(cells)
    road.begin("'=' on a cell starts a formula in the formula line")
    box = select_cell(road, cells, *FORMULA_CELL, "formula-cell")
    road.type("=")
    wait_for_ink(road, line, "equal-sign", "the equal sign in the formula line", least=4)

    road.begin("=A1+B1*2 with Return puts its result into the cell")
    road.type("A1+B1*2")
    road.keys("Return")
    # One digit, standing at the cell's right margin, partly beside the box.
    shot = wait_for_ink(road, box, "formula-result", "the formula's result 6 in the cell",
                        least=8)
    shot.save(os.path.join(road.output, "formula.png"))
    print(f"sheet window: formula result ink {dark_pixels(shot, box)}")

    road.begin("a click on a cell while a formula is typed inserts its reference")
    box = select_cell(road, cells, FORMULA_CELL[0], FORMULA_CELL[1] + 1, "sum-cell")
    road.type("=SUM(")
    first = cell_box(cells, 0, 0)
    second = cell_box(cells, 1, 0)
    road.tool("xdotool", "mousemove", str((first[0] + first[2]) // 2),
              str((first[1] + first[3]) // 2), "mousedown", "1", "mousemove",
              str((second[0] + second[2]) // 2), str((second[1] + second[3]) // 2), "mouseup",
              "1")
    road.type(")")
    picked = road.shot("picked")
    picked.save(os.path.join(road.output, "picked.png"))
    road.keys("Return")
    shot = wait_for_ink(road, box, "sum-result", "the sum 3.5 of the picked range in the cell")
    shot.save(os.path.join(road.output, "sum.png"))

    road.begin("Escape drops the formula being typed")
    box = select_cell(road, cells, FORMULA_CELL[0], FORMULA_CELL[1] + 2, "escape-cell")
    road.type("=77")
    wait_for_ink(road, line, "typed-77", "the typed formula in the formula line", least=8)
    road.keys("Escape")

    def dropped():
        shot = road.shot("escaped")
        return shot if dark_pixels(shot, line) < 4 and dark_pixels(shot, box) == 0 else None

    road.wait(dropped, "the formula line emptied and the cell still empty")

    road.begin("a formula that does not compile is refused with an alert")
    box = select_cell(road, cells, FORMULA_CELL[0], FORMULA_CELL[1] + 3, "wrong-cell")
    road.type("=1+")
    road.keys("Return")
    shot = road.wait(lambda: road.shot("refused") if alert_shown(road) else None,
                     "the alert that tells of the wrong formula")
    shot.save(os.path.join(road.output, "refused.png"))
    road.keys("Return")
    road.wait(lambda: not alert_shown(road), "the alert closed")
    road.keys("Escape")

    def unchanged():
        shot = road.shot("refused-cell")
        return shot if dark_pixels(shot, box) == 0 else None

    road.wait(unchanged, "the cell of the wrong formula still empty")


def walk(road, _make_reference):
    open_sheet(road)

    road.begin("the sheet's cells in its window")

    def shown():
        picture = road.shot("sheet")
        if not road.front_window(picture):
            return None
        x0, top, x1 = road.front_window(picture)
        background = picture.getpixel((min(x1 + 300, picture.width - 20), top + 300))
        box = window_box(road, picture, background)
        if not box:
            return None
        cells = cells_box(box, x0)
        text_rows = (cells[0], cells[1], cells[2], cells[1] + TEXT_ROWS_HEIGHT)
        if dark_pixels(picture, text_rows) < TEXT_PIXELS or len(grid_columns(picture, cells)) < 3:
            return None
        # The window is set up once its first cell holds the selection.
        first_cell = cell_box(cells, 0, 0)
        inside = (first_cell[2] - first_cell[0]) * (first_cell[3] - first_cell[1])
        if tinted_pixels(picture, first_cell) <= inside // 2:
            return None
        return picture, box, background, x0

    # Steadily: the picture compared after the scrolling must be of the finished window.
    picture, box, background, title_left = road.wait(
        steady(shown), "texts in the first rows, the grid's columns and A1 selected")
    cells = cells_box(box, title_left)
    text_rows = (cells[0], cells[1], cells[2], cells[1] + TEXT_ROWS_HEIGHT)
    first = picture.crop(cells)
    first.save(os.path.join(road.output, "cells.png"))
    columns = grid_columns(picture, cells)
    print(f"sheet window: box {box}, text pixels {dark_pixels(picture, text_rows)}, "
          f"grid columns {len(columns)}")

    road.begin("the wheel scrolls by whole rows")
    middle = ((cells[0] + cells[2]) // 2, (cells[1] + cells[3]) // 2)
    road.tool("xdotool", "mousemove", str(middle[0]), str(middle[1]), "click", "5", "click", "5")

    def scrolled():
        shot = road.shot("scrolled")
        return shot if dark_pixels(shot, text_rows) < TEXT_PIXELS // 10 and \
            len(grid_columns(shot, cells)) >= len(columns) - 1 else None

    road.wait(scrolled, "the rows with texts scrolled out, the grid still drawn")

    road.begin("the wheel scrolls back")
    road.tool("xdotool", "mousemove", str(middle[0]), str(middle[1]), "click", "4", "click", "4")

    def back():
        shot = road.shot("back")
        return shot if list(shot.crop(cells).getdata()) == list(first.getdata()) else None

    road.wait(back, "the first rows as they were before")

    click_and_type(road, cells)
    entry_line(road, cells)
    type_formulas(road, cells)

    road.begin("the enlarged window is drawn to its new edges")
    left, top, right, bottom = box
    road.tool("xdotool", "mousemove", str(right - 1), str(bottom - 2), "mousedown", "1",
              "mousemove", str(right + GROW_BY[0] // 2), str(bottom + GROW_BY[1] // 2),
              "mousemove", str(right + GROW_BY[0]), str(bottom + GROW_BY[1]), "mouseup", "1")

    def enlarged():
        shot = road.shot("enlarged")
        found = window_box(road, shot, background)
        if not found or found[2] < right + GROW_BY[0] - 20:
            return None
        wider = grid_columns(shot, (right + 10, cells[1], found[2] - 30, found[3] - 30))
        return (shot, found) if wider else None

    shot, grown = road.wait(enlarged, "the window wider and its grid beyond the old width")
    shot.save(os.path.join(road.output, "enlarged.png"))
    print(f"sheet window: enlarged to {grown}")

    copy_into_chart(road, cells)
    close_without_saving(road)


def bar_pixels(picture, box):
    """Pixels of the bars' blue: blue well above red, green between."""
    return sum(1 for r, g, b in picture.convert("RGB").crop(box).getdata()
               if b - r >= 100 and r < g < b)


def copy_into_chart(road, cells):
    road.begin("two selected cells copied with Ctrl+C")
    select_cell(road, cells, FORMULA_CELL[0], FORMULA_CELL[1], "copied-first")
    second = cell_box(cells, FORMULA_CELL[0], FORMULA_CELL[1] + 1)
    road.tool("xdotool", "keydown", "shift", "mousemove", str((second[0] + second[2]) // 2),
              str((second[1] + second[3]) // 2), "click", "1", "keyup", "shift")
    inside = (second[2] - second[0]) * (second[3] - second[1])
    road.wait(lambda: tinted_pixels(road.shot("copied-range"), second) > inside // 2 or None,
              "both cells tinted as the selection")
    road.keys("ctrl+c")

    road.begin("a new chart from the File Browser takes the cells with Ctrl+V")
    # The walk's settings give File > New a new document; the browser has its own shortcut.
    sheet = road.front_window(road.shot("before-browser"))
    x0, top, x1 = new_from_browser(road, "Chart", sheet)
    road.click((x0 + x1) // 2, top + 150)
    road.keys("ctrl+v")
    area = (x0, top + 20, x1, min(top + 400, 1000))

    def bars():
        picture = road.shot("chart-pasted")
        return picture if bar_pixels(picture, area) >= BAR_PIXELS else None

    shot = road.wait(bars, "the pasted cells drawn as bars in the chart")
    shot.save(os.path.join(road.output, "chart.png"))
    print(f"sheet window: chart bars {bar_pixels(shot, area)} pixels")


def close_without_saving(road):
    """Ctrl+W asks whether the changed sheet is saved; Don't Save closes its window, and the
    program, running on, reports nothing of what its sanitizers watch."""
    road.begin("Ctrl+W and Don't Save close the front window")
    closing = road.front_window(road.shot("closing"))
    road.click(*CLICK_ON_DESK)
    road.keys("ctrl+w")

    # The question is titled with the new document's name ("Untitled 2"); xdotool's names
    # match the frame's title and the program's other windows too.
    def question():
        for found in road.tool("xdotool", "search", "--onlyvisible", "--name",
                               "^Untitled [0-9]+$", check=False).split():
            if found == road.frame:
                continue
            x, y, w, h = road.geometry(found)
            if SAVE_QUESTION_LEAST_WIDTH <= w <= SAVE_QUESTION_MOST_WIDTH:
                return (x, y + h)
        return None

    # The question takes clicks once it stands in its place over the frame; a click that comes
    # before it takes clicks is given again.
    road.wait(steady(question), "the question whether to save the chart")

    def answer():
        place = question()
        if place:
            road.click(place[0] + DONT_SAVE_BUTTON[0], place[1] - DONT_SAVE_BUTTON[1])

    until_seen(road, answer, lambda: question() is None, "the question answered with Don't Save")
    # The window's views go with it: once the window is drawn no more, what they touched on the
    # way shows in the output.
    road.wait(steady(lambda: road.front_window(road.shot("closed")) != closing or None),
              "the closed window gone from the frame")
    road.shot("closed")
    road.check(road.child.poll() is None, "the program running after the window closed")
    with open(os.path.join(road.output, f"program-{road.runs}.txt"), errors="replace") as log:
        reported = [line for line in log if "runtime error" in line or "Sanitizer" in line]
    road.check(not reported, f"no sanitizer report (found {reported[:2]})")


def main():
    return run_walk(__doc__, "sheet window", walk)


if __name__ == "__main__":
    sys.exit(main())
