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
With --sheet it opens tests/data/sylkio/cells-libreoffice.slk, exports the sheet in its window
and checks that the page holds the sheet as one table: a header row of column widths, a row
per sheet row, and the cells' texts in them.

Screenshots and the page written go into OUTPUT-FOLDER. Needs tidy besides the main road's
tools."""

import html
import html.parser
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

import sheet_window_test
from main_road_test import ROOT, StepFailed, other_front_window, run_walk, steady

DOCUMENT = os.path.join(ROOT, "tests", "data", "wordio97", "paragraphs.doc")
# A text with two floating pictures (a PNG and a JPEG) among its paragraphs, and their files.
PICTURES = os.path.join(ROOT, "tests", "data", "rtfio", "pictures.rtf")
ORIGINALS = ("pictures-1.png", "pictures-3.jpg")
# A SYLK file that opens as a sheet of texts and numbers, and its cells as the sheet shows them.
SHEET = os.path.join(ROOT, "tests", "data", "sylkio", "cells-libreoffice.slk")
# The text's paragraphs, one per line.
PARAGRAPHS = os.path.join(ROOT, "tests", "data", "wordio97", "paragraphs.txt")
OPTIONS_TITLE = "Export as Web Page"
# The options dialog's check boxes, from its top-left corner: the pictures as they are, one
# file, and only the part that holds the selection.
BOXES = ((30, 69), (30, 93), (30, 117))
# Its Export button, from its bottom-right corner.
EXPORT_BUTTON = (-151, -27)


def dark_pixels(picture, box):
    grey = picture.convert("L").crop(box)
    return sum(1 for v in grey.getdata() if v < 100)


def walk(road, document):
    if document == SHEET:
        start = sheet_window_test.open_sheet(road)
        road.wait(other_front_window(road, "sheet", (start,)), "the sheet's window in front")
        page = export(road, "sheet.html", innermost=False)
        check_sheet(road, page, check_page(road, page))
        return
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
    # A click into the window's page view puts the selection there, as a user starts, once the
    # window stands drawn.
    inside = (x0, top, x1, min(top + 400, picture.height))
    road.wait(steady(lambda: road.shot("drawn").crop(inside)), "the document's window drawn")
    road.click((x0 + x1) // 2, top + 150)
    road.wait(steady(lambda: road.shot("clicked").crop(inside)), "the click's selection drawn")

    if document == PICTURES:
        road.begin("the text alone, with its pictures")
        page = export(road, "text.html", innermost=True)
        check_pictures(road, page, check_page(road, page))
        return
    # The layout is written into a folder of the chosen name, a page file for each page.
    folder = export(road, "layout.html", innermost=False, inside="page1.html")
    check_layout(road, folder)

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


def export(road, name, innermost, inside=None):
    """File > Export as Web Page, the options confirmed (the third box ticked when innermost),
    the page named in the save dialog; answers the page's path. With `inside`, the name is a
    folder that the export makes, and the export is done once that file is in it."""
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
    road.choose_file("Save As", page)
    written = os.path.join(page, inside) if inside else page
    road.wait(lambda: os.path.isfile(written) and os.path.getsize(written) > 0,
              f"the page {written}")
    road.tool("sleep", "1")
    return page


class PageBlocks(html.parser.HTMLParser):
    """The page blocks of a page file and the positioned boxes inside each."""

    def __init__(self):
        super().__init__()
        self.blocks = []
        self.depth = 0

    def handle_starttag(self, tag, attrs):
        if tag != "div":
            return
        attrs = dict(attrs)
        if attrs.get("class") == "page" and self.depth == 0:
            self.blocks.append([])
            self.depth = 1
            return
        if self.depth:
            self.depth += 1
            style = attrs.get("style") or ""
            if "left:" in style and "top:" in style:
                self.blocks[-1].append(style)

    def handle_endtag(self, tag):
        if tag == "div" and self.depth:
            self.depth -= 1


def check_layout(road, folder):
    """The layout's folder: a page file per page, each in UTF-8 with CR LF lines and no tidy
    errors, holding one page block with the page's positioned containers; the style sheets
    beside them."""
    road.begin(f"the layout's pages in {os.path.basename(folder)}")
    pages = sorted(f for f in os.listdir(folder) if re.fullmatch(r"page\d+\.html", f))
    road.check(pages and pages[0] == "page1.html", f"the page files ({pages})")
    for name in ("styles.css", "styles_ie.css"):
        road.check(os.path.isfile(os.path.join(folder, name)), f"the style sheet {name}")
    for name in pages:
        text = check_page(road, os.path.join(folder, name))
        parser = PageBlocks()
        parser.feed(text)
        road.check(len(parser.blocks) == 1 and parser.blocks[0],
                   f"{name}: one page block with its containers placed ({parser.blocks})")
        road.check('href="styles.css"' in text, f"{name} links the style sheet")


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
    """Each picture of the text is an element of the page that shows an image file beside the
    page (its own image element, or a spacer carrying the id of a style rule that shows it),
    which its format's checker passes and which shows something."""
    road.begin("the pictures beside the page")
    folder = os.path.dirname(page)
    body = text[text.lower().find("<body"):]
    ids = re.findall(r'<img[^>]*\sid="([^"]+)"', body, flags=re.IGNORECASE)
    shown = dict(re.findall(r'#([\w-]+) \{background-image: url\(([^)]+)\)', text))
    pictures = [shown[i] for i in ids if i in shown]
    # A picture written as its own file is an image element that names it.
    pictures += [source for source in re.findall(r'<img[^>]*\ssrc="([^"]+)"', body,
                                                 flags=re.IGNORECASE) if source != "spacer.gif"]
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
        # A picture's own data, copied as it is, may be of one colour; a picture drawn into a
        # new image shows more than its background.
        with open(path, "rb") as written:
            data = written.read()
        original = any(open(os.path.join(ROOT, "tests", "data", "rtfio", name), "rb").read() == data
                       for name in ORIGINALS)
        road.check(opaque > 0 and (original or colours is None or len(colours) > 1),
                   f"the image {source} shows something ({opaque} opaque pixels)")


