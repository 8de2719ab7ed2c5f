#!/usr/bin/python3
"""Pictures dropped into a layout and printed as a user does it: vorlano starts with its new
layout, a JPEG and a TIFF file are dragged from another program's window (a small GTK window
that drags them as a file manager does) and let go over the page's text, and File > Print
(Ctrl+P) prints to a PostScript file. The file holds the picture module's own images of the pictures'
rows, and Ghostscript renders the page with the JPEG's red-to-blue gradient (red at its top,
blue at its bottom) and the TIFF's green and yellow quarters.

    picture_print_test.py PROGRAM OUTPUT-FOLDER

Screenshots, the pictures, the PostScript file and its rendered page go into OUTPUT-FOLDER."""

import os
import shutil
import subprocess
import sys
import time

from PIL import Image

from main_road_test import StepFailed, run_walk
from sheet_print_test import confirm

PRINT_DIALOG = "Print"
FILE_DIALOG = "Save As"
# Where the pictures are let go: over the text frame of the start's layout page.
DROP = (120, 170)
SOURCE_TITLE = "Files"
GRADIENT = (200, 120)
QUARTERS = (100, 60)

# The other program: a window whose label drags the files given as a list of URIs.
DRAG_SOURCE = r'''
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
uris = ["file://" + p for p in sys.argv[1:]]
window = Gtk.Window(title="Files")
window.set_default_size(240, 120)
window.move(1000, 700)
box = Gtk.EventBox()
box.add(Gtk.Label(label="pictures"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda w, c, data, i, t: data.set_uris(uris))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
'''


def make_pictures(folder):
    """A JPEG of a gradient from red at its top to blue at its bottom, and an LZW TIFF of four
    quarters: red, green, blue and yellow."""
    w, h = GRADIENT
    gradient = Image.new("RGB", GRADIENT)
    for y in range(h):
        t = y / (h - 1)
        for x in range(w):
            gradient.putpixel((x, y), (round(255 * (1 - t)), 0, round(255 * t)))
    jpeg = os.path.join(folder, "gradient.jpg")
    gradient.save(jpeg, quality=95)
    w, h = QUARTERS
    quarters = Image.new("RGB", QUARTERS)
    colours = [(255, 0, 0), (0, 200, 0), (0, 0, 255), (255, 255, 0)]
    for y in range(h):
        for x in range(w):
            quarters.putpixel((x, y), colours[(2 if y >= h // 2 else 0) + (1 if x >= w // 2 else 0)])
    tiff = os.path.join(folder, "quarters.tif")
    quarters.save(tiff, compression="tiff_lzw")
    return jpeg, tiff


def near(colour, want, tolerance=40):
    return all(abs(c - w) <= tolerance for c, w in zip(colour, want))


def drag(road, source):
    """Presses on the source's label and lets go over the text, moving as a hand does."""
    x, y, w, h = road.geometry(source)
    start = (x + w // 2, y + h // 2)
    road.tool("xdotool", "mousemove", str(start[0]), str(start[1]))
    time.sleep(0.3)
    road.tool("xdotool", "mousedown", "1")
    steps = 12
    for i in range(1, steps + 1):
        px = start[0] + (DROP[0] - start[0]) * i // steps
        py = start[1] + (DROP[1] - start[1]) * i // steps
        road.tool("xdotool", "mousemove", str(px), str(py))
        time.sleep(0.15)
    time.sleep(0.5)
    road.tool("xdotool", "mouseup", "1")


def walk(road, _make_reference):
    road.begin("the start's layout")
    road.start_server()
    jpeg, tiff = make_pictures(road.documents)
    road.start()
    road.wait(lambda: sum(1 for p in road.shot("started").crop((0, 80, 600, 600)).getdata()
                          if p == (255, 255, 255)) > 50000, "the layout's page drawn")

    road.begin("a JPEG and a TIFF file dragged from another program onto the page's text")
    source = subprocess.Popen(["/usr/bin/python3", "-c", DRAG_SOURCE, jpeg, tiff], env=road.env(),
                              stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(road.output, "drag-source.txt"), "w"))
    try:
        window = road.wait(lambda: road.dialog(SOURCE_TITLE), "the other program's window")
        time.sleep(0.5)
        drag(road, window)
        # The program asks the other for the files when they are let go: it stays a while.
        time.sleep(3)
    finally:
        source.terminate()
        source.wait(timeout=30)
    # (The screen's dump is taken once the other program has gone: with its window on the
    # screen the dump comes in another form.)
    road.wait(lambda: sum(1 for p in road.shot("dropped").crop((0, 80, 600, 600)).getdata()
                          if near(p, (230, 10, 20), 30)) > 500,
              "the dropped JPEG drawn in the page's text")

    road.begin("Ctrl+P prints the layout to a PostScript file")
    printed = os.path.join(road.documents, "pictures.ps")
    road.tool("xdotool", "windowfocus", "--sync", road.frame, check=False)
    road.keys("ctrl+p")
    confirm(road, PRINT_DIALOG)
    road.choose_file(FILE_DIALOG, printed)
    road.wait(lambda: os.path.exists(printed) and b"%%EOF" in open(printed, "rb").read()[-200:],
              "the PostScript file written to its end", 90)
    shutil.copy(printed, road.output)
    road.shot("printed")
    with open(printed, "rb") as f:
        postscript = f.read()
    road.check(postscript.count(b"/VLImageRow ") == 2,
               "the two pictures written as the picture module's images of their rows")

    road.begin("Ghostscript renders the pictures' own pixels")
    gs = shutil.which("gs")
    if not gs:
        raise StepFailed("gs is missing: the walk needs Ghostscript (package ghostscript)")
    page_file = os.path.join(road.output, "printed.png")
    result = subprocess.run([gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72",
                             "-sDEVICE=png16m", f"-sOutputFile={page_file}", printed],
                            capture_output=True, text=True, timeout=120)
    road.check(result.returncode == 0 and not result.stdout.strip(),
               f"Ghostscript rendering the file ({result.stdout.strip()} {result.stderr.strip()})")
    page = Image.open(page_file).convert("RGB")
    pixels = page.load()
    reds = [(x, y) for y in range(page.height) for x in range(page.width)
            if near(pixels[x, y], (250, 0, 5), 30)]
    road.check(len(reds) > GRADIENT[0] * 3, f"the gradient's red top rows ({len(reds)} pixels)")
    left = min(x for x, _ in reds)
    top = min(y for _, y in reds)
    bottom = (left + GRADIENT[0] // 2, top + GRADIENT[1] - 3)
    road.check(near(pixels[bottom], (5, 0, 250), 40),
               f"blue at the gradient's bottom, {pixels[bottom]} at {bottom}")
    middle = (left + GRADIENT[0] // 2, top + GRADIENT[1] // 2)
    road.check(near(pixels[middle], (128, 0, 128), 40),
               f"purple in the gradient's middle, {pixels[middle]} at {middle}")
    quarter = QUARTERS[0] * QUARTERS[1] // 4
    for name, colour in (("green", (0, 200, 0)), ("yellow", (255, 255, 0))):
        count = sum(1 for p in page.getdata() if near(p, colour, 20))
        road.check(count > quarter * 3 // 4, f"the TIFF's {name} quarter ({count} pixels)")


def main():
    return run_walk(__doc__, "picture print", walk)


if __name__ == "__main__":
    sys.exit(main())
