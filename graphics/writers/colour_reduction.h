// The palettes of the indexed picture formats: a fixed colour cube (XQuickCLUT) and the colours
// of a picture (XColorReduction), every distinct colour when there are few enough, else reduced
// by a mean cut over the alpha and colour channels. Both are complete once made; only the lookup
// cache changes afterwards.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>
#include <vector>

namespace Sorvex {

// b levels per channel, b the largest integer whose cube is at most the number of colours, the
// levels spread evenly over 0 to 255; every entry is opaque.
class XQuickCLUT final : public XBase<TInterfaceList<IOffscreenCLUT>> {
public:
    explicit XQuickCLUT(int32_t colours);

    int32_t Count() override { return count; }
    uint32_t ColorAt(int32_t index) override;
    // Alpha is ignored.
    int32_t IndexOf(uint32_t colour) override;

    int32_t Levels() const { return levels; }
    float Step() const { return step; }

private:
    int32_t levels = 0;
    int32_t count = 0;
    float step = 255.0f;
    float halfStep = 127.5f;
};

class XColorReduction final : public XBase<TInterfaceList<IOffscreenCLUT>> {
public:
    // A set of distinct colours in ascending order with per-channel bounds and sums.
    struct TBox {
        std::vector<uint32_t> colours;
        uint8_t low[4] = {255, 255, 255, 255}; // alpha, red, green, blue
        uint8_t high[4] = {0, 0, 0, 0};
        uint64_t sums[4] = {0, 0, 0, 0};

        void Add(uint32_t colour);
        int32_t Range(int32_t channel) const { return high[channel] - low[channel]; }
        int32_t LargestRange() const;
        // The channel a split cuts: the one of the largest range, ties to alpha, red, green.
        int32_t SplitChannel() const;
        uint32_t Average() const;
        bool Contains(uint32_t colour) const;
    };

    // Reads every pixel of the iterator (from its start; it is left behind the last pixel).
    // Yields the run permission every 5000 pixels and at every split when the slice is over.
    XColorReduction(IOffscreenIterator* iterator, int32_t maximum);

    int32_t Count() override { return static_cast<int32_t>(palette.size()); }
    uint32_t ColorAt(int32_t index) override;
    int32_t IndexOf(uint32_t colour) override;

    bool Exact() const { return exact; }
    const std::vector<TBox>& Boxes() const { return boxes; }
    // Splits the box into the colours above the mean of its split channel and the others.
    static void Split(const TBox& box, TBox* upper, TBox* lower);

private:
    void Reduce(int32_t maximum);
    int32_t Nearest(uint32_t colour) const;

    std::vector<TBox> boxes;
    std::vector<uint32_t> palette;
    bool exact = true;
    int32_t cachedBox = -1;
    int32_t cachedIndex = 0;
};

} // namespace Sorvex

namespace Sorvex {

// The palette an iterator gives: with `exact` a colour reduction over it, else the colour cube
// for `maximum` colours; with a reference.
IOffscreenCLUT* AcquireOffscreenPalette(IOffscreenIterator* iterator, int32_t maximum, bool exact);

} // namespace Sorvex
