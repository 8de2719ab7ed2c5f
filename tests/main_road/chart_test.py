#!/usr/bin/python3
"""A document with a 3D bar chart opened as a new user opens it: the chart module's own test
makes the document (a page whose frame holds a chart of three series drawn as 3D bars) and saves
it through the program's writer; vorlano is started on it, the document window enlarged; the
page then shows the chart with shaded bars, three shades of each series' colour (the fronts, tops
and sides the light falls on differently), and its axes along the box's edges with their ticks,
the value numbers and the value axis's grid lines on the walls. A click on a bar of the red series then selects that
series: its values are marked with small black highlight squares, one for each value, and
nothing else is marked. Both windows are compared with reference pictures within a tolerance.

    chart_test.py PROGRAM OUTPUT-FOLDER --generator CHARTWORK-TESTS [--make-reference]

CHARTWORK-TESTS is the chart module's test program, whose ChartPageDocumentTest writes the
document. Screenshots go into OUTPUT-FOLDER; --make-reference writes the references
(tests/data/chart/bars3d_window.png, and bars3d_selected.png with the red series selected) from
this run instead of comparing."""

import os
import subprocess
import sys

from main_road_test import ROOT, StepFailed, run_walk
from word97_pages_test import CORNER, compare_with_reference, drawn_window_box, window_box

REFERENCE = os.path.join(ROOT, "tests", "data", "chart", "bars3d_window.png")
SELECTED_REFERENCE = os.path.join(ROOT, "tests", "data", "chart", "bars3d_selected.png")
DOCUMENT = "bars.vld"
GENERATOR_FILTER = "ChartPageDocumentTest.*"
# The series' colours by their strongest channel (red, green, blue), as the document gives them.
SERIES_CHANNELS = {"blue": 2, "red": 0, "green": 1}
# A shade counts when it covers this many pixels and its strongest channel stands this far
# above the weakest; each series shows at least this many shades.
SHADE_PIXELS = 150
SHADE_STRENGTH = 60
SHADES = 3
# The series the walk selects, and how many values it has (each gets one highlight square).
CLICKED_SERIES = "red"
SERIES_VALUES = 4
# A highlight square: a patch of pure black about this many pixels a side, nearly full.
SQUARE_SIDE = 6
SQUARE_FILL = 0.8
# The click goes to a pixel of the series with this many pixels of its colour on every side.
CLICK_MARGIN = 4


def generator_path():
    arguments = sys.argv[3:]
    if "--generator" not in arguments or arguments.index("--generator") + 1 >= len(arguments):
        raise StepFailed("the chart module's test program (--generator CHARTWORK-TESTS)")
    return os.path.abspath(arguments[arguments.index("--generator") + 1])


def make_document(road, document=DOCUMENT, test_filter=GENERATOR_FILTER,
                  variable="VORLANO_CHART_FIXTURE"):
    """The document with the chart (the 3D bar chart unless told otherwise), written by the
    chart module's test into the road's document folder: the test named by the filter copies
    its file to where the environment variable says."""
    road.begin("make the document with the chart")
    path = os.path.join(road.documents, document)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    env[variable] = path
    result = subprocess.run([generator_path(), f"--gtest_filter={test_filter}"], env=env,
                            capture_output=True, text=True, timeout=300)
    with open(os.path.join(road.output, "generator.txt"), "w") as log:
        log.write(result.stdout + result.stderr)
    road.check(result.returncode == 0 and os.path.exists(path),
               f"the document written by {test_filter} (status {result.returncode})")
    return path


def open_chart(road, path, title="bars: Layout 1"):
    """vorlano started on the document, its window enlarged: the window's box."""
    road.begin("open the document")
    road.start_server()
    road.start(path)
    picture = road.wait(lambda: (lambda p: p if road.front_window(p) else None)(
        road.shot("window")), f"the document window '{title}'")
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


def shades(picture):
    """For each series colour, the distinct shades of it that cover enough pixels."""
    found = {name: [] for name in SERIES_CHANNELS}
    for count, colour in picture.convert("RGB").getcolors(1 << 20):
        if count < SHADE_PIXELS or max(colour) - min(colour) < SHADE_STRENGTH:
            continue
        strongest = colour.index(max(colour))
        for name, channel in SERIES_CHANNELS.items():
            if channel == strongest:
                found[name].append(colour)
    return found


