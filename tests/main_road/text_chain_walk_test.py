#!/usr/bin/python3
"""A long text through the pages of a new layout, as a user walks it: 120 paragraphs pasted
into the page's frame (three pages), all of it selected and deleted (the pages go) and brought
back with Edit > Undo; Window > Master Pages still opens the master pages' window (the pages
that went left the master pages they followed) and brings the layout back; Edit > Find and
Replace… lengthens every paragraph with Replace All (the text flows onto new pages) while the
dialog stays open, and once it is closed the layout stays the window in front with the last
match selected, and the Window menu lists no
window of the text's own opened for it; the document saved, its window closed, and the file
opened again through File > Open: the layout and master pages' windows back, the text's end and
its page number as they were saved, Ctrl+Home (before any click) bringing the first page into
sight, Window > Master Pages available. The number of the last page (shown after Ctrl+End) is
compared after the paste, the delete and the Undo.

    text_chain_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import subprocess
import sys
import time

from PIL import ImageChops

from main_road_test import STEP_BOUND, run_walk, steady, until_seen

# What is pasted: numbered paragraphs, a line each in the page's frame.
PARAGRAPHS = 120
PARAGRAPH = "Paragraph {:03d} of the chain walk, with some words to fill a line or two here."
FIND = "chain walk"
REPLACE = "CHAIN WALK grown much longer so that every line of it wraps"
# The menu bar's titles from the frame's top-left corner, and the rows of their pull-downs.
EDIT_TITLE = (57, 37)
WINDOW_TITLE = (462, 37)
FIND_AND_REPLACE_ROW = 205
MASTER_PAGES_ROW = 34
# The Find and Replace dialog's fields and buttons from its top-left corner.
FIND_FIELD = (295, 48)
REPLACE_FIELD = (295, 100)
REPLACE_ALL = (276, 290)
CLOSE = (420, 290)
# The Window menu lists every window open, a row each: its pull-down grows by a row for each.
WINDOW_LIST_ROW = 22
# Seconds Replace All gets to show its last match: on a loaded machine the program replaces and
# lays out the lengthened text for long, drawing nothing meanwhile.
REPLACED_BOUND = 120
# How many pictures in a row show the text's end alike after a Ctrl+End.
SETTLED_SHOTS = 3
# A selection is drawn as a black band: a run of this many near-black pixels in a row of the
# layout's text, which letters never make.
SELECTION_RUN = 150
SAVED_NAME = "chain.vld"


def front_window(road, name):
    return road.wait(lambda: road.front_window(road.shot(name)), f"a document window in front "
                     f"({name})")


def menu(road, title, row, name):
    road.menu_item(title, row, name)


def alike(one, two):
    # Pictures of the text alike but for the caret, a line one or two pixels wide that may
    # blink in one picture only.
    box = ImageChops.difference(one, two).getbbox()
    return box is None or box[2] - box[0] <= 2


def same(one, two):
    return ImageChops.difference(one, two).getbbox() is None


# The layout's window from its title bar down to under the page-number box.
def window_box(layout):
    return (layout[0], layout[1], layout[2] + 24, layout[1] + 360)


def settled_window(road, layout, name):
    """The layout's window once SETTLED_SHOTS pictures in a row show it alike. Only for the
    text's end after Ctrl+End, which shows no sign of its own when it is done (the caret at
    the end of a line wider than the window is out of sight): text_end takes it for done only
    when a second Ctrl+End shows the same page number and lines."""
    shots = []

    def settled():
        now = road.shot(name).crop(window_box(layout))
        if shots and not alike(shots[-1], now):
            shots.clear()
        shots.append(now)
        return now if len(shots) >= SETTLED_SHOTS else None
    return road.wait(settled, f"the layout's window no longer changing ({name})")


def changed_window(road, layout, name, before):
    """The layout's window once it shows more than the caret changed from `before`."""
    def seen():
        now = road.shot(name).crop(window_box(layout))
        return None if alike(now, before) else now
    return road.wait(seen, f"the layout's window changed ({name})")


def selection_shown(road, layout, name):
    """The layout's window once it shows a selection in its text (the band of a selected
    line), with the page's number by the scroll bar."""
    def seen():
        picture = road.shot(name)
        x0, top, x1 = layout
        for y in range(top + 50, top + 340):
            run = 0
            for x in range(x0 + 4, x1 - 20):
                run = run + 1 if sum(picture.getpixel((x, y))) < 100 else 0
                if run >= SELECTION_RUN:
                    return picture.crop(window_box(layout))
        return None
    return road.wait(seen, f"a selection shown in the layout's window ({name})",
                     REPLACED_BOUND)


