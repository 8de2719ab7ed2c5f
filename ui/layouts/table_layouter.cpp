/*
 * Works out a table for a run of sub-views: how many columns and rows it has, where each track
 * starts and ends, and the frame of a view inside its cell. DoInternalLayouting drives the work:
 * CalcSizes settles the counts and has CalcCoords measure the tracks, then AddGapAndExtra spreads
 * the spare room. Measuring shares one cursor over the sub-views, rewound by Reset and advanced by
 * PlusPlus, and DesiredSize answers for the view it stands on. ColPairs, RowCoords and PlaceView
 * belong after a layout, since they rely on its finished tracks.
 */
#include "ui/layouts/table_layouter.h"

#include "ui/views/layout/layouter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr Fixed kTableUnit = 0x10000;
// Both counts end up in int16_t members, so a larger grid is refused.
constexpr int32_t kTableLargestCount = 0x7FFF;

// Rounds to the nearest whole unit, halves upwards: 0x18000 (1.5) becomes 0x20000. The sum is made
// in 64 bits so that adding the half cannot overflow.
Fixed WholeUnit(Fixed v) {
    return static_cast<Fixed>((static_cast<int64_t>(v) + 0x8000) & ~int64_t{0xFFFF});
}

// A divisor below 1 gives 0, which CalcSizes reads as "no count yet".
int32_t CeilDiv(int32_t a, int32_t b) {
    return b > 0 ? (a + b - 1) / b : 0;
}

} // namespace

TTableLayouter::TTableLayouter(const TTableLayoutSpec* spec_) : spec(spec_) {}

TTableLayouter::~TTableLayouter() {
    delete[] columns;
    delete[] rows;
}

// The frame that PlaceView works out is dropped here; this version moves nothing.
void TTableLayouter::Resize(Fixed, Fixed, Fixed, Fixed) {}

bool TTableLayouter::CacheCoords(int16_t, TCoordPair*, int16_t, TCoordPair*) {
    return false;
}

// The array stays the layouter's own. The pointer holds only until the next successful CalcSizes,
// which deletes and replaces it; after a failed one the count is 0.
int32_t TTableLayouter::ColPairs(TCoordPair** out) const {
    *out = columns;
    return columnCount;
}

int32_t TTableLayouter::RowCoords(TCoordPair** out) const {
    *out = rows;
    return rowCount;
}

// Once an axis is open, sub-views are asked for their preferred size along it. This is how the
// second CalcSizes of a layout can get other sizes than the first.
void TTableLayouter::PrepareSubParams(TLayoutPB* block) const {
    *block = TLayoutPB();
    block->query = 1;
    if (widthOpen) block->kindX = kLayoutPBPreferred;
    if (heightOpen) block->kindY = kLayoutPBPreferred;
}

Fixed TTableLayouter::Measure(bool heights) {
    TLayoutPB block;
    PrepareSubParams(&block);
    DesiredSize(&block);
    return heights ? block.desired.y : block.desired.x;
}

// Builds n tracks along one axis, each holding up to `count` sub-views. acrossFirst means that
// consecutive views go to successive tracks; otherwise each track takes `count` consecutive views.
// The caller owns the returned array, which has at least one element even for n below 1.
TCoordPair* TTableLayouter::CalcCoords(bool heights, const TTableDimension& dim, int32_t n,
                                       int32_t count, bool acrossFirst) {
    auto* pairs = new TCoordPair[static_cast<size_t>(std::max(n, 1))]();
    std::vector<Fixed> sizes(static_cast<size_t>(std::max(n, 0)), 0);
    const uint8_t kind = dim.SizeKind();
    if (kind == kTableSizeEachLargest) {
        Reset();
        const auto take = [&](int32_t pair) {
            // The grid may have more cells than there are sub-views; the empty ones count as 0.
            // With 5 views in 3 columns and 2 rows filled across, the third column is sized by one
            // view alone.
            const Fixed size = PlusPlus() ? Measure(heights) : 0;
            Fixed& slot = sizes[static_cast<size_t>(pair)];
            slot = std::max(slot, size);
        };
        if (acrossFirst) {
            for (int32_t round = 0; round < count; ++round)
                for (int32_t k = 0; k < n; ++k)
                    take(dim.Reverse() ? n - 1 - k : k);
        } else {
            for (int32_t pair = 0; pair < n; ++pair)
                for (int32_t k = 0; k < count; ++k)
                    take(pair);
        }
    } else {
        Fixed c = 0;
        if (kind == kTableSizeLargestCell) {
            Reset();
            while (PlusPlus())
                c = std::max(c, Measure(heights));
        } else if (kind == kTableSizeFixed) {
            c = dim.fixedSize;
        }
        std::fill(sizes.begin(), sizes.end(), c);
    }
    // Gaps lie between tracks only, and the trailing margin is left for the callers to add. A
    // leading margin of 5, a gap of 2 and sizes 10 and 20 give 5 to 15 and 17 to 37.
    Fixed start = dim.leadingMargin;
    for (int32_t i = 0; i < n; ++i) {
        pairs[i].start = start;
        pairs[i].end = start + sizes[static_cast<size_t>(i)];
        start += sizes[static_cast<size_t>(i)] + dim.gap;
    }
    return pairs;
}

