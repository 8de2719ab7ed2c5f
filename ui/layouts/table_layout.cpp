/*
 * Lays sub-views out in a table whose track counts and sizes follow two dimension records, one per
 * axis. Measure and Arrange both go through Pass, which collects a cell for each sub-view that
 * takes part and hands the cells to a TTablePass. There Run settles the counts, assigns cells to
 * tracks, sizes the tracks and spreads the spare room; Place then turns tracks into frames, for
 * Arrange only. Tracks, counts and the choice between minimal and preferred sizes live in the pass
 * object, so nothing measured here is carried from one call to the next.
 */
#include "ui/layouts/table_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/templates/constructor_service.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TClass CTableLayout::sClass(kCTableLayoutClassTag, kCLayoutClassTag, 0,
                            &CTableLayout::RegisterClass);

namespace {

using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

constexpr uint32_t kElemTableOwner = 0x3C037;
constexpr uint32_t kElemTableResSpec = 0x6D81A;
constexpr uint32_t kTypeTableResSpecPtr = 0x1F7050;
constexpr uint16_t kTableParamOptional = 0x02;
// 1.0 in 16.16, the scale used when no constructor context supplies one.
constexpr int32_t kTableUnit = 0x10000;
// The options byte: reverse, shrink to the cell, grow to the cell, fill this axis first.
constexpr uint8_t kTableOptionReverse = 0x01;
constexpr uint8_t kTableOptionShrink = 0x02;
constexpr uint8_t kTableOptionGrow = 0x04;
constexpr uint8_t kTableOptionFillFirst = 0x08;
// Orders of a pass: row by row, column by column, everything in the first cell.
constexpr int kTableRowsFirst = 0;
constexpr int kTableColumnsFirst = 1;
constexpr int kTableFirstCell = 2;

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, whereas std::round would give
// -3. Edges therefore round the same way wherever the table lies.
float TableRound(float v) {
    return std::floor(v + 0.5f);
}

int32_t TableLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

// One dimension record from its 28 stored bytes (little-endian).
TTableDimension DimensionOf(const uint8_t* p) {
    // Multi-byte fields are put together byte by byte, so neither the alignment of the buffer nor
    // the byte order of the host matters. The caller must provide all 28 bytes; nothing is checked
    // here.
    TTableDimension d;
    d.modes = p[0];
    d.options = p[1];
    d.countMode = p[2];
    d.unused3 = p[3];
    // The cast to 16 bits restores the sign of a stored negative count, which Counts then refuses
    // for a fixed axis.
    d.fixedCount = static_cast<int16_t>(p[4] | (p[5] << 8));
    d.sizeKind = p[6];
    d.unused7 = p[7];
    d.fixedSize = TableLE32(p + 8);
    d.gap = TableLE32(p + 12);
    d.unused16 = TableLE32(p + 16);
    d.leadingMargin = TableLE32(p + 20);
    d.trailingMargin = TableLE32(p + 24);
    return d;
}

float F(Fixed v) {
    return static_cast<float>(v) / 65536.0f;
}

CObject* MakeTableLayoutFromSpec(uintptr_t owner, uintptr_t spec) {
    return new CTableLayout(reinterpret_cast<const CObject*>(owner),
                            reinterpret_cast<const TResSpec*>(spec));
}

// Arguments arrive widened to uintptr_t, so the counts are cut to a byte and read as signed again:
// 0xFF becomes -1, which the constructor takes as "as many as fit".
CObject* MakeTableLayout(uintptr_t owner, uintptr_t spec, uintptr_t columns, uintptr_t rows,
                         uintptr_t mask, uintptr_t record, uintptr_t context) {
    auto* layout = new CTableLayout(
        reinterpret_cast<const CObject*>(owner), reinterpret_cast<const TResSpec*>(spec),
        static_cast<int8_t>(columns & 0xFF), static_cast<int8_t>(rows & 0xFF),
        static_cast<uint16_t>(mask & 0xFFFF), reinterpret_cast<TRecord*>(record),
        reinterpret_cast<Sorvex::IConstructor*>(context));
    // Made by a template, the layout arranges the view the template made before it.
    CObject* parent = const_cast<CObject*>(reinterpret_cast<const CObject*>(owner));
    if (context && parent && parent->IsA(kCViewClassTag))
        static_cast<CView*>(parent)->SetLayout(layout);
    return layout;
}

// One row or column of a pass.
struct TTrack {
    float above = 0, below = 0; // extents about the baseline
    float size = 0;
    float start = 0, end = 0;
};

// One sub-view of a pass: its element and what it answered.
struct TCell {
    Sorvex::ILayoutInfo* info = nullptr; // counted
    TLayoutPoint desired{0, 0}, preferred{0, 0};
    float baseline = 0;
    bool hasBaseline = false;
    // Both are set together by Assign. A cell with -1 adds nothing to the track sizes and gets no
    // frame.
    int32_t column = -1, row = -1; // -1: no cell
    float Size(int axis, bool pref) const {
        const TLayoutPoint& p = pref ? preferred : desired;
        return axis ? p.y : p.x;
    }
};

class TTablePass {
public:
    TTablePass(const TTableLayoutSpec& spec, std::vector<TCell>& cells, bool preferred)
        : spec(spec), cells(cells), n(static_cast<int32_t>(cells.size())) {
        // Kept per axis, because Run may turn one axis to the preferred sizes while the other
        // stays with the minimal ones.
        pref[0] = pref[1] = preferred;
    }
    // Must return true before Size or Place is used: after a false the track lists may be empty,
    // and Size reads their last element.
    bool Run(int8_t kindX, float valueX, int8_t kindY, float valueY);
    void Place();
    TLayoutPoint Size() const {
        // Track positions already include the leading margin but not the trailing one, so it is
        // added here.
        return {tracks[0].back().end + F(spec.columns.trailingMargin),
                tracks[1].back().end + F(spec.rows.trailingMargin)};
    }

private:
    const TTableDimension& Dim(int axis) const { return axis ? spec.rows : spec.columns; }
    // Baselines count on the vertical axis alone; a baseline alignment set for the columns has no
    // effect on the track sizes.
    bool Baseline(int axis) const {
        return axis == 1 && Dim(1).CellAlignment() == kTableCellBaseline;
    }
    // Tracks of an axis for `count` tracks, each cell in the track `trackOf` gives it.
    std::vector<TTrack> Tracks(int axis, int32_t count, const std::vector<int32_t>& trackOf) const;
    int32_t Fit(int axis, float value) const;
    bool Counts(float valueX, float valueY);
    void Assign();
    void Spread(int axis, int8_t kind, float value);

