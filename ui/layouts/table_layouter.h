// TTableLayouter: the engine of table layouts. Given a table specification (one dimension record
// for the columns, one for the rows) and a source of cells, it decides how many columns and rows
// the grid has, how wide and high each is, how extra or missing space is spread, and where each
// cell's view goes in its cell. A derived layouter supplies the cells (counting, stepping,
// measuring and moving the current cell's view); the engine does the arithmetic in 16.16.
#pragma once

#include "core/kernel/iterator.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

struct TLayoutPB;

// One dimension of a table (28 bytes, the columns' record first, then the rows').
struct TTableDimension {
    uint8_t modes = 0;     // bits 0-3 extra-space mode, 4-5 table alignment, 6-7 cell alignment
    uint8_t options = 0;   // bit 0 reverse, 1 shrink to the cell, 2 grow to the cell, 3 fill order
    uint8_t countMode = 0; // bits 0-2: 0 the fixed count, 1 as many as fit, else derived
    uint8_t unused3 = 0;
    int16_t fixedCount = 0;
    uint8_t sizeKind = 0; // bits 0-2: 0 the fixed size, 2 all as the largest cell, 3 each its own
    uint8_t unused7 = 0;
    Fixed fixedSize = 0;
    Fixed gap = 0;
    Fixed unused16 = 0;
    Fixed leadingMargin = 0;
    Fixed trailingMargin = 0;

    uint8_t ExtraMode() const { return modes & 0x0F; }
    uint8_t TableAlignment() const { return (modes >> 4) & 0x03; }
    uint8_t CellAlignment() const { return (modes >> 6) & 0x03; }
    bool Reverse() const { return options & 0x01; }
    bool ShrinkToCell() const { return options & 0x02; }
    bool GrowToCell() const { return options & 0x04; }
    bool FillOrder() const { return options & 0x08; }
    uint8_t CountMode() const { return countMode & 0x07; }
    uint8_t SizeKind() const { return sizeKind & 0x07; }
};
static_assert(sizeof(TTableDimension) == 28);

struct TTableLayoutSpec {
    TTableDimension columns;
    TTableDimension rows;
};

// Extra-space modes of a dimension.
enum : uint8_t {
    kTableMoveWhole = 0,
    kTableGrowFirst = 1,
    kTableOpenAfterFirst = 2,
    kTableGrowLast = 3,
    kTableMoveLast = 4,
    kTableGrowEach = 5,
    kTableGrowGaps = 6,
};
// Size kinds and count modes.
constexpr uint8_t kTableSizeFixed = 0;
constexpr uint8_t kTableSizeLargestCell = 2;
constexpr uint8_t kTableSizeEachLargest = 3;
constexpr uint8_t kTableCountFixed = 0;
constexpr uint8_t kTableCountFit = 1;

// A column's (row's) start and end.
struct TCoordPair {
    Fixed start = 0;
    Fixed end = 0;
};

class TTableLayouter : public TIterator {
public:
    explicit TTableLayouter(const TTableLayoutSpec* spec);
    ~TTableLayouter() override;

    bool More() override { return false; }
    void Reset() override = 0;
    // Steps to the next cell; false at the end. After Reset the first step reaches the first.
    virtual bool PlusPlus() = 0;
    // The desired size of the current cell's view.
    virtual void DesiredSize(TLayoutPB* block) = 0;
    // Moves the current cell's view.
    virtual void Resize(Fixed left, Fixed top, Fixed right, Fixed bottom);
    virtual int32_t LayoutObjCount() = 0;
    virtual bool CacheCoords(int16_t columnCount, TCoordPair* columns, int16_t rowCount,
                             TCoordPair* rows);

    // Computes the grid and the coordinates of the pass; the derived layouter then places each
    // cell with PlaceView.
    void DoInternalLayouting(TLayoutPB* params);
    int32_t ColPairs(TCoordPair** out) const;
    int32_t RowCoords(TCoordPair** out) const;
    void PlaceView(const TCoordPair& column, const TCoordPair& row);
    void SetWholeUnits(bool on) { wholeUnits = on; }

    // The steps of a pass.
    void PrepareSubParams(TLayoutPB* block) const;
    // n pairs (a new array the caller frees with delete[]).
    TCoordPair* CalcCoords(bool heights, const TTableDimension& dim, int32_t n, int32_t count,
                           bool acrossFirst);
    // Spreads the difference between the available size and the natural size (the last end plus
    // the trailing margin) as the dimension's extra-space mode says; *available becomes the
    // size of the table.
    void AddGapAndExtra(TCoordPair pairs[], int32_t n, const TTableDimension& dim, Fixed* available,
                        int mode) const;
    int32_t CalcColumnMaxFit(TLayoutPB* params, int order);
    int32_t CalcRowMaxFit(TLayoutPB* params, int order);
    bool CalcSizes(TLayoutPB* params, int32_t cells);

    int16_t ColumnCount() const { return columnCount; }
    int16_t RowCount() const { return rowCount; }

protected:
    TLayoutPB* params = nullptr;
    const TTableLayoutSpec* spec;
    TCoordPair* columns = nullptr; // owned
    TCoordPair* rows = nullptr;    // owned
    int16_t rowCount = 0;
    int16_t columnCount = 0;
    uint8_t order = 2;
    bool wholeUnits = false;
    bool widthOpen = false;
    bool heightOpen = false;

private:
    Fixed Measure(bool heights);
    int32_t MaxFit(bool heights, TLayoutPB* params, int order);
};
