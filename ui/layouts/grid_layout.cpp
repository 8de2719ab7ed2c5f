/*
 * Arranges a container's sub-views in a grid of rows and columns whose sizes come out of a
 * constraint solver. The constructor unpacks settings, track descriptors and cell entries from
 * stored bytes. Measure and Arrange each gather the participating sub-views afresh and run a
 * TGridPass: Build assigns cells to tracks, Run alternates between measuring and solving, and Size
 * or Place reads the result. Each axis is one list in which margins, tracks and gaps alternate, so
 * track n sits at entry 2n - 1. The passes share nothing but the layout's stored settings and
 * entries, and within a pass Build must precede Run, and Run must precede Size or Place.
 */
#include "ui/layouts/grid_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/layout/grid_solver.h"
#include "core/templates/constructor_service.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cmath>

TClass CGridLayout::sClass(kCGridLayoutClassTag, kCLayoutClassTag, 0, &CGridLayout::RegisterClass);

namespace {

using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

constexpr uint32_t kElemGridOwner = 0x3C037;
constexpr uint32_t kElemGridStored = 0x1C381A;
constexpr uint32_t kElemGridWrap = 0x1C382A;
constexpr uint32_t kElemGridResSpec = 0x6D81A;
constexpr uint32_t kElemGridMask = 0x1C3857;
constexpr uint32_t kElemGridRowTracks = 0x1C383A;
constexpr uint32_t kElemGridColumnTracks = 0x1C384A;
constexpr uint32_t kElemGridCells = 0x6D82A;
constexpr uint32_t kTypeGridResSpecPtr = 0x1F7050;
constexpr uint32_t kTypeGridHandedValue = 0x10;
constexpr uint16_t kGridOptional = 0x02;
// Four single bytes (track, flags, alignment, weight) and a 16.16 value make up the 8; the packed
// length and the name behind it are not included.
constexpr int32_t kGridDescriptorSize = 8;
// The id takes 4 bytes, the eight single bytes from the column to the priority nibbles another 8,
// and the four insets 16. A packed length and that many bytes follow each record here too.
constexpr int32_t kGridCellSize = 28;
// Weight the distribution modes give the track they name.
constexpr int32_t kGridDistributionWeight = 100;
// The kind a hidden track takes: at least nothing.
constexpr uint8_t kGridHiddenKind = 9;
// A grid has at most this many rows and as many columns: a cell placed or spanning beyond
// stays within them. Each track is a variable that every solve of its axis shares the room
// among, so the pass's time grows with the cube of the tracks.
constexpr int32_t kGridMostTracks = 16;
// And each pass solves its axes at most this many times: a pass stays well under a second
// whatever the tracks and cells.
constexpr int32_t kGridSolvesPerPass = 40;

// The low 16 bits are the fraction: 0x00018000 becomes 1.5.
float GridFixedToFloat(int32_t v) {
    return static_cast<float>(v) / 65536.0f;
}

// Reads four bytes at p without a check, so the caller must have made sure of them. The bytes are
// joined as unsigned values to keep the shift of the top one out of the sign bit.
int32_t GridLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

// A packed length at p (within end): its bytes and value; false when it does not fit.
bool GridPackedLength(const uint8_t* p, const uint8_t* end, int32_t* used, uint32_t* length) {
    if (p >= end) return false;
    const uint8_t b = p[0];
    // The first byte tells the width: below 0x80 it is the length itself, 0x80 to 0xBF opens a
    // 14-bit length in two bytes, and higher values a 30-bit length in four, high byte first. So
    // 0x81 0x05 is 261. 0xFF is the exception: it stands alone and yields 0xFFFFFFFF.
    const int32_t bytes = b < 0x80 ? 1 : b == 0xFF ? 1 : b < 0xC0 ? 2 : 4;
    // Must come before p[1] to p[3] are read. On failure neither output is written.
    if (end - p < bytes) return false;
    if (bytes == 1)
        *length = b == 0xFF ? 0xFFFFFFFFu : b;
    else if (bytes == 2)
        *length = ((b & 0x3Fu) << 8) | p[1];
    else
        *length = ((b & 0x3Fu) << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    *used = bytes;
    return true;
}

// The bytes a handed value holds (none for an inline value).
bool GridBytes(const TValue* value, const uint8_t** begin, const uint8_t** end) {
    // The pointers handed out lead into the value's own payload, so they hold only while the value
    // does.
    if (!value || value->size <= 0 || !value->payload || IsInlineType(value->Type())) return false;
    *begin = reinterpret_cast<const uint8_t*>(value->payload);
    *end = *begin + value->size;
    return true;
}

// Gives an empty list when there are no bytes; a tail shorter than one descriptor is ignored.
std::vector<TGridTrackDescriptor> ReadDescriptors(const TValue* value) {
    std::vector<TGridTrackDescriptor> list;
    const uint8_t *p = nullptr, *end = nullptr;
    if (!GridBytes(value, &p, &end)) return list;
    while (end - p >= kGridDescriptorSize) {
        TGridTrackDescriptor d;
        d.track = static_cast<int8_t>(p[0]);
        d.flags = p[1];
        d.alignment = p[2];
        d.weight = p[3];
        d.value = GridFixedToFloat(GridLE32(p + 4));
        p += kGridDescriptorSize;
        int32_t used = 0;
        uint32_t length = 0;
        // The fixed part was complete, so the descriptor is kept, but without a length the start
        // of the next one is unknown and reading ends.
        if (!GridPackedLength(p, end, &used, &length)) {
            list.push_back(d);
            break;
        }
        p += used;
        // Comparing with what is left before moving p keeps p from passing the end. The length
        // 0xFFFFFFFF exceeds every remainder, so it ends the list as well, with its descriptor
        // kept.
        if (length > static_cast<uint32_t>(end - p)) {
            list.push_back(d);
            break;
        }
        p += length; // the track's name is for the user, not for the layout
        list.push_back(d);
    }
    return list;
}

// Receives its arguments as machine words in the order in which RegisterClass adds the parameters,
// so the two must change together. Narrow values are cut to their width first; a wrap byte of 0xFF
// thus arrives as -1.
CObject* MakeGridLayout(uintptr_t owner, uintptr_t stored, uintptr_t wrap, uintptr_t spec,
                        uintptr_t mask, uintptr_t rows, uintptr_t columns, uintptr_t cells,
                        uintptr_t record, uintptr_t context) {
    auto* layout = new CGridLayout(
        reinterpret_cast<const CObject*>(owner), static_cast<uint8_t>(stored & 0xFF),
        static_cast<int8_t>(wrap & 0xFF), reinterpret_cast<const TResSpec*>(spec),
        static_cast<uint16_t>(mask & 0xFFFF), reinterpret_cast<const TValue*>(rows),
        reinterpret_cast<const TValue*>(columns), reinterpret_cast<const TValue*>(cells),
        reinterpret_cast<TRecord*>(record), reinterpret_cast<Sorvex::IConstructor*>(context));
    // Made by a template, the layout arranges the view the template made before it.
    CObject* parent = const_cast<CObject*>(reinterpret_cast<const CObject*>(owner));
    // The class test has to precede the cast, since an owner may be some other object. Without a
    // context the layout is only returned, not attached.
    if (context && parent && parent->IsA(kCViewClassTag)) {
        static_cast<CView*>(parent)->SetLayout(layout);
    }
    return layout;
}

// ---- a pass ----

struct TTrackEntry {
    // The defaults describe a margin or gap of fixed size without weight; Track overrides kind and
    // alignment for real tracks.
    uint8_t kind = kGridTrackFixed;
    uint8_t alignment = 0x11;
    int32_t number = 0; // 1-based track number, 0 for margins and gaps
    int32_t weight = 0;
    float value = 0;
    int32_t firstFree = 1; // columns: the first row automatic placement may use
    bool hidden = false;
    // Distance from the container's leading edge to the end of this entry. Its start is the end of
    // the entry before it, so no separate start is stored.
    float end = 0;
};

// One sub-view during a pass. Copies share the info reference without counting it; TGridCells
// releases it once. The entry points into the layout's own cell list, which must not change while
// the pass runs, and is null for a sub-view without one.
struct TPassCell {
    Sorvex::ILayoutInfo* info = nullptr; // counted
    const TGridCellEntry* entry = nullptr;
    int32_t first[2] = {0, 0}, last[2] = {0, 0}; // spanned entries of the track lists
    float size[2] = {0, 0};                      // measured, without insets
    // Whether the cell's need may push the tracks of this axis apart. A cell that says no is still
    // placed in them.
    bool Sizes(int axis) const {
        if (!entry) return true;
        return !(entry->flags & (axis ? kGridCellSizesNoRows : kGridCellSizesNoColumns));
    }
    // Unlike Sizes, this only makes the measured size count as 0; the insets still claim room in
    // the tracks.
    bool Counts(int axis) const {
        return !entry || !(entry->flags & (axis ? kGridCellNoHeight : kGridCellNoWidth));
    }
    // Insets are stored left, top, right, bottom, so the trailing one lies two further: axis 1
    // trailing is index 3, the bottom.
    float Inset(int axis, bool trailing) const {
        return entry ? entry->insets[axis + (trailing ? 2 : 0)] : 0.0f;
    }
};

// One calculation over a fixed set of cells. It keeps references to the settings, descriptors and
// cells, which must outlive it, and it writes positions and sizes back into the cells.
class TGridPass {
public:
    TGridPass(const TGridSettings& settings,
              const std::vector<TGridTrackDescriptor>& rowDescriptors,
              const std::vector<TGridTrackDescriptor>& columnDescriptors,
              std::vector<TPassCell>& cells, bool preferred)
        : settings(settings), rowDescriptors(rowDescriptors), columnDescriptors(columnDescriptors),
          cells(cells), preferred(preferred) {}

    void Build();
    void Run(const int8_t kinds[2], const float values[2], const int32_t bases[2]);
    void Place();
    // The last entry is the trailing margin, so its end is the full extent. The lists are empty
    // before Build, and back() needs at least one entry.
    TLayoutPoint Size() const { return {lists[0].back().end, lists[1].back().end}; }
    const std::vector<TTrackEntry>& List(int axis) const { return lists[axis]; }

private:
    int32_t Track(int axis, int32_t number);
    void Finish(int axis);
    void Solve(int axis, int8_t kind, float value);
    bool Remeasure(bool axes[2]);
    uint8_t Alignment(const TPassCell& c, int axis) const;
    float Start(int axis, int32_t first) const {
        return first > 0 ? lists[axis][static_cast<size_t>(first - 1)].end : 0.0f;
    }
    // Asks for the maximal size in a preferred pass and the minimal one otherwise, under the
    // constraints set last. A sub-view that gives no answer counts as 0 by 0.
    float Measured(const TPassCell& c, int axis) const {
        TLayoutPoint size{0, 0};
        const bool answered =
            preferred ? c.info->GetMaximalSize(&size) : c.info->GetMinimalSize(&size);
        if (!answered) size = {0, 0};
        if (!c.Counts(axis)) return 0.0f;
        return axis ? size.y : size.x;
    }

    const TGridSettings& settings;
    const std::vector<TGridTrackDescriptor>& rowDescriptors;
    const std::vector<TGridTrackDescriptor>& columnDescriptors;
    std::vector<TPassCell>& cells;
    bool preferred;
    std::vector<TTrackEntry> lists[2]; // columns, rows
    int32_t counts[2] = {0, 0};
    // Solves left to the pass: once spent, the freedom left stays where the solver put it and no
    // further round runs.
    int32_t solvesLeft = kGridSolvesPerPass;
};

// Extends the axis until it has the given number of tracks, putting a gap before each one but the
// first. Existing tracks stay as they are, so asking for a smaller number changes nothing.
int32_t TGridPass::Track(int axis, int32_t number) {
    std::vector<TTrackEntry>& list = lists[axis];
    while (counts[axis] < number) {
        if (counts[axis] > 0) {
            TTrackEntry gap;
            gap.value = axis ? settings.rowGap : settings.columnGap;
            list.push_back(gap);
        }
        TTrackEntry track;
        track.kind = axis ? settings.rowKind : settings.columnKind;
        track.alignment = axis ? settings.rowAlignment : settings.columnAlignment;
        track.number = ++counts[axis];
        list.push_back(track);
    }
    // With the margin at 0 and gaps between, track 1 is entry 1, track 2 entry 3, track 3 entry 5.
    return 2 * number - 1;
}

// Walks the cells in sub-view order with a cursor (r, c) counted from 1, so the order of the
// sub-views decides where automatic cells land. Tracks are created as cells reach them, and the
// trailing margins and descriptors follow in Finish once the counts are final.
void TGridPass::Build() {
    for (int axis = 0; axis < 2; ++axis) {
        TTrackEntry margin;
        margin.value = axis ? settings.topMargin : settings.leftMargin;
        lists[axis].assign(1, margin);
    }
    int32_t r = 1, c = 1;
    for (TPassCell& cell : cells) {
        const TGridCellEntry* e = cell.entry;
        const int32_t columnSpan = e ? e->columnSpan : 1;
        const int32_t rowSpan = e ? e->rowSpan : 1;
        // Stored positions count from 0. A given row also sends the cursor back to the first
        // column, from where an automatic column then searches.
        if (e && e->row >= 0) {
            r = e->row + 1;
            c = 1;
        }
        const bool automatic = !e || e->column < 0;
        if (!automatic) c = e->column + 1;
        // With a wrap count of 3, an automatic cell about to start in column 4 goes to column 1 of
        // the next row. Cells with a given column are not wrapped, and a count below 1 turns
        // wrapping off.
        if (automatic && settings.wrapCount >= 1 && c > settings.wrapCount) {
            ++r;
            c = 1;
        }
        const int32_t span = std::clamp(columnSpan, 1, kGridMostTracks);
        const int32_t spanDown = std::clamp(rowSpan, 1, kGridMostTracks);
        // The spans are limited first so that the upper bound here stays at 1 or more, as
        // std::clamp requires. A span of 4 can start no later than 16 - 4 + 1 = 13.
        r = std::clamp(r, 1, kGridMostTracks - spanDown + 1);
        c = std::clamp(c, 1, kGridMostTracks - span + 1);
        // The columns must exist before the blocked test below indexes their entries.
        Track(0, c + span - 1);
        if (automatic) {
            const auto blocked = [&] {
                for (int32_t k = c; k < c + span; ++k)
                    if (lists[0][static_cast<size_t>(2 * k - 1)].firstFree > r) return true;
                return false;
            };
            // Slides right past columns still covered by cells from above or to the left. After a
            // cell in column 1 spanning rows 1 and 2, that column's firstFree is 3, so an
            // automatic cell in row 2 moves to column 2. The search ends at the last column where
            // the span fits, whether or not it is free.
            while (c < kGridMostTracks - span + 1 && blocked()) {
                ++c;
                Track(0, c + span - 1);
            }
        }
        Track(1, r + spanDown - 1);
        // Both ends are inclusive and the gaps between spanned tracks belong to the cell: column 2
        // with span 2 covers entries 3 to 5, gap 4 among them.
        cell.first[0] = 2 * c - 1;
        cell.last[0] = 2 * (c + span - 1) - 1;
        cell.first[1] = 2 * r - 1;
        cell.last[1] = 2 * (r + spanDown - 1) - 1;
        for (int32_t k = c; k < c + span; ++k)
            lists[0][static_cast<size_t>(2 * k - 1)].firstFree = r + spanDown;
        // One step is enough even after a wide cell: the columns it covers now have a firstFree
        // beyond this row, so the next automatic cell slides past them.
        ++c;
        // A column span of 0 or less took a single column above and closes the row.
        if (columnSpan <= 0) {
            ++r;
            c = 1;
        }
    }
    Finish(0);
    Finish(1);
}

// Completes one axis: adds the trailing margin, applies the descriptors, then adds the
// distribution weight. The margin has to come first because negative descriptor positions count
// from the end of the full list.
void TGridPass::Finish(int axis) {
    std::vector<TTrackEntry>& list = lists[axis];
    TTrackEntry trailing;
    trailing.value = axis ? settings.bottomMargin : settings.rightMargin;
    list.push_back(trailing);
    const int32_t count = counts[axis];
    const int32_t size = static_cast<int32_t>(list.size());
    for (const TGridTrackDescriptor& d : axis ? rowDescriptors : columnDescriptors) {
        // Descriptors address list entries, not track numbers: 0 is the leading margin, 2 the
        // first gap, -1 the trailing margin. Positions outside the list are skipped, so a
        // descriptor may name a track this pass did not create.
        const int32_t at = d.track >= 0 ? d.track : d.track + size;
        if (at < 0 || at >= size) continue;
        TTrackEntry& t = list[static_cast<size_t>(at)];
        // Kind and value change together; with the kind bits 0 both keep the values from the
        // settings.
        if (d.flags & 0x07) {
            t.kind = d.flags & 0x07;
            t.value = d.value;
        }
        for (const uint8_t nibble : {uint8_t{0xF0}, uint8_t{0x0F}})
            if (d.alignment & nibble)
                t.alignment =
                    static_cast<uint8_t>((t.alignment & ~nibble) | (d.alignment & nibble));
        // Hiding drops the weight gathered so far, and the flag keeps later descriptors and the
        // distribution from adding any. For visible entries, the weights of several descriptors
        // add up.
        if (d.flags & kGridTrackHidden) {
            t.kind = kGridHiddenKind;
            t.weight = 0;
            t.value = 0;
            t.hidden = true;
        } else if (!t.hidden) {
            t.weight += d.weight;
        }
    }
    // Adds to whatever weight the descriptors gave, so a distribution mode and explicit weights
    // work side by side.
    const auto add = [&](int32_t at, int32_t weight) {
        if (at < 0 || at >= size || list[static_cast<size_t>(at)].hidden) return;
        list[static_cast<size_t>(at)].weight += weight;
    };
    const uint8_t mode = (axis ? settings.rowDistribution : settings.columnDistribution) & 0x0F;
    if (count < 1) return;
    // With 3 tracks the list has entries 0 to 6: mode 5 picks the last gap (2 * 3 - 2 = 4), mode 6
    // the last track (5) and mode 7 the trailing margin (6). The gap modes do nothing for a single
    // track.
    switch (mode) {
    case 2:
        add(0, kGridDistributionWeight);
        break;
    case 3:
        add(1, kGridDistributionWeight);
        break;
    case 4:
        if (count > 1) add(2, kGridDistributionWeight);
        break;
    case 5:
        if (count > 1) add(2 * count - 2, kGridDistributionWeight);
        break;
    case 6:
        add(2 * count - 1, kGridDistributionWeight);
        break;
    case 7:
        add(2 * count, kGridDistributionWeight);
        break;
    case 8:
        // The division is whole: 3 tracks get 33 each. Since there are at most 16 tracks, the
        // share never falls to 0.
        for (int32_t k = 1; k <= count; ++k)
            add(2 * k - 1, kGridDistributionWeight / count);
        break;
    case 9: {
        int32_t gaps = 0;
        // Only visible gaps divide the weight: of 3 gaps with one hidden, the other two get 50
        // each.
        for (int32_t k = 2; k < 2 * count; k += 2)
            gaps += list[static_cast<size_t>(k)].hidden ? 0 : 1;
        if (gaps > 0)
            for (int32_t k = 2; k < 2 * count; k += 2)
                add(k, kGridDistributionWeight / gaps);
        break;
    }
    default:
        break;
    }
}

// Turns one axis into constraint rows over its list entries, one variable per entry, solves them,
// shares out the freedom left and stores the running ends. Kind and value describe the container's
// size on this axis.
void TGridPass::Solve(int axis, int8_t kind, float value) {
    std::vector<TTrackEntry>& list = lists[axis];
    const int32_t n = static_cast<int32_t>(list.size());
    TGridSolver solver;
    solver.Init(n);
    int32_t rowCount = 0; // constraint rows, numbered from 1
    const auto row = [&](double v, int32_t rowKind, int32_t from, int32_t to) {
        // Element 0 of a row is not a variable, hence the k + 1 here and in the objective.
        std::vector<double>& r = solver.AddRow(v, rowKind);
        for (int32_t k = from; k <= to; ++k)
            r[static_cast<size_t>(k + 1)] = 1.0;
        return ++rowCount;
    };
    for (int32_t k = 0; k < n; ++k) {
        const TTrackEntry& t = list[static_cast<size_t>(k)];
        // Equal factors make the optimum depend on the total alone. How that total divides among
        // the entries stays open, which is the freedom the loop further down settles.
        solver.Objective()[static_cast<size_t>(k + 1)] = -1.0;
        solver.priorities[static_cast<size_t>(k)] = t.weight > 0 ? 2 : 1;
        if (t.kind == kGridTrackAtLeast && t.value <= 0) continue;
        // An entry with weight takes its value as a lower bound, so that it can grow: a fixed 50
        // with weight 100 becomes at least 50. A fixed entry without weight is pinned even at 0,
        // or an empty gap could take up spare room.
        if (t.weight > 0 || (t.kind != kGridTrackFixed && t.kind != kGridTrackAtMost)) {
            if (t.value > 0) row(t.value, TGridSolver::kLowerBoundRow, k, k);
        } else {
            row(t.value,
                t.kind == kGridTrackFixed ? TGridSolver::kEqualRow : TGridSolver::kUpperBoundRow, k,
                k);
        }
    }
    for (const TPassCell& c : cells) {
        if (!c.Sizes(axis)) continue;
        // The need is a lower bound on the sum of all spanned entries, so the gaps inside a span
        // help to meet it.
        const float need = c.size[axis] + c.Inset(axis, false) + c.Inset(axis, true);
        if (need > 0) row(need, TGridSolver::kLowerBoundRow, c.first[axis], c.last[axis]);
    }
    int32_t containerRow = 0;
    if (kind > Sorvex::kLayoutFree) {
        const int32_t rowKind = kind == Sorvex::kLayoutAtMost    ? TGridSolver::kUpperBoundRow
                                : kind == Sorvex::kLayoutAtLeast ? TGridSolver::kLowerBoundRow
                                                                 : TGridSolver::kEqualRow;
        const int32_t at = row(value, rowKind, 0, n - 1);
        // Only a size that limits from above is remembered as one to give up; a minimum is never
        // dropped.
        if (kind != Sorvex::kLayoutAtLeast) containerRow = at;
    }
    const auto solved = [&] {
        --solvesLeft;
        return solver.Solve() && solver.SolutionCount() > 0;
    };
    // This solve runs even when the budget is spent, so the rows still get positions after costly
    // columns. The sharing and the further rounds are what stop at 0.
    bool ok = solved();
    if (!ok && containerRow > 0) {
        // Over-constrained: the container's size gives way to what the cells need.
        solver.RemoveRow(containerRow);
        // The container's row was the last one added, so no other number shifts. The count has to
        // follow, because later rows are removed by the number it yields.
        --rowCount;
        ok = solved();
    }
    if (!ok) return; // the tracks keep the positions they had
    // Share the freedom the optimum leaves: the variable of highest priority with room takes
    // its part by weight among those of its priority that compete with it for that room.
    for (int32_t step = 0; step <= n && solvesLeft > 0; ++step) {
        const int32_t k = solver.PickVariable();
        if (k < 0) break;
        const auto& ranges = solver.ranges;
        const double room = ranges[static_cast<size_t>(k)].max - ranges[static_cast<size_t>(k)].min;
        // Taking at least 1 lets entries without weight share evenly and keeps the division below
        // from having a zero divisor.
        const double own = std::max(1, list[static_cast<size_t>(k)].weight);
        double others = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (j == k || solver.priorities[static_cast<size_t>(j)] !=
                              solver.priorities[static_cast<size_t>(k)])
                continue;
            const double width =
                ranges[static_cast<size_t>(j)].max - ranges[static_cast<size_t>(j)].min;
            if (width <= TGridSolver::kEpsilon) continue;
            // A residual as large as the width means no competition, a residual of 0 full
            // competition, with the weight counted in proportion between.
            const double competing =
                std::clamp((width - ranges[static_cast<size_t>(j)].residual) / width, 0.0, 1.0);
            others += std::max(1, list[static_cast<size_t>(j)].weight) * competing;
        }
        // With room 100, own weight 100 and one full competitor of weight 300, the part is 100 /
        // 400, so the entry is pinned at its minimum plus 25.
        const double at = ranges[static_cast<size_t>(k)].min + room * (own / (own + others));
        const int32_t fixedRow = row(at, TGridSolver::kEqualRow, k, k);
        // When the pinned value cannot hold, its row is taken out and the system solved once more,
        // so that the solution read below belongs to the remaining rows.
        if (!solved()) {
            solver.RemoveRow(fixedRow);
            --rowCount;
            solved();
            break;
        }
    }
    const std::vector<double>& values = solver.Solution(0);
    double end = 0;
    for (int32_t k = 0; k < n && static_cast<size_t>(k) < values.size(); ++k) {
        end += values[static_cast<size_t>(k)];
        list[static_cast<size_t>(k)].end = static_cast<float>(end);
    }
}

// Starts from the alignment of the first spanned track and lets each non-zero nibble of the cell's
// own replace it: track 0x11 with own 0x20 gives 0x21.
uint8_t TGridPass::Alignment(const TPassCell& c, int axis) const {
    const uint8_t track = lists[axis][static_cast<size_t>(c.first[axis])].alignment;
    const uint8_t own = c.entry ? (axis ? c.entry->alignY : c.entry->alignX) : 0;
    uint8_t code = track;
    for (const uint8_t nibble : {uint8_t{0xF0}, uint8_t{0x0F}})
        if (own & nibble) code = static_cast<uint8_t>((code & ~nibble) | (own & nibble));
    return code;
}

// Hands each cell that fills its room the space solved for it and measures it again on the
// requested axes. Returns whether a stored size moved, which tells Run whether solving again can
// matter.
bool TGridPass::Remeasure(bool axes[2]) {
    bool changed = false;
    for (TPassCell& c : cells) {
        // Such a cell measures 0 on both axes whatever it is given, so asking again cannot change
        // anything.
        if (c.entry && (c.entry->flags & (kGridCellNoWidth | kGridCellNoHeight)) ==
                           (kGridCellNoWidth | kGridCellNoHeight))
            continue;
        int8_t kind[2] = {Sorvex::kLayoutKeepConstraint, Sorvex::kLayoutKeepConstraint};
        float at[2] = {0, 0};
        bool any = false;
        for (int axis = 0; axis < 2; ++axis) {
            if (!axes[axis] || !c.Sizes(axis) || (Alignment(c, axis) & 0xF0) != kGridAlignFill)
                continue;
            // The space runs from the end of the entry before the first to the end of the last,
            // less both insets; this is the same room Place will use.
            at[axis] = lists[axis][static_cast<size_t>(c.last[axis])].end -
                       Start(axis, c.first[axis]) - c.Inset(axis, false) - c.Inset(axis, true);
            kind[axis] = kLayoutPreferredConstraint;
            any = true;
        }
        if (!any) continue;
        c.info->SetConstraints(kind[0], at[0], kind[1], at[1], 0);
        for (int axis = 0; axis < 2; ++axis) {
            if (kind[axis] != kLayoutPreferredConstraint) continue;
            const float size = Measured(c, axis);
            // Changes under one unit are dropped, so small rounding differences do not keep the
            // rounds going.
            if (std::fabs(size - c.size[axis]) >= 1.0f) {
                c.size[axis] = size;
                changed = true;
            }
        }
    }
    return changed;
}

// Measures each cell unconstrained, solves the columns, offers the cells their widths and then
// solves the rows. Further rounds repeat this with both axes until no size moves, the rounds run
// out or the solves are spent.
void TGridPass::Run(const int8_t kinds[2], const float values[2], const int32_t bases[2]) {
    for (TPassCell& c : cells) {
        const bool sizes[2] = {c.Sizes(0), c.Sizes(1)};
        c.info->SetConstraints(sizes[0] ? Sorvex::kLayoutFree : Sorvex::kLayoutKeepConstraint, 0,
                               sizes[1] ? Sorvex::kLayoutFree : Sorvex::kLayoutKeepConstraint, 0,
                               0);
        // The base of the container plus the cell's own priority goes to the sub-view; an axis
        // whose tracks the cell does not size gets 0.
        const int32_t h = sizes[0] ? bases[0] + (c.entry ? c.entry->priorityX : 0) : 0;
        const int32_t v = sizes[1] ? bases[1] + (c.entry ? c.entry->priorityY : 0) : 0;
        c.info->SetAxisValues(h, v);
        c.size[0] = Measured(c, 0);
        c.size[1] = Measured(c, 1);
    }
    Solve(0, kinds[0], values[0]);
    bool widths[2] = {true, false};
    // The result is not needed here: the rows are solved next in any case, and the loop below
    // measures both axes again.
    Remeasure(widths);
    Solve(1, kinds[1], values[1]);
    bool both[2] = {true, true};
    for (int32_t round = 1; round < kGridRounds && solvesLeft > 0; ++round) {
        if (!Remeasure(both)) break;
        Solve(0, kinds[0], values[0]);
        Solve(1, kinds[1], values[1]);
    }
}

// Reads the solved ends and gives each sub-view its frame. Axes that fill keep the whole room less
// insets; the others shrink to the measured size.
void TGridPass::Place() {
    for (TPassCell& c : cells) {
        float start[2], end[2];
        for (int axis = 0; axis < 2; ++axis) {
            start[axis] = Start(axis, c.first[axis]) + c.Inset(axis, false);
            // Insets wider than the tracks give an empty frame at the start instead of one whose
            // end lies before it.
            end[axis] = std::max(start[axis], lists[axis][static_cast<size_t>(c.last[axis])].end -
                                                  c.Inset(axis, true));
        }
        const uint8_t code[2] = {Alignment(c, 0), Alignment(c, 1)};
        if ((code[0] & 0xF0) != kGridAlignFill || (code[1] & 0xF0) != kGridAlignFill) {
            // Run may have left the cell's room as its constraint, so that has to be lifted before
            // the sub-view's own size is read.
            c.info->SetConstraints(Sorvex::kLayoutFree, 0, Sorvex::kLayoutFree, 0, 0);
            for (int axis = 0; axis < 2; ++axis) {
                if ((code[axis] & 0xF0) != kGridAlignKeepSize) continue;
                const float size = Measured(c, axis);
                const float room = end[axis] - start[axis] - size;
                // A sub-view as large as its room or larger gets the room itself, so it is never
                // moved outside its insets.
                if (room <= 0) continue;
                switch (code[axis] & 0x0F) {
                case 1:
                    end[axis] -= room;
                    break;
                case 2:
                    // Rounding down keeps the shift whole: in a room from 10 to 110 a size of 41
                    // leaves 59, shifts by 29 and ends up from 39 to 80. Code 1 would give 10 to
                    // 51, code 3 69 to 110.
                    start[axis] += std::floor(room / 2);
                    end[axis] = start[axis] + size;
                    break;
                case 3:
                    start[axis] += room;
                    break;
                default:
                    break;
                }
            }
        }
        c.info->SetNewFrame(TLayoutFrame{start[0], start[1], end[0], end[1]});
    }
}

} // namespace

