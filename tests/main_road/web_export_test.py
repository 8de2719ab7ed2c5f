#!/usr/bin/python3
"""A Word 97 document exported as a web page, as a new user exports it: vorlano started on
tests/data/wordio97/headers.doc, File > Export as Web Page, the options dialog confirmed with
its Export button, the file named in the save dialog. The folder then holds the page: UTF-8, every line
ending in CR LF, and tidy -q -e reports no errors in it. The options dialog's picture is kept.

    web_export_test.py PROGRAM OUTPUT-FOLDER

Screenshots and the page written go into OUTPUT-FOLDER. Needs tidy besides the main road's
tools."""

import os
import shutil
import subprocess
import sys

from main_road_test import ROOT, StepFailed, run_walk

DOCUMENT = os.path.join(ROOT, "tests", "data", "wordio97", "headers.doc")
OPTIONS_TITLE = "Export as Web Page"
# The options dialog's two check boxes, from its top-left corner, and their labels' colour.
BOXES = ((30, 45), (30, 69))
# Its Export button, from its bottom-right corner.
EXPORT_BUTTON = (-151, -27)
# The save dialog's Save button, from its bottom-right corner.
SAVE_BUTTON = (-50, -24)


def dark_pixels(picture, box):
    grey = picture.convert("L").crop(box)
    return sum(1 for v in grey.getdata() if v < 100)


def walk(road):
    road.begin("start on a document")
    if not shutil.which("tidy"):
        raise StepFailed("tidy is missing: tools/setup installs it")
    road.start_server()
    shutil.copy(DOCUMENT, road.documents)
    road.start(os.path.join(road.documents, os.path.basename(DOCUMENT)))
    picture = road.wait(lambda: (lambda p: p if road.front_window(p) else None)(
        road.shot("window")), "the document window 'headers: Layout 1'")
    x0, top, x1 = road.front_window(picture)
    # A click into the window's page view puts the selection there, as a user starts.
    road.tool("sleep", "2")
    road.click((x0 + x1) // 2, top + 150)
    road.tool("sleep", "1")

    road.begin("the options")
    road.file_menu("Export as Web Page")
    options = road.wait(lambda: road.dialog(OPTIONS_TITLE),
                        f"the options dialog '{OPTIONS_TITLE}' mapped")
    x, y, w, h = road.geometry(options)
    picture = road.shot("options")
    dialog = picture.crop((x, y, x + w, y + h))
    dialog.save(os.path.join(road.output, "options.png"))
    # The heading, the two options' labels and the buttons' titles are drawn.
    road.check(dark_pixels(picture, (x + 10, y + 5, x + w - 10, y + 30)) > 50,
               "the dialog's heading drawn")
    for bx, by in BOXES:
        road.check(dark_pixels(picture, (x + bx + 14, y + by - 8, x + w - 20, y + by + 8)) > 50,
                   f"the label of the check box at {bx},{by} drawn")
    road.click(x + w + EXPORT_BUTTON[0], y + h + EXPORT_BUTTON[1])
    road.wait(lambda: road.dialog(OPTIONS_TITLE) is None, "the options dialog closed by Export")

    road.begin("the file")
    folder = os.path.join(road.documents, "web")
    os.makedirs(folder)
    page = os.path.join(folder, "headers.html")
    # The path typed into the save dialog's location (Ctrl+L, the field replaced), then Save.
    chooser = road.wait(lambda: road.dialog("Save As"), "the save dialog 'Save As' mapped")
    cx, cy, cw, ch = road.geometry(chooser)
    road.shot("file-dialog")
    road.tool("xdotool", "windowfocus", "--sync", chooser, check=False)
    road.keys("ctrl+l", "ctrl+a")
    road.type(page)
    road.tool("sleep", "0.5")
    road.click(cx + cw + SAVE_BUTTON[0], cy + ch + SAVE_BUTTON[1])
    road.wait(lambda: road.dialog("Save As") is None, "the save dialog closed by Save")
    road.wait(lambda: os.path.exists(page) and os.path.getsize(page) > 0, f"the page {page}")
    road.tool("sleep", "1")

    road.begin("the page")
    with open(page, "rb") as written:
        data = written.read()
    shutil.copy(page, road.output)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        road.fail(f"the page in UTF-8 ({error})")
    road.check(b"\n" in data and data.count(b"\n") == data.count(b"\r\n"),
               "every line of the page ends in CR LF")
    road.check(text.lstrip().lower().startswith("<!doctype html>"), "the page starts <!DOCTYPE html>")
    checked = subprocess.run(["tidy", "-q", "-e", page], capture_output=True, text=True)
    with open(os.path.join(road.output, "tidy.txt"), "w") as report:
        report.write(checked.stdout + checked.stderr)
    errors = [line for line in (checked.stdout + checked.stderr).splitlines() if "Error:" in line]
    road.check(checked.returncode in (0, 1) and not errors,
               f"tidy -q -e reports no errors ({checked.returncode}: {errors})")


def main():
    return run_walk(__doc__, "web export", lambda road, make: walk(road))


if __name__ == "__main__":
    sys.exit(main())
