#!/usr/bin/python3
"""A long text through the pages of a new layout, as a user walks it: 120 paragraphs pasted
into the page's frame (three pages), all of it selected and deleted (the pages go) and brought
back with Edit > Undo; Window > Master Pages still opens the master pages' window (the pages
that went left the master pages they followed) and brings the layout back; Edit > Find and
Replace… lengthens every paragraph with Replace All (the text flows onto new pages), and the
layout stays the window in front, no window of the text's own opened for the last match; the
document saved, its window closed, and the file opened again through File > Open: the layout
and master pages' windows back, the text's end and its page number as they were saved, Window >
Master Pages available. The number of the last page (shown after Ctrl+End) is compared after the
paste, the delete and the Undo.

    text_chain_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import subprocess
import sys
import time

from PIL import ImageChops

from main_road_test import run_walk, until_seen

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
# How long the program gets to lay out a change of the whole text before the walk looks.
SETTLE = 4
SAVED_NAME = "chain.vld"


def pause(seconds):
    time.sleep(seconds)


def front_window(road, name):
    return road.wait(lambda: road.front_window(road.shot(name)), f"a document window in front "
                     f"({name})")


def menu(road, title, row, name):
    road.menu_item(title, row, name)


def paste_text(road, text):
    # The clipboard's owner answers the program's questions (its types, then the text) until
    # the walk has pasted.
    feeder = subprocess.Popen(["xclip", "-selection", "clipboard", "-i", "-quiet"],
                              env=road.env(), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    feeder.stdin.write(text.encode("utf-8"))
    feeder.stdin.close()
    try:
        pause(1)
        road.keys("ctrl+v")
        pause(SETTLE)
    finally:
        feeder.terminate()
        feeder.wait(timeout=10)


# The page-number box by the layout window's scroll bar, from the right end and top of the
# window's title bar: after Ctrl+End it shows the number of the last page.
def page_box(layout):
    return (layout[2] + 5, layout[1] + 330, layout[2] + 22, layout[1] + 352)


def last_page_number(road, layout, name):
    road.keys("ctrl+End")
    pause(SETTLE)
    return road.shot(name).crop(page_box(layout))


def same(one, two):
    return ImageChops.difference(one, two).getbbox() is None


def walk(road, _make_reference):
    road.begin("start")
    road.start_server()
    road.start()
    layout = front_window(road, "layout")
    picture = road.shot("layout")
    page = road.wait(lambda: road.page_corner(road.shot("page"), layout), "the page's white sheet")
    one_page = road.shot("one-page").crop(page_box(layout))

    road.begin("paste a long text")
    road.click(page[0] + 100, page[1] + 100)
    pause(1)
    paste_text(road, "\n".join(PARAGRAPH.format(i) for i in range(1, PARAGRAPHS + 1)))
    road.shot("pasted")
    pasted = last_page_number(road, layout, "pasted-end")
    road.check(not same(pasted, one_page), "more than one page after the paste")

    road.begin("delete it all and undo")
    road.keys("ctrl+a")
    pause(1)
    road.keys("BackSpace")
    pause(SETTLE)
    road.shot("deleted")
    road.check(same(last_page_number(road, layout, "deleted-end"), one_page),
               "one page left after deleting the text")
    road.keys("ctrl+z")
    pause(SETTLE)
    road.shot("undone")
    road.check(same(last_page_number(road, layout, "undone-end"), pasted),
               "the pages of the paste back after Undo")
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
    menu(road, EDIT_TITLE, FIND_AND_REPLACE_ROW, "Edit")
    dialog = road.wait(lambda: road.dialog("Find and Replace"), "the Find and Replace dialog")
    dx, dy, _, _ = road.geometry(dialog)
    road.click(dx + FIND_FIELD[0], dy + FIND_FIELD[1])
    road.keys("ctrl+a")
    road.type(FIND)
    road.click(dx + REPLACE_FIELD[0], dy + REPLACE_FIELD[1])
    road.keys("ctrl+a")
    road.type(REPLACE)
    pause(0.5)
    road.click(dx + REPLACE_ALL[0], dy + REPLACE_ALL[1])
    pause(2)
    road.shot("caution")
    road.keys("Return")  # the caution's default button: Replace All
    pause(SETTLE * 2)
    road.shot("replaced")
    road.click(dx + CLOSE[0], dy + CLOSE[1])
    road.wait(lambda: road.dialog("Find and Replace") is None, "the dialog closed")
    pause(1)
    road.check(road.front_window(road.shot("after-replace")) == layout,
               "the layout still the window in front after Replace All (no window of the "
               "text's own)")

    road.begin("save, close and open again")
    # The text's end as the layout shows it before saving, with the number of its page (the
    # last) in the window's corner: the reopened document shows it alike.
    road.keys("ctrl+End")
    pause(SETTLE)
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
        road.keys("ctrl+End")
        pause(1)
        picture = road.shot("reopened-end")
        for a, before in zip(areas, saved):
            difference = ImageChops.difference(picture.crop(a), before).getbbox()
            # The caret, a line one or two pixels wide, may blink in one picture only.
            if difference is not None and difference[2] - difference[0] > 2:
                return False
        return True
    road.wait(same_end, "the reopened text's end and its page number pixel-equal to the ones "
              "saved (apart from the caret)")

    road.begin("the master pages after opening again")
    menu(road, WINDOW_TITLE, MASTER_PAGES_ROW, "Window")
    road.wait(lambda: road.front_window(road.shot("reopened-master-pages")) == masters,
              "the master pages' window in front (Window > Master Pages available)")
    road.check(road.child.poll() is None, "the program still running after opening again")


def main():
    return run_walk(__doc__, "text chain walk", walk)


if __name__ == "__main__":
    sys.exit(main())
