#!/usr/bin/python3
"""Paints the absolutely placed divs of an exported web page with Pillow and compares the
picture with a reference image of the same drawing.

    paint_page_divs.py page.html reference.png painted.png

Each div is placed relative to the div that holds it; it is filled with its background colour
(a declaration, or the rule of its id in the page's style sheet, "col_aarrggbb" ids giving a
translucent colour) or its background image (likewise), at the opacity of the divs around it.
Both pictures are laid over white; the script exits with 1 when more than a small share of the
pixels differ clearly, and prints the share."""

import html.parser
import os
import re
import sys

from PIL import Image

# A pixel differs when a channel differs by more than this; at most this share may differ.
CHANNEL_TOLERANCE = 48
SHARE_TOLERANCE = 0.02

PLACE = re.compile(r"top:\s*(-?\d+)px;\s*left:\s*(-?\d+)px;\s*width:\s*(-?\d+)px;"
                   r"\s*height:\s*(-?\d+)px")
COLOUR = re.compile(r"background-color:\s*#([0-9a-fA-F]{6})")
RGBA = re.compile(r"background-color:\s*rgba\(\s*(\d+),\s*(\d+),\s*(\d+),\s*([0-9.]+)\s*\)")
IMAGE = re.compile(r"background-image:\s*url\(\"?([^\")]+)\"?\)")
OPACITY = re.compile(r"(?<![-\w])opacity:\s*([0-9.]+)")
REPEAT = re.compile(r"background-repeat:\s*repeat\b")
RULE = re.compile(r"#([\w-]+)\s*\{([^}]*)\}")


class Painter(html.parser.HTMLParser):
    def __init__(self, folder, size):
        super().__init__()
        self.folder = folder
        self.canvas = Image.new("RGBA", size, (0, 0, 0, 0))
        self.rules = {}
        self.stack = []  # (x, y, opacity) of the open divs
        self.in_style = False

    def handle_starttag(self, tag, attrs):
        if tag == "style":
            self.in_style = True
            return
        if tag != "div":
            return
        attrs = dict(attrs)
        x0, y0, opacity = self.stack[-1] if self.stack else (0, 0, 1.0)
        style = attrs.get("style", "")
        ident = attrs.get("id") or ""
        rule = self.rules.get(ident, "")
        place = PLACE.search(style)
        if not place:
            self.stack.append((x0, y0, opacity))
            return
        top, left, width, height = (int(v) for v in place.groups())
        x, y = x0 + left, y0 + top
        found = OPACITY.search(rule) or OPACITY.search(style)
        if found:
            opacity *= float(found.group(1))
        self.stack.append((x, y, opacity))
        if width <= 0 or height <= 0:
            return
        colour = None
        for text in (style, rule):
            if COLOUR.search(text):
                value = COLOUR.search(text).group(1)
                colour = tuple(int(value[i:i + 2], 16) for i in (0, 2, 4)) + (255,)
            elif RGBA.search(text):
                r, g, b, a = RGBA.search(text).groups()
                colour = (int(r), int(g), int(b), int(float(a) * 255))
        image = IMAGE.search(style) or IMAGE.search(rule)
        if colour is None and not image and ident.startswith("col_") and len(ident) == 12:
            value = ident[4:]
            colour = tuple(int(value[i:i + 2], 16) for i in (2, 4, 6)) + (int(value[:2], 16),)
        if colour is not None:
            layer = Image.new("RGBA", (width, height), colour[:3] + (int(colour[3] * opacity),))
            self.paste(layer, x, y)
        if image:
            tile = Image.open(os.path.join(self.folder, image.group(1))).convert("RGBA")
            picture = Image.new("RGBA", (width, height), (0, 0, 0, 0))
            repeat = REPEAT.search(style + rule) is not None
            for tx in range(0, width if repeat else 1, tile.size[0]):
                for ty in range(0, height if repeat else 1, tile.size[1]):
                    picture.paste(tile, (tx, ty))
            if opacity < 1.0:
                alpha = picture.getchannel("A").point(lambda a: int(a * opacity))
                picture.putalpha(alpha)
            self.paste(picture, x, y)

    def paste(self, layer, x, y):
        base = Image.new("RGBA", self.canvas.size, (0, 0, 0, 0))
        base.paste(layer, (x, y))
        self.canvas = Image.alpha_composite(self.canvas, base)

    def handle_endtag(self, tag):
        if tag == "style":
            self.in_style = False
        elif tag == "div" and self.stack:
            self.stack.pop()

    def handle_data(self, data):
        if self.in_style:
            for ident, body in RULE.findall(data):
                self.rules[ident] = self.rules.get(ident, "") + body


def over_white(image):
    white = Image.new("RGBA", image.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, image.convert("RGBA")).convert("RGB")


def main():
    page, reference, painted = sys.argv[1:4]
    expected = Image.open(reference).convert("RGBA")
    painter = Painter(os.path.dirname(page), expected.size)
    with open(page, encoding="utf-8") as f:
        painter.feed(f.read())
    painter.canvas.save(painted)
    a, b = over_white(painter.canvas), over_white(expected)
    differing = 0
    for p, q in zip(a.getdata(), b.getdata()):
        if max(abs(p[i] - q[i]) for i in range(3)) > CHANNEL_TOLERANCE:
            differing += 1
    share = differing / float(a.size[0] * a.size[1])
    print("differing share %.4f of %dx%d" % (share, a.size[0], a.size[1]))
    return 0 if share <= SHARE_TOLERANCE else 1


if __name__ == "__main__":
    sys.exit(main())
