// The page breaks of a sheet: how its printed area is cut into column pages and row pages. Each
// printed page is one column page combined with one row page. A window view of the sheet keeps
// the cut as a list of page starts (per axis, the start of every page and the end of the last),
// draws it as dotted lines while page borders are shown, and the sheet's print handler prints
// its pages through such a list.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

// One page start on an axis: the column (row) at which the page starts, whether the line's own
// page-break mark forced it, and how far into that line the page starts (non-zero only for a
// line longer than a page, which is cut into slices).
struct TPageBreak {
    int16_t index = 0;
    uint8_t manual = 0;
    Fixed offset = 0;
    bool operator==(const TPageBreak&) const = default;
};

// The extent that stands for "no printer page": no automatic break happens.
constexpr Fixed kSpNoPageExtent = 0x7FFFFFFE;
// What the printable size loses on each axis (5 pt on either side), and the least page extent at
// which an oversized line is cut into slices.
constexpr Fixed kSpPageReserve = 0xA0000;
constexpr Fixed kSpLeastSlicedExtent = 0xA0000;

// What one axis of the cut needs: the page extent (kSpNoPageExtent without printer), whether a
// printer page is known, the first, last and end (exclusive) line of the printed area, the size
// of the title lines repeated on every page and their count. `line` answers a line's size
// (16.16, 0 when hidden) and its page-break mark.
struct TSpPageAxis {
    Fixed extent = kSpNoPageExtent;
    bool printer = false;
    int16_t first = 1;
    int16_t last = 1;
    int16_t end = 2;
    int64_t titleSize = 0;
    int16_t titleLines = 0;
    std::function<void(int16_t line, Fixed* size, bool* pageBreak)> line;
};

// The page starts of one axis: at least one entry; the entries rise by index and, for one
// index, by offset. The number of pages is the count less one.
std::vector<TPageBreak> SpCutPages(const TSpPageAxis& axis);

// The column page and row page (from 0) of printed page `page` (from 1) of columns × rows
// pages: down the row pages first when `downFirst`, else across the column pages first. False
// for a page outside them.
bool SpPageOfNumber(int32_t page, int32_t columns, int32_t rows, bool downFirst, int32_t* column,
                    int32_t* row);
