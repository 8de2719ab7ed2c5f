// Pages of PostScript rendered by Ghostscript into raw RGB pixels, for the tests that check what
// printed output looks like.
#pragma once

#include "core/tests/child_process.h"
#include "host/processes/child_process.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ps_test {

struct TPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Ghostscript renders the PostScript at 72 dots per inch into raw RGB; `said` takes what it
// printed. No pixels when it wrote no picture. `before` are options given ahead of the file.
inline TPixels Render(const std::string& folder, const std::string& text, std::string* said,
                      const std::vector<std::string>& before = {}) {
    const std::string path = folder + "/page.ps";
    std::ofstream(path, std::ios::binary) << text;
    const std::string out = folder + "/page.ppm";
    const std::string log = folder + "/log";
    std::vector<std::string> arguments = {HostProcess::FindProgram("gs"),
                                          "-dSAFER",
                                          "-dBATCH",
                                          "-dNOPAUSE",
                                          "-q",
                                          "-r72",
                                          "-sDEVICE=ppmraw",
                                          "-sOutputFile=" + out};
    arguments.insert(arguments.end(), before.begin(), before.end());
    arguments.push_back(path);
    const TestChild::TChild child = TestChild::Start(arguments, {}, log, true, folder);
    TestChild::Wait(child, 60000);
    *said = TestChild::ReadFile(log);
    TPixels pixels;
    std::ifstream in(out, std::ios::binary);
    // The header's words, with Ghostscript's comment lines between them.
    const auto word = [&in]() {
        std::string w;
        while (in >> w && w[0] == '#') {
            std::string rest;
            std::getline(in, rest);
        }
        return w;
    };
    const std::string magic = word();
    pixels.width = std::atoi(word().c_str());
    pixels.height = std::atoi(word().c_str());
    word(); // the largest value
    in.get();
    if (magic != "P6" || pixels.width <= 0 || pixels.height <= 0) return TPixels();
    pixels.rgb.resize(size_t(pixels.width) * pixels.height * 3);
    in.read(reinterpret_cast<char*>(pixels.rgb.data()), std::streamsize(pixels.rgb.size()));
    return pixels;
}

} // namespace ps_test
