/*
 * Arranges sub-views in a grid whose columns and rows take their sizes from what the views in them
 * need. The constructor builds the default entry and the list of entries per view; LayoutSelf runs
 * a TGridBagPass, which holds the whole state of one request and leaves the layout unchanged. A
 * pass collects the views, places them in cells, measures them, works out the minimum of each
 * column and row and shares out the room by weight. It then measures some views again for the
 * cells they got, and repeats minimums and sharing while an answer changes, up to a limit of
 * rounds. The views move last, and only outside a query.
 */
#include "ui/layouts/grid_bag_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/templates/constructor_service.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <climits>
#include <cstring>

TClass CGridBagLayout::sClass(kCGridBagLayoutClassTag, kCLayoutClassTag, 0,
                              &CGridBagLayout::RegisterClass);

namespace {

constexpr uint32_t kElemGridBagOwner = 0x3C037;
constexpr uint32_t kElemGridBagResSpec = 0x6D81A;
constexpr uint32_t kTypeResSpecPtr = 0x1F7050;
constexpr uint32_t kTypeHandedValue = 0x10; // the element itself, handed to the constructor
constexpr uint16_t kParamOptionalFlag = 0x02;
constexpr int32_t kUnit = 0x10000;
constexpr int32_t kHalfUnit = 0x8000;

// The arguments come in the order in which RegisterClass adds the parameters, each widened to a
// pointer-sized integer that is cut back here.
CObject* MakeGridBagLayout(uintptr_t owner, uintptr_t wrapCount, uintptr_t spec, uintptr_t mask,
                           uintptr_t data, uintptr_t defaults, uintptr_t context) {
    auto* layout = new CGridBagLayout(
        reinterpret_cast<const CObject*>(owner), static_cast<int8_t>(wrapCount & 0xFF),
        reinterpret_cast<const TResSpec*>(spec), static_cast<uint16_t>(mask & 0xFFFF),
        reinterpret_cast<const TValue*>(data), reinterpret_cast<TRecord*>(defaults),
        reinterpret_cast<Sorvex::IConstructor*>(context));
    // Made by a template, the layout arranges the view the template made before it.
    CObject* parent = const_cast<CObject*>(reinterpret_cast<const CObject*>(owner));
    // Without a context the layout is only returned, and no view is given it here.
    if (context && parent && parent->IsA(kCViewClassTag))
        static_cast<CView*>(parent)->SetLayout(layout);
    return layout;
}

// A missing record or element reads as 0.
int32_t ElementOf(TRecord* record, uint32_t tag, uint32_t type) {
    if (!record) return 0;
    TempRef<TValue> value(record->LookupElement(tag, type));
    return value ? value->GetInt32() : 0;
}

int32_t ScaledUnits(int32_t value, int32_t factor) {
    return static_cast<int32_t>((int64_t{factor} * value + kHalfUnit) >> 16);
}

// Reading byte by byte makes the result independent of the data's alignment and the machine's byte
// order.
uint16_t ReadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The view that the template made as object `number`, or null.
CView* TemplateView(Sorvex::IConstructorObjects* objects, int32_t number) {
    CObject* object = nullptr;
    if (!objects->GetObject(number, &object) || !object || !object->IsA(kCViewClassTag))
        return nullptr;
    // The cast relies on the class check above; an object of another class counts as no view.
    return static_cast<CView*>(object);
}

// One laid-out sub-view of a pass.
struct TWork {
    CView* view = nullptr;
    // Points into the layout's entries or at its default entry, so those must not change during
    // the pass.
    const TGridBagEntry* entry = nullptr;
    int32_t x = 0, y = 0, w = 1, h = 1;
    Fixed width = 0, height = 0; // desired
    // What the view's last Measure answered in its flags; Remeasure decides by it.
    uint8_t resultFlags = 0;
};

// Sums of a pass are kept wide: stored insets and paddings may add up beyond 16.16. What goes
// to a view or back to the caller is brought within 16.16.
using TWide = int64_t;
Fixed Narrow(TWide v) {
    // The limits are 32767 whole units either way, so a sum beyond them stops at the edge instead
    // of wrapping to the other sign.
    return static_cast<Fixed>(std::clamp<TWide>(v, -0x7FFF0000LL, 0x7FFF0000LL));
}

// The grid of one pass: per column and per row its minimum, extra and weight.
struct TAxis {
    // The size of a place is minimum + extra. Minimums fills the first and clears the second, and
    // Distribute sets the extra, which may be negative.
    std::vector<TWide> minimum, extra;
    std::vector<int32_t> weight;
    TWide total = 0;
    int32_t totalWeight = 0;
    // Where the first place begins: not 0 when a fixed size leaves room that no place took.
    TWide start = 0;
    void Size(int32_t n) {
        minimum.assign(static_cast<size_t>(n), 0);
        extra.assign(static_cast<size_t>(n), 0);
        weight.assign(static_cast<size_t>(n), 0);
    }
    // The range must lie within the axis; Place sees to that by growing the grid to the end of
    // each view's cells.
    TWide Span(int32_t from, int32_t count) const {
        TWide sum = 0;
        for (int32_t i = from; i < from + count; ++i)
            sum += minimum[static_cast<size_t>(i)] + extra[static_cast<size_t>(i)];
        return sum;
    }
};

// The spans and position a cell can hold within the 128 places of the grid.
int32_t Fit(int32_t span, int32_t at) {
    // At place 126 of 128 a span of 5 is cut to 2. The result is at least 1, so a view takes up at
    // least one cell.
    return std::clamp(span, 1, kGridBagMaxCells - std::clamp(at, 0, kGridBagMaxCells - 1));
}

// The steps build on each other's results in `work`, `columns` and `rows`, so they run in the
// order Run gives them. The object refers to the request and the layout without owning them.
class TGridBagPass {
public:
    TGridBagPass(CView* container, TLayoutPB* request, const CGridBagLayout& layout)
        : container(container), request(request), layout(layout) {}
    void Run();

private:
    void Collect();
    void Place();
    void Measure();
    void Minimums();
    void Distribute(TAxis& axis, uint8_t kind, Fixed target, Fixed min, Fixed* desired);
    bool Remeasure();
    void Arrange();
    // The span's width less the insets and padding. It can be negative once Distribute has shrunk
    // the columns below their minimums.
    TWide CellWidth(const TWork& r) const {
        const TGridBagEntry& e = *r.entry;
        return columns.Span(r.x, r.w) - TWide{e.leftInset + e.rightInset + e.padX} * kUnit;
    }
    TWide CellHeight(const TWork& r) const {
        const TGridBagEntry& e = *r.entry;
        return rows.Span(r.y, r.h) - TWide{e.topInset + e.bottomInset + e.padY} * kUnit;
    }