    const TTableLayoutSpec& spec;
    std::vector<TCell>& cells;
    int32_t n;
    bool pref[2];
    int order = kTableFirstCell;
    int32_t counts[2] = {0, 0};
    std::vector<TTrack> tracks[2];
};

// Sizes and positions the tracks of one axis. Each cell is folded into its own track and into
// `all`, the largest over the whole axis; the size mode then decides which of the two, or a fixed
// size, a track keeps. With a leading margin of 10, a gap of 5 and widths of 40 and 60, the tracks
// run from 10 to 50 and from 55 to 115.
std::vector<TTrack> TTablePass::Tracks(int axis, int32_t count,
                                       const std::vector<int32_t>& trackOf) const {
    const TTableDimension& d = Dim(axis);
    // At least one track is made even for a count of 0, so callers may use back() on the result.
    std::vector<TTrack> list(static_cast<size_t>(std::max(count, 1)));
    const uint8_t mode = d.SizeKind();
    const bool baseline = Baseline(axis);
    TTrack all;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t t = trackOf[static_cast<size_t>(i)];
        if (t < 0 || t >= count) continue;
        const TCell& c = cells[static_cast<size_t>(i)];
        const float size = c.Size(axis, pref[axis]);
        TTrack& own = list[static_cast<size_t>(t)];
        for (TTrack* into : {&own, &all}) {
            into->size = std::max(into->size, size);
            // The two extents are collected separately, as they can come from different cells.
            // Heights 16 and 22 with baselines 12 and 20 give 20 above and 4 below, so the row
            // needs 24, more than either cell alone.
            if (baseline && c.hasBaseline) {
                into->above = std::max(into->above, c.baseline);
                into->below = std::max(into->below, size - c.baseline);
            }
        }
    }
    for (TTrack& t : list) {
        if (mode == kTableSizeEachLargest) {
            if (!baseline) t.above = t.below = 0;
        } else if (mode == kTableSizeLargestCell) {
            t.size = all.size;
            t.above = baseline ? all.above : 0;
            t.below = baseline ? all.below : 0;
        } else if (mode == kTableSizeBaselineOnly) {
            // With the size at 0 the row is as high as the two baseline extents. Without baseline
            // alignment these are 0 too, and the track has no extent.
            t.size = 0;
            t.above = baseline ? all.above : 0;
            t.below = baseline ? all.below : 0;
        } else if (mode == kTableSizeFixed) {
            t.size = F(d.fixedSize);
            t.above = t.below = 0;
        } else {
            t.above = t.below = 0;
        }
    }
    float start = F(d.leadingMargin);
    for (TTrack& t : list) {
        t.start = start;
        // The larger of the two wins, so a row holds both the cells lined up by baseline and a
        // taller cell that has none.
        t.end = start + std::max(t.size, t.above + t.below);
        start = t.end + F(d.gap);
    }
    return list;
}

