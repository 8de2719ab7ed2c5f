#!/usr/bin/python3
"""The menus show which commands apply where the user is: in the start's new text document the
Chart menu's dialogs are greyed (there is no chart), and Edit > Cut and Copy are greyed while
the caret stands after typed text; once the text is selected, Cut and Copy are enabled. A
document with a flat pie chart (made by the chart module's own test) is then opened and its
series selected: Chart > Chart Gallery... is enabled, 3D View... and Rotate Chart in 3D stay
greyed (a flat chart has no perspective to set and does not turn). Help > About Vorlano shows
its dialog, which OK closes. A new button's and a new sound's windows from the File Browser,
with nothing selected, grey Edit > Cut, Copy and Clear (there is nothing Clear would take away:
the button is not selected, the sound holds no data), while File > Save and Save As are enabled
there and Print is greyed (nothing there prints); a new chart's window enables File > Page
Setup..., Print... and Export as PDF... (the chart prints on its own); once the start's text is
closed and the File Browser stands alone, Save, Save As, Page Setup, Print, the exports as PDF and
as a web page, Start Slide Show and Slide Show Settings are greyed, and so are Text > Check
Spelling, Hyphenate, Remove Hyphenation, Generate Table of Contents, Insert Footnote, Collect
Notes at End of Text, Insert Page Break, Insert Page Number, Insert Date, Insert Today's Date and Insert Chapter Number and Sheet > Insert Function and Insert Cells. At the
caret in a layout's text the Text menu's Style, Insert Footnote, Collect Notes at End of Text,
the three fields, Check Spelling, Hyphenate, Remove Hyphenation, Generate Table of
Contents, Index Entries and the two breaks are enabled, Make Hyperlink is greyed at the caret and
enabled with the typed text selected, and the Sheet menu's Insert Function and
Insert Cells greyed. In a new sheet, Insert Function, Insert Cells, Fill Down
and Hide Rows or Columns are enabled and Show Rows or Columns greyed (nothing is hidden), and so
are Merge Cells (one cell is nothing to merge) and Unmerge Cells (nothing is merged).

    menu_states_test.py PROGRAM OUTPUT-FOLDER --generator CHARTWORK-TESTS

Screenshots go into OUTPUT-FOLDER."""

import subprocess
import sys

from chart_test import make_document, open_chart
from main_road_test import new_from_browser, run_walk, show_browser, steady, until_seen
from pie_chart_test import DOCUMENT, GENERATOR_FILTER, pie_shown, select_series

# The menu titles' centres from the frame's top-left corner.
TITLES = {"File": (21, 37), "Edit": (57, 37), "Text": (98, 37), "Sheet": (250, 37),
          "Chart": (300, 37), "Help": (513, 37)}
# Help > About Vorlano's row (below What's This?), and the About dialog's OK button from its
# bottom-left corner.
ABOUT_ROW = 75
ABOUT_OK = (320, -24)
# The items' rows: the middle of each item's text from the pull-down's top edge.
EDIT_ROWS = {"Cut": 65, "Copy": 87}
CLEAR_ROWS = {"Cut": 65, "Copy": 87, "Clear": 131}
FILE_ROWS = {"Save": 87, "Save As": 109, "Export as PDF": 153, "Export as Web Page": 175,
             "Page Setup": 259, "Print": 281, "Start Slide Show": 312,
             "Slide Show Settings": 334}
TEXT_ROWS = {"Style": 12, "Insert Footnote": 43, "Collect Notes at End of Text": 65,
             "Insert Page Break": 87, "Insert Column or Frame Break": 109,
             "Insert Page Number": 131, "Insert Date": 153, "Insert Today's Date": 175,
             "Insert Formula": 197, "Insert Chapter Number": 219, "Make Hyperlink": 241,
             "Check Spelling": 272, "Hyphenate": 338, "Remove Hyphenation": 360,
             "Generate Table of Contents": 413, "Index Entries": 457}
SHEET_ROWS = {"Insert Function": 12, "Insert Cells": 65, "Merge Cells": 207,
              "Unmerge Cells": 229, "Fill Down": 250, "Fill Series": 294, "Sort": 369,
              "Hide Rows or Columns": 444,
              "Show Rows or Columns": 466}
DIALOG_ROWS = ("Chart Gallery", "3D View", "Column Widths", "Axis Options")
CHART_ROWS = {"Chart Gallery": 12, "3D View": 56, "Column Widths": 78, "Axis Options": 100,
              "Rotate Chart in 3D": 249}
# An item's text is drawn in black when it is enabled and in grey when it is not: the darkest
# pixel of its row tells which; a row with nothing darker than the lightest grey is not drawn
# yet.
ENABLED_DARKEST = 70
GREYED_DARKEST = 100
GREYED_LIGHTEST = 140
ROW_HALF = 5
TEXT_SPAN = (14, 140)


