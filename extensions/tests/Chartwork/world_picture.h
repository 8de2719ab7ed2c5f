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

// Writes the world as a PNG into the folder and checks it with pngcheck; the file's path, or
// an empty one when no picture could be written (with a failure).
inline std::string WriteCheckedPicture(Sorvex::Win::XGDIPlusOffscreenWorld* world,
                                       const std::string& folder) {
    TempRef<TTempStream> stream(new TTempStream);
    if (world->Write(stream.Get(), Sorvex::kPictureFormatPNG, TRecord()) <= 8) {
        ADD_FAILURE() << "no PNG written";
        return {};
    }
    std::vector<char> bytes(size_t(stream->EoF()));
    stream->SetPos(0);
    stream->Read(int32_t(bytes.size()), bytes.data());
    const std::string path = folder + "/chart.png";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const HostProcess::TRunResult check = TestChild::RunOutsideTool(
        {TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck"), path});
    EXPECT_TRUE(check.Succeeded()) << check.output;
    return path;
}

// Runs the Python script with Pillow on the picture (its path the script's first argument,
// then the arguments); the script's output, empty after a failure.
inline std::string RunPillow(const std::string& script, const std::string& path,
                             const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> run = {TestChild::OutsideProgram("/usr/bin/python3", "python3"), "-c",
                                    script, path};
    run.insert(run.end(), arguments.begin(), arguments.end());
    const HostProcess::TRunResult result = TestChild::RunOutsideTool(run);
    if (!result.Succeeded()) {
        ADD_FAILURE() << result.output;
        return {};
    }
    return result.output;
}

// The 8-bit red, green and blue Pillow reads at each of the pixels (x, y); the PNG is checked
// by pngcheck first. Empty when the picture could not be written or read (with a failure).
inline std::vector<std::array<int, 3>> PicturePixels(Sorvex::Win::XGDIPlusOffscreenWorld* world,
                                                     const std::vector<std::pair<int, int>>& at) {
    std::vector<std::array<int, 3>> rgb;
    TestChild::TTempFolder folder;
    const std::string path = WriteCheckedPicture(world, folder.path);
    if (path.empty()) return rgb;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "for a in sys.argv[2:]:\n    x, y = map(int, a.split(','))\n"
        "    print('%d %d %d' % im.getpixel((x, y)))\n";
    std::vector<std::string> points;
    for (const auto& [x, y] : at)
        points.push_back(std::to_string(x) + "," + std::to_string(y));
    const std::string output = RunPillow(script, path, points);
    if (output.empty()) return rgb;
    std::istringstream in(output);
    for (size_t k = 0; k < at.size(); ++k) {
        std::array<int, 3> c{-1, -1, -1};
        in >> c[0] >> c[1] >> c[2];
        rgb.push_back(c);
    }
    return rgb;
}

// The colours Pillow finds on at least `least` pixels of the picture, with their counts, most
// frequent first.
inline std::vector<std::pair<std::array<int, 3>, int>>
PictureColours(Sorvex::Win::XGDIPlusOffscreenWorld* world, int least) {
    std::vector<std::pair<std::array<int, 3>, int>> colours;
    TestChild::TTempFolder folder;
    const std::string path = WriteCheckedPicture(world, folder.path);
    if (path.empty()) return colours;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "least = int(sys.argv[2])\n"
        "for n, c in sorted(im.getcolors(1 << 20), reverse=True):\n"
        "    if n >= least: print('%d %d %d %d' % (c[0], c[1], c[2], n))\n";
    std::istringstream in(RunPillow(script, path, {std::to_string(least)}));
    std::array<int, 3> c{};
    int n = 0;
    while (in >> c[0] >> c[1] >> c[2] >> n)
        colours.emplace_back(c, n);
    return colours;
}