// Finds how many tracks of an axis fit into `value`, by lining all cells up in one row of tracks,
// one cell per track, and counting those that end before the trailing margin. The answer is at
// least 1, even when the first cell is already too long. Needs n of at least 1, which Run checks.
int32_t TTablePass::Fit(int axis, float value) const {
    const TTableDimension& d = Dim(axis);
    std::vector<int32_t> own(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        own[static_cast<size_t>(i)] = i;
    const std::vector<TTrack> t = Tracks(axis, n, own);
    const float trailing = F(d.trailingMargin);
    if (trailing + t.back().end <= value) return n;
    int32_t count = 0;
    while (count < n && t[static_cast<size_t>(count)].end <= value - trailing)
        ++count;
    if (d.SizeKind() == kTableSizeEachLargest) {
        // Tracks sized by their own cells depend on which cells share them, so the count taken
        // from the first cells may not suit later ones. Without gaps and margins, sizes 20, 20,
        // 20, 50, 60 in a room of 100 start with 3, but the second run needs 110; with 2 the runs
        // need 40, 70 and 60, and 2 is kept.
        const auto tooLong = [&](int32_t run) {
            for (int32_t first = 0; first < n; first += run) {
                const int32_t last = std::min(first + run, n) - 1;
                if (t[static_cast<size_t>(last)].end - t[static_cast<size_t>(first)].start > value)
                    return true;
            }
            return false;
        };
        while (count > 1 && tooLong(count))
            --count;
    }
    return std::max(count, 1);
}

// Settles both track counts, or returns false when a fixed count is below 1 or neither axis gives
// a count. While the counts are worked out, 0 marks a derived axis; when it returns true both are
// at least 1, which the divisions in Assign rely on.
bool TTablePass::Counts(float valueX, float valueY) {
    const float values[2] = {valueX, valueY};
    for (int axis = 0; axis < 2; ++axis) {
        const TTableDimension& d = Dim(axis);
        switch (d.CountMode()) {
        case kTableCountFixed:
            if (d.fixedCount < 1) return false;
            counts[axis] = d.fixedCount;
            break;
        case kTableCountFit:
            counts[axis] = Fit(axis, values[axis]);
            break;
        default:
            counts[axis] = 0;
            break;
        }
    }
    int32_t& C = counts[0];
    int32_t& R = counts[1];
    // Balancing: a grid far larger or smaller than the cells need shrinks or grows in the
    // proportion of the room on each axis.
    const auto steps = [&](int32_t c, int32_t r, int32_t* kr, int32_t* kc) {
        // The axis with less room per track changes at every step, the other one once in several.
        // For 4 by 4 tracks in 400 by 100, a row has 25 and a column 100, so kr is 1 and kc is 4.
        // The lower limit of 1 keeps the divisor above zero when there is little or no room.
        const float h = std::max(valueY / static_cast<float>(r), 1.0f);
        const float w = std::max(valueX / static_cast<float>(c), 1.0f);
        const float unit = std::min(h, w);
        *kr = std::max(1, static_cast<int32_t>(h / unit));
        *kc = std::max(1, static_cast<int32_t>(w / unit));
    };
    // Taken when at least one whole row is superfluous, for fixed counts as well as fitted ones; a
    // derived axis is still 0 and skips both branches. Five cells in 4 by 4 tracks over 400 by 100
    // lose a row at each of two steps and end with 4 columns and 2 rows, since a single row would
    // hold only 4.
    if (C >= 1 && R >= 2 && int64_t{C} * (R - 1) >= n) {
        int32_t kr, kc;
        steps(C, R, &kr, &kc);
        int32_t r = R, c = C;
        const int32_t bound = R * kr + C * kc + 2;
        for (int32_t k = 1; k < bound; ++k) {
            r = std::max(1, R - k / kr);
            if (int64_t{c - 1} * r >= n) c = std::max(1, C - k / kc);
            if (int64_t{r - 1} * c < n) break;
        }
        R = r;
        C = c;
    } else if (R > 0 && C > 0 && int64_t{R} * C < n) {
        int32_t kr, kc;
        steps(C, R, &kr, &kc);
        int32_t r = R, c = C;
        const int32_t bound = (n + 1) * (kr + kc) + 2;
        // Rows grow first in a step, and columns follow only if cells are still left over. Ten
        // cells in 2 by 2 tracks with equal room go to 3 by 3, which holds 9, then to 4 rows and 3
        // columns. The bound leaves enough steps for the rows alone to reach n.
        for (int32_t k = 1; k < bound; ++k) {
            r = R + k / kr;
            if (int64_t{r} * c < n) c = C + k / kc;
            if (int64_t{r} * c >= n) break;
        }
        R = r;
        C = c;
    }
    if (C < 1 && R < 1) return false;
    // Division rounded up, so a last partly filled track is counted: 7 cells in 3 rows need 3
    // columns.
    if (C < 1)
        C = (n + R - 1) / R;
    else if (R < 1)
        R = (n + C - 1) / C;
    // An axis whose count is derived drops the tracks that would stay empty.
    const bool rowsFirst = order == kTableColumnsFirst || order == kTableFirstCell;
    for (int axis : {rowsFirst ? 1 : 0, rowsFirst ? 0 : 1}) {
        if (Dim(axis).CountMode() != kTableCountDerived) continue;
        int32_t& count = counts[axis];
        const int32_t other = counts[1 - axis];
        while (count > 1 && int64_t{other} * (count - 1) >= n)
            --count;
    }
    return true;
}

// Gives each cell its track on both axes from its index alone. Row by row with 3 columns, cell 4
// lands in column 1 of row 1. Needs the counts from Counts.
void TTablePass::Assign() {
    const int32_t C = counts[0], R = counts[1];
    for (int32_t i = 0; i < n; ++i) {
        TCell& c = cells[static_cast<size_t>(i)];
        int32_t column = 0, row = 0;
        if (order == kTableRowsFirst) {
            column = i % C;
            row = i / C;
        } else if (order == kTableColumnsFirst) {
            row = i % R;
            column = i / R;
        } else if (i > 0) {
            column = row = -1; // one element per cell: only the first has the first cell
        }
        // Cells beyond the grid are dropped before the mirroring below, which leaves -1 alone.
        // Mirrored, column 0 of 3 becomes column 2.
        if (row >= R || column >= C) column = row = -1;
        if (column >= 0 && (spec.columns.options & kTableOptionReverse)) column = C - 1 - column;
        if (row >= 0 && (spec.rows.options & kTableOptionReverse)) row = R - 1 - row;
        c.column = column;
        c.row = row;
    }
}

// Fits the tracks to the room of the request. The target depends on the kind of constraint, and an
// unconstrained axis keeps its length. The difference may be negative, in which case the same
// modes take length away instead of adding it. Dim's extra mode decides whether tracks, gaps or
// the whole table take it: a room of 30 over three tracks gives each track 10, or each of the two
// gaps 15.
void TTablePass::Spread(int axis, int8_t kind, float value) {
    std::vector<TTrack>& list = tracks[axis];
    const TTableDimension& d = Dim(axis);
    const float available = value - F(d.trailingMargin);
    const float last = list.back().end;
    float target = last;
    if (kind == Sorvex::kLayoutExactly)
        target = available;
    else if (kind == Sorvex::kLayoutAtMost)
        target = std::min(last, available);
    else if (kind == kLayoutPreferredConstraint || kind == Sorvex::kLayoutAtLeast)
        target = std::max(last, available);
    const float room = target - last;
    if (room == 0) return;
    const size_t count = list.size();
    std::vector<float> grow(count, 0), gapGrow(count, 0);
    float shift = 0;
    const uint8_t mode = d.ExtraMode();
    const uint8_t align = d.TableAlignment();
    switch (mode) {
    case kTableMoveWhole:
        shift = align == 1 ? room / 2 : align == 2 ? room : 0;
        break;
    case kTableGrowFirst:
        grow[0] = room;
        break;
    case kTableOpenAfterFirst:
        // A single track has no gap to open; the line after the loop then moves its end to the
        // target instead.
        if (count > 1) gapGrow[0] = room;
        break;
    case kTableGrowLast:
        grow[count - 1] = room;
        break;
    case kTableMoveLast:
        if (count > 1) gapGrow[count - 2] = room;
        break;
    case kTableGrowEach:
        for (float& g : grow)
            g = room / static_cast<float>(count);
        break;
    case kTableGrowGaps:
        if (count == 1)
            grow[0] = room;
        else
            for (size_t i = 0; i + 1 < count; ++i)
                gapGrow[i] = room / static_cast<float>(count - 1);
        break;
    default:
        grow[count - 1] = room;
        break;
    }
    for (size_t i = 0; i < count; ++i) {
        TTrack& t = list[i];
        // `shift` gathers the unrounded growth of all tracks before this one, and only the final
        // positions are rounded, so rounding errors do not add up along the axis.
        t.start = TableRound(t.start + shift);
        shift += grow[i];
        t.end = TableRound(t.end + shift);
        shift += gapGrow[i];
    }
    // Puts the last edge exactly on the target whatever the rounding did. A table moved as a whole
    // to the start or the middle is left out, because the rest of the room has to stay behind it.
    if (!(mode == kTableMoveWhole && align != 2)) list.back().end = target;
}

// Runs the whole pass up to the final tracks. The axis filled first decides the order of the
// cells, the columns winning if both ask for it; if neither does, just the first cell is placed.
bool TTablePass::Run(int8_t kindX, float valueX, int8_t kindY, float valueY) {
    if (n < 1) return false;
    if (spec.columns.options & kTableOptionFillFirst)
        order = kTableColumnsFirst;
    else if (spec.rows.options & kTableOptionFillFirst)
        order = kTableRowsFirst;
    else
        order = kTableFirstCell;
    const int8_t kinds[2] = {kindX, kindY};
    const float values[2] = {valueX, valueY};
    // Each repeat means that at least one axis went over to its preferred sizes, and none goes
    // back, so two switches are the most there can be and the third round settles. Counts and
    // tracks are made anew each time because both depend on the sizes in use.
    for (int round = 0; round < 3; ++round) {
        if (!Counts(valueX, valueY)) return false;
        Assign();
        for (int axis = 0; axis < 2; ++axis) {
            std::vector<int32_t> trackOf(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                const TCell& c = cells[static_cast<size_t>(i)];
                trackOf[static_cast<size_t>(i)] = axis ? c.row : c.column;
            }
            tracks[axis] = Tracks(axis, counts[axis], trackOf);
        }
        // An axis whose table does not fit the room it is offered measures the preferred
        // sizes instead.
        bool switched = false;
        for (int axis = 0; axis < 2; ++axis) {
            const int8_t k = kinds[axis];
            const bool bounded = k == Sorvex::kLayoutExactly || k == kLayoutPreferredConstraint ||
                                 k == Sorvex::kLayoutAtMost;
            if (bounded && !pref[axis] &&
                F(Dim(axis).trailingMargin) + tracks[axis].back().end > values[axis]) {
                pref[axis] = true;
                switched = true;
            }
        }
        if (!switched) break;
    }
    Spread(0, kindX, valueX);
    Spread(1, kindY, valueY);
    return true;
}

// Sends each placed cell its frame, inside the tracks Run has made. Growing and shrinking to the
// cell come before the alignment, since a sub-view that fills its cell has no room left to be
// aligned in.
void TTablePass::Place() {
    for (TCell& c : cells) {
        if (c.column < 0 || c.row < 0) continue;
        const TTrack& col = tracks[0][static_cast<size_t>(c.column)];
        const TTrack& row = tracks[1][static_cast<size_t>(c.row)];
        float size[2] = {c.Size(0, pref[0]), c.Size(1, pref[1])};
        const float cell[2] = {col.end - col.start, row.end - row.start};
        for (int axis = 0; axis < 2; ++axis) {
            const uint8_t options = Dim(axis).options;
            if (size[axis] < cell[axis] && (options & kTableOptionGrow)) size[axis] = cell[axis];
            if (size[axis] > cell[axis] && (options & kTableOptionShrink)) size[axis] = cell[axis];
        }
        float left = col.start;
        switch (spec.columns.CellAlignment()) {
        case 1:
            left = TableRound(col.start + (cell[0] - size[0]) / 2);
            break;
        case 2:
            left = col.end - size[0];
            break;
        default:
            break;
        }
        float top = row.start;
        const uint8_t v = spec.rows.CellAlignment();
        if (v == 2) {
            // A cell without a baseline falls back to the middle when the rows align by baseline.
            top = row.end - size[1];
        } else if (v == 1 || (v == kTableCellBaseline && !c.hasBaseline)) {
            top = TableRound(row.start + (cell[1] - size[1]) / 2);
        } else if (v == kTableCellBaseline) {
            // The block of both extents is centred in the row, and every baseline is put on the
            // same rounded line. In a row from 0 to 30 with 20 above and 4 below the line is at
            // 23, so baselines of 20 and 12 give tops of 3 and 11.
            top = TableRound(row.start + (cell[1] + row.above - row.below) / 2) - c.baseline;
        }
        c.info->SetNewFrame(TLayoutFrame{left, top, left + size[0], top + size[1]});
    }
}

} // namespace

