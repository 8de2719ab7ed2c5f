#!/usr/bin/python3
"""A Word 97 document exported as a web page, as a new user exports it: vorlano started on
tests/data/wordio97/paragraphs.doc, File > Export as Web Page, the options dialog confirmed with
its Export button, the file named in the save dialog. The folder then holds the page: UTF-8, every line
ending in CR LF, and tidy -q -e reports no errors in it. The options dialog's picture is kept.
Then the text itself is exported: the third check box ticked (only the part that holds the
selection), the page holds the text's paragraphs in order, in UTF-8, with their style rules in
its head.

    web_export_test.py PROGRAM OUTPUT-FOLDER [--pictures]

With --pictures the walk opens tests/data/rtfio/pictures.rtf instead and checks that the text's
page shows its floating pictures: each an image file beside the page, sound and not blank.

Screenshots and the page written go into OUTPUT-FOLDER. Needs tidy besides the main road's
tools."""

import html
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

from main_road_test import ROOT, StepFailed, run_walk

DOCUMENT = os.path.join(ROOT, "tests", "data", "wordio97", "paragraphs.doc")
# A text with two floating pictures (a PNG and a JPEG) among its paragraphs.
PICTURES = os.path.join(ROOT, "tests", "data", "rtfio", "pictures.rtf")
# The text's paragraphs, one per line.
PARAGRAPHS = os.path.join(ROOT, "tests", "data", "wordio97", "paragraphs.txt")
OPTIONS_TITLE = "Export as Web Page"
# The options dialog's check boxes, from its top-left corner: the pictures as they are, one
# file, and only the part that holds the selection.
BOXES = ((30, 69), (30, 93), (30, 117))
# Its Export button, from its bottom-right corner.
EXPORT_BUTTON = (-151, -27)
# The save dialog's Save button, from its bottom-right corner.
SAVE_BUTTON = (-50, -24)


def dark_pixels(picture, box):
    grey = picture.convert("L").crop(box)
    return sum(1 for v in grey.getdata() if v < 100)