// Fits finished tracks to *available and writes back the extent the table really takes. A free
// extent ignores the offer and takes the natural size, leaving the tracks as they are.
void TTableLayouter::AddGapAndExtra(TCoordPair pairs[], int32_t n, const TTableDimension& dim,
                                    Fixed* available, int mode) const {
    if (n < 1) return;
    const Fixed natural = pairs[n - 1].end + dim.trailingMargin;
    if (mode == kLayoutPBFree) {
        *available = natural;
        return;
    }
    const Fixed f = *available - natural;
    if (f < 0 && mode == kLayoutPBPreferred) {
        // The table needs more room than it may have: it keeps its natural size.
        *available = natural;
        return;
    }
    const auto move = [&](int32_t i, Fixed by, Fixed grow) {
        pairs[i].start += by;
        pairs[i].end += by + grow;
        // Start and end are rounded separately, so two tracks that share an edge still share it
        // afterwards. Tracks that are not moved are not rounded.
        if (wholeUnits) {
            pairs[i].start = WholeUnit(pairs[i].start);
            pairs[i].end = WholeUnit(pairs[i].end);
        }
    };
    if (f != 0) {
        // With a fixed extent f can be negative, and the same modes then take room away: four
        // tracks that are 20 too long lose 5 each under kTableGrowEach.
        switch (dim.ExtraMode()) {
        case kTableMoveWhole: {
            const uint8_t align = dim.TableAlignment();
            const Fixed by = align == 1 ? f / 2 : align == 2 ? f : 0;
            if (by)
                for (int32_t i = 0; i < n; ++i)
                    move(i, by, 0);
            break;
        }
        case kTableGrowFirst:
            move(0, 0, f);
            for (int32_t i = 1; i < n; ++i)
                move(i, f, 0);
            break;
        case kTableOpenAfterFirst:
            for (int32_t i = 1; i < n; ++i)
                move(i, f, 0);
            break;
        case kTableGrowLast:
            move(n - 1, 0, f);
            break;
        case kTableMoveLast:
            move(n - 1, f, 0);
            break;
        case kTableGrowEach: {
            // Each track grows by d and is pushed along by the growth of those before it: 30 over
            // three tracks shifts them by 0, 10 and 20. A remainder of the division stays after
            // the last track.
            const Fixed d = f / n;
            for (int32_t i = 0; i < n; ++i)
                move(i, static_cast<Fixed>(i * d), d);
            break;
        }
        case kTableGrowGaps:
            // A single track has no gap to widen, and the test also keeps the division from a zero
            // divisor.
            if (n > 1) {
                const Fixed e = f / (n - 1);
                for (int32_t i = 1; i < n; ++i)
                    move(i, static_cast<Fixed>(i * e), 0);
            }
            break;
        default:
            break;
        }
    }
    *available = natural + f;
}

// Finds how many tracks fit in the offered room by laying every sub-view out in a track of its
// own. The answer is at least 1, even if the first track is already too large.
int32_t TTableLayouter::MaxFit(bool heights, TLayoutPB* pb, int fillOrder) {
    const TTableDimension& dim = heights ? spec->rows : spec->columns;
    const int32_t n = LayoutObjCount();
    if (n < 1) return 1;
    TCoordPair* pairs = CalcCoords(heights, dim, n, 1, fillOrder == (heights ? 1 : 0));
    const Fixed offered = heights ? pb->desired.y : pb->desired.x;
    const uint8_t mode = heights ? pb->kindY : pb->kindX;
    const Fixed natural = pairs[n - 1].end + dim.trailingMargin;
    Fixed available = offered;
    AddGapAndExtra(pairs, n, dim, &available, mode);
    int32_t d = n;
    Fixed c = available;
    if (mode == kLayoutPBFixed || offered < natural) {
        c = offered;
        d = 0;
        while (d < n && pairs[d].end <= c - dim.trailingMargin)
            ++d;
    }
    // Tracks of differing size need a second test, because later lines may hold larger views than
    // the first. With sizes 10, 10, 50, 50, no gaps or margins and room for 60, two fit at first,
    // but the run 50, 50 needs 100, so the count drops to 1.
    if (dim.SizeKind() == kTableSizeEachLargest) {
        const auto tooWide = [&](int32_t run) {
            for (int32_t first = 0; first < n; first += run) {
                const int32_t last = std::min(first + run, n) - 1;
                if (pairs[last].end - pairs[first].start > c) return true;
            }
            return false;
        };
        while (d > 1 && tooWide(d))
            --d;
    }
    delete[] pairs;
    return std::max(d, 1);
}