// ---- construction ----

void CTableLayout::RegisterClass() {
    if (!gConstructorList) return;
    // For both makers the parameters are added in the order in which the maker function takes
    // them; keep the two in step when one changes.
    const int32_t plain = RegisterMaker(kTableLayoutSpecConstructorTag, &MakeTableLayoutFromSpec);
    gConstructorList->AddParameter(plain, kElemTableOwner, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(plain, kElemTableResSpec, kTypeTableResSpecPtr,
                                   kTableParamOptional, sizeof(void*), 0);
    const int32_t full = RegisterMaker(kCTableLayoutClassTag, &MakeTableLayout);
    gConstructorList->AddParameter(full, kElemTableOwner, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(full, kElemTableResSpec, kTypeTableResSpecPtr,
                                   kTableParamOptional, sizeof(void*), 0);
    gConstructorList->AddParameter(full, kElemTableColumns, kTypeInt8, 0, 1, 0);
    gConstructorList->AddParameter(full, kElemTableRows, kTypeInt8, 0, 1, 0);
    gConstructorList->AddParameter(full, kElemTableMask, kTypeUInt16, 0, 2, 0);
    gConstructorList->AddParameter(full, kElemConstructMessage, kTypeMessagePtr,
                                   kTableParamOptional, 0, 0);
    gConstructorList->AddParameter(full, kElemConstructor, kTypeConstructorPtr, kTableParamOptional,
                                   0, 0);
}

TTableLayoutSpec CTableLayout::DefaultSpec() {
    // All fields left out below stay 0, so the default table has no gaps or margins. It takes as
    // many columns as fit and derives the rows from them.
    TTableLayoutSpec s{};
    s.columns.countMode = kTableCountFit;
    s.columns.sizeKind = kTableSizeEachLargest;
    s.rows.modes = 0x40;   // sub-views centred in their rows
    s.rows.options = 0x08; // rows filled first
    s.rows.countMode = kTableCountDerived;
    s.rows.sizeKind = kTableSizeEachLargest;
    return s;
}

CTableLayout::CTableLayout(const CObject* owner, const TTableLayoutSpec* given)
    : CAggregatedLayout(owner), spec(given ? *given : DefaultSpec()) {}

// Starts from the defaults and replaces both axes together. A null specification, an empty item or
// one that is too short leaves the defaults whole, so a half-read spec cannot arise.
CTableLayout::CTableLayout(const CObject* owner, const TResSpec* resSpec)
    : CAggregatedLayout(owner), spec(DefaultSpec()) {
    if (!resSpec) return;
    RItem item;
    item.New(kResTypeTableLayout, *resSpec);
    if (item.IsEmpty()) return;
    const std::vector<uint8_t> bytes = ItemBytes(item);
    if (static_cast<int32_t>(bytes.size()) < kTableLayoutSpecSize) return;
    spec.columns = DimensionOf(bytes.data());
    spec.rows = DimensionOf(bytes.data() + kTableLayoutSpecSize / 2);
}

// Reads the resource or the defaults first, then overrides the counts in any case and the other
// fields where the mask has their bit.
CTableLayout::CTableLayout(const CObject* owner, const TResSpec* resSpec, int8_t columns,
                           int8_t rows, uint16_t mask, TRecord* record,
                           Sorvex::IConstructor* context)
    : CTableLayout(owner, resSpec) {
    for (const auto& [value, d] : {std::pair<int8_t, TTableDimension*>{columns, &spec.columns},
                                   std::pair<int8_t, TTableDimension*>{rows, &spec.rows}}) {
        // Only the low three bits hold the count mode; the rest of the byte is kept. 3 means three
        // tracks, 0 derives the count from the other axis, and a negative value takes as many as
        // fit.
        d->countMode = static_cast<uint8_t>(d->countMode & ~0x07);
        if (value >= 1) {
            d->countMode |= kTableCountFixed;
            d->fixedCount = value;
        } else if (value == 0) {
            d->countMode |= kTableCountDerived;
        } else {
            d->countMode |= kTableCountFit;
            d->fixedCount = 0;
        }
    }
    const int32_t scale[2] = {context ? context->ScaleX() : kTableUnit,
                              context ? context->ScaleY() : kTableUnit};
    const auto element = [&](uint32_t tag, uint32_t type) {
        TempRef<TValue> v(record ? record->LookupElement(tag, type) : nullptr);
        // A missing record or element reads as 0, and where the mask bit is set that 0 replaces
        // the value from the resource.
        return v ? v->GetInt32() : 0;
    };
    const auto scaled = [](int32_t v, int32_t factor) {
        // A whole number times a 16.16 factor is 16.16 again, here rounded to whole units: 5 at a
        // scale of 1.5 is 7.5 and becomes 8.0. The product is 64 bits wide so that it cannot
        // overflow.
        return static_cast<Fixed>((int64_t{v} * factor + 0x8000) & ~int64_t{0xFFFF});
    };
    // Per axis: flags, cell alignment, table alignment, distribution, track size, gap and the
    // two margins, at bits 0 to 7 of the mask for the columns and 8 to 15 for the rows.
    static const uint32_t kTags[2][8] = {
        {0x7F027, 0x7F03A, 0x7F05A, 0x7F07A, 0x7F09A, 0x7F0BA, 0x7F0DA, 0x7F0FA},
        {0x7F037, 0x7F13A, 0x7F15A, 0x7F17A, 0x7F19A, 0x7F1BA, 0x7F1DA, 0x7F1FA}};
    for (int axis = 0; axis < 2; ++axis) {
        TTableDimension& d = axis ? spec.rows : spec.columns;
        const uint32_t* tag = kTags[axis];
        const int shift = axis * 8;
        const auto has = [&](int bit) { return (mask >> (shift + bit)) & 1; };
        if (has(0)) d.options = static_cast<uint8_t>(element(tag[0], kTypeUInt16) & 0xFF);
        const auto setBits = [&](int bit, int at, uint8_t width) {
            if (!has(bit)) return;
            // The value is cut to its own field so that it cannot spill into its neighbours in the
            // byte: -1 as cell alignment sets bits 6 and 7 and nothing else.
            const uint8_t field = static_cast<uint8_t>(((1 << width) - 1) << at);
            d.modes = static_cast<uint8_t>((d.modes & ~field) |
                                           ((element(tag[bit], kTypeInt8) << at) & field));
        };
        setBits(1, 6, 2);
        setBits(2, 4, 2);
        setBits(3, 0, 4);
        if (has(4)) {
            const int32_t v = element(tag[4], kTypeInt16);
            // Stands for the negative values other than -1, which the branches below do not catch.
            uint8_t kind = kTableSizeBaselineOnly;
            if (v >= 1) {
                kind = kTableSizeFixed;
                d.fixedSize = scaled(v, scale[axis]);
            } else if (v == -1) {
                kind = kTableSizeLargestCell;
            } else if (v == 0) {
                kind = kTableSizeEachLargest;
            }
            d.sizeKind = static_cast<uint8_t>((d.sizeKind & ~0x07) | kind);
        }
        if (has(5)) d.gap = scaled(element(tag[5], kTypeInt16), scale[axis]);
        if (has(6)) d.leadingMargin = scaled(element(tag[6], kTypeInt16), scale[axis]);
        if (has(7)) d.trailingMargin = scaled(element(tag[7], kTypeInt16), scale[axis]);
    }
}

// ---- measuring and placing ----

void CTableLayout::Measure(int8_t kindX, float valueX, int8_t kindY, float valueY, bool preferred,
                           Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) {
    TLayoutPoint size{0, 0};
    const bool done = Pass(kindX, valueX, kindY, valueY, preferred, session, false, &size);
    if (!results) return;
    if (!done) {
        results->SetMinimalSize(size);
        results->SetMaximalSize(size);
    } else if (preferred) {
        results->SetMaximalSize(size);
    } else {
        results->SetMinimalSize(size);
    }
}

void CTableLayout::Arrange(const TLayoutPoint& size, Sorvex::ILayoutSession* session) {
    TLayoutPoint answer{0, 0};
    // The size is now given, so both axes are exact and the answer is dropped. It starts from the
    // minimal sizes, but Run may still go over to the preferred ones.
    Pass(Sorvex::kLayoutExactly, size.x, Sorvex::kLayoutExactly, size.y, false, session, true,
         &answer);
}

// Collects the cells, runs the pass and, if `place` is set, sends out the frames. Returns false
// with a size of 0 by 0 when there is no container, no cell or no usable track count. A missing
// session throws before `size` is written.
bool CTableLayout::Pass(int8_t kindX, float valueX, int8_t kindY, float valueY, bool preferred,
                        Sorvex::ILayoutSession* session, bool place, TLayoutPoint* size) {
    if (!session) ThrowError(kStatusMissing);
    *size = {0, 0};
    CView* view = Container();
    if (!view) return false;
    std::vector<TCell> cells;
    // Gives back every collected info on each way out, exceptions included. It refers to the
    // vector itself, so it also covers cells added later.
    struct TRelease {
        std::vector<TCell>& cells;
        ~TRelease() {
            for (TCell& c : cells)
                if (c.info) c.info->Release();
        }
    } release{cells};
    TViewIterator* it = view->SubViews(0, nullptr);
    try {
        CView* sub = nullptr;
        while (it && it->PlusPlus(&sub)) {
            if (sub->IsHidden() || sub->IgnoreForLayout()) continue;
            Sorvex::ILayoutInfo* info = session->AcquireInfo(sub->UnknownInterface());
            if (!info) continue;
            cells.push_back({});
            TCell& c = cells.back();
            c.info = info;
            // Sub-views are asked for their sizes without constraints, so the room offered to the
            // table affects the tracks but not these answers.
            info->SetConstraints(Sorvex::kLayoutFree, 0, Sorvex::kLayoutFree, 0, 0);
            if (!info->GetMinimalSize(&c.desired)) c.desired = {0, 0};
            // A sub-view that gives no maximal size uses its minimal one for both, so switching an
            // axis to preferred sizes changes nothing for it.
            if (!info->GetMaximalSize(&c.preferred)) c.preferred = c.desired;
            c.hasBaseline = info->GetBaseline(&c.baseline);
        }
    } catch (...) {
        // The guard above covers the infos but not the iterator, which is released here before the
        // exception goes on.
        if (it) it->Release();
        throw;
    }
    if (it) it->Release();
    TTablePass pass(spec, cells, preferred);
    if (!pass.Run(kindX, valueX, kindY, valueY)) return false;
    *size = pass.Size();
    if (place) pass.Place();
    return true;
}
