/*
 * Builds palettes for 32-bit colours in two ways. The quick one is a fixed cube of evenly spaced
 * opaque colours, computed without looking at the picture. The other reads every pixel, gathers
 * the distinct colours by kind of alpha, and keeps them all if they fit the maximum; otherwise it
 * splits boxes of colours and takes each box's average. Lookups then go through the sorted palette
 * or the boxes, with the nearest entry for colours found in neither.
 */
#include "graphics/writers/colour_reduction.h"

#include "core/kernel/exception.h"
#include "runtime/application/threads/loom.h"
#include "storage/item_containers/task_progress.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Sorvex {

namespace {

// Pixels between two looks at the time slice while colours are counted.
constexpr int32_t kPixelsPerSliceCheck = 5000;

// Channels run 0 alpha, 1 red, 2 green, 3 blue: channel 1 of 0x80FF1020 is 0xFF.
uint8_t ChannelOf(uint32_t colour, int32_t channel) {
    return static_cast<uint8_t>(colour >> (24 - 8 * channel));
}

// A set of distinct 32-bit values by open addressing; the value 0 is kept apart.
class TColourSet {
public:
    TColourSet() : slots(1024, kEmpty) {}
    void Insert(uint32_t v) {
        if (v == kEmpty) {
            hasEmpty = true;
            return;
        }
        // Keeps the table at most half full, so a probe in Place always meets an empty slot and
        // ends.
        if ((count + 1) * 2 > slots.size()) Grow();
        Place(v);
    }
    std::vector<uint32_t> Sorted() const {
        std::vector<uint32_t> out;
        out.reserve(count + (hasEmpty ? 1 : 0));
        if (hasEmpty) out.push_back(kEmpty);
        for (uint32_t v : slots)
            if (v != kEmpty) out.push_back(v);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    static constexpr uint32_t kEmpty = 0;
    void Place(uint32_t v) {
        // Works as a remainder because the size is a power of two: it starts at 1024 and only
        // doubles.
        const size_t mask = slots.size() - 1;
        size_t at = (v * 0x9E3779B1u) & mask;
        while (slots[at] != kEmpty) {
            if (slots[at] == v) return;
            at = (at + 1) & mask;
        }
        slots[at] = v;
        ++count;
    }
    void Grow() {
        std::vector<uint32_t> old;
        old.swap(slots);
        slots.assign(old.size() * 2, kEmpty);
        // Place counts every value again as it moves it.
        count = 0;
        for (uint32_t v : old)
            if (v != kEmpty) Place(v);
    }
    std::vector<uint32_t> slots;
    size_t count = 0;
    bool hasEmpty = false;
};

} // namespace

// The colour cube.

XQuickCLUT::XQuickCLUT(int32_t colours) {
    if (colours >= 1) {
        int32_t i = 2;
        // Finds the largest cube that fits: for 256 colours, 6 * 6 * 6 = 216 fits and 343 does
        // not, so levels is 6 and step is 51.
        while (int64_t{i} * i * i <= colours)
            ++i;
        levels = i - 1;
    }
    count = levels * levels * levels;
    step = levels > 1 ? 255.0f / static_cast<float>(levels - 1) : 255.0f;
    halfStep = step * 0.5f;
}

uint32_t XQuickCLUT::ColorAt(int32_t index) {
    if (index < 0 || index >= count) ThrowError(kStatusBadParameter);
    const int32_t b = levels;
    const auto level = [this](int32_t l) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(l) * step)) & 0xFF;
    };
    // The index is a three-digit number in base levels, red first. With 6 levels, 47 is 1, 1, 5,
    // which gives 0xFF3333FF.
    return 0xFF000000u | level(index / (b * b)) << 16 | level((index / b) % b) << 8 |
           level(index % b);
}

// Rounds each channel to its closest level and ignores alpha. With a step of 51, byte 100 gives
// (100 + 25.5) / 51 = 2.46, so level 2, whose value is 102.
int32_t XQuickCLUT::IndexOf(uint32_t colour) {
    if (count == 0) return 0;
    const long double s = step;
    const long double half = halfStep;
    const auto level = [&](uint32_t byte) {
        const auto l = static_cast<int32_t>((static_cast<long double>(byte & 0xFF) + half) / s);
        // Needed for a cube of one level: byte 255 gives (255 + 127.5) / 255 = 1.5, and level 1
        // does not exist there.
        return std::min(l, levels - 1);
    };
    const int32_t b = levels;
    return level(colour >> 16) * b * b + level(colour >> 8) * b + level(colour);
}

