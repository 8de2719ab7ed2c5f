#!/usr/bin/python3
"""Makes the small pictures of the picture readers' tests and writes the pixels Pillow decodes
from them (and from the RTF fixtures' PNG and JPEG), as text: the width and height, then one
line per row of AARRGGBB values. The tests compare what the readers draw with these."""
import os
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
rtf = os.path.join(here, "..", "rtfio")

# A colour PNG with an alpha channel: a gradient, its right column half transparent.
gradient = Image.new("RGBA", (6, 4))
for y in range(4):
    for x in range(6):
        gradient.putpixel((x, y), (40 * x, 60 * y, 200 - 30 * x, 128 if x == 5 else 255))
gradient.save(os.path.join(here, "gradient.png"))
# A grey JPEG in four bands.
grey = Image.new("L", (8, 8))
for y in range(8):
    for x in range(8):
        grey.putpixel((x, y), 30 + 60 * (y // 2))
grey.save(os.path.join(here, "grey.jpg"), quality=95)

pictures = [
    os.path.join(rtf, "pictures-1.png"),
    os.path.join(rtf, "pictures-3.jpg"),
    os.path.join(here, "gradient.png"),
    os.path.join(here, "grey.jpg"),
]
for path in pictures:
    image = Image.open(path).convert("RGBA")
    w, h = image.size
    lines = ["%d %d" % (w, h)]
    for y in range(h):
        lines.append(" ".join("%02X%02X%02X%02X" % ((a,) + rgb[:3]) for rgb, a in
                              ((image.getpixel((x, y)), image.getpixel((x, y))[3])
                               for x in range(w))))
    with open(os.path.join(here, os.path.basename(path) + ".pixels"), "w") as out:
        out.write("\n".join(lines) + "\n")

# A placeable Windows metafile of 1 by 0.5 inch (72 by 36 points): the RTF fixture's second
# metafile behind a placeable header (its key, a bounding box in units of 1/1440 inch, and the
# checksum of the header's first ten words).
import struct
with open(os.path.join(rtf, "pictures-4.wmf"), "rb") as source:
    body = source.read()
header = struct.pack("<IhhhhhHI", 0x9AC6CDD7, 0, 0, 0, 1440, 720, 1440, 0)
checksum = 0
for word in struct.unpack("<10H", header[:20]):
    checksum ^= word
with open(os.path.join(here, "sample.wmf"), "wb") as out:
    out.write(header + struct.pack("<H", checksum) + body)
