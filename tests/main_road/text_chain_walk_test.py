#!/usr/bin/python3
"""A long text through the pages of a new layout, as a user walks it: 120 paragraphs pasted
into the page's frame (three pages), all of it selected and deleted (the pages go) and brought
back with Edit > Undo; Window > Master Pages still opens the master pages' window (the pages
that went left the master pages they followed) and brings the layout back; Edit > Find and
Replace… lengthens every paragraph with Replace All (the text flows onto new pages), and the
layout stays the window in front, no window of the text's own opened for the last match; the
document saved, its window closed, and the file opened again through File > Open, the program
still running and the layout's window back.

    text_chain_walk_test.py PROGRAM OUTPUT-FOLDER

Screenshots go into OUTPUT-FOLDER."""

import os
import subprocess
import sys
import time

from main_road_test import run_walk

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
    fx, fy, _, _ = road.geometry(road.frame)
    road.click(fx + title[0], fy + title[1])

    def pulled_down():
        for line in road.tool("xwininfo", "-root", "-children").splitlines():
            if '"vorlano"' not in line or ")" not in line:
                continue
            try:
                size, x, y = line.rsplit(")", 1)[1].split()[0].split("+")[:3]
                w, h = map(int, size.split("x"))
                x, y = int(x), int(y)
            except ValueError:
                continue
            if fy + 30 < y < fy + 80 and fx + title[0] - 80 <= x < fx + title[0] + 10 and h > 100:
                return (x, y, w, h)
        return None

    x, y, _, _ = road.wait(pulled_down, f"the {name} menu's pull-down mapped")
    road.shot(f"{name}-menu")
    road.click(x + 40, y + row)
    road.wait(lambda: pulled_down() is None, f"the {name} menu closed")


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


def walk(road, _make_reference):
    road.begin("start")
    road.start_server()
    road.start()
    layout = front_window(road, "layout")
    picture = road.shot("layout")
    page = road.wait(lambda: road.page_corner(road.shot("page"), layout), "the page's white sheet")

    road.begin("paste a long text")
    road.click(page[0] + 100, page[1] + 100)
    pause(1)
    paste_text(road, "\n".join(PARAGRAPH.format(i) for i in range(1, PARAGRAPHS + 1)))
    road.shot("pasted")

    road.begin("delete it all and undo")
    road.keys("ctrl+a")
    pause(1)
    road.keys("BackSpace")
    pause(SETTLE)
    road.shot("deleted")
    road.keys("ctrl+z")
    pause(SETTLE)
    road.shot("undone")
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
    path = os.path.join(road.documents, SAVED_NAME)
    road.keys("ctrl+s")
    road.choose_file("Save As", path)
    road.wait(lambda: os.path.exists(path), f"{SAVED_NAME} written")
    # The layout's window and then the master pages' one: the document closes with the last.
    road.keys("ctrl+w")
    road.wait(lambda: road.front_window(road.shot("closing")) != layout,
              "the layout's window closed")
    road.keys("ctrl+w")
    road.wait(lambda: road.front_window(road.shot("closed")) is None, "the windows closed")
    road.keys("ctrl+o")
    road.choose_file("Open", path)
    road.wait(lambda: road.front_window(road.shot("reopened")), "the document's window back")
    pause(2)
    road.check(road.child.poll() is None, "the program still running after opening again")


def main():
    return run_walk(__doc__, "text chain walk", walk)


if __name__ == "__main__":
    sys.exit(main())