def listed_windows(road, name):
    """The height of the Window menu's pull-down, which lists the windows open: pulled down
    and closed again with Escape."""
    fx, fy, _, _ = road.geometry(road.frame)
    road.click(fx + WINDOW_TITLE[0], fy + WINDOW_TITLE[1])
    _, _, _, height = road.wait(lambda: road.pull_down(WINDOW_TITLE[0]),
                                f"the Window menu's pull-down mapped ({name})")
    road.shot(name)
    road.keys("Escape")
    road.wait(lambda: road.pull_down(WINDOW_TITLE[0]) is None, f"the Window menu closed ({name})")
    return height


def paste_text(road, layout, text):
    """Ctrl+V of the text, once the walk's clipboard owner holds it; answers the window with
    the text pasted."""
    before = road.shot("before-paste").crop(window_box(layout))
    # The clipboard's owner answers the program's questions (its types, then the text) until
    # the walk has pasted.
    feeder = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                              env=road.env(), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    feeder.stdin.write(text.encode("utf-8"))
    feeder.stdin.close()

    def offered():
        read = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=road.env(),
                              capture_output=True, timeout=STEP_BOUND)
        return read.returncode == 0 and read.stdout == text.encode("utf-8")
    try:
        road.wait(offered, "the text to paste on the clipboard")
        road.keys("ctrl+v")
        return changed_window(road, layout, "pasted", before)
    finally:
        feeder.terminate()
        feeder.wait(timeout=10)


# The page-number box by the layout window's scroll bar, from the right end and top of the
# window's title bar: after Ctrl+End it shows the number of the last page.
def page_box(layout):
    return (layout[2] + 5, layout[1] + 330, layout[2] + 22, layout[1] + 352)


def text_end(road, layout, name):
    """The window after Ctrl+End once another Ctrl+End shows it alike: a text still flowing
    onto new pages has a later end by then."""
    end = time.monotonic() + STEP_BOUND
    road.keys("ctrl+End")
    shown = settled_window(road, layout, name)
    while time.monotonic() < end:
        road.keys("ctrl+End")
        again = settled_window(road, layout, name)
        if alike(again, shown):
            return again
        shown = again
    road.fail(f"the text's end shown alike after two Ctrl+End ({name})")


def page_number(window, layout):
    x0, y0, _, _ = window_box(layout)
    box = page_box(layout)
    return window.crop((box[0] - x0, box[1] - y0, box[2] - x0, box[3] - y0))


def last_page_number(road, layout, name, expected, looked_for):
    """Ctrl+End until the number of the page shown is the one expected (the text flows onto
    its pages or off them in the background); answers the window."""
    def shown():
        window = road.shot(name).crop(window_box(layout))
        return window if same(page_number(window, layout), expected) else None
    return until_seen(road, lambda: road.keys("ctrl+End"), shown, looked_for)


def caution(road):
    found = road.tool("xdotool", "search", "--onlyvisible", "--name", "^Vorlano$",
                      check=False).split()
    others = [w for w in found if w != road.frame]
    return others[0] if others else None