    CView* container;
    TLayoutPB* request;
    const CGridBagLayout& layout;
    std::vector<TWork> work;
    int32_t gridWidth = 0, gridHeight = 0;
    uint8_t resultFlags = 0;
    // Set when an axis is measured at the views' preferred size instead of with a free request.
    bool preferredX = false, preferredY = false;
    TAxis columns, rows;
};

void TGridBagPass::Collect() {
    // Caps the list at the count taken before the walk.
    const int32_t most = container->SubViewCount();
    TViewIterator* it = container->SubViews(0, nullptr);
    try {
        CView* sub = nullptr;
        while (it && it->PlusPlus(&sub) && static_cast<int32_t>(work.size()) < most) {
            if (sub->IsHidden() || sub->IgnoreForLayout()) continue;
            TWork r;
            r.view = sub;
            r.entry = &layout.DefaultEntry();
            // The first entry that names the view wins; a view named by none uses the default
            // entry.
            for (const TGridBagEntry& e : layout.Entries()) {
                if (e.view == sub) {
                    r.entry = &e;
                    break;
                }
            }
            work.push_back(r);
        }
    } catch (...) {
        // The iterator has to be released on this path too, before the exception goes on to the
        // caller.
        if (it) it->Release();
        throw;
    }
    if (it) it->Release();
}

// Gives each view its column, row and spans. The first pass counts open spans as 1 to find the
// grid's extent, and the second repeats the placement with that extent known. In a grid 4 wide, a
// view at column 1 with span 0 then gets 3 columns, and with span -1 it gets 2.
void TGridBagPass::Place() {
    const int32_t wrap = layout.WrapCount();
    for (int pass = 0; pass < 2; ++pass) {
        // Both tables start empty in each pass, so the second pass does not see the cells the
        // first one filled.
        int32_t rowEnd[kGridBagMaxCells] = {};    // per row: the first free column
        int32_t columnEnd[kGridBagMaxCells] = {}; // per column: the first free row
        // Where a view with neither row nor column goes next: along currentRow, down
        // currentColumn, or in row 0 when both are -1.
        int32_t currentRow = -1, currentColumn = -1;
        for (TWork& r : work) {
            const TGridBagEntry& e = *r.entry;
            int32_t x = e.column, y = e.row, w = e.columnSpan, h = e.rowSpan;
            const bool fullyRelative = x < 0 && y < 0;
            bool wrapped = false;
            // A span of 0 or less reaches to the end (or the last but one) of the grid found by
            // the first pass.
            const auto spanX = [&](int32_t at) {
                return pass == 0 ? (w <= 0 ? 1 : w)
                                 : (w <= 0 ? std::max(1, w + gridWidth - at) : w);
            };
            const auto spanY = [&](int32_t at) {
                return pass == 0 ? (h <= 0 ? 1 : h)
                                 : (h <= 0 ? std::max(1, h + gridHeight - at) : h);
            };
            if (fullyRelative) {
                if (currentRow >= 0)
                    y = currentRow;
                else if (currentColumn >= 0)
                    x = currentColumn;
                else
                    y = 0;
            }
            // Positions beyond the grid's last place (a full row) stay at its last place.
            y = std::min(y, kGridBagMaxCells - 1);
            if (x < 0) {
                const int32_t span = Fit(spanY(y), y);
                int32_t most = 0;
                // A view several rows high needs a column that is free in all of them, so the
                // furthest row end counts.
                for (int32_t i = y; i < y + span; ++i)
                    most = std::max(most, rowEnd[i]);
                x = most;
                // With a wrap count of 3, the fourth single-cell view finds column 3, goes to
                // column 0 instead, and its row of -1 makes the next step look for the first free
                // row there.
                if (fullyRelative && x >= wrap) {
                    wrapped = true;
                    x = 0;
                    y = -1;
                }
            }
            x = std::min(x, kGridBagMaxCells - 1);
            if (y < 0) {
                const int32_t span = Fit(spanX(x), x);
                int32_t most = 0;
                for (int32_t i = x; i < x + span; ++i)
                    most = std::max(most, columnEnd[i]);
                y = std::max(most, 0);
                // The views that follow continue in the new row rather than in row 0.
                if (wrapped) currentRow = y;
            }
            x = std::min(x, kGridBagMaxCells - 1);
            y = std::min(y, kGridBagMaxCells - 1);
            w = Fit(spanX(x), x);
            h = Fit(spanY(y), y);
            // The axes are sized from these, so every cell a view covers has a place in them.
            gridWidth = std::max(gridWidth, x + w);
            gridHeight = std::max(gridHeight, y + h);
            for (int32_t i = x; i < x + w; ++i)
                columnEnd[i] = y + h;
            for (int32_t i = y; i < y + h; ++i)
                rowEnd[i] = x + w;
            // A view open in both directions drops the current run first; the next test then
            // starts a column to its right.
            if (e.rowSpan == 0 && e.columnSpan == 0) currentRow = currentColumn = -1;
            // A row span of 0 sends the following relative views down the column after this one. A
            // column span of 0 ends the row, and they go on in the row below.
            if (e.rowSpan == 0 && currentRow < 0)
                currentColumn = x + w;
            else if (e.columnSpan == 0 && currentColumn < 0)
                currentRow = y + h;
            // Only the second pass has the final spans.
            if (pass == 1) {
                r.x = x;
                r.y = y;
                r.w = w;
                r.h = h;
            }
        }
    }
}

// Asks each view for its size as a query, so nothing moves yet.
void TGridBagPass::Measure() {
    for (TWork& r : work) {
        TLayoutPB ask;
        ask.query = 1;
        ask.kindX = preferredX ? kLayoutPBPreferred : kLayoutPBFree;
        ask.kindY = preferredY ? kLayoutPBPreferred : kLayoutPBFree;
        request->layouter->DesiredSize(r.view, &ask);
        // A side that follows its cell claims nothing of its own, so only its insets and padding
        // count towards the minimum.
        r.width = (r.entry->flags & kGridBagWidthFollowsCell) ? 0 : ask.desired.x;
        r.height = (r.entry->flags & kGridBagHeightFollowsCell) ? 0 : ask.desired.y;
        // Kept for each view for Remeasure, and gathered for the caller's request.
        r.resultFlags = ask.flags & kLayoutPBResultFlags;
        resultFlags |= r.resultFlags;
    }
}

// Shares `amount` over the places a..a+n-1 by their weights (the last place takes the rest).
void ShareByWeight(std::vector<TWide>& into, const std::vector<int32_t>& weight, int32_t a,
                   int32_t n, int64_t amount) {
    int64_t sum = 0;
    for (int32_t i = a; i < a + n; ++i)
        sum += weight[static_cast<size_t>(i)];
    for (int32_t i = a; sum > 0 && i < a + n - 1; ++i) {
        const int64_t w = weight[static_cast<size_t>(i)];
        // The share is taken from what is left and the weight that is left. For 10 over weights 3
        // and 1, the first place gets (10 / 4) * 3 = 6 and the last takes the remaining 4.
        const int64_t share = (amount / sum) * w;
        into[static_cast<size_t>(i)] += share;
        amount -= share;
        sum -= w;
    }
    // Nothing is lost to rounding, and with no weight at all the last place gets the whole amount.
    into[static_cast<size_t>(a + n - 1)] += amount;
}

// Raises the weights of a span until they add up to `wanted`, in the ratio they have, and never
// lowers them. Weights 100 and 50 with 300 wanted become 200 and 100.
void ShareWeight(std::vector<int32_t>& weight, int32_t a, int32_t n, int32_t wanted) {
    int64_t sum = 0;
    for (int32_t i = a; i < a + n; ++i)
        sum += weight[static_cast<size_t>(i)];
    int64_t diff = wanted - sum;
    if (diff <= 0) return;
    for (int32_t i = a; sum > 0 && i < a + n - 1; ++i) {
        const int64_t w = weight[static_cast<size_t>(i)];
        const int64_t share = diff * w / sum;
        weight[static_cast<size_t>(i)] += static_cast<int32_t>(share);
        diff -= share;
        sum -= w;
    }
    // With weights of 0 throughout, the last place gets the whole difference. For a single place
    // this amounts to the larger of the old and the wanted weight.
    weight[static_cast<size_t>(a + n - 1)] += static_cast<int32_t>(diff);
}

// Works out minimums, weights and totals afresh from the measured sizes. It clears the extras as
// well, so Distribute has to follow before the room is shared out again.
void TGridBagPass::Minimums() {
    columns.Size(gridWidth);
    rows.Size(gridHeight);
    // Spans in rising order, so that a spanning view shares out only what the narrower ones
    // did not already claim.
    for (int32_t s = 1; s != INT_MAX;) {
        // Collects the next larger span in use, across or down, so sizes that no view has are
        // skipped; when none is left, s becomes INT_MAX and the loop ends.
        int32_t next = INT_MAX;
        for (const TWork& r : work) {
            const TGridBagEntry& e = *r.entry;
            if (r.w == s) {
                // The weights come first, because the missing width is shared out by them.
                ShareWeight(columns.weight, r.x, r.w, e.weightX);
                int64_t have = 0;
                for (int32_t i = r.x; i < r.x + r.w; ++i)
                    have += columns.minimum[static_cast<size_t>(i)];
                // What the span still lacks: columns of 30 and 50 under a view that needs 100 are
                // short by 20, which equal weights split into 10 and 10.
                const int64_t need =
                    int64_t{e.leftInset + e.rightInset + e.padX} * kUnit + r.width - have;
                if (need > 0) ShareByWeight(columns.minimum, columns.weight, r.x, r.w, need);
            } else if (r.w > s && r.w < next) {
                next = r.w;
            }
            if (r.h == s) {
                ShareWeight(rows.weight, r.y, r.h, e.weightY);
                int64_t have = 0;
                for (int32_t i = r.y; i < r.y + r.h; ++i)
                    have += rows.minimum[static_cast<size_t>(i)];
                const int64_t need =
                    int64_t{e.topInset + e.bottomInset + e.padY} * kUnit + r.height - have;
                if (need > 0) ShareByWeight(rows.minimum, rows.weight, r.y, r.h, need);
            } else if (r.h > s && r.h < next) {
                next = r.h;
            }
        }
        s = next;
    }
    for (TAxis* axis : {&columns, &rows}) {
        axis->total = 0;
        axis->totalWeight = 0;
        for (size_t i = 0; i < axis->minimum.size(); ++i) {
            axis->total += axis->minimum[i];
            axis->totalWeight += axis->weight[i];
        }
    }
}

// Shares the difference between the target size and the axis's minimums over its places. It
// expects totals fresh from Minimums, because it changes axis.total itself.
void TGridBagPass::Distribute(TAxis& axis, uint8_t kind, Fixed offered, Fixed min, Fixed* desired) {
    TWide target = offered;
    // A free axis aims at the request's minimum and otherwise grows no further than its content.
    if (kind == kLayoutPBFree) {
        target = min;
        kind = kLayoutPBPreferred;
    }
    TWide extra = target - axis.total;
    // A preferred size too small for the content leaves the minimums alone; only a fixed size may
    // shrink them.
    if (extra < 0 && kind == kLayoutPBPreferred) extra = 0;
    *desired = Narrow(axis.total + extra);
    std::fill(axis.extra.begin(), axis.extra.end(), 0);
    const size_t n = axis.minimum.size();
    if (extra != 0 && axis.totalWeight > 0 && n > 0) {
        TWide total = axis.total;
        for (size_t i = 0; i < n; ++i) {
            // Shares are rounded to whole units and the last place takes the rest: 10 units over
            // three equal weights give 3, 3 and 4.
            TWide share = i + 1 < n ? ((extra / axis.totalWeight) * axis.weight[i] + kHalfUnit) &
                                          ~TWide{0xFFFF}
                                    : target - total;
            // A place shrinks to 0 at most; what it could not give up falls to the last place.
            if (axis.minimum[i] + share < 0) share = -axis.minimum[i];
            axis.extra[i] = share;
            total += share;
        }
        axis.total = total;
    }
    const TWide remains = target - axis.total;
    axis.start = 0;
    // Without weights nobody takes the room, so the grid is centred: 60 units of content in a
    // fixed 100 start at 20, and the total becomes 100.
    if (kind == kLayoutPBFixed) {
        axis.total += remains;
        axis.start = remains / 2;
    }
}

// Asks views again now that their cells are known, and returns false when an answer differs from
// the stored size. The minimums are then out of date, and Run starts another round.
bool TGridBagPass::Remeasure() {
    bool stable = true;
    for (TWork& r : work) {
        const TGridBagEntry& e = *r.entry;
        const uint8_t follows = e.flags & (kGridBagWidthFollowsCell | kGridBagHeightFollowsCell);
        // Left out are views whose answer lacked flag 0x10, and views that follow the cell both
        // ways, which have no size of their own to ask for.
        if (!(r.resultFlags & 0x10) ||
            follows == (kGridBagWidthFollowsCell | kGridBagHeightFollowsCell))
            continue;
        const Fixed cellW = Narrow(CellWidth(r)), cellH = Narrow(CellHeight(r));
        const bool fillX = e.flags & kGridBagFillX, fillY = e.flags & kGridBagFillY;
        TLayoutPB ask;
        ask.query = 1;
        // One side is given by the cell and the other is the question. If a filling view gets a
        // width of 120 and now answers a height of 36 where 18 was stored, the 36 is kept and the
        // rows are worked out again.
        if (follows == kGridBagWidthFollowsCell || follows == kGridBagHeightFollowsCell) {
            const bool widthFollows = follows == kGridBagWidthFollowsCell;
            const bool fill = widthFollows ? fillX : fillY;
            uint8_t& kind = widthFollows ? ask.kindX : ask.kindY;
            Fixed& desired = widthFollows ? ask.desired.x : ask.desired.y;
            Fixed& max = widthFollows ? ask.max.x : ask.max.y;
            const Fixed cell = widthFollows ? cellW : cellH;
            if (fill) {
                kind = kLayoutPBFixed;
                desired = cell;
            } else {
                // Without the fill flag the cell is only an upper limit, and the view may answer
                // less.
                max = cell;
                desired = 0;
            }
            request->layouter->DesiredSize(r.view, &ask);
            // Only the side that does not follow the cell is stored; the other stays at the 0 that
            // Measure gave it.
            Fixed& stored = widthFollows ? r.height : r.width;
            const Fixed answer = widthFollows ? ask.desired.y : ask.desired.x;
            if (answer != stored) {
                stored = answer;
                stable = false;
            }
            continue;
        }
        if (!(fillX && fillY)) {
            bool changed = false;
            // Prepares one axis and notes whether the cell asks for anything new: on a filling
            // axis any size other than the stored one, on the others only a cell too small for it.
            const auto axis = [&](bool fill, Fixed cell, Fixed stored, uint8_t* kind,
                                  Fixed* desired, Fixed* max) {
                if (fill) {
                    *kind = kLayoutPBFixed;
                    *desired = cell;
                    changed |= stored != cell;
                } else {
                    *max = cell;
                    *desired = 0;
                    changed |= cell < stored;
                }
            };
            axis(fillX, cellW, r.width, &ask.kindX, &ask.desired.x, &ask.max.x);
            axis(fillY, cellH, r.height, &ask.kindY, &ask.desired.y, &ask.max.y);
            // The cell suits the size already measured, so the question is spared.
            if (!changed) continue;
        } else {
            // Views that fill both ways are asked again only when the request is a preferred one
            // on both axes.
            if (request->kindX != kLayoutPBPreferred || request->kindY != kLayoutPBPreferred)
                continue;
            ask.kindX = ask.kindY = kLayoutPBPreferred;
            ask.desired = {cellW, cellH};
        }
        request->layouter->DesiredSize(r.view, &ask);
        if (ask.desired.x != r.width || ask.desired.y != r.height) {
            r.width = ask.desired.x;
            r.height = ask.desired.y;
            stable = false;
        }
    }
    return stable;
}

// Turns cells into frames and moves the views. It reads the extras and starts left by Distribute.
void TGridBagPass::Arrange() {
    for (const TWork& r : work) {
        const TGridBagEntry& e = *r.entry;
        TWide x = columns.start + TWide{e.leftInset} * kUnit;
        TWide y = rows.start + TWide{e.topInset} * kUnit;
        // The left edge comes after all columns before the view's own, minimum and extra together.
        for (int32_t i = 0; i < r.x; ++i)
            x += columns.minimum[static_cast<size_t>(i)] + columns.extra[static_cast<size_t>(i)];
        for (int32_t i = 0; i < r.y; ++i)
            y += rows.minimum[static_cast<size_t>(i)] + rows.extra[static_cast<size_t>(i)];
        TWide width = CellWidth(r), height = CellHeight(r);
        TWide roomX = 0, roomY = 0;
        const TWide wantX = TWide{e.padX} * kUnit + r.width;
        const TWide wantY = TWide{e.padY} * kUnit + r.height;
        // A view that does not fill keeps its own size, and what the cell has left over goes to
        // the anchor. One 40 wide in a cell of 100 has 60 to spare: 30 on its left when centred,
        // 60 when anchored right.
        if (!(e.flags & kGridBagFillX) && wantX < width) {
            roomX = width - wantX;
            width = wantX;
        }
        if (!(e.flags & kGridBagFillY) && wantY < height) {
            roomY = height - wantY;
            height = wantY;
        }
        TWide dx = 0, dy = 0;
        switch (e.anchor) {
        case kGridBagCenter:
            dx = roomX / 2;
            dy = roomY / 2;
            break;
        case kGridBagTop:
            dx = roomX / 2;
            break;
        case kGridBagTopRight:
            dx = roomX;
            break;
        case kGridBagRight:
            dx = roomX;
            dy = roomY / 2;
            break;
        case kGridBagBottomRight:
            dx = roomX;
            dy = roomY;
            break;
        case kGridBagBottom:
            dx = roomX / 2;
            dy = roomY;
            break;
        case kGridBagBottomLeft:
            dy = roomY;
            break;
        case kGridBagLeft:
            dy = roomY / 2;
            break;
        // Any other anchor value keeps the view at the top left of its cell.
        default:
            break;
        }
        x += dx;
        y += dy;
        // The far edges are narrowed after the addition, so the sum itself cannot overflow.
        request->layouter->Resize(r.view, Narrow(x), Narrow(y), Narrow(x + width),
                                  Narrow(y + height), 0);
    }
}

// Drives the pass and writes the answer into the request, whose kinds it may change on the way.
void TGridBagPass::Run() {
    Collect();
    // An empty container answers 0 by 0, even without a layouter.
    if (work.empty()) {
        request->desired = {0, 0};
        return;
    }
    if (!request->layouter) ThrowError(kStatusMissing);
    Place();
    // A preferred request without a size asks for the views' own preferred sizes from the start.
    preferredX = request->kindX == kLayoutPBPreferred && request->desired.x <= 0;
    preferredY = request->kindY == kLayoutPBPreferred && request->desired.y <= 0;
    Measure();
    Minimums();
    // A container that cannot hold the grid measures its sub-views at their preferred sizes.
    bool switched = false;
    const auto tooSmall = [&](uint8_t& kind, Fixed& desired, Fixed max, TWide total,
                              bool& preferred) {
        const Fixed room = kind != kLayoutPBFree ? desired : max;
        // An axis already measured as preferred has nothing to switch to.
        if (room >= total || preferred) return;
        preferred = true;
        // A free axis with a maximum of 100 and a grid of 140 becomes a preferred axis of 100. The
        // change is made in the request itself, so Distribute and Remeasure go by it.
        if (kind == kLayoutPBFree) {
            kind = kLayoutPBPreferred;
            desired = max;
        }
        switched = true;
    };
    tooSmall(request->kindX, request->desired.x, request->max.x, columns.total, preferredX);
    tooSmall(request->kindY, request->desired.y, request->max.y, rows.total, preferredY);
    // Both steps are needed, since the minimums are built from the measured sizes.
    if (switched) {
        Measure();
        Minimums();
    }
    // Every round shares out the room the request offers: a view that came out smaller when
    // measured again for its cell lets the grid shrink back.
    const TPoint offered = request->desired;
    for (int32_t round = 0; round < kGridBagRounds; ++round) {
        Distribute(columns, request->kindX, offered.x, request->min.x, &request->desired.x);
        Distribute(rows, request->kindY, offered.y, request->min.y, &request->desired.y);
        // Leaving here keeps the extras just shared out, which Arrange needs.
        if (Remeasure()) break;
        Minimums();
    }
    if (!request->query) Arrange();
    // The answer is the grid's own size, which need not be the size that was offered.
    request->desired = {Narrow(columns.total), Narrow(rows.total)};
    request->flags |= resultFlags;
}

} // namespace