// Boxes.

void XColorReduction::TBox::Add(uint32_t colour) {
    colours.push_back(colour);
    for (int32_t c = 0; c < 4; ++c) {
        const uint8_t v = ChannelOf(colour, c);
        low[c] = std::min(low[c], v);
        high[c] = std::max(high[c], v);
        sums[c] += v;
    }
}

int32_t XColorReduction::TBox::LargestRange() const {
    int32_t largest = 0;
    for (int32_t c = 0; c < 4; ++c)
        largest = std::max(largest, Range(c));
    return largest;
}

// The channel with the widest range; on a tie the earlier one wins, so equal red, green and blue
// ranges above alpha's give red.
int32_t XColorReduction::TBox::SplitChannel() const {
    const int32_t a = Range(0), r = Range(1), g = Range(2), b = Range(3);
    if (b > a && b > r && b > g) return 3;
    if (g > a && g > r) return 2;
    if (r > a) return 1;
    return 0;
}

// Each distinct colour weighs the same however many pixels have it, because boxes are filled from
// sets. Channel means are rounded down.
uint32_t XColorReduction::TBox::Average() const {
    const uint64_t n = colours.size();
    if (n == 0) return 0;
    uint32_t value = 0;
    for (int32_t c = 0; c < 4; ++c)
        value |= static_cast<uint32_t>(sums[c] / n) << (24 - 8 * c);
    return value;
}

// Tests the bounds, not the list of colours, so a colour that was never added can be inside.
bool XColorReduction::TBox::Contains(uint32_t colour) const {
    for (int32_t c = 0; c < 4; ++c) {
        const uint8_t v = ChannelOf(colour, c);
        if (v < low[c] || v > high[c]) return false;
    }
    return true;
}

// Both outputs must come in empty. If the chosen channel has any range, both parts get a colour:
// the highest value lies above the rounded-down mean and the lowest does not. Values 10 and 11
// have mean 10, so 11 goes up and 10 down.
void XColorReduction::Split(const TBox& box, TBox* upper, TBox* lower) {
    const int32_t channel = box.SplitChannel();
    const uint64_t mean = box.colours.empty() ? 0 : box.sums[channel] / box.colours.size();
    for (uint32_t colour : box.colours) {
        if (ChannelOf(colour, channel) > mean)
            upper->Add(colour);
        else
            lower->Add(colour);
    }
}

// The reduction.

XColorReduction::XColorReduction(IOffscreenIterator* iterator, int32_t maximum) {
    if (!iterator) ThrowError(kStatusMissing);
    TColourSet classes[3]; // transparent, opaque, partial
    iterator->Reset();
    uint32_t last = 0;
    bool any = false;
    int32_t untilCheck = kPixelsPerSliceCheck;
    for (bool more = true; more;) {
        uint32_t c = 0;
        more = iterator->NextPixel(&c);
        // Runs of one colour skip the set. The first pixel is always inserted, so there is at
        // least one box when Reduce looks at the front.
        if (!any || c != last) {
            classes[c < 0x01000000u ? 0 : c >= 0xFF000000u ? 1 : 2].Insert(c);
            last = c;
            any = true;
        }
        if (--untilCheck == 0) {
            untilCheck = kPixelsPerSliceCheck;
            YieldIfTimeSliceOver();
        }
    }
    size_t distinct = 0;
    for (const TColourSet& set : classes) {
        TBox box;
        const std::vector<uint32_t> sorted = set.Sorted();
        box.colours.reserve(sorted.size());
        for (uint32_t c : sorted)
            box.Add(c);
        if (box.colours.empty()) continue;
        distinct += box.colours.size();
        boxes.push_back(std::move(box));
    }
    if (maximum >= 0 && static_cast<size_t>(maximum) >= distinct) {
        for (const TBox& box : boxes)
            palette.insert(palette.end(), box.colours.begin(), box.colours.end());
        // The boxes come as transparent, opaque, partial, so 0xFF000000 would precede 0x80000000;
        // IndexOf searches by halves and needs ascending order.
        std::sort(palette.begin(), palette.end());
        cachedIndex = 0;
        return;
    }
    Reduce(maximum);
}

