// The small records a paragraph style stores in its own record: line spacing (TRLineInfo), a
// tab (TRTabInfo; a tab list is an array of them) and the drop capitals (TDropCaps). Each is
// registered as a value type whose manager swaps its numbers when a document of the other byte
// order is read.
#pragma once

#include <cstdint>

constexpr uint32_t kTypeLineInfo = 0x149A940; // TRLineInfo, 6 bytes
constexpr uint32_t kTypeTabInfo = 0x1474040;  // TRTabInfo, 8 bytes
constexpr uint32_t kTypeTabList = 0x81474040; // an array of TRTabInfo
constexpr uint32_t kTypeDropCaps = 0x1476840; // TDropCaps, 10 bytes
constexpr uint32_t kFieldLineKind = 0x149A815;
constexpr uint32_t kFieldLineValue = 0x149A825;
constexpr uint32_t kFieldTabPosition = 0x1474015;
constexpr uint32_t kFieldTabKind = 0x1474025;
constexpr uint32_t kFieldTabCharacter = 0x1474035;
constexpr uint32_t kFieldDropHeight = 0x1476815;
constexpr uint32_t kFieldDropCount = 0x1476825;
constexpr uint32_t kFieldDropDepth = 0x1476835;
constexpr uint32_t kFieldDropScale = 0x1476845;

// Kinds of spacing: a fraction of the line height, points, a fraction (before and after).
constexpr int16_t kSpacingFraction = 0;
constexpr int16_t kSpacingPoints = 1;
constexpr int16_t kSpacingRelative = 2;
// Kinds of tabs; kind 0 in a style's own list removes the base's tab at that position.
constexpr int16_t kTabNone = 0;
constexpr int16_t kTabLeft = 1;
constexpr int16_t kTabRight = 2;
constexpr int16_t kTabCentred = 3;
constexpr int16_t kTabDecimal = 4;
constexpr int16_t kTabJustified = 5;

#pragma pack(push, 2)
struct TRLineInfo {
    int16_t kind = kSpacingFraction;
    int32_t value = 0x10000;
    bool operator==(const TRLineInfo&) const = default;
};
// The position is 16.16 points from the left edge or, when negative, from the right edge.
struct TRTabInfo {
    int32_t position = 0;
    int16_t kind = kTabLeft;
    int16_t character = 0; // the fill character, 0 for none
    bool operator==(const TRTabInfo&) const = default;
};
struct TDropCaps {
    int16_t height = 1; // lines
    int16_t count = 1;  // characters
    int16_t depth = 1;  // lines of the paragraph the first line takes up, at most the height
    int32_t scale = 0x10000;
    bool operator==(const TDropCaps&) const = default;
    // On when there are characters and the height is above one line.
    bool On() const { return count > 0 && height > 1; }
};
#pragma pack(pop)
static_assert(sizeof(TRLineInfo) == 6 && sizeof(TRTabInfo) == 8 && sizeof(TDropCaps) == 10);

uint32_t LineInfoTypeManager(int32_t operation, void* parameters);
uint32_t TabInfoTypeManager(int32_t operation, void* parameters);
uint32_t DropCapsTypeManager(int32_t operation, void* parameters);