class TableShape(html.parser.HTMLParser):
    """The rows of the first table: per row its cells' tags, widths and texts."""

    def __init__(self):
        super().__init__()
        self.rows = []
        self.tables = 0
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables += 1
        elif tag == "tr" and self.tables == 1:
            self.rows.append([])
        elif tag in ("td", "th") and self.rows:
            self.cell = [tag, dict(attrs), ""]
            self.rows[-1].append(self.cell)

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[2] += data

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.cell = None


def check_sheet(road, page, text):
    """The sheet's page: one table whose first row gives every column's width, whose rows
    start with their heights, and whose cells hold the sheet's texts in order."""
    road.begin("the sheet as a table")
    shape = TableShape()
    shape.feed(text)
    road.check(shape.tables == 1 and len(shape.rows) >= 6, f"one table of the sheet's rows "
               f"({shape.tables} tables, {len(shape.rows)} rows)")
    header = shape.rows[0]
    road.check(all(c[0] == "th" and c[1].get("width", "").isdigit() for c in header)
               and len(header) >= 5, f"a header row of widths ({[c[1] for c in header]})")
    body = shape.rows[1:]
    road.check(all(r and r[0][1].get("height", "").isdigit() for r in body),
               "every row starts with its height")
    cells = [" ".join(c[2].split()) for r in body for c in r[1:]]
    for word in ("Apple", "Grüße, café", "Apple!"):
        road.check(any(word in c for c in cells), f"the cell text {word!r} in the table")
    road.check(cells.index(next(c for c in cells if "Apple" in c)) <
               cells.index(next(c for c in cells if "Apple!" in c)), "the rows in order")


def main():
    document = PICTURES if "--pictures" in sys.argv[3:] else DOCUMENT
    if "--sheet" in sys.argv[3:]:
        document = SHEET
    label = {PICTURES: "web export of pictures", SHEET: "web export of a sheet"}.get(
        document, "web export")
    return run_walk(__doc__, label, lambda road, make: walk(road, document))


if __name__ == "__main__":
    sys.exit(main())