// Splits the widest box until enough exist or each holds a single colour. Opaque blues 0, 16 and
// 255 with a maximum of 2: the mean is 90, so 255 goes alone, 0 and 16 average to 8, and the
// palette is 0xFF000008, 0xFF0000FF.
void XColorReduction::Reduce(int32_t maximum) {
    exact = false;
    const auto byRange = [](const TBox& a, const TBox& b) {
        return a.LargestRange() > b.LargestRange();
    };
    std::stable_sort(boxes.begin(), boxes.end(), byRange);
    const int32_t wanted = std::max(maximum, 1);
    std::unique_ptr<ITaskProgress> progress = MakeTaskProgress(nullptr, nullptr, 2 * wanted);
    // Each split leaves a box with one colour fewer at most: with more colours than wanted there
    // is always one to split.
    while (static_cast<int32_t>(boxes.size()) < wanted && boxes.front().LargestRange() > 0) {
        TBox upper, lower;
        Split(boxes.front(), &upper, &lower);
        // Only after Split, which reads the front box in place.
        boxes.erase(boxes.begin());
        for (TBox* part : {&upper, &lower}) {
            const int32_t range = part->LargestRange();
            // Inserting before the first narrower box keeps the list in falling order, so the
            // front stays the widest without sorting again.
            auto at = std::find_if(boxes.begin(), boxes.end(),
                                   [range](const TBox& b) { return b.LargestRange() < range; });
            boxes.insert(at, std::move(*part));
        }
        if (progress) progress->Step(1);
        YieldIfTimeSliceOver();
    }
    // Box i must yield palette entry i, since IndexOf answers a box's position as the palette
    // index; do not reorder boxes after this.
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const TBox& a, const TBox& b) { return a.Average() < b.Average(); });
    palette.reserve(boxes.size());
    for (const TBox& box : boxes) {
        palette.push_back(box.Average());
        if (progress) progress->Step(1);
    }
    cachedBox = -1;
}

uint32_t XColorReduction::ColorAt(int32_t index) {
    if (index < 0 || index >= Count()) ThrowError(kStatusBadParameter);
    return palette[static_cast<size_t>(index)];
}

int32_t XColorReduction::IndexOf(uint32_t colour) {
    if (palette.empty()) return 0;
    if (!exact) {
        // The last box is tried first, as neighbouring pixels are often alike. This cannot change
        // the answer, because boxes never overlap: the alpha classes are disjoint, and the parts
        // of a split are disjoint in the split channel.
        if (cachedBox >= 0 && boxes[static_cast<size_t>(cachedBox)].Contains(colour))
            return cachedBox;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].Contains(colour)) {
                cachedBox = static_cast<int32_t>(i);
                return cachedBox;
            }
        return Nearest(colour);
    }
    if (palette[static_cast<size_t>(cachedIndex)] == colour) return cachedIndex;
    const auto at = std::lower_bound(palette.begin(), palette.end(), colour);
    if (at == palette.end() || *at != colour) return Nearest(colour);
    cachedIndex = static_cast<int32_t>(at - palette.begin());
    return cachedIndex;
}

// A colour of another picture: the entry at the least squared distance over the four channels.
int32_t XColorReduction::Nearest(uint32_t colour) const {
    int32_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < palette.size(); ++i) {
        int64_t d = 0;
        for (int32_t c = 0; c < 4; ++c) {
            const int32_t delta = ChannelOf(colour, c) - ChannelOf(palette[i], c);
            d += int64_t{delta} * delta;
        }
        // Strictly less, so the lowest index wins a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// Only the exact way uses the iterator, and throws if it is null. The cube may hold fewer colours
// than asked for, such as 216 for 256.
IOffscreenCLUT* AcquireOffscreenPalette(IOffscreenIterator* iterator, int32_t maximum, bool exact) {
    if (exact) return new XColorReduction(iterator, maximum);
    return new XQuickCLUT(maximum);
}

} // namespace Sorvex
