#!/usr/bin/python3
"""A document with a flat XY chart opened as a new user opens it: the chart module's own test
makes the document (a page whose frame holds an XY chart of two series of (x, y) points, each
drawn as a line in its colour with its data-point symbol at each point, with its title and the
legend shown) and saves it through the
program's writer; vorlano is started on it, the document window enlarged. The page then shows
the chart's title above the plot box, the box's back wall and each series' line spanning the
box from its smallest to its largest x and y as the axes' ranges place them, and the legend at
the right of the box with each series' line and symbol in its colour followed by the series' name, the
first series' above the second's. A click on a point of the red line then selects that series: up to five of its
points get small black highlight squares. Both windows are compared with reference pictures
within a tolerance.

    xy_chart_test.py PROGRAM OUTPUT-FOLDER --generator CHARTWORK-TESTS [--make-reference]

CHARTWORK-TESTS is the chart module's test program, whose ChartPageDocumentTest writes the
document. Screenshots go into OUTPUT-FOLDER; --make-reference writes the references
(tests/data/chart/xy_window.png and xy_selected.png) from this run instead of comparing."""

import os
import sys

from chart_test import highlight_squares, make_document, open_chart
from main_road_test import ROOT, run_walk
from word97_pages_test import compare_with_reference

REFERENCE = os.path.join(ROOT, "tests", "data", "chart", "xy_window.png")
SELECTED_REFERENCE = os.path.join(ROOT, "tests", "data", "chart", "xy_selected.png")
DOCUMENT = "xy.vld"
GENERATOR_FILTER = "ChartPageDocumentTest.ADocumentWithAnXYLineChartOnItsPageComesBackTheSame"
# The series as the document gives them: colour (8 bits a channel), x and y values.
SERIES = [("blue", (0x20, 0x40, 0xFF), [0, 10, 25, 40, 70, 100], [10, 45, 30, 70, 55, 90]),
          ("red", (0xFF, 0x40, 0x20), [5, 30, 55, 80, 95], [80, 20, 60, 35, 5])]
CLICKED = "red"
# The axes run over the data: x and y up to the largest value of all series, from the smallest
# or from zero (a value axis starts at zero when the data lies above it).
X_RANGE = (0, 100)
Y_RANGE = (0, 90)
# A pixel is a line's within this distance of its colour on every channel; a line's extent
# matches the expected one within this many pixels.
CLOSE = 40
SLACK = 6
# Where a line ends on the plot box's edge the axis line covers its last pixels.
EDGE_SLACK = 12
# A legend entry's short line with the series' symbol covers this many pixels of its colour
# at the least (thin lines are mostly shaded off their colour).
LEAST_SWATCH = 8
# The least length of a black line of the page's edge or the wall.
LONG_RUN = 200
# The most marks a selected series shows.
MOST_MARKS = 5
# The title's and a legend name's text covers this many dark pixels at the least; a pixel is
# the text's when no channel is above DARK.
LEAST_TEXT = 20
DARK = 110


def colour_pixels(picture, colour):
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    return [(x, y) for y in range(rgb.height) for x in range(rgb.width)
            if all(abs(a - b) <= CLOSE for a, b in zip(pixels[x, y], colour))]


def black_lines(picture):
    """The rows and the columns that hold a run of pure black pixels at least LONG_RUN long:
    the page's edge and the back wall's sides."""
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    width, height = rgb.size

    def black(x, y):
        return max(pixels[x, y]) <= 20

    def has_run(cells):
        run = 0
        for cell in cells:
            run = run + 1 if black(*cell) else 0
            if run >= LONG_RUN:
                return True
        return False

    rows = [y for y in range(height) if has_run((x, y) for x in range(width))]
    columns = [x for x in range(width) if has_run((x, y) for y in range(height))]
    return rows, columns


def wall_box(road, picture):
    """The box (left, top, right, bottom) of the back wall: the black lines inside the
    page's edge."""
    rows, columns = black_lines(picture)
    road.check(len(rows) >= 4 and len(columns) >= 4, "the page's edge and the back wall")
    # The page's edge is outermost; the wall lies inside it.
    inner_rows = [y for y in rows if rows[0] + 5 < y < rows[-1] - 5]
    inner_columns = [x for x in columns if columns[0] + 5 < x < columns[-1] - 5]
    road.check(inner_rows and inner_columns, "the back wall inside the page")
    return inner_columns[0], inner_rows[0], inner_columns[-1], inner_rows[-1]


def place(wall, x, y):
    left, top, right, bottom = wall
    return (left + (right - left) * (x - X_RANGE[0]) / (X_RANGE[1] - X_RANGE[0]),
            bottom - (bottom - top) * (y - Y_RANGE[0]) / (Y_RANGE[1] - Y_RANGE[0]))