// ---- construction ----

void CGridLayout::RegisterClass() {
    // Without a constructor list nothing is registered.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCGridLayoutClassTag, &MakeGridLayout);
    gConstructorList->AddParameter(maker, kElemGridOwner, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kElemGridStored, kTypeInt8, kGridOptional, 1, 0);
    gConstructorList->AddParameter(maker, kElemGridWrap, kTypeInt8, kGridOptional, 1, 0);
    gConstructorList->AddParameter(maker, kElemGridResSpec, kTypeGridResSpecPtr, kGridOptional,
                                   sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kElemGridMask, kTypeUInt16, kGridOptional, 2, 0);
    for (uint32_t tag : {kElemGridRowTracks, kElemGridColumnTracks, kElemGridCells})
        gConstructorList->AddParameter(maker, tag, kTypeGridHandedValue, kGridOptional, 0, 0);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr, kGridOptional, 0,
                                   0);
    gConstructorList->AddParameter(maker, kElemConstructor, kTypeConstructorPtr, kGridOptional, 0,
                                   0);
}

// Settings come first, from the record, then the track descriptors, then the cells. A
// specification clears the kinds, alignments and distributions beforehand, so that the record
// builds on zeros instead of the built-in defaults.
CGridLayout::CGridLayout(const CObject* owner, uint8_t storedByte, int8_t wrapCount,
                         const TResSpec* spec, uint16_t mask, const TValue* rows,
                         const TValue* columns, const TValue* cellValue, TRecord* record,
                         Sorvex::IConstructor* context)
    : CAggregatedLayout(owner), stored(storedByte) {
    if (spec) {
        settings.rowDistribution = settings.columnDistribution = 0;
        settings.rowKind = settings.columnKind = 0;
        settings.rowAlignment = settings.columnAlignment = 0;
    }
    settings.wrapCount = wrapCount;
    // A missing record or element reads as 0, which the two helpers below take as leaving the
    // field alone.
    const auto element = [&](uint32_t tag, uint32_t type) {
        TempRef<TValue> v(record ? record->LookupElement(tag, type) : nullptr);
        return v ? v->GetInt32() : 0;
    };
    // Replaces the masked bits as a group and keeps the rest: field 0x12 with value 5 and bits
    // 0x0F becomes 0x15.
    const auto replaceLow = [](uint8_t* field, int32_t v, uint8_t bits) {
        if (v & bits) *field = static_cast<uint8_t>((*field & ~bits) | (v & bits));
    };
    const auto nibbles = [](uint8_t* field, int32_t v) {
        for (const uint8_t nibble : {uint8_t{0xF0}, uint8_t{0x0F}})
            if (v & nibble) *field = static_cast<uint8_t>((*field & ~nibble) | (v & nibble));
    };
    replaceLow(&settings.rowDistribution, element(0x1C385A, kTypeInt8), 0x0F);
    replaceLow(&settings.columnDistribution, element(0x1C38AA, kTypeInt8), 0x0F);
    nibbles(&settings.rowAlignment, element(0x1C3837, kTypeUInt8));
    replaceLow(&settings.rowKind, element(0x1C392A, kTypeInt8), 0x07);
    nibbles(&settings.columnAlignment, element(0x1C3847, kTypeUInt8));
    replaceLow(&settings.columnKind, element(0x1C397A, kTypeInt8), 0x07);
    const int32_t scaleX = context ? context->ScaleX() : 0x10000;
    const int32_t scaleY = context ? context->ScaleY() : 0x10000;
    struct TMeasure {
        uint16_t bit;
        uint32_t tag;
        bool across;
        float TGridSettings::*field;
    };
    static const TMeasure kMeasures[] = {
        {0x0100, 0x1C399A, true, &TGridSettings::leftMargin},
        {0x0200, 0x1C39BA, false, &TGridSettings::topMargin},
        {0x0400, 0x1C39DA, true, &TGridSettings::rightMargin},
        {0x0800, 0x1C39FA, false, &TGridSettings::bottomMargin},
        {0x1000, 0x1C3A1A, false, &TGridSettings::rowGap},
        {0x2000, 0x1C3A3A, true, &TGridSettings::columnGap},
    };
    for (const TMeasure& m : kMeasures) {
        // An unset bit keeps the default measure. A set bit whose element is missing makes the
        // measure 0.
        if (!(mask & m.bit)) continue;
        TempRef<TValue> given(record ? record->LookupElement(m.tag, kTypeFixed) : nullptr);
        const int64_t v = given ? given->GetFixed() : 0;
        // Two 16.16 numbers multiply to 32 fraction bits, hence the division by 2 to the 32nd. A
        // measure of 10 (655360) at scale 1.25 (81920) comes to 12.5. The 64-bit v keeps the
        // product from overflowing.
        const double scaled = static_cast<double>(v * (m.across ? scaleX : scaleY)) / 4294967296.0;
        settings.*m.field = static_cast<float>(scaled);
    }
    rowDescriptors = ReadDescriptors(rows);
    columnDescriptors = ReadDescriptors(columns);

    const uint8_t *p = nullptr, *end = nullptr;
    if (!GridBytes(cellValue, &p, &end)) return;
    TempRef<Sorvex::IConstructorObjects> objects;
    // Entries gather in a local list because the lookup below can throw. The destructor does not
    // run for a half-built layout, so no view may be held before the list is complete.
    std::vector<TGridCellEntry> list;
    while (end - p >= kGridCellSize) {
        TGridCellEntry e;
        const int32_t id = GridLE32(p);
        e.column = static_cast<int8_t>(p[4]);
        e.row = static_cast<int8_t>(p[5]);
        e.columnSpan = static_cast<int8_t>(p[6]);
        e.rowSpan = static_cast<int8_t>(p[7]);
        e.alignX = p[8];
        e.alignY = p[9];
        e.flags = p[10];
        // Two signed nibbles: across in the high one, down in the low one.
        e.priorityX = static_cast<int8_t>(static_cast<int8_t>(p[11]) >> 4);
        // Shifting left first brings the low nibble's sign to the top of the byte: 0x2F gives 2
        // across and -1 down.
        e.priorityY = static_cast<int8_t>(static_cast<int8_t>(p[11] << 4) >> 4);
        for (int k = 0; k < 4; ++k)
            e.insets[k] = GridFixedToFloat(GridLE32(p + 12 + 4 * k));
        p += kGridCellSize;
        if (id > 0) {
            // The objects are fetched only once an entry names a view, so entries without ids need
            // no context. With an id and no objects, construction fails.
            if (!objects) {
                if (context)
                    objects.Attach(static_cast<Sorvex::IConstructorObjects*>(
                        context->AcquireObjects(IID_IConstructorObjects)));
                if (!objects) ThrowError(kStatusMissing);
            }
            CObject* object = nullptr;
            // An id that leads to nothing, or to something other than a view, does not fail: the
            // entry stays in the list without this view.
            if (objects->GetObject(id, &object) && object && object->IsA(kCViewClassTag))
                e.view = static_cast<CView*>(object);
        }
        list.push_back(e);
        int32_t used = 0;
        uint32_t length = 0;
        // The entry is already in the list, so a cut tail costs only what comes after it.
        if (!GridPackedLength(p, end, &used, &length)) break;
        p += used;
        if (length > static_cast<uint32_t>(end - p)) break;
        p += length;
    }
    SetCells(list);
}