def item_states(road, menu, rows):
    """Opens the menu, reads whether each row's item is enabled, closes it again."""
    fx, fy, _, _ = road.geometry(road.frame)
    title = TITLES[menu]
    road.click(fx + title[0], fy + title[1])
    x, y, w, h = road.wait(lambda: road.pull_down(title[0]), f"the {menu} menu's pull-down")

    # The pull-down is mapped before its items are drawn, and a loaded machine may show it
    # half drawn: the rows are read once every one holds black or grey text, steadily.
    def drawn():
        picture = road.shot(f"{menu.lower()}-menu").convert("L")
        darkest = {name: min(picture.getpixel((px, py))
                             for px in range(x + TEXT_SPAN[0], min(x + TEXT_SPAN[1], x + w - 4))
                             for py in range(y + row - ROW_HALF, y + row + ROW_HALF))
                   for name, row in rows.items()}
        readable = all(d < ENABLED_DARKEST or GREYED_DARKEST < d <= GREYED_LIGHTEST
                       for d in darkest.values())
        return (picture.crop((x, y, x + w, y + h)), darkest) if readable else None

    _, darkest = road.wait(steady(drawn), f"the {menu} menu's items drawn black or grey")
    states = {name: d < ENABLED_DARKEST for name, d in darkest.items()}
    # A second click on the title closes the menu and leaves the keys to the document.
    road.click(fx + title[0], fy + title[1])
    road.wait(lambda: road.pull_down(title[0]) is None, f"the {menu} menu closed")
    return states


def expect(road, menu, states, wanted):
    for name, enabled in wanted.items():
        road.check(states[name] == enabled,
                   f"{menu} > {name} {'enabled' if enabled else 'greyed'}")


def text_window(road):
    road.begin("the Chart menu in a text window")
    road.start_server()
    road.start()
    window = start_document(road)
    # The chart's mouse modes stay: one may be chosen before a chart on the page is clicked.
    expect(road, "Chart", item_states(road, "Chart", CHART_ROWS),
           {name: False for name in DIALOG_ROWS})

    road.begin("Edit > Cut and Copy with the caret after typed text")
    before = road.shot("before-typing")
    road.type("Menus")
    drawn_anew(road, window, before, "typed", "the typed text drawn")
    expect(road, "Edit", item_states(road, "Edit", EDIT_ROWS), {"Cut": False, "Copy": False})
    expect(road, "Text", item_states(road, "Text", TEXT_ROWS),
           {"Style": True, "Insert Footnote": True, "Collect Notes at End of Text": True,
            "Insert Page Break": True,
            "Insert Column or Frame Break": True, "Insert Page Number": True,
            "Insert Date": True, "Insert Today's Date": True, "Insert Formula": True,
            "Insert Chapter Number": True, "Make Hyperlink": False, "Check Spelling": True,
            "Hyphenate": True,
            "Remove Hyphenation": True, "Generate Table of Contents": True,
            "Index Entries": True})
    # A text has no formula line and no cells.
    expect(road, "Sheet", item_states(road, "Sheet", SHEET_ROWS),
           {"Insert Function": False, "Insert Cells": False})

    road.begin("Edit > Cut and Copy with the typed text selected")
    before = road.shot("before-selecting")
    road.keys("ctrl+a")
    drawn_anew(road, window, before, "selected", "the typed text drawn selected")
    expect(road, "Edit", item_states(road, "Edit", EDIT_ROWS), {"Cut": True, "Copy": True})
    expect(road, "Text", item_states(road, "Text", TEXT_ROWS), {"Make Hyperlink": True})

    road.begin("Help > About Vorlano shows its dialog and OK closes it")
    fx, fy, _, _ = road.geometry(road.frame)
    title = TITLES["Help"]
    road.click(fx + title[0], fy + title[1])
    x, y, _, _ = road.wait(lambda: road.pull_down(title[0]), "the Help menu's pull-down")
    road.click(x + 30, y + ABOUT_ROW)
    about = road.wait(lambda: road.dialog("About Vorlano"), "the dialog 'About Vorlano' mapped")
    road.shot("about")

    # A click that comes before the dialog takes clicks is given again.
    def click_ok():
        if road.dialog("About Vorlano"):
            ax, ay, _, ah = road.geometry(about)
            road.click(ax + ABOUT_OK[0], ay + ah + ABOUT_OK[1])

    until_seen(road, click_ok, lambda: road.dialog("About Vorlano") is None,
               "the dialog 'About Vorlano' closed")
    stop(road)


def stop(road):
    """The program and its X server end; the walk's folders stay for the next start."""
    road.child.terminate()
    try:
        road.child.wait(timeout=10)
    except subprocess.TimeoutExpired:  # it asks whether to save the typed text
        road.child.kill()
        road.child.wait(timeout=10)
    # A display of the caller's (VORLANO_WALK_DISPLAY) is not the walk's to end.
    if road.server:
        road.server.terminate()
        road.server.wait(timeout=10)
    road.child = road.server = None


