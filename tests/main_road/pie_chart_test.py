#!/usr/bin/python3
"""A document with a flat pie chart opened as a new user opens it: the chart module's own test
makes the document (a page whose frame holds a pie of one series of four values, 40, 25, 20
and 15, each segment in a colour of its own, the second pulled out of the circle) and saves it
through the program's writer; vorlano is started on it, the document window enlarged. The page
then shows the four segments, each covering its share of the circle, the first starting at
twelve o'clock and the others following clockwise, and the pulled-out one standing apart from
the centre; the legend at the right lists the four segments' names beside their colours, in
the order of the values, top to bottom. A click on a segment then selects the series: each segment gets a small black
highlight square. Both windows are compared with reference pictures within a tolerance.

    pie_chart_test.py PROGRAM OUTPUT-FOLDER --generator CHARTWORK-TESTS [--make-reference]

CHARTWORK-TESTS is the chart module's test program, whose ChartPageDocumentTest writes the
document. Screenshots go into OUTPUT-FOLDER; --make-reference writes the references
(tests/data/chart/pie_window.png and pie_selected.png) from this run instead of comparing."""

import math
import os
import sys

from chart_test import highlight_squares, make_document, open_chart
from main_road_test import ROOT, run_walk
from word97_pages_test import compare_with_reference

REFERENCE = os.path.join(ROOT, "tests", "data", "chart", "pie_window.png")
SELECTED_REFERENCE = os.path.join(ROOT, "tests", "data", "chart", "pie_selected.png")
DOCUMENT = "pie.vld"
GENERATOR_FILTER = "ChartPageDocumentTest.ADocumentWithAPieChartOnItsPageComesBackTheSame"
# The segments' colours as the document gives them (8 bits a channel), in the order of the
# values, with each value's share of the sum; the one pulled out.
SEGMENTS = [("blue", (0x20, 0x40, 0xFF), 0.40), ("red", (0xFF, 0x40, 0x20), 0.25),
            ("green", (0x20, 0xC0, 0x20), 0.20), ("yellow", (0xFF, 0xC0, 0x00), 0.15)]
PULLED = "red"
# A pixel counts for a segment within this distance of its colour on every channel; the
# segments' areas match their shares within this part of the whole.
CLOSE = 12
SHARE_TOLERANCE = 0.03
# The least area of the pie in pixels, and how far the pulled segment's centre lies beyond the
# others' (as a part of the pie's radius) at the least.
LEAST_PIXELS = 20000
PULLED_BEYOND = 0.1
# The legend lies beyond this part of the pie's radius right of its centre; a swatch covers
# this many pixels at the least.
LEGEND_BEYOND = 1.15
LEAST_SWATCH = 40


def segment_pixels(picture):
    """The pixels of each segment by name."""
    rgb = picture.convert("RGB")
    pixels = rgb.load()
    found = {name: [] for name, _, _ in SEGMENTS}
    for y in range(rgb.height):
        for x in range(rgb.width):
            c = pixels[x, y]
            for name, colour, _ in SEGMENTS:
                if all(abs(a - b) <= CLOSE for a, b in zip(c, colour)):
                    found[name].append((x, y))
    return found


def pie_shown(road, box):
    """The page shows the pie: every segment in its colour with its share of the area, the
    first clockwise from twelve o'clock, the pulled one apart. The window's picture."""
    road.begin("the pie with its segments")

    def drawn():
        picture = road.shot("chart").crop(box)
        found = segment_pixels(picture)
        return (picture, found) if sum(map(len, found.values())) >= LEAST_PIXELS else None

    picture, found = road.wait(drawn, "the pie's segments")
    picture.save(os.path.join(road.output, "window.png"))
    total = sum(map(len, found.values()))
    everything = [p for points in found.values() for p in points]
    cx = sum(p[0] for p in everything) / total
    cy = sum(p[1] for p in everything) / total
    radius = math.sqrt(total / math.pi)
    previous = None
    for name, _, share in SEGMENTS:
        points = found[name]
        got = len(points) / total
        road.check(abs(got - share) <= SHARE_TOLERANCE,
                   f"the {name} segment covers {share:.0%} of the pie (it covers {got:.1%})")
        mx = sum(p[0] for p in points) / len(points)
        my = sum(p[1] for p in points) / len(points)
        # Clockwise from twelve o'clock on the screen (y down): the angle of its middle.
        angle = math.degrees(math.atan2(mx - cx, cy - my)) % 360
        road.check(previous is None or angle > previous,
                   f"the {name} segment follows the one before it clockwise ({angle:.0f} degrees)")
        previous = angle
        print(f"pie: {name} {got:.1%} at {angle:.0f} degrees")
    # The legend's swatches lie right of the pie, one under the other in the values' order.
    rows = []
    for name, _, _ in SEGMENTS:
        swatch = [p for p in found[name] if p[0] > cx + LEGEND_BEYOND * radius]
        road.check(len(swatch) >= LEAST_SWATCH, f"the legend's {name} swatch right of the pie")
        rows.append(sum(p[1] for p in swatch) / len(swatch))
    road.check(rows == sorted(rows), "the legend lists the segments in their order")
    # The pulled segment's own tip (its point nearest the centre) stands off the centre.
    pie_part = [p for p in found[PULLED] if p[0] <= cx + LEGEND_BEYOND * radius]
    px, py = zip(*pie_part)
    nearest = min(math.hypot(x - cx, y - cy) for x, y in zip(px, py))
    road.check(nearest > PULLED_BEYOND * radius,
               f"the {PULLED} segment pulled out of the circle ({nearest:.0f} pixels off)")
    return picture, found


def select_series(road, box, found):
    """A click inside the pulled segment: the series is selected and each segment marked."""
    road.begin("select the pie's series by clicking a segment")
    points = sorted(found[PULLED])
    at = points[len(points) // 2]
    road.click(box[0] + at[0], box[1] + at[1])

    def marked():
        shot = road.shot("selected").crop(box)
        return shot if len(highlight_squares(shot)) == len(SEGMENTS) else None

    picture = road.wait(marked, f"{len(SEGMENTS)} highlight squares, one on each segment")
    picture.save(os.path.join(road.output, "window-selected.png"))
    print(f"pie: clicked at {at}")
    return picture


def walk(road, make_reference):
    path = make_document(road, DOCUMENT, GENERATOR_FILTER, "VORLANO_PIE_FIXTURE")
    box = open_chart(road, path, "pie: Layout 1")
    picture, found = pie_shown(road, box)
    selected = select_series(road, box, found)
    if make_reference:
        os.makedirs(os.path.dirname(REFERENCE), exist_ok=True)
        picture.convert("L").save(REFERENCE, optimize=True)
        selected.convert("L").save(SELECTED_REFERENCE, optimize=True)
        return
    compare_with_reference(road, picture, REFERENCE, "pie")
    compare_with_reference(road, selected, SELECTED_REFERENCE, "pie, its series selected")


def main():
    return run_walk(__doc__, "pie chart", walk)


if __name__ == "__main__":
    sys.exit(main())