int32_t TTableLayouter::CalcColumnMaxFit(TLayoutPB* pb, int fillOrder) {
    return MaxFit(false, pb, fillOrder);
}

int32_t TTableLayouter::CalcRowMaxFit(TLayoutPB* pb, int fillOrder) {
    return MaxFit(true, pb, fillOrder);
}

// Settles the counts for `cells` sub-views and rebuilds both track arrays. On failure the counts
// are 0 and the old arrays are left alone, so callers must not index the tracks.
bool TTableLayouter::CalcSizes(TLayoutPB* pb, int32_t cells) {
    params = pb;
    const auto fail = [&] {
        columnCount = rowCount = 0;
        return false;
    };
    // 0 means that consecutive views run along a row, 1 that they run down a column.
    order = spec->columns.FillOrder() ? 1 : spec->rows.FillOrder() ? 0 : 2;
    const auto countOf = [&](const TTableDimension& dim, bool heights, int32_t* out) {
        switch (dim.CountMode()) {
        case kTableCountFixed:
            *out = dim.fixedCount;
            return dim.fixedCount >= 1;
        case kTableCountFit:
            *out = MaxFit(heights, pb, order);
            return true;
        default:
            *out = 0;
            return true;
        }
    };
    int32_t cols = 0, rws = 0;
    if (!countOf(spec->columns, false, &cols) || !countOf(spec->rows, true, &rws)) return fail();
    if (cols < 1 && rws < 1) return fail();
    if (cols > 0 && rws > 0) {
        // Ratios of the room per row and per column: the grid changes faster along the axis
        // that has less room per line.
        const int64_t perRow = std::max<int64_t>(pb->desired.y / rws, kTableUnit);
        const int64_t perColumn = std::max<int64_t>(pb->desired.x / cols, kTableUnit);
        const int64_t smaller = std::min(perRow, perColumn);
        const int64_t hr = std::max<int64_t>(perRow / smaller, 1);
        const int64_t wr = std::max<int64_t>(perColumn / smaller, 1);
        // k only matters where k / hr or k / wr changes, so it jumps from one such step to the
        // next.
        const auto nextK = [&](int64_t k) {
            return std::min((k / hr + 1) * hr, (k / wr + 1) * wr);
        };
        // Too few cells: the grid grows until all views fit. With room of 400 by 100, a 2 by 2
        // grid and 10 views, hr is 1 and wr is 4, so rows are added at each step and the result is
        // 5 rows of 2 columns.
        if (int64_t{cols} * (rws - 1) < cells && int64_t{cols} * rws < cells) {
            int64_t r = rws, c = cols;
            for (int64_t k = nextK(0);
                 r * c < cells && r <= kTableLargestCount && c <= kTableLargestCount;
                 k = nextK(k)) {
                r = rws + k / hr;
                if (r * c < cells) c = cols + k / wr;
            }
            // A runaway count is capped just above the limit, so it survives the narrowing and is
            // still refused by the range check further down.
            rws = static_cast<int32_t>(std::min<int64_t>(r, kTableLargestCount + 1));
            cols = static_cast<int32_t>(std::min<int64_t>(c, kTableLargestCount + 1));
        } else if (int64_t{cols} * (rws - 1) >= cells) {
            int64_t r = rws, c = cols;
            for (int64_t k = nextK(0); r >= 1 && c >= 1 && c * (r - 1) >= cells; k = nextK(k)) {
                r = rws - k / hr;
                if (r * (c - 1) >= cells) c = cols - k / wr;
            }
            rws = static_cast<int32_t>(r);
            cols = static_cast<int32_t>(c);
        }
    }
    // An axis without a count of its own follows from the other: 7 views in 3 columns need 3 rows.
    if (cols < 1 && rws >= 1) cols = CeilDiv(cells, rws);
    if (rws < 1 && cols >= 1) rws = CeilDiv(cells, cols);
    // Drops lines that the views do not need, except on an axis whose count is fixed. For 9 views,
    // 3 rows of 4 columns become 3 rows of 3.
    const auto trimRows = [&] {
        if (spec->rows.CountMode() == kTableCountFixed) return;
        while (rws > 1 && int64_t{cols} * (rws - 1) >= cells)
            --rws;
    };
    const auto trimColumns = [&] {
        if (spec->columns.CountMode() == kTableCountFixed) return;
        while (cols > 1 && int64_t{rws} * (cols - 1) >= cells)
            --cols;
    };
    if (order == 0) {
        trimColumns();
        trimRows();
    } else {
        trimRows();
        trimColumns();
    }
    if (cols < 1 || rws < 1 || cols > kTableLargestCount || rws > kTableLargestCount) return fail();
    columnCount = static_cast<int16_t>(cols);
    rowCount = static_cast<int16_t>(rws);
    // The pointers are cleared before CalcCoords allocates, so an exception there cannot leave the
    // destructor a deleted array.
    delete[] columns;
    columns = nullptr;
    delete[] rows;
    rows = nullptr;
    columns = CalcCoords(false, spec->columns, columnCount, rowCount, order == 0);
    rows = CalcCoords(true, spec->rows, rowCount, columnCount, order == 1);
    // Measuring may have moved the cursor, so it is rewound for whoever walks the views next.
    Reset();
    return true;
}

