// The choice among a picture's screen representations: the match quality of a representation
// for what a view wants, the best usable entry of the list, and which entries a disposal
// selection removes. Pure rules over the entries read from the list, so that the contents and
// the benchmarks share them.
#pragma once

#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/readers/pict_reader.h"

#include <cstdint>
#include <functional>
#include <vector>

// What a view wants: its pixel size, the screen's bit depth and whether it shows colour.
struct TScreenRepInfo {
    int16_t width = 0;
    int16_t height = 0;
    uint8_t depth = 0;
    uint8_t color = 0;
    bool operator==(const TScreenRepInfo&) const = default;
};

// Perfect quality, and the quality below which a smaller representation is not shown at all.
constexpr int32_t kRepQualityPerfect = 0x10000;
constexpr int32_t kRepQualityPoor = 3276;

// Disposal selections.
constexpr uint16_t kDisposeDeepColor = 0x001;
constexpr uint16_t kDisposeAlways = 0x004;
constexpr uint16_t kDisposeAboveColorMode = 0x008;
constexpr uint16_t kDisposeAllButNewest = 0x010;
constexpr uint16_t kDisposeOldest = 0x020;
constexpr uint16_t kDisposeKeepLast = 0x080;
constexpr uint16_t kDisposeMatched = 0x100;
constexpr uint16_t kDisposeNotOpen = 0x200;
constexpr uint16_t kDisposeUnused = 0x400;
constexpr uint16_t kDisposeForced = 0x800;
constexpr uint16_t kDisposeRuleBits = 0xF3D;
constexpr uint16_t kDisposeListFull = kDisposeOldest | kDisposeNotOpen;
// Entries beyond which the list is pruned before an addition.
constexpr int kScreenRepListMax = 7;

// 16.16 quality of a representation made for `match` shown for `desc`: the depth factor times
// the width and height factors, each product rounded.
int32_t CalcReaderMatch(const TScreenRepMatch& match, const TScreenRepDescription* desc);

// The depth class a view's screen asks for: `screenDepth` bits, colour shown, the picture's
// pixel type, and the picture's `repColorMode` (2: no preference; 1: colour limited to class 2).
int16_t ScreenRepDepthClass(uint8_t screenDepth, bool screenColor, const TPixelType& type,
                            int8_t repColorMode);

struct TScreenRepChoice {
    int index = -1; // the entry chosen, -1 for none
    int32_t quality = 0;
    bool quick = false; // a first quick representation taken for want of another
};

// The best entry for `desc`, visited in list order until a perfect one. `usable` says whether
// an entry can show the picture as it is now (crop and colour); `halve` whether its quality
// counts half (a colour-map representation of a picture that asks for direct colour).
// `minimum` is the starting best; a first quick entry is the fallback, answered with quality
// 1.0, only when nothing qualifies and `minimum` is below 1.0.
TScreenRepChoice ChooseScreenRep(const std::vector<TScreenRepEntry>& entries,
                                 const TScreenRepDescription& desc, int32_t minimum,
                                 const std::function<bool(const TScreenRepEntry&)>& usable,
                                 const std::function<bool(int)>& halve);

// What decides a disposal beyond the entries themselves.
struct TDisposeContext {
    int8_t repColorMode = 0;
    std::function<bool(const TScreenRepEntry&)> usable;
    std::function<bool(int)> open; // a reader has the entry open
    std::function<bool(int)> used; // the entry is in the used list
    bool hasUsedList = false;
};

// The indexes of the entries `selection` disposes, in list order.
std::vector<int> ScreenRepsToDispose(const std::vector<TScreenRepEntry>& entries,
                                     uint16_t selection, const TDisposeContext& context);
