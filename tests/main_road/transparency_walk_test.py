#!/usr/bin/python3
"""A layout page with transparent objects printed and exported as a user does it: the program's
end-to-end test makes the document (an opaque red square, a square of half transparent blue
fill over its corner, a green square drawn at half opacity) and vorlano is started on it. The
window shows the blue mixed with the red to purple; File > Print to the PostScript file and File
> Export as PDF then give pages that Ghostscript and Poppler render the same way: purple where
the blue lies over the red, light blue over the paper, light green for the green square.

    transparency_walk_test.py PROGRAM OUTPUT-FOLDER --generator END-TO-END-TESTS

END-TO-END-TESTS is the program's end-to-end test program, whose TransparencyPrintTest writes
the document. Screenshots, the PostScript file, the PDF and their rendered pages go into
OUTPUT-FOLDER."""

import os
import shutil
import subprocess
import sys

from PIL import Image

from main_road_test import StepFailed, run_walk
from sheet_print_test import confirm

DOCUMENT = "transparency.vld"
GENERATOR_FILTER = "TransparencyPrintTest.*"
PRINT_DIALOG = "Print"
FILE_DIALOG = "Save As"
PDF_OPTIONS_DIALOG = "Export as PDF"
# Colours of the page, at points of the page (72 dots per inch from its top-left corner): what
# the screen shows, the printed page and the PDF must show too.
PROBES = [("red alone", (150, 150), (255, 0, 0)),
          ("blue over red", (250, 250), (128, 0, 128)),
          ("blue over the paper", (350, 350), (128, 128, 255)),
          ("green at half opacity", (150, 500), (128, 255, 128)),
          ("the paper", (500, 700), (255, 255, 255))]
TOLERANCE = 12
# The mixed purple on screen: this many pixels of it show the transparency drawn.
PURPLE = (128, 0, 128)
PURPLE_PIXELS = 2000


def generator_path():
    arguments = sys.argv[3:]
    if "--generator" not in arguments or arguments.index("--generator") + 1 >= len(arguments):
        raise StepFailed("the end-to-end test program (--generator END-TO-END-TESTS)")
    return os.path.abspath(arguments[arguments.index("--generator") + 1])


def near(colour, want):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(colour, want))


def make_document(road):
    road.begin("make the document with the transparent objects")
    path = os.path.join(road.documents, DOCUMENT)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", VORLANO_TRANSPARENCY_FIXTURE=path)
    result = subprocess.run([generator_path(), f"--gtest_filter={GENERATOR_FILTER}"], env=env,
                            capture_output=True, text=True, timeout=300)
    with open(os.path.join(road.output, "generator.txt"), "w") as log:
        log.write(result.stdout + result.stderr)
    road.check(result.returncode == 0 and os.path.exists(path),
               f"the document written by {GENERATOR_FILTER} (status {result.returncode})")
    return path


def check_page(road, picture, what):
    picture = picture.convert("RGB")
    for name, (x, y), want in PROBES:
        got = picture.getpixel((x, y))
        road.check(near(got, want), f"{what}: {name} at {x},{y} shows {want}, not {got}")


def render(road, command, made):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    road.check(result.returncode == 0 and os.path.exists(made),
               f"{command[0]} rendering the page ({result.stderr.strip()})")
    return Image.open(made)


def walk(road, _make_reference):
    for tool in ("gs", "pdftoppm"):
        if not shutil.which(tool):
            raise StepFailed(f"{tool} is missing: the walk needs Ghostscript and Poppler")
    document = make_document(road)

    road.begin("the document opened from the command line")
    road.start_server()
    road.start(document)

    def purple_shown():
        picture = road.shot("window").convert("RGB")
        count = sum(n for n, c in picture.getcolors(1 << 20) if near(c, PURPLE))
        return picture if count > PURPLE_PIXELS else None

    road.wait(purple_shown, "the blue square drawn over the red one mixed to purple")

    road.begin("File > Print writes the page to a PostScript file")
    printed = os.path.join(road.documents, "transparency.ps")
    road.file_menu("Print")
    confirm(road, PRINT_DIALOG)
    road.choose_file(FILE_DIALOG, printed, bound=90)
    road.wait(lambda: os.path.exists(printed) and b"%%EOF" in open(printed, "rb").read()[-200:],
              "the PostScript file written to its end", 90)
    shutil.copy(printed, road.output)

    road.begin("Ghostscript shows the printed page as the window does")
    page = os.path.join(road.output, "printed.png")
    check_page(road, render(road, [shutil.which("gs"), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                   "-r72", "-sDEVICE=png16m", f"-sOutputFile={page}", printed],
                            page), "the printed page")

    road.begin("File > Export as PDF writes the page as a PDF")
    exported = os.path.join(road.documents, "transparency.pdf")
    road.file_menu("Export as PDF")
    confirm(road, PDF_OPTIONS_DIALOG)
    road.choose_file(FILE_DIALOG, exported, bound=90)
    road.wait(lambda: os.path.exists(exported) and b"%%EOF" in open(exported, "rb").read()[-64:],
              "the PDF written", 90)
    shutil.copy(exported, road.output)

    road.begin("Poppler shows the PDF's page as the window does")
    stem = os.path.join(road.output, "exported")
    check_page(road, render(road, [shutil.which("pdftoppm"), "-r", "72", "-png", "-singlefile",
                                   exported, stem], stem + ".png"), "the PDF's page")
    road.shot("exported")


def main():
    return run_walk(__doc__, "transparency walk", walk)


if __name__ == "__main__":
    sys.exit(main())
