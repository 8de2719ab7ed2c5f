// TCDSelPropCache: what a drawing selection knows of the properties of its objects at once, so
// that palettes and rulers can ask many properties after a selection change without visiting
// every object again. The tools merge each selected object into it (CDrawTool::
// GetAllProperties); a cell or slot keeps one value while the objects agree and is marked mixed
// (or becomes the list of their distinct values) otherwise.
#pragma once

#include "components/styles/style_index_list.h"
#include "core/kernel/value.h"

#include <cstdint>

// Cache flags.
constexpr uint32_t kCacheFilled = 0x1;
constexpr uint32_t kCacheEmptySelection = 0x2;
constexpr uint32_t kCacheHasTenant = 0x4;
constexpr uint32_t kCacheHasArea = 0x8;
constexpr uint32_t kCacheHasCurve = 0x10;
constexpr uint32_t kCacheHasGroup = 0x20;
constexpr uint32_t kCacheHasSubscriber = 0x40;
constexpr uint32_t kCacheHasArrows = 0x80;
constexpr uint32_t kCacheCornerCells = 0x100;
constexpr uint32_t kCacheAngleSlots = 0x200;
constexpr uint32_t kCacheSmoothing = 0x400;
constexpr uint32_t kCacheHasContentShape = 0x800;
constexpr uint32_t kCacheInUse = 0x1000;

// Cell contents besides a common value.
constexpr int32_t kCacheCellEmpty = static_cast<int32_t>(0x80000000);
constexpr int32_t kCacheCellMixed = 0x7FFFFFFF;

// Coordinate cells: the extent, then the position rectangle.
enum TCacheCoordinate {
    kCellExtentLeft,
    kCellExtentTop,
    kCellExtentRight,
    kCellExtentBottom,
    kCellExtentWidth,
    kCellExtentHeight,
    kCellPositionLeft,
    kCellPositionTop,
    kCellPositionCentreX,
    kCellPositionCentreY,
    kCellPositionRight,
    kCellPositionBottom,
    kCacheCoordinateCells
};
// The coordinate cells as the coordinate command reads them.
using TCDCoordinates = int32_t[kCacheCoordinateCells];
// Value slots.
enum TCacheSlot {
    kSlotRotation,
    kSlotScaleX,
    kSlotScaleY,
    kSlotSkew,
    kSlotClass,
    kSlotWedgeStart,
    kSlotWedgeAngle,
    kCacheValueSlots
};
// Distance cells: the inner margins and text-flow distances, then the corner sizes.
constexpr int kCacheDistanceCells = 6;
// Style lists: styles with fill and line, fill styles, line (border) styles, text styles.
constexpr int kStylesFillAndLine = 0;
constexpr int kStylesFill = 1;
constexpr int kStylesLine = 2;
constexpr int kStylesText = 3;

struct TCacheDistance {
    int32_t value;
    uint32_t type;
};

struct TCDSelPropCache {
    TCDSelPropCache();
    ~TCDSelPropCache() { KillCache(); }
    TCDSelPropCache(const TCDSelPropCache&) = delete;
    TCDSelPropCache& operator=(const TCDSelPropCache&) = delete;

    // Empties everything, when the cache is in use.
    void KillCache();
    // Merges a value into a cell: an empty cell takes it, a differing value marks it mixed.
    static void MergeCell(int32_t* cell, int32_t value);
    // Merges a value into a slot: one value while all agree, else the list of distinct ones.
    void MergeSlot(int slot, uint32_t type, uintptr_t value);
    // Merges what another cache collected of a group's members: their kinds, the flag words
    // (without the bits in `ownBits`, which the group answers itself), the styles, the wedge
    // angles and the distances. Coordinates, classes and transformation parts stay this cache's.
    void MergeMembers(const TCDSelPropCache& members, uint32_t ownBits);

    uint32_t flags = 0;
    uint32_t anySet = 0;
    uint32_t anyClear = 0;
    TStyleIndexList styles[4];
    int32_t cells[kCacheCoordinateCells];
    TValue slots[kCacheValueSlots];
    TCacheDistance distances[kCacheDistanceCells];

private:
    void EmptyCells();
};