void CGridBagLayout::RegisterClass() {
    if (!gConstructorList) return;
    // The order of the parameters below must match the arguments of MakeGridBagLayout.
    const int32_t maker = RegisterMaker(kCGridBagLayoutClassTag, &MakeGridBagLayout);
    gConstructorList->AddParameter(maker, kElemGridBagOwner, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kElemGridBagWrapCount, kTypeInt8, kParamOptionalFlag, 1,
                                   0);
    gConstructorList->AddParameter(maker, kElemGridBagResSpec, kTypeResSpecPtr, kParamOptionalFlag,
                                   sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kElemGridBagMask, kTypeUInt16, kParamOptionalFlag, 2, 0);
    gConstructorList->AddParameter(maker, kElemLayoutEntries, kTypeHandedValue, kParamOptionalFlag,
                                   0, 0);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr,
                                   kParamOptionalFlag, 0, 0);
    gConstructorList->AddParameter(maker, kElemConstructor, kTypeConstructorPtr, kParamOptionalFlag,
                                   0, 0);
}

// Equal weights in both directions share spare room evenly among views that set none of their own.
TGridBagEntry CGridBagLayout::BuiltInDefaults() {
    TGridBagEntry e;
    e.weightX = 100;
    e.weightY = 100;
    return e;
}

