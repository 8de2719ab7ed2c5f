#!/usr/bin/python3
"""Documents with the figure charts opened as a new user opens them: the chart module's own test
makes one document per kind (a page whose frame holds a chart whose series are drawn as
candlesticks, or as pyramids in 3D) and saves it through the program's writer; vorlano is started
on one of them, the document window enlarged. The candlestick chart then shows its bodies: the
falling ones filled in the series' back colour (green), the rising ones hollow, each with its
wicks in the series' colour (blue); the pyramid chart shows both series' pyramids (blue and red),
each lit in at least two shades of its colour.

    figure_chart_test.py PROGRAM OUTPUT-FOLDER --generator CHARTWORK-TESTS --kind candles|pyramids

CHARTWORK-TESTS is the chart module's test program, whose FigureChartDocumentTest writes the
documents. Screenshots go into OUTPUT-FOLDER."""

import os
import subprocess
import sys

from chart_test import generator_path, open_chart
from main_road_test import StepFailed, run_walk

GENERATOR_FILTER = "Figures/FigureChartDocumentTest.*"
BLUE = (0x20, 0x40, 0xFF)
RED = (0xFF, 0x40, 0x20)
GREEN = (0x20, 0xC0, 0x20)
# A pixel is a colour's within this distance on every channel.
CLOSE = 40
# The three falling bodies cover this many green pixels at the least; the wicks and outlines
# this many blue ones.
LEAST_BODIES = 300
LEAST_WICKS = 100
# Each series' pyramids cover this many pixels of its hue, in this many shades each covering
# SHADE_PIXELS at the least.
LEAST_SOLIDS = 2000
SHADES = 2
SHADE_PIXELS = 150


def kind():
    arguments = sys.argv[3:]
    if "--kind" not in arguments or arguments.index("--kind") + 1 >= len(arguments):
        raise StepFailed("the kind of chart (--kind candles|pyramids)")
    return arguments[arguments.index("--kind") + 1]


def make_documents(road):
    road.begin("make the documents with the figure charts")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", VORLANO_FIGURE_FIXTURES=road.documents)
    result = subprocess.run([generator_path(), f"--gtest_filter={GENERATOR_FILTER}"], env=env,
                            capture_output=True, text=True, timeout=300)
    with open(os.path.join(road.output, "generator.txt"), "w") as log:
        log.write(result.stdout + result.stderr)
    road.check(result.returncode == 0, f"the documents written by {GENERATOR_FILTER}")


def near(colour, want):
    return all(abs(a - b) <= CLOSE for a, b in zip(colour, want))


def count(picture, want):
    return sum(n for n, colour in picture.convert("RGB").getcolors(1 << 20) if near(colour, want))


def hue_shades(picture, channel):
    """The distinct shades whose strongest channel is the one given, covering enough pixels."""
    found = []
    for n, colour in picture.convert("RGB").getcolors(1 << 20):
        if n >= SHADE_PIXELS and max(colour) - min(colour) >= 60 and colour.index(max(colour)) == channel:
            found.append(colour)
    return found


def walk(road, _make_reference):
    which = kind()
    make_documents(road)
    path = os.path.join(road.documents, which + ".vld")
    road.check(os.path.exists(path), f"the {which} document")
    box = open_chart(road, path, f"{which}: Layout 1")
    picture = road.shot("figures").crop(box)
    picture.save(os.path.join(road.output, "window.png"))
    if which == "candles":
        bodies, wicks = count(picture, GREEN), count(picture, BLUE)
        print(f"candles: {bodies} green body pixels, {wicks} blue wick pixels")
        road.check(bodies >= LEAST_BODIES, "the falling bodies filled in the back colour")
        road.check(wicks >= LEAST_WICKS, "the wicks and hollow bodies in the series' colour")
    else:
        for name, channel in (("blue", 2), ("red", 0)):
            shades = hue_shades(picture, channel)
            covered = sum(n for n, c in picture.convert("RGB").getcolors(1 << 20) if c in shades)
            print(f"pyramids: {name} {len(shades)} shades over {covered} pixels")
            road.check(len(shades) >= SHADES and covered >= LEAST_SOLIDS,
                       f"the {name} series' pyramids, lit in {SHADES} shades or more")


def main():
    return run_walk(__doc__, "figure chart", walk)


if __name__ == "__main__":
    sys.exit(main())
