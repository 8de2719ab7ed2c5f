/*
 * Converts the colours stored in icon images to current ones, through tables that are loaded on
 * demand and kept in a shared cache. MapColors finds or loads a table and hands its bytes to
 * MapThrough, which first refreshes the computed targets if the table's flag asks for it and then
 * replaces the caller's colours in place. The system colours are the state behind those targets:
 * UpdateSystemColors rereads them but only flags the loaded tables, so the recalculation waits
 * until a table is next used.
 */
#include "ui/icons/icon_colors.h"

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_types.h"

#include <algorithm>

namespace {

constexpr uint16_t kMapFull = 0xFFFF;
constexpr TIconColor kMapWhite{kMapFull, kMapFull, kMapFull};
constexpr TIconColor kMapBlack{0, 0, 0};
constexpr TIconColor kMapPaleBlue{0xCCCC, 0xCCCC, 0xFFFF};
constexpr TIconColor kMapSlate{0x3333, 0x3333, 0x6666};

// The system colour behind each of the thirteen entries, and the entry before the first update.
struct TIconSystemEntry {
    int32_t sysColor;
    TIconColor initial;
};
// The position in this list is the index that a table entry holds in its bytes 14 and 15, so
// reordering it would change what existing tables mean. Entry 0 is also the colour that MapThrough
// exchanges for the highlight colour.
constexpr TIconSystemEntry kIconSystemEntries[kIconSystemColorCount] = {
    {static_cast<int32_t>(kColorWindow), kMapWhite},
    {kColorWindowFrame, kMapBlack},
    {kColorWindowText, kMapBlack},
    {kColorHighlight, kMapBlack},
    {kColorActiveCaption, kMapWhite},
    {static_cast<int32_t>(kColorWindow), kMapWhite},
    {static_cast<int32_t>(kColorWindow), kMapBlack},
    {static_cast<int32_t>(kColorBtnFace), kMapWhite},
    {kColorBtnText, kMapBlack},
    {static_cast<int32_t>(kColorBtnFace), kMapPaleBlue},
    {kColorBtnShadow, kMapBlack},
    {kColorBtnHighlight, kMapPaleBlue},
    {kColorBtnText, kMapSlate},
};

constexpr uint8_t kMapKindLight = 0x80;
constexpr uint8_t kMapKindMask = 0x7F;
constexpr uint8_t kMapAmountMask = 0x0F;
constexpr uint32_t kMapAmountStep = 4369; // 65535 / 15
enum : uint8_t { kMapFromBlack = 0, kMapStored = 1, kMapSystem = 2, kMapSystemBlend = 3 };

// A Windows colour (0x00BBGGRR) with each 8-bit component b widened to b * 257.
TIconColor WidenSysColor(uint32_t colour) {
    // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080, and 0xFF becomes
    // exactly 0xFFFF.
    return TIconColor{static_cast<uint16_t>((colour & 0xFF) * 257),
                      static_cast<uint16_t>((colour >> 8 & 0xFF) * 257),
                      static_cast<uint16_t>((colour >> 16 & 0xFF) * 257)};
}

uint16_t MapWord(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

void PutMapWord(std::vector<uint8_t>& b, size_t at, uint16_t value) {
    b[at] = static_cast<uint8_t>(value);
    b[at + 1] = static_cast<uint8_t>(value >> 8);
}

TIconColor MapColorAt(std::span<const uint8_t> b, size_t at) {
    return TIconColor{MapWord(b, at), MapWord(b, at + 2), MapWord(b, at + 4)};
}

void PutMapColor(std::vector<uint8_t>& b, size_t at, const TIconColor& c) {
    PutMapWord(b, at, c.red);
    PutMapWord(b, at + 2, c.green);
    PutMapWord(b, at + 4, c.blue);
}

TIconColor InterpolateColor(const TIconColor& a, const TIconColor& b, uint8_t amount) {
    return TIconColor{IconInterpolate(a.red, b.red, amount),
                      IconInterpolate(a.green, b.green, amount),
                      IconInterpolate(a.blue, b.blue, amount)};
}

// Given the entry count instead of an index, this yields the end of the table: 3 entries end at 2
// + 3 * 16 = 50.
size_t MapEntryAt(int index) {
    return kIconMapHeaderSize + kIconMapEntrySize * static_cast<size_t>(index);
}

bool IsSystemIndex(int8_t index) {
    return index >= 0 && index < kIconSystemColorCount;
}

} // namespace

void CheckIconColorMap(std::span<const uint8_t> table) {
    // Every entry the count names must lie in the table.
    if (table.size() < kIconMapHeaderSize || MapEntryAt(table[1]) > table.size())
        ThrowError(kStatusDamagedIcon);
}

uint16_t IconInterpolate(uint16_t a, uint16_t b, uint8_t amount) {
    // The largest product, 65535 * 65535, still fits 32 unsigned bits. The shift rounds down, so
    // going from 0 to 65535 k = 5 gives 21844 and k = 15 gives 65534, one short of the far end.
    const uint32_t f = (amount & kMapAmountMask) * kMapAmountStep;
    const uint32_t distance = b >= a ? uint32_t(b - a) : uint32_t(a - b);
    const auto step = static_cast<uint16_t>((f * distance) >> 16);
    return b >= a ? static_cast<uint16_t>(a + step) : static_cast<uint16_t>(a - step);
}

TIconSystemColors& TIconSystemColors::Shared() {
    static TIconSystemColors shared;
    return shared;
}

TIconSystemColors::TIconSystemColors() : reader(&GetSysColor) {
    for (int i = 0; i < kIconSystemColorCount; ++i)
        colors[i] = kIconSystemEntries[i].initial;
}

void TIconSystemColors::UpdateSystemColors(TReadSysColor read) {
    if (!read) return;
    reader = read;
    for (int i = 0; i < kIconSystemColorCount; ++i)
        colors[i] = WidenSysColor(read(kIconSystemEntries[i].sysColor));
    for (TMap& map : maps)
        map.bytes[0] |= kIconMapRecompute;
    // Wraps from 15 to 0, so generations can be compared for equality but not for order.
    generation = static_cast<uint8_t>((generation + 1) & 0x0F);
}

void TIconSystemColors::FreeColorMaps() {
    maps.clear();
}

void TIconSystemColors::ForgetDomain(CDomain* domain) {
    // A null argument would otherwise match every table cached without a domain.
    if (!domain) return;
    std::erase_if(maps, [domain](const TMap& map) { return map.domain == domain; });
}

// The result points into the vector, so it holds only until maps next changes; MapColors uses it
// at once. File and domain belong to the key because the same id can name different tables in
// different places. A table that is not found is not remembered and is looked for again on the
// next call.
TIconSystemColors::TMap* TIconSystemColors::FindMap(int16_t id, const TResSpec& where) {
    for (TMap& map : maps)
        if (map.id == id && map.file == where.file && map.domain == where.domain) return &map;
    const RItem item = where.file ? RItem(kResTypeIconColorMap, id, where.file)
                                  : RItem(kResTypeIconColorMap, id, where.domain);
    if (item.IsEmpty()) return nullptr;
    const int32_t size = item.Size();
    if (size < static_cast<int32_t>(kIconMapHeaderSize)) ThrowError(kStatusDamagedIcon);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (item.Record()->Read(0, bytes.data(), size) != size) ThrowError(kStatusDamagedIcon);
    // Checking before the insertion means a damaged table throws without entering the cache.
    CheckIconColorMap(bytes);
    maps.insert(maps.begin(), TMap{id, where.file, where.domain, std::move(bytes)});
    return &maps.front();
}

// Only the target in bytes 6 to 11 of an entry is rewritten; the source in bytes 0 to 5 stays, so
// this can be repeated after each colour change. An unknown kind, or a system index outside 0 to
// 12, makes the target equal to the source.
void TIconSystemColors::Recompute(std::vector<uint8_t>& b) {
    for (int i = 0; i < b[1]; ++i) {
        const size_t at = MapEntryAt(i);
        const TIconColor source = MapColorAt(b, at);
        const uint8_t kind = b[at + 12] & kMapKindMask;
        const uint8_t amount = b[at + 13];
        const auto first = static_cast<int8_t>(b[at + 14]);
        const auto second = static_cast<int8_t>(b[at + 15]);
        TIconColor target = source;
        switch (kind) {
        case kMapFromBlack:
            target = InterpolateColor(kMapBlack, source, amount);
            break;
        case kMapStored:
            // Reads the stored target back so that the common write below leaves it unchanged.
            target = MapColorAt(b, at + 6);
            break;
        case kMapSystem:
            if (IsSystemIndex(first)) target = colors[first];
            break;
        case kMapSystemBlend:
            if (IsSystemIndex(first) && IsSystemIndex(second))
                target = InterpolateColor(colors[first], colors[second], amount);
            break;
        default:
            break;
        }
        PutMapColor(b, at + 6, target);
    }
    b[0] &= static_cast<uint8_t>(~kIconMapRecompute);
}

uint16_t TIconSystemColors::MapColors(TIconColor* list, int count, int16_t tableId, bool highlight,
                                      const TResSpec& where) {
    // An id of 0x8005 selects table 5 in two-tone form; 0x8000 leaves 0 and so changes no colour.
    const auto id = static_cast<int16_t>(static_cast<uint16_t>(tableId) & ~kIconTwoTone);
    if (id == 0) return 0;
    TMap* map = FindMap(id, where);
    if (!map) return kIconMapMissingTable;
    return MapThrough(map->bytes, list, count, tableId, highlight);
}

uint16_t TIconSystemColors::MapThrough(std::vector<uint8_t>& b, TIconColor* list, int count,
                                       int16_t tableId, bool highlight) {
    CheckIconColorMap(b);
    if (b[0] & kIconMapRecompute) Recompute(b);
    const bool twoTone = (static_cast<uint16_t>(tableId) & kIconTwoTone) != 0;
    const TIconColor light = highlight ? kMapBlack : kMapWhite;
    const TIconColor dark = highlight ? kMapWhite : kMapBlack;
    // Taken after Recompute, so the recompute flag is already clear here. The none-matched bit
    // stays set until a first match, and therefore also for an empty or null list.
    uint16_t result = b[0] | kIconMapNoneMatched;
    for (int c = 0; list && c < count; ++c) {
        int found = -1;
        // Only an exact match counts, and the first entry wins if a source colour occurs twice.
        for (int i = 0; i < b[1] && found < 0; ++i)
            if (MapColorAt(b, MapEntryAt(i)) == list[c]) found = i;
        if (found < 0) {
            result |= kIconMapUnmatched;
            continue;
        }
        result &= static_cast<uint16_t>(~kIconMapNoneMatched);
        const size_t at = MapEntryAt(found);
        if (twoTone) {
            list[c] = (b[at + 12] & kMapKindLight) ? light : dark;
            continue;
        }
        list[c] = MapColorAt(b, at + 6);
        // The comparison is by value, so any target that equals system colour 0 is replaced,
        // whichever entry kind produced it.
        if (highlight && list[c] == colors[0]) list[c] = WidenSysColor(reader(kColorHighlight));
    }
    return result;
}
