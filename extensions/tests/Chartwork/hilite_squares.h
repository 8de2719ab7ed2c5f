// The highlight squares in a chart's picture: the boxes around each patch of pure black
// pixels, found by Pillow in the world written as a PNG (checked by pngcheck).
#pragma once

#include "world_picture.h"

#include <array>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::array<int, 4>> BlackPatches(Sorvex::Win::XGDIPlusOffscreenWorld* world) {
    std::vector<std::array<int, 4>> boxes;
    TestChild::TTempFolder folder;
    const std::string path = WriteCheckedPicture(world, folder.path);
    if (path.empty()) return boxes;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "w, h = im.size\npx = im.load()\nseen = set()\n"
        "for y in range(h):\n  for x in range(w):\n"
        "    if (x, y) in seen or px[x, y] != (0, 0, 0): continue\n"
        "    todo = [(x, y)]; seen.add((x, y)); box = [x, y, x, y]\n"
        "    while todo:\n      a, b = todo.pop()\n"
        "      box = [min(box[0], a), min(box[1], b), max(box[2], a), max(box[3], b)]\n"
        "      for c, d in ((a+1, b), (a-1, b), (a, b+1), (a, b-1)):\n"
        "        if 0 <= c < w and 0 <= d < h and (c, d) not in seen and px[c, d] == (0, 0, 0):\n"
        "          seen.add((c, d)); todo.append((c, d))\n"
        "    print('%d %d %d %d' % tuple(box))\n";
    std::istringstream in(RunPillow(script, path));
    std::array<int, 4> box{};
    while (in >> box[0] >> box[1] >> box[2] >> box[3])
        boxes.push_back(box);
    return boxes;
}