CGridBagLayout::CGridBagLayout(const CObject* owner, int8_t wrap, const TResSpec* spec,
                               uint16_t mask, const TValue* data, TRecord* defaults,
                               Sorvex::IConstructor* context)
    : CLayout(owner), wrapCount(wrap) {
    // Chooses the starting values; the fields named by the mask are written over them below, so
    // this has to come first.
    if (spec)
        std::memset(static_cast<void*>(&defaultEntry), 0, sizeof defaultEntry);
    else
        defaultEntry = BuiltInDefaults();
    // Without a context the factor is 1, which leaves insets and paddings as they are.
    const int32_t scaleX = context ? context->ScaleX() : kUnit;
    const int32_t scaleY = context ? context->ScaleY() : kUnit;
    struct TField {
        uint16_t bit;
        uint32_t tag;
        uint32_t type;
        int scale; // 0 none, 1 across, 2 down
        // Cuts the value down to the width of its field.
        void (*store)(TGridBagEntry&, int32_t);
    };
    // One row per mask bit. Only insets and paddings are distances and get scaled, left, right and
    // X by the horizontal factor, top, bottom and Y by the vertical one.
    static const TField kFields[] = {
        {0x0001, kElemGridBagColumnSpan, kTypeInt8, 0,
         [](TGridBagEntry& e, int32_t v) { e.columnSpan = static_cast<int8_t>(v); }},
        {0x0002, kElemGridBagRowSpan, kTypeInt8, 0,
         [](TGridBagEntry& e, int32_t v) { e.rowSpan = static_cast<int8_t>(v); }},
        {0x0004, kElemGridBagWeightX, kTypeInt16, 0,
         [](TGridBagEntry& e, int32_t v) { e.weightX = static_cast<int16_t>(v); }},
        {0x0008, kElemGridBagWeightY, kTypeInt16, 0,
         [](TGridBagEntry& e, int32_t v) { e.weightY = static_cast<int16_t>(v); }},
        {0x0010, kElemGridBagLeftInset, kTypeInt16, 1,
         [](TGridBagEntry& e, int32_t v) { e.leftInset = static_cast<int16_t>(v); }},
        {0x0020, kElemGridBagTopInset, kTypeInt16, 2,
         [](TGridBagEntry& e, int32_t v) { e.topInset = static_cast<int16_t>(v); }},
        {0x0040, kElemGridBagRightInset, kTypeInt16, 1,
         [](TGridBagEntry& e, int32_t v) { e.rightInset = static_cast<int16_t>(v); }},
        {0x0080, kElemGridBagBottomInset, kTypeInt16, 2,
         [](TGridBagEntry& e, int32_t v) { e.bottomInset = static_cast<int16_t>(v); }},
        {0x0100, kElemGridBagPadX, kTypeInt16, 1,
         [](TGridBagEntry& e, int32_t v) { e.padX = static_cast<int16_t>(v); }},
        {0x0200, kElemGridBagPadY, kTypeInt16, 2,
         [](TGridBagEntry& e, int32_t v) { e.padY = static_cast<int16_t>(v); }},
        {0x0400, kElemGridBagAnchor, kTypeInt8, 0,
         [](TGridBagEntry& e, int32_t v) { e.anchor = static_cast<uint8_t>(v); }},
        {0x0800, kElemGridBagFlags, kTypeInt8, 0,
         [](TGridBagEntry& e, int32_t v) { e.flags = static_cast<uint8_t>(v); }},
    };
    for (const TField& f : kFields) {
        if (!(mask & f.bit)) continue;
        // A set bit whose element is missing stores 0 and does not keep the starting value.
        int32_t v = ElementOf(defaults, f.tag, f.type);
        if (f.scale) v = ScaledUnits(v, f.scale == 1 ? scaleX : scaleY);
        f.store(defaultEntry, v);
    }
    // The entries are optional: data that is absent, inline or shorter than one record leaves
    // every view with the default entry.
    if (!data || data->size < kGridBagEntrySize || !data->payload || IsInlineType(data->Type()))
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->payload);
    // Takes whole records only, and at most 127; bytes after the last whole one are ignored.
    const int32_t count = std::min<int32_t>(data->size / kGridBagEntrySize, INT8_MAX);
    TempRef<Sorvex::IConstructorObjects> objects;
    entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + static_cast<ptrdiff_t>(i) * kGridBagEntrySize;
        TGridBagEntry e;
        const int32_t id = static_cast<int32_t>(ReadLE32(p));
        e.column = static_cast<int8_t>(p[4]);
        e.row = static_cast<int8_t>(p[5]);
        e.columnSpan = static_cast<int8_t>(p[6]);
        e.rowSpan = static_cast<int8_t>(p[7]);
        // The order is that of the stored data: eight 16-bit values from byte 8 on, the last at
        // byte 22, just before the anchor at 24.
        int16_t* fields[] = {&e.weightX,    &e.weightY,     &e.leftInset, &e.topInset,
                             &e.rightInset, &e.bottomInset, &e.padX,      &e.padY};
        for (size_t k = 0; k < std::size(fields); ++k)
            *fields[k] = static_cast<int16_t>(ReadLE16(p + 8 + 2 * k));
        e.anchor = p[24];
        e.flags = p[25];
        // An entry without a positive id keeps a null view, so Collect matches it to no sub-view.
        if (id > 0) {
            // The object list is fetched once, at the first entry that names an object. Such an
            // entry cannot be resolved without it, so a missing list throws.
            if (!objects) {
                if (context)
                    objects.Attach(static_cast<Sorvex::IConstructorObjects*>(
                        context->AcquireObjects(IID_IConstructorObjects)));
                if (!objects) ThrowError(kStatusMissing);
            }
            e.view = TemplateView(objects.Get(), id);
        }
        entries.push_back(e);
    }
}

void CGridBagLayout::LayoutSelf(CView* container, TLayoutPB* request) {
    if (!container || !request) return;
    // The pass object lives only for this call, so nothing is carried over to the next request.
    TGridBagPass(container, request, *this).Run();
}
