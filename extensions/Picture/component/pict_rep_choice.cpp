/*
 * Scores stored screen representations against what a view wants, and picks the entries to show or
 * to dispose. ScreenRepDepthClass reduces the screen and the pixel format to the depth class that
 * CalcReaderMatch compares, and ChooseScreenRep runs that score over the list. ScreenRepsToDispose
 * works apart from the scores, from selection bits and last-use times. Nothing here keeps state or
 * changes an entry; the answers are numbers and indexes into the list as passed.
 */
#include "extensions/Picture/component/pict_rep_choice.h"

#include "core/numeric/fixed_point.h"
#include "extensions/Picture/component/pict_geometry.h"

#include <cstdlib>
#include <limits>

namespace {

// The smaller over the larger of two pixel extents as a 16.16 quotient.
int32_t SideFactor(int16_t a, int16_t b) {
    // Extents of 300 and 400 give 0.75 (49152) whichever is the wanted one, so too large costs as
    // much as too small. Two zeros are equal and count as perfect.
    if (a == b) return kRepQualityPerfect;
    const int16_t smaller = a < b ? a : b;
    const int16_t larger = a < b ? b : a;
    if (larger == 0) return smaller < 0 ? kFixedMinPinned : kFixedMax;
    return FxDiv(smaller, larger);
}

// Each class of difference adds 4 to the divisor: classes 3 and 2 give 1/4 (16384), classes 3 and
// 1 give 1/8 (8192).
int32_t DepthFactor(int16_t a, int16_t b) {
    if (a == b) return kRepQualityPerfect;
    const auto product = int16_t(4 * std::abs(int32_t(a) - int32_t(b)));
    if (product == 0) return kFixedMax;
    if (product == 1) return kRepQualityPerfect;
    return FxDiv(1, product);
}

} // namespace

int32_t CalcReaderMatch(const TScreenRepMatch& match, const TScreenRepDescription* desc) {
    const int32_t d = DepthFactor(match.depthClass, desc->depthClass);
    const int32_t w = SideFactor(match.width, desc->width);
    const int32_t h = SideFactor(match.height, desc->height);
    return PictFxMulRound(PictFxMulRound(d, w), h);
}

int16_t ScreenRepDepthClass(uint8_t screenDepth, bool screenColor, const TPixelType& type,
                            int8_t repColorMode) {
    if (repColorMode == 2) return 0;
    const bool colour = screenColor && screenDepth >= 2 && (type.flags & kPixelColor);
    int g = screenDepth;
    // A one-channel picture gains nothing from a deeper screen: 1 bit stays 1, and other depths
    // below the screen's count as 8, so 4 bits on a 32-bit screen give 8 here.
    if (type.ChannelCount() < 2 && type.bitsPerPixel < g) g = type.bitsPerPixel == 1 ? 1 : 8;
    if (g == 1) return 1;
    if (g == 2 || g == 4 || g == 8) return colour ? 2 : 1;
    if (g >= 9) return colour ? (repColorMode == 1 ? 2 : 3) : 1;
    return 0;
}

TScreenRepChoice ChooseScreenRep(const std::vector<TScreenRepEntry>& entries,
                                 const TScreenRepDescription& desc, int32_t minimum,
                                 const std::function<bool(const TScreenRepEntry&)>& usable,
                                 const std::function<bool(int)>& halve) {
    TScreenRepChoice best;
    best.quality = minimum;
    int fallback = -1;
    // A minimum of 1.0 or more keeps the loop from running; the answer is then index -1 with that
    // minimum.
    for (int i = 0; i < int(entries.size()) && best.quality < kRepQualityPerfect; ++i) {
        const TScreenRepEntry& entry = entries[size_t(i)];
        if (!entry.matchRead || !usable(entry)) continue;
        if (entry.match.flags & kMatchFlagQuick) {
            if (minimum < kRepQualityPerfect) fallback = i;
            continue;
        }
        if (entry.match.profileFlags != desc.profileFlags || entry.match.profiles != desc.profiles)
            continue;
        int32_t quality = CalcReaderMatch(entry.match, &desc);
        if (halve && halve(i)) quality /= 2;
        // Strictly greater: the earlier entry wins a tie, and one that only equals `minimum` is
        // not chosen. A halved perfect match counts 32768, so the search goes on.
        if (quality > best.quality) {
            best.index = i;
            best.quality = quality;
        }
    }
    if (best.index < 0) {
        best.quality = minimum;
        if (fallback >= 0) {
            best.index = fallback;
            best.quality = kRepQualityPerfect;
            best.quick = true;
        }
    }
    return best;
}

std::vector<int> ScreenRepsToDispose(const std::vector<TScreenRepEntry>& entries,
                                     uint16_t selection, const TDisposeContext& context) {
    std::vector<int> out;
    // This bit works only in colour modes 1 and 2; in another mode nothing is disposed, whatever
    // else is selected.
    if ((selection & kDisposeAboveColorMode) && context.repColorMode != 1 &&
        context.repColorMode != 2)
        return out;
    int newest = -1;
    int oldest = -1;
    if (selection & (kDisposeAllButNewest | kDisposeOldest)) {
        uint32_t newestTime = 0;
        uint32_t oldestTime = std::numeric_limits<uint32_t>::max();
        for (int i = 0; i < int(entries.size()); ++i) {
            const TScreenRepEntry& e = entries[size_t(i)];
            if (!e.matchRead) continue;
            // Newest and oldest are sought among all entries read, before `usable` and
            // kDisposeKeepLast are applied below. Equal times keep the lower index.
            if (newest < 0 || e.match.lastUse > newestTime) {
                newest = i;
                newestTime = e.match.lastUse;
            }
            const bool closed = !(selection & kDisposeNotOpen) || !context.open || !context.open(i);
            if (closed && (oldest < 0 || e.match.lastUse < oldestTime)) {
                oldest = i;
                oldestTime = e.match.lastUse;
            }
        }
    }
    const int16_t threshold = context.repColorMode == 1 ? 2 : 0;
    const int last = int(entries.size()) - 1;
    for (int i = 0; i < int(entries.size()); ++i) {
        const TScreenRepEntry& e = entries[size_t(i)];
        if ((selection & kDisposeKeepLast) && i == last) continue;
        if (!e.matchRead || !context.usable || !context.usable(e)) continue;
        // Without a rule bit, as with 0 or kDisposeKeepLast alone, every usable entry goes.
        bool dispose = (selection & kDisposeRuleBits) == 0;
        if (!dispose) {
            if ((selection & kDisposeDeepColor) && e.match.depthClass >= 2) dispose = true;
            if (selection & kDisposeAlways) dispose = true;
            if ((selection & kDisposeAboveColorMode) && e.match.depthClass > threshold)
                dispose = true;
            if ((selection & kDisposeAllButNewest) && i != newest) dispose = true;
            if ((selection & kDisposeOldest) && i == oldest)
                dispose = !(selection & kDisposeNotOpen);
            if ((selection & kDisposeMatched) && e.match.colorMode == 3) dispose = true;
            if ((selection & kDisposeNotOpen) && !(context.open && context.open(i))) dispose = true;
            if ((selection & kDisposeUnused) && context.hasUsedList &&
                !(context.used && context.used(i)))
                dispose = true;
        }
        if (selection & kDisposeForced) dispose = true;
        if (dispose) out.push_back(i);
    }
    return out;
}