def flat_chart(road):
    path = make_document(road, DOCUMENT, GENERATOR_FILTER, "VORLANO_PIE_FIXTURE")
    box = open_chart(road, path, "pie: Layout 1")
    _, found = pie_shown(road, box)
    select_series(road, box, found)
    road.begin("the Chart menu on a flat chart")
    expect(road, "Chart", item_states(road, "Chart", CHART_ROWS),
           {"Chart Gallery": True, "3D View": False, "Rotate Chart in 3D": False})


def start_document(road):
    """The start's new text document's window in front and the frame holding the keyboard's
    focus, so that the keys typed go to it: the box of its title bar."""
    window = road.wait(lambda: road.front_window(road.shot("start")),
                       "the start's document in front")
    road.wait(lambda: road.tool("xdotool", "getwindowfocus", check=False).strip() == road.frame,
              "the frame holding the keyboard's focus")
    return window


# Changed pixels of a window's inside that tell typed or selected text from the caret's blinking.
DRAWN_PIXELS = 100


def drawn_anew(road, window, before, name, looked_for):
    """Waits until the inside of the window (the box of its title bar) differs from `before` in
    at least DRAWN_PIXELS pixels, steadily."""
    x0, top, x1 = window
    box = (x0, top + 20, x1, top + 300)
    was = before.crop(box)

    def drawn():
        now = road.shot(name).crop(box)
        changed = sum(1 for p, q in zip(was.getdata(), now.getdata()) if p != q)
        return now if changed >= DRAWN_PIXELS else None

    road.wait(steady(drawn), looked_for)


def component_windows(road):
    road.start_server()
    road.start()
    start_document(road)
    road.begin("File > Save, Save As and Print with the File Browser alone")
    # The start's untouched text closes: no document stays open behind the File Browser.
    until_seen(road, lambda: road.keys("ctrl+w"),
               lambda: road.front_window(road.shot("closed")) is None,
               "the start's document closed")
    browser = show_browser(road, None)
    expect(road, "File", item_states(road, "File", FILE_ROWS),
           {"Save": False, "Save As": False, "Export as PDF": False,
            "Export as Web Page": False, "Page Setup": False, "Print": False,
            "Start Slide Show": False, "Slide Show Settings": False})
    expect(road, "Text", item_states(road, "Text", TEXT_ROWS),
           {"Insert Footnote": False, "Collect Notes at End of Text": False,
            "Insert Page Break": False, "Insert Page Number": False,
            "Insert Date": False, "Insert Today's Date": False,
            "Insert Chapter Number": False, "Make Hyperlink": False, "Check Spelling": False,
            "Hyphenate": False, "Remove Hyphenation": False,
            "Generate Table of Contents": False})
    expect(road, "Sheet", item_states(road, "Sheet", SHEET_ROWS),
           {"Insert Function": False, "Insert Cells": False})
    # The File Browser stands in front for the first new document; each later one has the
    # window made before in front of it.
    front = None
    for kind in ("Button", "Sound"):
        road.begin(f"Edit > Clear in a new {kind.lower()}'s window with nothing selected")
        front = new_from_browser(road, kind, front, None if front else browser)
        expect(road, "Edit", item_states(road, "Edit", CLEAR_ROWS),
               {"Cut": False, "Copy": False, "Clear": False})
        # Nothing there prints.
        expect(road, "File", item_states(road, "File", FILE_ROWS),
               {"Save": True, "Save As": True, "Print": False})
    road.begin("File > Page Setup and Print in a new chart's window")
    front = new_from_browser(road, "Chart", front)
    expect(road, "File", item_states(road, "File", FILE_ROWS),
           {"Export as PDF": True, "Page Setup": True, "Print": True})
    road.begin("the Sheet menu at a new sheet's cell")
    new_from_browser(road, "Spreadsheet", front)
    # Nothing is hidden yet: there is nothing to show; one cell is nothing to merge, and no
    # merged cell is there to dissolve; one cell has no room to fill a series into, but it is
    # a range that the sort window may sort.
    expect(road, "Sheet", item_states(road, "Sheet", SHEET_ROWS),
           {"Insert Function": True, "Insert Cells": True, "Merge Cells": False,
            "Unmerge Cells": False, "Fill Down": True, "Fill Series": False, "Sort": True,
            "Hide Rows or Columns": True,
            "Show Rows or Columns": False})
    stop(road)


def walk(road, _make_reference):
    text_window(road)
    component_windows(road)
    flat_chart(road)


def main():
    return run_walk(__doc__, "menu states", walk)


if __name__ == "__main__":
    sys.exit(main())
