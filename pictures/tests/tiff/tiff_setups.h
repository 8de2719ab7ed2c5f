// The kinds of image the TIFF writer's tests write: every set-up operation with its depths,
// with and without an extra sample, interleaved and in separate planes; and the writing of one
// such image in either byte order, in one strip or many.
#pragma once

#include "core/streams/temp_stream.h"
#include "graphics/values/colour_set.h"
#include "pictures/tests/tiff/tiff_test_support.h"
#include "pictures/tiff/tiff_writer.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tiff_test {

inline RColorSet Palette(int count) {
    std::vector<TSetColor> colors(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        colors[size_t(i)] = TSetColor{uint16_t(i * 257), uint16_t(65535 - i * 97),
                                      uint16_t((i * 7919) & 0xFFFF), 0};
    return RColorSet(kColorSpaceRGB, int16_t(count), colors.data());
}

struct Setup {
    std::string name;
    int32_t width;
    int32_t height;
    std::function<void(CTIFFWriter*)> init;
};

inline std::vector<Setup> AllSetups() {
    const int32_t alpha[] = {2};
    return {
        {"bilevel", 37, 11, [](CTIFFWriter* w) { w->InitForBilevel(37, 11, false); }},
        {"bilevel-white0", 16, 5, [](CTIFFWriter* w) { w->InitForBilevel(16, 5, true); }},
        {"grey4", 33, 9, [](CTIFFWriter* w) { w->InitForGrayscale(33, 9, 4, true); }},
        {"grey8", 50, 20, [](CTIFFWriter* w) { w->InitForGrayscale(50, 20, 8, true); }},
        {"grey16", 21, 7, [](CTIFFWriter* w) { w->InitForGrayscale(21, 7, 16, true); }},
        {"palette4", 15, 6, [](CTIFFWriter* w) { w->InitForPaletteColor(15, 6, 4, Palette(16)); }},
        {"palette8", 40, 12,
         [](CTIFFWriter* w) { w->InitForPaletteColor(40, 12, 8, Palette(256)); }},
        {"rgb8", 30, 10,
         [](CTIFFWriter* w) { w->InitForThreeChannel(kTIFFRGB, 30, 10, 8, false); }},
        {"rgba8", 30, 10,
         [alpha](CTIFFWriter* w) {
             w->InitForThreeChannel(kTIFFRGB, 30, 10, 8, false);
             w->SetExtraSamples(1, alpha);
         }},
        {"rgb8-planes", 25, 9,
         [](CTIFFWriter* w) { w->InitForThreeChannel(kTIFFRGB, 25, 9, 8, true); }},
        {"cmyk8", 20, 8, [](CTIFFWriter* w) { w->InitForCMYK(20, 8, 8, false); }},
        {"cmyk8-planes", 20, 8, [](CTIFFWriter* w) { w->InitForCMYK(20, 8, 8, true); }},
    };
}

// Image bytes with flat runs, gradients and noise, so that every coder has work to do.
inline Bytes Pattern(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = (i / 7) % 3 == 0 ? uint8_t(0x5A) : (i / 7) % 3 == 1 ? uint8_t(i) : uint8_t(rng());
    return out;
}

// Writes an image of `pixels` with the set-up; `rowsPerStrip` 0 keeps the writer's choice;
// the bytes go in pieces of `piece` bytes (0: all at once).
inline Bytes WriteImage(const std::function<void(CTIFFWriter*)>& init, const Bytes& pixels,
                        bool big = false, int32_t rowsPerStrip = 0, int32_t piece = 0) {
    auto* out = new TTempStream();
    auto* w = new CTIFFWriter(nullptr, out);
    init(w);
    w->SetSex(big);
    if (rowsPerStrip != 0) w->SetRowsPerStrip(rowsPerStrip);
    w->PrepareWriting();
    const int32_t size = int32_t(pixels.size());
    const int32_t step = piece > 0 ? piece : std::max(size, 1);
    for (int32_t at = 0; at < size; at += step)
        w->WriteData(pixels.data() + at, std::min(step, size - at));
    w->FinishWriting(false);
    w->Release();
    Bytes file = Contents(out);
    out->Release();
    return file;
}

// The image byte count of a set-up.
inline size_t ImageSize(const Setup& s) {
    auto* out = new TTempStream();
    auto* w = new CTIFFWriter(nullptr, out);
    s.init(w);
    w->PrepareWriting();
    const size_t size = size_t(w->RemainingBitmapBytes());
    w->Release();
    out->Release();
    return size;
}

} // namespace tiff_test