def walk(road, document):
    road.begin("start on a document")
    if not shutil.which("tidy"):
        raise StepFailed("tidy is missing: tools/setup installs it")
    road.start_server()
    shutil.copy(document, road.documents)
    road.start(os.path.join(road.documents, os.path.basename(document)))
    name = os.path.splitext(os.path.basename(document))[0]
    picture = road.wait(lambda: (lambda p: p if road.front_window(p) else None)(
        road.shot("window")), f"the document window '{name}: Layout 1'")
    x0, top, x1 = road.front_window(picture)
    # A click into the window's page view puts the selection there, as a user starts.
    road.tool("sleep", "2")
    road.click((x0 + x1) // 2, top + 150)
    road.tool("sleep", "1")

    if document == PICTURES:
        road.begin("the text alone, with its pictures")
        page = export(road, "text.html", innermost=True)
        check_pictures(road, page, check_page(road, page))
        return
    page = export(road, "layout.html", innermost=False)
    check_page(road, page)

    road.begin("the text alone")
    page = export(road, "text.html", innermost=True)
    text = check_page(road, page)
    # The body with its source lines joined: the writer wraps them after column 60.
    body = " ".join(text[text.lower().find("<body"):].split())
    with open(PARAGRAPHS, encoding="utf-8") as lines:
        # Each paragraph's first words, as the page writes them (the quotes kept as they are).
        starts = [" ".join(line.split()[:4]) for line in lines if line.strip()]
    places = [body.find(html.escape(start, quote=False)) for start in starts]
    road.check(all(p >= 0 for p in places) and places == sorted(places),
               f"the text's {len(starts)} paragraphs in order in the page ({places})")
    head = text[:text.lower().find("<body")]
    road.check("<style" in head.lower() and "{" in head, "the page's head holds its style rules")


def export(road, name, innermost):
    """File > Export as Web Page, the options confirmed (the third box ticked when innermost),
    the page named in the save dialog; answers the page's path."""
    road.begin(f"the options for {name}")
    road.file_menu("Export as Web Page")
    options = road.wait(lambda: road.dialog(OPTIONS_TITLE),
                        f"the options dialog '{OPTIONS_TITLE}' mapped")
    x, y, w, h = road.geometry(options)
    picture = road.shot("options")
    dialog = picture.crop((x, y, x + w, y + h))
    dialog.save(os.path.join(road.output, f"options-{os.path.splitext(name)[0]}.png"))
    # The heading, the options' labels and the buttons' titles are drawn.
    road.check(dark_pixels(picture, (x + 10, y + 5, x + w - 10, y + 30)) > 50,
               "the dialog's heading drawn")
    for bx, by in BOXES:
        road.check(dark_pixels(picture, (x + bx + 14, y + by - 8, x + w - 20, y + by + 8)) > 50,
                   f"the label of the check box at {bx},{by} drawn")
    if innermost:
        road.click(x + BOXES[2][0], y + BOXES[2][1])
        road.tool("sleep", "0.5")
        road.shot("ticked")
    road.click(x + w + EXPORT_BUTTON[0], y + h + EXPORT_BUTTON[1])
    road.wait(lambda: road.dialog(OPTIONS_TITLE) is None, "the options dialog closed by Export")

    road.begin(f"the file {name}")
    # Each page into a folder of its own: the export asks before it writes beside other pages.
    folder = os.path.join(road.documents, "web-" + os.path.splitext(name)[0])
    os.makedirs(folder)
    page = os.path.join(folder, name)
    # The path typed into the save dialog's location (Ctrl+L, the field replaced), then Save.
    chooser = road.wait(lambda: road.dialog("Save As"), "the save dialog 'Save As' mapped")
    cx, cy, cw, ch = road.geometry(chooser)
    road.shot("file-dialog")
    road.tool("xdotool", "windowfocus", "--sync", chooser, check=False)
    # The dialog drops keys while it still reads its folder: give it a moment, and type slowly.
    road.tool("sleep", "1")
    road.keys("ctrl+l", "ctrl+a")
    road.tool("xdotool", "type", "--delay", "80", page)
    road.tool("sleep", "0.5")
    road.click(cx + cw + SAVE_BUTTON[0], cy + ch + SAVE_BUTTON[1])
    road.wait(lambda: road.dialog("Save As") is None, "the save dialog closed by Save")
    road.wait(lambda: os.path.exists(page) and os.path.getsize(page) > 0, f"the page {page}")
    road.tool("sleep", "1")
    return page


def check_page(road, page):
    """The page in UTF-8, CR LF lines, a doctype and no tidy errors; answers its text."""
    road.begin(f"the page {os.path.basename(page)}")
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
    report_name = os.path.splitext(os.path.basename(page))[0] + "-tidy.txt"
    with open(os.path.join(road.output, report_name), "w") as report:
        report.write(checked.stdout + checked.stderr)
    errors = [line for line in (checked.stdout + checked.stderr).splitlines() if "Error:" in line]
    road.check(checked.returncode in (0, 1) and not errors,
               f"tidy -q -e reports no errors ({checked.returncode}: {errors})")
    return text


def check_pictures(road, page, text):
    """Each picture of the text is an element of the page whose style rule shows an image file
    beside the page (a spacer image carries the picture's id), which its format's checker
    passes and which shows something."""
    road.begin("the pictures beside the page")
    folder = os.path.dirname(page)
    body = text[text.lower().find("<body"):]
    ids = re.findall(r'<img[^>]*\sid="([^"]+)"', body, flags=re.IGNORECASE)
    shown = dict(re.findall(r'#([\w-]+) \{background-image: url\(([^)]+)\)', text))
    pictures = [shown[i] for i in ids if i in shown]
    road.check(len(pictures) >= 2, f"the text's two pictures shown by the page ({ids}, {shown})")
    for source in pictures:
        path = os.path.join(folder, source)
        road.check(os.path.isfile(path), f"the image {source} beside the page")
        shutil.copy(path, road.output)
        if source.lower().endswith(".png") and shutil.which("pngcheck"):
            checked = subprocess.run(["pngcheck", "-q", path], capture_output=True, text=True)
            road.check(checked.returncode == 0, f"pngcheck passes {source} ({checked.stdout})")
        with Image.open(path) as image:
            pixels = image.convert("RGBA")
            colours = pixels.getcolors(maxcolors=1 << 16)
            opaque = sum(1 for a in pixels.getdata(3) if a > 0)
        road.check(opaque > 0 and (colours is None or len(colours) > 1),
                   f"the image {source} shows something ({opaque} opaque pixels)")


def main():
    document = PICTURES if "--pictures" in sys.argv[3:] else DOCUMENT
    label = "web export of pictures" if document == PICTURES else "web export"
    return run_walk(__doc__, label, lambda road, make: walk(road, document))


if __name__ == "__main__":
    sys.exit(main())
