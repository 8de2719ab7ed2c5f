// A picture of the writers' tests: its ARGB pixels in rows, handed out as an offscreen iterator
// would, with the palettes of the real iterators; it can be told to fail after some pixels.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "graphics/writers/colour_reduction.h"
#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>
#include <vector>

namespace writer_test {

class TPixels final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IOffscreenIterator>> {
public:
    // The pixels repeat when there are fewer than width × height.
    TPixels(int32_t width, int32_t height, std::vector<uint32_t> pixels)
        : width(width), height(height), pixels(std::move(pixels)) {}
    int32_t Width() override { return width; }
    int32_t Height() override { return height; }
    void Reset() override { next = 0; }
    bool NextPixel(uint32_t* out) override {
        const uint64_t total = uint64_t(width) * uint64_t(height);
        if (next >= total) return false;
        if (failAfter >= 0 && next >= uint64_t(failAfter)) ThrowError(kStatusBadParameter);
        *out = pixels[next % pixels.size()];
        return ++next < total;
    }
    Sorvex::IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) override {
        return Sorvex::AcquireOffscreenPalette(this, maximum, exact);
    }
    // The pixel at (x, y).
    uint32_t At(int32_t x, int32_t y) const {
        return pixels[(uint64_t(y) * uint64_t(width) + uint64_t(x)) % pixels.size()];
    }

    int32_t width, height;
    std::vector<uint32_t> pixels;
    uint64_t next = 0;
    int64_t failAfter = -1;
};

} // namespace writer_test