// The block is both input and output: desired receives the table's size, and a free kind may turn
// into a preferred one. Without sub-views, or when CalcSizes fails, no room is spread.
void TTableLayouter::DoInternalLayouting(TLayoutPB* pb) {
    params = pb;
    const int32_t n = LayoutObjCount();
    if (n < 1) return;
    if (pb->kindX == kLayoutPBPreferred && pb->desired.x <= 0) widthOpen = true;
    if (pb->kindY == kLayoutPBPreferred && pb->desired.y <= 0) heightOpen = true;
    if (!CalcSizes(pb, n)) return;
    bool again = false;
    const auto open = [&](bool heights) {
        const TTableDimension& dim = heights ? spec->rows : spec->columns;
        const TCoordPair* pairs = heights ? rows : columns;
        const int32_t count = heights ? rowCount : columnCount;
        uint8_t& kind = heights ? pb->kindY : pb->kindX;
        Fixed& desired = heights ? pb->desired.y : pb->desired.x;
        const Fixed max = heights ? pb->max.y : pb->max.x;
        bool& isOpen = heights ? heightOpen : widthOpen;
        const Fixed natural = pairs[count - 1].end + dim.trailingMargin;
        const Fixed usable = kind != kLayoutPBFree ? desired : max;
        // The isOpen test limits this to one change per axis, since measuring an already open axis
        // again would ask the views the same question.
        if (natural > usable && !isOpen) {
            isOpen = true;
            if (kind == kLayoutPBFree) {
                desired = max;
                kind = kLayoutPBPreferred;
            }
            again = true;
        }
    };
    open(false);
    open(true);
    // Opening one axis can change the sizes and counts on both, so everything is calculated anew,
    // and before any room is spread because CalcSizes replaces the arrays.
    if (again && !CalcSizes(pb, n)) return;
    const auto spread = [&](bool heights) {
        TCoordPair* pairs = heights ? rows : columns;
        const int32_t count = heights ? rowCount : columnCount;
        const TTableDimension& dim = heights ? spec->rows : spec->columns;
        const uint8_t kind = heights ? pb->kindY : pb->kindX;
        Fixed& desired = heights ? pb->desired.y : pb->desired.x;
        if (kind == kLayoutPBFree) {
            // A free axis is filled up to its minimum but never cut to it: with a minimum of 200,
            // a natural size of 120 becomes 200 and one of 250 stays.
            desired = heights ? pb->min.y : pb->min.x;
            AddGapAndExtra(pairs, count, dim, &desired, kLayoutPBPreferred);
        } else {
            AddGapAndExtra(pairs, count, dim, &desired, kind);
        }
    };
    spread(false);
    spread(true);
}

// Works on the view at the cursor, so the caller must keep the cursor and the cell in step.
void TTableLayouter::PlaceView(const TCoordPair& column, const TCoordPair& row) {
    TLayoutPB block;
    PrepareSubParams(&block);
    DesiredSize(&block);
    Fixed w = block.desired.x, h = block.desired.y;
    const Fixed cellWidth = column.end - column.start;
    const Fixed cellHeight = row.end - row.start;
    if ((w > cellWidth && spec->columns.ShrinkToCell()) ||
        (w < cellWidth && spec->columns.GrowToCell()))
        w = cellWidth;
    if ((h > cellHeight && spec->rows.ShrinkToCell()) ||
        (h < cellHeight && spec->rows.GrowToCell()))
        h = cellHeight;
    const auto place = [&](const TCoordPair& cell, Fixed size, uint8_t align) {
        switch (align) {
        case 1: {
            // A view of 40 in a cell of 100 starts 30 in. One larger than its cell gets a negative
            // offset and sticks out on both sides. Only the start is rounded, so the size is kept.
            Fixed at = cell.start + (cell.end - cell.start - size) / 2;
            if (wholeUnits) at = WholeUnit(at);
            return at;
        }
        case 2:
            return cell.end - size;
        default: // start; alignment 3 places at the start too
            return cell.start;
        }
    };
    const Fixed x = place(column, w, spec->columns.CellAlignment());
    const Fixed y = place(row, h, spec->rows.CellAlignment());
    Resize(x, y, x + w, y + h);
}
