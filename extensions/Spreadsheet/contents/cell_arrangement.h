// The arrangement of a cell's text inside its cell: where its origin stands for the cell's
// alignment and rotation, the rectangle it takes and whether the cell cuts it. The caller
// clears the block, fills the inputs and reads the outputs; one computation serves the sheet's
// views, a sheet placed in a text and the layout of styled cell texts.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

struct TCellStyle;
struct TCharStyleMetric;
struct TSmallTextMetrics;

// Rotation angles as a fraction of a full turn in 16 bits.
constexpr uint16_t kCellAngleNone = 0;
constexpr uint16_t kCellAngleQuarter = 0x4000;
constexpr uint16_t kCellAngleHalf = 0x8000;
constexpr uint16_t kCellAngleThreeQuarters = 0xC000;
// The side of a styled text's layout area that is not bounded (2200 points).
constexpr Fixed kCellUnboundedSide = 0x08980000;
// Vertical text keeps at least this margin above and below it.
constexpr Fixed kCellVerticalMargin = 2 * kFixedOne;

struct TCellArangementPB {
    // ---- in ----
    uint16_t kind = 0;
    const TCellStyle* style = nullptr;
    const TRect* cellRect = nullptr; // the cell's rectangle (a merged cell's whole union)
    TRect margins;                   // left, top, right and bottom margins
    bool decimalAsRight = false;     // styled text only
    bool wantPosition = false;       // styled text only: x and y are computed
    Fixed baseline = 0;              // the row's baseline above the cell's inner bottom
    Fixed decimalPos = 0;            // the column's decimal position from the inner right
    Fixed decimalTail = 0;           // width of the text right of its decimal point
    Fixed textWidth = 0;             // width of the text along its line
    const TCharStyleMetric* textMetric = nullptr;
    const TSmallTextMetrics* textExtent = nullptr;
    bool spansRows = false; // a merged cell over several rows: standard alignment centres
    // ---- out ----
    Fixed x = 0;
    Fixed y = 0;
    uint16_t angle = kCellAngleNone;
    TRect textRect;
    TRect inner;
    TPoint area; // styled text: its layout area
    bool clipped = false;
};
