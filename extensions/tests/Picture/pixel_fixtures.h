// The picture readers' fixtures: a file's bytes, and the pixels written beside a picture as
// text (its width and height, then AARRGGBB values row by row).
#pragma once

#include "testing/test_paths.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pixel_fixtures {

inline std::vector<uint8_t> FileBytes(const std::string& relative) {
    std::ifstream in(TestSourcePath(relative), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline std::vector<uint32_t> ExpectedPixels(const std::string& relative, int* width, int* height) {
    std::ifstream in(TestSourcePath(relative));
    in >> *width >> *height;
    std::vector<uint32_t> pixels;
    std::string word;
    while (in >> word)
        pixels.push_back(uint32_t(std::stoul(word, nullptr, 16)));
    return pixels;
}

} // namespace pixel_fixtures
