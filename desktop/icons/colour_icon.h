// The colour icons of the resource files ('cicn'): a header of five 16-bit values (width,
// height, bits per pixel, bytes per row, colour count n), n colour entries of three 16-bit
// components (red, green, blue), then the pixel rows, the bottom row first, each `bytes per
// row` long. Values are little-endian. The colour (0xFFFF, 0x6666, 0) is the transparent one.
// The data comes from resource files: every size, count and depth is checked against what the
// resource holds before anything is read.
#pragma once

#include "core/kernel/resource_spec.h"

#include <cstdint>
#include <span>
#include <vector>

constexpr size_t kColourIconHeaderSize = 10;
constexpr size_t kColourIconEntrySize = 6;
// The largest icon side taken, in pixels.
constexpr uint16_t kLargestColourIconSide = 256;

// An icon's pixels as ARGB words, the top row first; transparent pixels are 0.
struct TColourIconImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
};

// Reads a colour-icon record into `out`. False, `out` untouched, for a record whose sizes,
// colour count or depth do not fit what it holds (depths 1, 2, 4 and 8 are taken; a pixel
// whose index names no colour entry is transparent).
bool ReadColourIcon(std::span<const uint8_t> data, TColourIconImage* out);