def lines_shown(road, box):
    """Each series' line where its points lie in the box. The window's picture and the wall."""
    road.begin("the XY chart with its lines")

    def drawn():
        picture = road.shot("chart").crop(box)
        return picture if all(colour_pixels(picture, c) for _, c, _, _ in SERIES) else None

    picture = road.wait(drawn, "both series' lines")
    picture.save(os.path.join(road.output, "window.png"))
    wall = wall_box(road, picture)
    left, top, right, bottom = wall
    for name, colour, xs, ys in SERIES:
        # The line's own pixels: those in the box (its legend swatch lies beside it).
        points = [(x, y) for x, y in colour_pixels(picture, colour)
                  if left <= x <= right and top <= y <= bottom]
        got = (min(p[0] for p in points), min(p[1] for p in points),
               max(p[0] for p in points), max(p[1] for p in points))
        a = place(wall, min(xs), max(ys))
        b = place(wall, max(xs), min(ys))
        want = (a[0], a[1], b[0], b[1])
        # An end on the box's edge lies under the axis drawn over it: more slack there.
        edges = (left, top, right, bottom)
        slack = [EDGE_SLACK if any(abs(w - e) <= SLACK for e in edges) else SLACK for w in want]
        road.check(all(abs(g - w) <= k for g, w, k in zip(got, want, slack)),
                   f"the {name} line spans {tuple(round(w) for w in want)} (it spans {got})")
        print(f"xy: {name} line spans {got}")
    rows = []
    for name, colour, _, _ in SERIES:
        swatch = [p for p in colour_pixels(picture, colour) if p[0] > right + SLACK]
        road.check(len(swatch) >= LEAST_SWATCH, f"the legend's {name} swatch right of the box")
        rows.append(sum(p[1] for p in swatch) / len(swatch))
    road.check(rows == sorted(rows), "the legend lists the series in their order")
    names_shown(road, picture, wall)
    title_shown(road, picture, wall)
    return picture, wall


def dark_pixels(picture, area):
    left, top, right, bottom = (round(v) for v in area)
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    return [(x, y) for y in range(max(top, 0), min(bottom, rgb.height))
            for x in range(max(left, 0), min(right, rgb.width)) if max(pixels[x, y]) <= DARK]


def names_shown(road, picture, wall):
    """Each legend swatch is followed by its series' name: dark text right of the swatch on
    its rows."""
    right = wall[2]
    for name, colour, _, _ in SERIES:
        swatch = [p for p in colour_pixels(picture, colour) if p[0] > right + SLACK]
        top = min(p[1] for p in swatch)
        bottom = max(p[1] for p in swatch)
        after = max(p[0] for p in swatch)
        text = dark_pixels(picture, (after + 2, top, picture.width, bottom + 1))
        road.check(len(text) >= LEAST_TEXT, f"the {name} series' name beside its swatch")


def title_shown(road, picture, wall):
    """The title's text above the plot box, inside the page and over the box's width."""
    left, top, right, _ = wall
    rows, _ = black_lines(picture)
    page_top = rows[0]
    text = dark_pixels(picture, (left + SLACK, page_top + SLACK, right - SLACK, top - 2))
    road.check(len(text) >= LEAST_TEXT, "the chart's title above the plot box")
    middle = (min(p[0] for p in text) + max(p[0] for p in text)) / 2
    road.check(left < middle < right, "the title stands over the plot box")
    print(f"xy: title spans x {min(p[0] for p in text)}..{max(p[0] for p in text)}, "
          f"y {min(p[1] for p in text)}..{max(p[1] for p in text)}")


def select_series(road, box, wall):
    """A click on a point of the clicked line: its series is selected and marked."""
    road.begin(f"select the {CLICKED} series by clicking its line")
    name, colour, xs, ys = next(s for s in SERIES if s[0] == CLICKED)
    # The middle of the first segment of the line.
    a = place(wall, xs[0], ys[0])
    b = place(wall, xs[1], ys[1])
    at = (round((a[0] + b[0]) / 2), round((a[1] + b[1]) / 2))
    road.click(box[0] + at[0], box[1] + at[1])
    marks = min(len(xs), MOST_MARKS)

    def marked():
        shot = road.shot("selected").crop(box)
        return shot if len(highlight_squares(shot)) == marks else None

    picture = road.wait(marked, f"{marks} highlight squares on the {name} line")
    picture.save(os.path.join(road.output, "window-selected.png"))
    print(f"xy: clicked at {at}")
    return picture


def walk(road, make_reference):
    path = make_document(road, DOCUMENT, GENERATOR_FILTER, "VORLANO_XY_FIXTURE")
    box = open_chart(road, path, "xy: Layout 1")
    picture, wall = lines_shown(road, box)
    selected = select_series(road, box, wall)
    if make_reference:
        os.makedirs(os.path.dirname(REFERENCE), exist_ok=True)
        picture.convert("L").save(REFERENCE, optimize=True)
        selected.convert("L").save(SELECTED_REFERENCE, optimize=True)
        return
    compare_with_reference(road, picture, REFERENCE, "xy chart")
    compare_with_reference(road, selected, SELECTED_REFERENCE, "xy chart, a series selected")


def main():
    return run_walk(__doc__, "xy chart", walk)


if __name__ == "__main__":
    sys.exit(main())
