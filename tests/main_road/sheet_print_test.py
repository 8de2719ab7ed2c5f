#!/usr/bin/python3
"""A sheet printed as a user prints it: vorlano is started with a SYLK file of 200 rows and 12
columns, the import's options are confirmed, and File > Print (Ctrl+P) with no printer set up
asks for a PostScript file. Ghostscript reads the file as 10 pages: on A4 paper inside the
printer's margins the first column page holds columns A to H and the second I to L, each row page
47 rows of 16 points, the pages going across first: page 1 rows 1 to 47 of A to H, page 2 the same
rows of I to L, page 3 rows 48 on of A to H.

    sheet_print_test.py PROGRAM OUTPUT-FOLDER

Screenshots, the PostScript file and the pages' texts go into OUTPUT-FOLDER."""

import html
import os
import re
import shutil
import subprocess
import sys
import time

from main_road_test import StepFailed, run_walk

OPTIONS_DIALOG = "Open a SYLK File"
PRINT_DIALOG = "Print"
FILE_DIALOG = "Save As"
# Where the new sheet window's first cells stand in the frame.
CELLS = (50, 140, 450, 400)
ROWS = 200
COLUMNS = 12
# Seconds after which an unanswered Ctrl+P is pressed again.
RETRY_AFTER = 15


def write_sheet(path):
    lines = ["ID;PWXL;N;E"]
    for row in range(1, ROWS + 1):
        lines.append(f'C;Y{row};X1;K"Row {row}"')
        for column in range(2, COLUMNS + 1):
            lines.append(f"C;Y{row};X{column};K{row * 100 + column}")
    lines.append("E")
    with open(path, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


def dark_pixels(picture, box):
    return sum(1 for v in picture.convert("L").crop(box).getdata() if v < 100)


def confirm(road, title):
    dialog = road.wait(lambda: road.dialog(title), f"the dialog '{title}'")
    road.tool("xdotool", "windowfocus", "--sync", dialog, check=False)
    road.keys("Return")
    if road.dialog(title):
        x, y, w, h = road.geometry(dialog)
        road.click(x + w - 150, y + h - 25)  # its first button
    road.wait(lambda: road.dialog(title) is None, f"the dialog '{title}' closed")


def page_words(xml):
    """The words of one page of txtwrite's span listing: the text of each span (one show of the
    printed file) split at spaces, the spans in reading order (down the page, then across).
    Each span starts where the file placed its text; the device's own joining of spans into
    lines is not used, since it measures the advances of xshow text larger than they are and so
    runs neighbouring cells together."""
    spans = []
    for span in re.finditer(r'<span bbox="(-?\d+) (-?\d+) [^"]*"[^>]*>(.*?)</span>', xml, re.S):
        text = "".join(html.unescape(c) for c in re.findall(r'<char [^>]*c="([^"]*)"', span[3]))
        spans.append((int(span[2]), int(span[1]), text))
    return [word for _, _, text in sorted(spans) for word in text.split()]


def pages_of(road, printed):
    gs = shutil.which("gs")
    if not gs:
        raise StepFailed("gs is missing: the walk needs Ghostscript (package ghostscript)")
    pattern = os.path.join(road.output, "page-%d.xml")
    result = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                             "-dTextFormat=0", f"-sOutputFile={pattern}", printed],
                            capture_output=True, text=True, timeout=120)
    road.check(result.returncode == 0, f"Ghostscript reading the file ({result.stderr.strip()})")
    pages = []
    while os.path.exists(pattern % (len(pages) + 1)):
        with open(pattern % (len(pages) + 1)) as page:
            pages.append(page_words(page.read()))
    return pages


def walk(road, _make_reference):
    road.begin("the SYLK file opened from the command line")
    road.start_server()
    sheet = os.path.join(road.documents, "rows.slk")
    write_sheet(sheet)
    road.start(sheet)
    confirm(road, OPTIONS_DIALOG)
    # The sheet's window is drawn inside the frame: its grid's ink shows.
    road.wait(lambda: dark_pixels(road.shot("sheet"), CELLS) > 200, "the sheet's cells drawn")

    road.begin("Ctrl+P prints the sheet to a PostScript file")
    printed = os.path.join(road.documents, "rows.ps")
    road.tool("xdotool", "windowfocus", "--sync", road.frame, check=False)
    road.keys("ctrl+p")
    # On a loaded machine the key has once gone unanswered: a user presses it again.
    end = time.monotonic() + RETRY_AFTER
    while road.dialog(PRINT_DIALOG) is None and time.monotonic() < end:
        time.sleep(0.2)
    if road.dialog(PRINT_DIALOG) is None:
        road.shot("print-again")
        print(f"sheet print: no dialog '{PRINT_DIALOG}' after {RETRY_AFTER} s; Ctrl+P again",
              flush=True)
        road.tool("xdotool", "windowfocus", "--sync", road.frame, check=False)
        road.keys("ctrl+p")
    confirm(road, PRINT_DIALOG)
    road.choose_file(FILE_DIALOG, printed)
    road.wait(lambda: os.path.exists(printed) and b"%%EOF" in open(printed, "rb").read()[-200:],
              "the PostScript file written to its end", 90)
    shutil.copy(printed, road.output)
    road.shot("printed")

    road.begin("the cells print in the font of the document's default text")
    with open(printed, "rb") as f:
        postscript = f.read()
    road.check(b"%%BeginResource: font" in postscript and b"/Helvetica findfont" not in postscript,
               "the printed file downloads the cells' font instead of the printer's Helvetica")

    road.begin("the pages cut the sheet across first, then down")
    pages = pages_of(road, printed)
    road.check(len(pages) == 10, f"10 pages, not {len(pages)}")
    first, second, third = pages[0], pages[1], pages[2]
    road.check(first[:2] == ["Row", "1"] and "108" in first and "109" not in first,
               f"page 1 begins with row 1 and ends at column H ({first[:12]})")
    road.check("4708" in first and "4808" not in first, "page 1 ends at row 47")
    road.check("Row" not in second and second[:4] == ["109", "110", "111", "112"],
               f"page 2 holds columns I to L of the same rows ({second[:6]})")
    road.check(third[:2] == ["Row", "48"], f"page 3 begins with row 48 ({third[:6]})")
    last = pages[-1]
    road.check("20012" in last and "Row" not in last, "page 10 holds the last row's I to L")


def main():
    return run_walk(__doc__, "sheet print", walk)


if __name__ == "__main__":
    sys.exit(main())
