// A chart drawn into an offscreen world, written as a PNG the way the program writes a world:
// pngcheck must pass the file, and Pillow (python3-pil) answers the colours at given pixels.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/outside_tools.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/writers/offscreen_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The 8-bit red, green and blue Pillow reads at each of the pixels (x, y); the PNG is checked
// by pngcheck first. Empty when the picture could not be written or read (with a failure).
inline std::vector<std::array<int, 3>> PicturePixels(Sorvex::Win::XGDIPlusOffscreenWorld* world,
                                                     const std::vector<std::pair<int, int>>& at) {
    std::vector<std::array<int, 3>> rgb;
    TempRef<TTempStream> stream(new TTempStream);
    if (world->Write(stream.Get(), Sorvex::kPictureFormatPNG, TRecord()) <= 8) {
        ADD_FAILURE() << "no PNG written";
        return rgb;
    }
    std::vector<char> bytes(size_t(stream->EoF()));
    stream->SetPos(0);
    stream->Read(int32_t(bytes.size()), bytes.data());
    TestChild::TTempFolder folder;
    const std::string path = folder.path + "/chart.png";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const HostProcess::TRunResult check = TestChild::RunOutsideTool(
        {TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck"), path});
    EXPECT_TRUE(check.Succeeded()) << check.output;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "for a in sys.argv[2:]:\n    x, y = map(int, a.split(','))\n"
        "    print('%d %d %d' % im.getpixel((x, y)))\n";
    std::vector<std::string> run = {TestChild::OutsideProgram("/usr/bin/python3", "python3"), "-c",
                                    script, path};
    for (const auto& [x, y] : at)
        run.push_back(std::to_string(x) + "," + std::to_string(y));
    const HostProcess::TRunResult pixels = TestChild::RunOutsideTool(run);
    if (!pixels.Succeeded()) {
        ADD_FAILURE() << pixels.output;
        return rgb;
    }
    std::istringstream in(pixels.output);
    for (size_t k = 0; k < at.size(); ++k) {
        std::array<int, 3> c{-1, -1, -1};
        in >> c[0] >> c[1] >> c[2];
        rgb.push_back(c);
    }
    return rgb;
}