def chart_shown(road, box):
    """The page shows the chart: every series in three shades of its colour. The window's
    picture."""
    road.begin("the chart with shaded bars")

    def shaded():
        picture = road.shot("chart").crop(box)
        return picture if all(len(s) >= SHADES for s in shades(picture).values()) else None

    picture = road.wait(shaded, f"each series' bars in {SHADES} shades of its colour")
    picture.save(os.path.join(road.output, "window.png"))
    print("chart: shades " + ", ".join(f"{name} {len(s)}" for name, s in shades(picture).items()))
    return picture


def series_of(colour):
    """The series whose colour the pixel shows (a shade of it), or None."""
    if max(colour) - min(colour) < SHADE_STRENGTH:
        return None
    strongest = colour.index(max(colour))
    return next((name for name, channel in SERIES_CHANNELS.items() if channel == strongest), None)


def highlight_squares(picture):
    """The boxes (left, top, right, bottom) of the highlight squares: patches of pure black
    about SQUARE_SIDE pixels a side, nearly full (lines and text are left out)."""
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    width, height = rgb.size
    seen = set()
    squares = []
    for y in range(height):
        for x in range(width):
            if (x, y) in seen or pixels[x, y] != (0, 0, 0):
                continue
            todo, patch = [(x, y)], []
            seen.add((x, y))
            while todo:
                a, b = todo.pop()
                patch.append((a, b))
                for c, d in ((a + 1, b), (a - 1, b), (a, b + 1), (a, b - 1)):
                    if 0 <= c < width and 0 <= d < height and (c, d) not in seen \
                            and pixels[c, d] == (0, 0, 0):
                        seen.add((c, d))
                        todo.append((c, d))
            xs = [p[0] for p in patch]
            ys = [p[1] for p in patch]
            w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
            if abs(w - SQUARE_SIDE) <= 1 and abs(h - SQUARE_SIDE) <= 1 \
                    and len(patch) >= SQUARE_FILL * w * h:
                squares.append((min(xs), min(ys), max(xs), max(ys)))
    return squares


def bar_pixel(picture, name):
    """A pixel well inside the series' bars: the middle one of those with CLICK_MARGIN pixels
    of the series' colour on every side."""
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    width, height = rgb.size
    m = CLICK_MARGIN
    inside = [(x, y) for y in range(m, height - m, 2) for x in range(m, width - m, 2)
              if series_of(pixels[x, y]) == name
              and all(series_of(pixels[x + i, y + j]) == name
                      for i in (-m, 0, m) for j in (-m, 0, m))]
    return inside[len(inside) // 2] if inside else None


def select_series(road, box, picture):
    """A click on a bar of the clicked series: its values get their highlight squares. The
    window's picture."""
    road.begin(f"select the {CLICKED_SERIES} series by clicking one of its bars")
    road.check(not highlight_squares(picture), "no highlight squares before the click")
    at = bar_pixel(picture, CLICKED_SERIES)
    road.check(at is not None, f"a bar of the {CLICKED_SERIES} series to click")
    road.click(box[0] + at[0], box[1] + at[1])

    def marked():
        shot = road.shot("selected").crop(box)
        return shot if len(highlight_squares(shot)) == SERIES_VALUES else None

    picture = road.wait(marked, f"{SERIES_VALUES} highlight squares, one for each value")
    picture.save(os.path.join(road.output, "window-selected.png"))
    squares = highlight_squares(picture)
    print(f"chart: clicked at {at}; highlight squares at "
          + ", ".join(f"({(l + r) // 2}, {(t + b) // 2})" for l, t, r, b in squares))
    return picture


def walk(road, make_reference):
    path = make_document(road)
    box = open_chart(road, path)
    picture = chart_shown(road, box)
    selected = select_series(road, box, picture)
    if make_reference:
        os.makedirs(os.path.dirname(REFERENCE), exist_ok=True)
        picture.convert("L").save(REFERENCE, optimize=True)
        selected.convert("L").save(SELECTED_REFERENCE, optimize=True)
        return
    compare_with_reference(road, picture, REFERENCE, "chart")
    compare_with_reference(road, selected, SELECTED_REFERENCE, "chart, a series selected")


def main():
    return run_walk(__doc__, "chart", walk)


if __name__ == "__main__":
    sys.exit(main())