def walk(road, _make_reference):
    road.begin("start")
    road.start_server()
    road.start()
    layout = front_window(road, "layout")
    page = road.wait(lambda: road.page_corner(road.shot("page"), layout), "the page's white sheet")
    one_page = road.shot("one-page").crop(page_box(layout))

    road.begin("paste a long text")
    road.click(page[0] + 100, page[1] + 100)
    paste_text(road, layout, "\n".join(PARAGRAPH.format(i) for i in range(1, PARAGRAPHS + 1)))
    pasted = page_number(text_end(road, layout, "pasted-end"), layout)
    road.check(not same(pasted, one_page), "more than one page after the paste")

    road.begin("delete it all and undo")
    road.keys("ctrl+a", "BackSpace")
    last_page_number(road, layout, "deleted-end", one_page,
                     "one page left after deleting the text")
    road.keys("ctrl+z")
    last_page_number(road, layout, "undone-end", pasted, "the pages of the paste back after Undo")
    text_end(road, layout, "undone-end")
    road.check(road.front_window(road.shot("undone")) == layout, "the layout still in front")

    road.begin("the master pages still there")
    menu(road, WINDOW_TITLE, MASTER_PAGES_ROW, "Window")
    road.wait(lambda: (lambda w: w if w and w != layout else None)(
        road.front_window(road.shot("master-pages"))),
        "the master pages' window in front (Window > Master Pages available)")
    menu(road, WINDOW_TITLE, MASTER_PAGES_ROW, "Window")
    road.wait(lambda: road.front_window(road.shot("layout-again")) == layout,
              "the layout back in front")

    road.begin("replace all")
    # The windows open before Replace All, as the Window menu lists them: the layout and the
    # master pages' one.
    listed = listed_windows(road, "windows-before-replace")
    menu(road, EDIT_TITLE, FIND_AND_REPLACE_ROW, "Edit")
    dialog = road.wait(lambda: road.dialog("Find and Replace"), "the Find and Replace dialog")
    dx, dy, _, _ = road.geometry(dialog)
    road.click(dx + FIND_FIELD[0], dy + FIND_FIELD[1])
    road.keys("ctrl+a")
    road.type(FIND)
    road.click(dx + REPLACE_FIELD[0], dy + REPLACE_FIELD[1])
    road.keys("ctrl+a")
    road.type(REPLACE)
    before = road.shot("before-replace").crop(window_box(layout))
    road.click(dx + REPLACE_ALL[0], dy + REPLACE_ALL[1])
    # The caution is a window titled as the frame is.
    road.wait(lambda: caution(road), "the caution before Replace All")
    road.shot("caution")
    road.keys("Return")  # the caution's default button: Replace All
    road.wait(lambda: caution(road) is None, "the caution answered")
    changed_window(road, layout, "replaced", before)
    # The dialog stands open beside the layout through Replace All: it is the same window still.
    road.check(road.dialog("Find and Replace") == dialog,
               "the Find and Replace dialog still open after Replace All")
    # Closed once two looks in a row find it gone (one look of a loaded machine may miss it);
    # a click the busy program let pass is given again while the dialog stays.
    def close():
        if road.dialog("Find and Replace"):
            road.click(dx + CLOSE[0], dy + CLOSE[1])
    until_seen(road, close, steady(lambda: road.dialog("Find and Replace") is None),
               "the dialog closed")
    # Replace All has ended once its last match is shown selected (it is revealed in the window
    # in front once the dialog has gone): before it, the caret stood at the text's end.
    selection_shown(road, layout, "replaced")
    front = road.wait(steady(lambda: road.front_window(road.shot("after-replace"))),
                      "a window in front after the dialog closed")
    road.check(front == layout, "the layout still the window in front after Replace All")
    more = (listed_windows(road, "windows-after-replace") - listed) // WINDOW_LIST_ROW
    road.check(more == 0, f"no window of the text's own opened by Replace All (the Window menu "
               f"lists {more} more)")

    road.begin("save, close and open again")
    # The page-number box on the text's first page, after Ctrl+Home, which the reopened text's
    # caret (that no click has placed) is to bring into sight as well.
    before = road.shot("before-start").crop(window_box(layout))
    road.keys("ctrl+Home")
    changed_window(road, layout, "text-start", before)
    first_page = page_number(settled_window(road, layout, "text-start"), layout)
    # The text's end as the layout shows it before saving, with the number of its page (the
    # last) in the window's corner: the reopened document shows it alike.
    text_end(road, layout, "before-save")
    # The last lines (under the one the ruler may cut) and the page-number box by the scroll bar.
    areas = [(layout[0] + 20, layout[1] + 60, layout[2] - 40, layout[1] + 200),
             page_box(layout)]
    picture = road.shot("before-save")
    saved = [picture.crop(a) for a in areas]
    path = os.path.join(road.documents, SAVED_NAME)
    road.keys("ctrl+s")
    road.choose_file("Save As", path)
    road.wait(lambda: os.path.exists(path), f"{SAVED_NAME} written")
    # The layout's window and then the master pages' one: the document closes with the last.
    road.keys("ctrl+w")
    road.wait(lambda: road.front_window(road.shot("closing")) != layout,
              "the layout's window closed")
    # A loaded machine may take the second Ctrl+W before the master pages' window is active:
    # it is pressed again while the window stays.
    until_seen(road, lambda: road.keys("ctrl+w"),
               lambda: road.front_window(road.shot("closed")) is None, "the windows closed")
    road.keys("ctrl+o")
    road.choose_file("Open", path)
    # Both windows come back, the master pages' one in front as it was opened last.
    masters = road.wait(lambda: (lambda w: w if w and w != layout else None)(
        road.front_window(road.shot("reopened"))),
        "the master pages' window back in front after opening again")
    road.click((layout[0] + layout[2]) // 2, layout[1] + 6)
    road.wait(lambda: road.front_window(road.shot("layout-reopened")) == layout,
              "the reopened layout's window in front")

    def same_end():
        picture = road.shot("reopened-end")
        return all(alike(picture.crop(a), before) for a, before in zip(areas, saved))
    until_seen(road, lambda: road.keys("ctrl+End"), same_end, "the reopened text's end and its "
               "page number pixel-equal to the ones saved (apart from the caret)")

    def first_page_shown():
        window = road.shot("reopened-start").crop(window_box(layout))
        return window if same(page_number(window, layout), first_page) else None
    until_seen(road, lambda: road.keys("ctrl+Home"), first_page_shown,
               "the reopened text's first page in sight after Ctrl+Home")

    road.begin("the master pages after opening again")
    menu(road, WINDOW_TITLE, MASTER_PAGES_ROW, "Window")
    road.wait(lambda: road.front_window(road.shot("reopened-master-pages")) == masters,
              "the master pages' window in front (Window > Master Pages available)")
    road.check(road.child.poll() is None, "the program still running after opening again")


def main():
    return run_walk(__doc__, "text chain walk", walk)


if __name__ == "__main__":
    sys.exit(main())