CGridLayout::~CGridLayout() {
    DropCells();
}

// Gives back the one hold SetCells took per entry with a view; clearing the list keeps a second
// call from giving it back twice.
void CGridLayout::DropCells() {
    for (TGridCellEntry& e : cells)
        if (e.view) CObject::ZombieFree(e.view);
    cells.clear();
}

// The list passed must not be this layout's own, because that is cleared before the copy. A view
// named by two entries is held twice and later freed twice.
void CGridLayout::SetCells(const std::vector<TGridCellEntry>& list) {
    DropCells();
    cells = list;
    for (TGridCellEntry& e : cells)
        if (e.view) e.view->ZombieHold();
}

// ---- measuring and placing ----

namespace {

// The cells of a pass: the container's sub-views that take part, each with its entry.
class TGridCells {
public:
    // Sub-views are taken in iteration order, which Build relies on for automatic placement.
    // Hidden and ignored ones are left out altogether, so they take up no cell.
    TGridCells(CView* view, Sorvex::ILayoutSession* session,
               const std::vector<TGridCellEntry>& entries) {
        TViewIterator* it = view->SubViews(0, nullptr);
        try {
            CView* sub = nullptr;
            while (it && it->PlusPlus(&sub)) {
                if (sub->IsHidden() || sub->IgnoreForLayout()) continue;
                Sorvex::ILayoutInfo* info = session->AcquireInfo(sub->UnknownInterface());
                if (!info) continue;
                TPassCell c;
                c.info = info;
                // The first entry that matches wins. The comparison goes through TestZombie
                // because the entry may have outlasted its view, and entries without a view are
                // passed over.
                for (const TGridCellEntry& e : entries)
                    if (e.view && CObject::TestZombie(e.view) == sub) {
                        c.entry = &e;
                        break;
                    }
                cells.push_back(c);
            }
        } catch (...) {
            // A constructor that throws gets no destructor call, so the iterator and the
            // references gathered so far must be released here.
            if (it) it->Release();
            Drop();
            throw;
        }
        if (it) it->Release();
    }
    ~TGridCells() { Drop(); }
    TGridCells(const TGridCells&) = delete;
    TGridCells& operator=(const TGridCells&) = delete;
    std::vector<TPassCell> cells;

private:
    void Drop() {
        for (TPassCell& c : cells)
            if (c.info) c.info->Release();
        cells.clear();
    }
};

} // namespace

