#!/usr/bin/python3
"""A version-3 document holding a pie chart opened as a new user opens it: the version-3
import's own test writes the document (a page whose chart container holds a pie of one series
of three values, 50, 30 and 20, the second slice pulled out, its legend at the right);
vorlano is started with its new document, File > Open and the file dialog are given the
document's path, the options dialog "Open a Version 3 File" is confirmed, and the converted
document's window, enlarged, shows the chart in its frame: three slices in the chart's
automatic colours covering their shares of the circle, the pulled-out one standing apart from
the centre, and the legend's swatches right of the pie.

    vl3_chart_test.py PROGRAM OUTPUT-FOLDER --generator LEGACYIO-TESTS

LEGACYIO-TESTS is the version-3 import's test program, whose VL3ChartFixture writes the
documents. Screenshots go into OUTPUT-FOLDER."""

import math
import os
import subprocess
import sys

from main_road_test import StepFailed, run_walk
from word97_pages_test import CORNER, drawn_window_box, window_box

GENERATOR_FILTER = "VL3ChartFixture.*"
DOCUMENT = "pie.vl3"
OPTIONS = "Open a Version 3 File"
# The options dialog's OK button, from the dialog's bottom right corner.
OK_FROM_CORNER = (151, 26)
# The chart's automatic colours of the first three places, with each value's share of the sum.
SLICES = [("blue", (0x1F, 0x77, 0xB4), 0.5), ("orange", (0xFF, 0x7F, 0x0E), 0.3),
          ("green", (0x2C, 0xA0, 0x2C), 0.2)]
PULLED = "orange"
CLOSE = 24
SHARE_TOLERANCE = 0.04
LEAST_PIXELS = 15000
PULLED_BEYOND = 0.1
LEGEND_BEYOND = 1.15
LEAST_SWATCH = 40


def generator_path():
    arguments = sys.argv[3:]
    if "--generator" not in arguments or arguments.index("--generator") + 1 >= len(arguments):
        raise StepFailed("the version-3 import's test program (--generator LEGACYIO-TESTS)")
    return os.path.abspath(arguments[arguments.index("--generator") + 1])


def make_documents(road):
    road.begin("make the version-3 documents with the charts")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", VORLANO_VL3_CHART_FIXTURES=road.documents)
    result = subprocess.run([generator_path(), f"--gtest_filter={GENERATOR_FILTER}"], env=env,
                            capture_output=True, text=True, timeout=300)
    with open(os.path.join(road.output, "generator.txt"), "w") as log:
        log.write(result.stdout + result.stderr)
    path = os.path.join(road.documents, DOCUMENT)
    road.check(result.returncode == 0 and os.path.exists(path),
               f"the documents written by {GENERATOR_FILTER}")
    return path


def open_document(road, path):
    """File > Open of the document and its options confirmed: the converted window's box,
    enlarged."""
    road.begin("start with a new document")
    road.start_server()
    road.start()
    first = road.front_window(road.wait(
        lambda: (lambda p: p if road.front_window(p) else None)(road.shot("new")),
        "the new document's window"))

    road.begin("open the version-3 document")
    road.file_menu("Open")
    road.choose_file("Open", path)
    options = road.wait(lambda: road.dialog(OPTIONS), f"the dialog '{OPTIONS}' mapped")
    road.shot("options")
    # Its OK button stands left of Cancel in the bottom right corner.
    x, y, w, h = road.geometry(options)
    road.click(x + w - OK_FROM_CORNER[0], y + h - OK_FROM_CORNER[1])
    road.wait(lambda: road.dialog(OPTIONS) is None, f"the dialog '{OPTIONS}' closed")

    def opened():
        shown = road.shot("opening")
        window = road.front_window(shown)
        return shown if window and window != first else None

    picture = road.wait(opened, "the window 'pie: Layout 1' in front")
    _, top, x1 = road.front_window(picture)
    background = picture.getpixel((min(x1 + 300, picture.width - 20), top + 200))
    left, top, right, bottom = drawn_window_box(road, background)

    road.begin("enlarge the window")
    road.tool("xdotool", "mousemove", str(right - 1), str(bottom - 2), "mousedown", "1",
              "mousemove", str((right + CORNER[0]) // 2), str((bottom + CORNER[1]) // 2),
              "mousemove", str(CORNER[0]), str(CORNER[1]), "mouseup", "1")

    def enlarged():
        found = window_box(road, road.shot("enlarged"), background)
        return found if found and found[3] > CORNER[1] - 20 else None

    return road.wait(enlarged, "the document window enlarged")


def slice_pixels(picture):
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    found = {name: [] for name, _, _ in SLICES}
    for y in range(rgb.height):
        for x in range(rgb.width):
            c = pixels[x, y]
            for name, colour, _ in SLICES:
                if all(abs(a - b) <= CLOSE for a, b in zip(c, colour)):
                    found[name].append((x, y))
    return found


def walk(road, _make_reference):
    path = make_documents(road)
    box = open_document(road, path)
    road.begin("the pie with its slices and legend")

    def drawn():
        picture = road.shot("chart").crop(box)
        found = slice_pixels(picture)
        return (picture, found) if sum(map(len, found.values())) >= LEAST_PIXELS else None

    picture, found = road.wait(drawn, "the pie's slices")
    picture.save(os.path.join(road.output, "window.png"))
    everything = [p for points in found.values() for p in points]
    total = len(everything)
    cx = sum(p[0] for p in everything) / total
    cy = sum(p[1] for p in everything) / total
    radius = math.sqrt(total / math.pi)
    for name, _, share in SLICES:
        # The legend's swatch lies right of the pie; the rest is the slice.
        swatch = [p for p in found[name] if p[0] > cx + LEGEND_BEYOND * radius]
        road.check(len(swatch) >= LEAST_SWATCH, f"the legend's {name} swatch right of the pie")
        got = (len(found[name]) - len(swatch)) / (total - LEAST_SWATCH * len(SLICES))
        print(f"vl3 chart: {name} covers {got:.1%}")
        road.check(abs(got - share) <= SHARE_TOLERANCE,
                   f"the {name} slice covers {share:.0%} of the pie (it covers {got:.1%})")
    pie_part = [p for p in found[PULLED] if p[0] <= cx + LEGEND_BEYOND * radius]
    nearest = min(math.hypot(x - cx, y - cy) for x, y in pie_part)
    road.check(nearest > PULLED_BEYOND * radius,
               f"the {PULLED} slice pulled out of the circle ({nearest:.0f} pixels off)")


def main():
    return run_walk(__doc__, "version-3 chart", walk)


if __name__ == "__main__":
    sys.exit(main())