// Runs a pass without placing anything and reports the full extent, margins included, as the
// maximal size when preferred and the minimal size otherwise. Without results the extent is
// dropped.
void CGridLayout::Measure(int8_t kindX, float valueX, int8_t kindY, float valueY, bool preferred,
                          Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) {
    CView* view = Container();
    if (!view) return;
    TGridCells cells(view, session, Cells());
    const int8_t kinds[2] = {kindX, kindY};
    const float values[2] = {valueX, valueY};
    int32_t bases[2] = {-1, -1};
    for (int axis = 0; axis < 2; ++axis) {
        const int32_t base = results ? results->GetAxisValue(axis) : 0;
        // A base of 0 becomes -1 on an axis with a constraint and stays 0 on a free one. A cell
        // priority of 2 then reaches the sub-view as 1 or as 2.
        bases[axis] = base == 0 && kinds[axis] != Sorvex::kLayoutFree ? -1 : base;
    }
    TGridPass pass(settings, rowDescriptors, columnDescriptors, cells.cells, preferred);
    pass.Build();
    pass.Run(kinds, values, bases);
    if (!results) return;
    if (preferred)
        results->SetMaximalSize(pass.Size());
    else
        results->SetMinimalSize(pass.Size());
}

// Builds and solves from scratch for the exact size, since no tracks are kept from Measure. The
// pass uses minimal sizes, so spare room goes out by weight, and the bases are -1 as for every
// constrained axis.
void CGridLayout::Arrange(const TLayoutPoint& size, Sorvex::ILayoutSession* session) {
    CView* view = Container();
    if (!view) return;
    TGridCells cells(view, session, Cells());
    const int8_t kinds[2] = {Sorvex::kLayoutExactly, Sorvex::kLayoutExactly};
    const float values[2] = {size.x, size.y};
    const int32_t bases[2] = {-1, -1};
    TGridPass pass(settings, rowDescriptors, columnDescriptors, cells.cells, false);
    pass.Build();
    pass.Run(kinds, values, bases);
    pass.Place();
}
