// How far a cell's text reaches: a date, time or single-line text wider than its cell runs on
// into empty neighbours, which the sheet records as covered cells (kind 1) naming, on the axis
// of the overflow, the coordinate of the cell whose text covers them.
#include "extensions/Spreadsheet/contents/cell_arrangement.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/tenants.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "calc/format/format_list.h"
#include "storage/item_addresses/address.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kOverflowAxisRow = 0;    // into neighbour columns
constexpr uint16_t kOverflowAxisColumn = 1; // into neighbour rows
// The axis written for a cell that cannot run on (a merged anchor, a hidden line, a kind that
// never overflows).
constexpr uint16_t kOverflowAxisNone = 3;
constexpr uint16_t kOverflowDirections = kCellOverflowBefore | kCellOverflowAfter;
// A date or time is measured up to this width.
constexpr Fixed kOverflowDateMostWidth = 1000 * kFixedOne;
// Rechecks that run into one another stop this deep: each claims or frees cells of its own,
// so a deeper chain only follows a sheet that changes under it.
constexpr int kOverflowMostDepth = 64;

bool RunsOn(uint16_t kind) {
    // Relies on the kinds from date to small text being numbered without a foreign kind between
    // them.
    return kind >= kCellKindDate && kind <= kCellKindSmallText;
}

// The coordinate that changes as a text runs along the axis: the column on the row axis, the row
// on the other. Any axis value other than kOverflowAxisRow selects the row, so kOverflowAxisNone
// has to be sorted out before.
int16_t& OnAxis(T3DCoords& c, int axis) {
    return axis == kOverflowAxisRow ? c.col : c.row;
}

int16_t OnAxis(const T3DCoords& c, int axis) {
    return axis == kOverflowAxisRow ? c.col : c.row;
}

uint16_t AxisOf(uint16_t flags) {
    return static_cast<uint16_t>((flags & kCellOverflowAxisMask) >> kCellOverflowAxisShift);
}

} // namespace

// The length a text needs on one line. Small text is measured with both sides unbounded so that it
// does not wrap; a part that does not exist needs 0 and so never overflows.
Fixed CSpContents::OverflowContentWidth(const T3DCoords& cell, uint16_t kind, uint32_t value1) {
    if (kind == kCellKindSmallText) {
        CSmallText* server = RichTextServer();
        if (!server || !server->PartExists(value1)) return 0;
        TSmallTextMetrics metrics;
        server->SmallTextMetrics(value1, &metrics, kCellUnboundedSide, kCellUnboundedSide, false);
        return metrics.width;
    }
    const Fixed width = SpCellTextWidth(this, cell);
    return kind == kCellKindDate || kind == kCellKindTime ? std::min(width, kOverflowDateMostWidth)
                                                          : width;
}

// Works out anew which neighbours the text of a cell covers. It measures what does not fit in the
// cell, claims neighbours through SetCoveredCell on the sides the alignment allows, frees those no
// longer reached through RemoveOldCellExtensions, and stores axis and directions in the cell's
// flags. The result tells whether a covered cell changed; the area to redraw gathers in
// params->changed.
bool CSpContents::RecalcCellExtension(const T3DCoords& cell, int32_t index,
                                      TUpdACellUpdParams* params) {
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    if (!index) index = GetValueIndex(cell);
    if (!cells || !index || !cells->InUse(index) || overflowDepth >= kOverflowMostDepth)
        return false;
    // Freeing cells leads back here through CheckSurroundingExtensions and RecheckCellOverflow, so
    // the depth is counted. The local guard lowers it on every return path.
    ++overflowDepth;
    struct TDepth {
        int32_t& depth;
        ~TDepth() { --depth; }
    } depth{overflowDepth};
    TUpdACellUpdParams own;
    if (!params) {
        own.coords = cell;
        own.changed = cell;
        own.state = kUpdRangeSet | kUpdWritten;
        params = &own;
    }
    TCellDataSp record;
    cells->GetCellData(index, &record);
    const uint16_t oldDirections = record.flags & kOverflowDirections;
    const int oldAxis = oldDirections ? AxisOf(record.flags) : -1;
    // The style is kept in params, so later steps of the same update do not look it up again.
    if (!(params->state & kUpdStyleLooked)) {
        params->style = CellStyleOf(cell);
        params->state |= kUpdStyleLooked;
    }
    const TCellStyle style = params->style;
    const uint16_t kind = record.flags & kCellKindMask;
    // A vertically growing style runs into neighbour rows; rows then makes the size lookups below
    // read row heights instead of column widths.
    const int axis = style.GrowsVertically() ? kOverflowAxisColumn : kOverflowAxisRow;
    const bool rows = axis == kOverflowAxisColumn;
    const int16_t self = OnAxis(cell, axis);
    TColRowForm line;
    GetColRowForm(self, rows, &line, false);
    const bool anchor = (record.flags & kCellHasUnion) && record.unionIndex != 0;
    const bool able = RunsOn(kind) && !anchor && !(line.flags & kColRowHidden);
    uint16_t directions = 0;
    bool changed = false;
    if (able) {
        // What is left after the cell's own line. It may be negative: place then claims nothing
        // but still frees what the cell covered on that side.
        const Fixed over = OverflowContentWidth(cell, kind, record.value1) - line.size;
        uint32_t align = style.HorizontalAlign();
        // Dates and times without an alignment of their own sit at the right, so they run on to
        // the left.
        if (align == kStyleAlignGeneral && (kind == kCellKindDate || kind == kCellKindTime))
            align = kStyleAlignRight;
        const int shown = style.DisplayRotation(false);
        // These two rotations swap the sides. A date with general alignment has just been set to
        // right, becomes left here and so runs on to the following cells.
        if (shown == 1 || shown == 2) {
            if (align == kStyleAlignGeneral || align == kStyleAlignLeft)
                align = kStyleAlignRight;
            else if (align == kStyleAlignRight)
                align = kStyleAlignLeft;
        }
        // Claims neighbours on one side while w lasts; the last line reached.
        const auto place = [&](Fixed w, int step) {
            int16_t last = self;
            // Claims cells while some width is left. With w = 250 and neighbours 100 wide, w goes
            // 150, 50, -50 and three cells are claimed. The loop also ends at the edge of the
            // sheet.
            for (int at = self + step; w > 0 && at >= kSpFirstLine && at <= kSpLastLine;
                 at += step) {
                T3DCoords c = cell;
                OnAxis(c, axis) = static_cast<int16_t>(at);
                const int claimed = SetCoveredCell(c, axis, self);
                // 0 means the neighbour has content or belongs to another text, which stops the
                // run. A cell that is already ours counts as reached but is no change.
                if (claimed == 0) break;
                if (claimed > 0) changed = true;
                directions |= step > 0 ? kCellOverflowAfter : kCellOverflowBefore;
                w -= GetWidth(static_cast<int16_t>(at), rows);
                last = static_cast<int16_t>(at);
            }
            T3DCoords end = cell;
            OnAxis(end, axis) = last;
            if (last != self) params->changed |= end;
            // What the cell covered beyond the last line it reaches now is let go.
            const uint16_t side = step > 0 ? kCellOverflowAfter : kCellOverflowBefore;
            // The search starts from the last line still reached. When nothing was claimed, that
            // is the cell itself, and everything it covered on this side goes.
            if ((oldDirections & side) && oldAxis == axis &&
                RemoveOldCellExtensions(end, axis, params, step))
                changed = true;
        };
        // These two alignments claim no neighbours; what the cell covered before is freed by the
        // loop below.
        if (align != kStyleAlignFull && align != kStyleAlignFilled) {
            if (align == kStyleAlignCentre) {
                // The excess is shared between both sides: 100 too wide gives 50 each way, and a
                // side that is blocked passes nothing to the other.
                place(over / 2, +1);
                place(over / 2, -1);
            } else if (align == kStyleAlignRight || align == kStyleAlignDecimal) {
                // The margin at the aligned edge takes room too, so it is added to the width
                // sought. A decimal alignment also shifts the text by the column's alignPos, which
                // has no counterpart when running into rows.
                Fixed w = over + line.trailMargin;
                if (align == kStyleAlignDecimal && !rows) w += line.alignPos;
                place(w, -1);
            } else {
                place(over + line.leadMargin, +1);
            }
        }
    }
    // Directions the cell had on its old axis and has no longer.
    for (const uint16_t side : {kCellOverflowAfter, kCellOverflowBefore}) {
        // Sides still in use on the same axis were trimmed by place already. What remains is a
        // side given up, a changed axis or a cell that can no longer run on.
        if (!(oldDirections & side) || (oldAxis == axis && (directions & side))) continue;
        if (RemoveOldCellExtensions(cell, oldAxis, params, side == kCellOverflowAfter ? 1 : -1))
            changed = true;
    }
    const int newAxis = able ? axis : kOverflowAxisNone;
    // Flags are written when they differ. A cell that had no directions and gets none is left
    // alone, even if its axis bits would be different.
    if (oldDirections ? (oldDirections != directions || oldAxis != newAxis) : directions != 0) {
        const auto bits = static_cast<uint16_t>((newAxis << kCellOverflowAxisShift) | directions);
        // Tested again because the freeing above can recalculate other cells and change the list.
        if (cells->InUse(index))
            cells->ChangeFlags(index, bits, kCellKeptBitsMask, Undoer(), &cell);
    }
    if (changed) params->state |= kUpdCoveredChanged;
    return changed;
}

// Tries to mark a cell as covered by the text of owner, its coordinate on the axis. Returns 1 when
// the cell was claimed, -1 when it already belonged to owner and 0 when it cannot be taken. Cells
// of a union are refused.
int CSpContents::SetCoveredCell(const T3DCoords& cell, int axis, int16_t owner) {
    if (!tree || !tree->CellData() || IsCellInUnion(cell, nullptr)) return 0;
    CCellDataList* cells = tree->CellData();
    const int32_t index = GetValueIndex(cell);
    const auto axisBits = static_cast<uint16_t>(axis << kCellOverflowAxisShift);
    TExtendedDataParams covered;
    covered.flags = static_cast<uint16_t>(kCellKindCovered | axisBits);
    // The owner is kept as a single coordinate: a covered cell shares the other coordinates with
    // the cell whose text lies over it.
    covered.value1 = static_cast<uint16_t>(owner);
    if (!index || !cells->InUse(index) ||
        (cells->FlagsAt(index) & kCellKindMask) == kCellKindNone) {
        // An empty cell that already has an entry is filled in place, so its index stays the same.
        const int32_t made = index && cells->InUse(index)
                                 ? tree->SetCellData(index, &covered, &cell, false)
                                 : tree->NewCell(cell, &covered);
        cells->ChangeFlags(made, axisBits, kCellOverflowAxisMask, Undoer(), &cell);
        return 1;
    }
    TCellDataSp record;
    cells->GetCellData(index, &record);
    // Own content or a cover along the other axis blocks the claim.
    if ((record.flags & kCellKindMask) != kCellKindCovered || AxisOf(record.flags) != axis)
        return 0;
    const auto was = static_cast<int16_t>(record.value1);
    if (was == owner) return -1;
    const int16_t self = OnAxis(cell, axis);
    // Between two texts on one axis the nearer owner wins. A cell in column 5 covered from column
    // 2 goes to an owner in column 4, but not to one in column 1 or 7. An entry that names itself
    // has no real owner and can be claimed from anywhere.
    const bool nearer = owner >= std::min(self, was) && owner <= std::max(self, was);
    if (!nearer && was != self) return 0;
    tree->SetCellData(index, &covered, &cell, false);
    return 1;
}

// Empties the run of covered cells that starts next to cell in the direction of step. The cell
// passed is the last one to keep, which need not be the owner.
bool CSpContents::RemoveOldCellExtensions(const T3DCoords& cell, int axis,
                                          TUpdACellUpdParams* params, int step) {
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    if (!cells || (axis != kOverflowAxisRow && axis != kOverflowAxisColumn)) return false;
    const int16_t self = OnAxis(cell, axis);
    std::vector<std::pair<int32_t, T3DCoords>> found;
    for (int at = self + step; at >= kSpFirstLine && at <= kSpLastLine; at += step) {
        T3DCoords c = cell;
        OnAxis(c, axis) = static_cast<int16_t>(at);
        const int32_t index = GetValueIndex(c);
        if (!index || !cells->InUse(index)) break;
        TCellDataSp record;
        cells->GetCellData(index, &record);
        if ((record.flags & kCellKindMask) != kCellKindCovered || AxisOf(record.flags) != axis)
            break;
        const auto owner = static_cast<int16_t>(record.value1);
        // Stops at a cover that comes from the other side. With cell in column 5 and step 1,
        // covers in 6 and 7 naming column 3 are collected, and one in 8 naming 9 ends the walk.
        if (step > 0 ? owner > self : owner < self) break;
        // Collected before anything is emptied, since emptying a cell starts rechecks that can
        // change the very run being walked.
        found.emplace_back(index, c);
    }
    if (found.empty()) return false;
    if (params) {
        // The last cell found is the farthest, so adding it stretches the redraw range over the
        // whole run.
        params->changed |= found.back().second;
        params->state |= kUpdCoveredChanged;
    }
    // The side facing the cell that gave up the run. It is left out of the rechecks, so they do
    // not turn back to the text being worked on.
    const uint16_t from = step < 0 ? kCellOverflowAfter : kCellOverflowBefore;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        // An earlier turn of this loop may have recalculated neighbours and dropped this entry.
        if (!cells->InUse(it->first)) continue;
        TExtendedDataParams empty;
        tree->SetCellData(it->first, &empty, &it->second, false);
        cells->ChangeFlags(it->first, 0, kCellKeptBitsMask, Undoer(), &it->second);
        // The freed cell may now take the text of another neighbour, so the others around it are
        // checked at once.
        CheckSurroundingExtensions(it->second, true, axis, from);
    }
    return true;
}

// Lets the four neighbours of a changed cell run into it or be cut by it. Work is put off if the
// caller allows it and reflow is locked; otherwise it happens at once. An axis of -1 with no flags
// leaves out no side.
void CSpContents::CheckSurroundingExtensions(const T3DCoords& cell, bool immediate, int axis,
                                             uint16_t fromFlags) {
    if (!ReflowLocked()) immediate = true;
    struct TSide {
        int axis;
        int step;
        uint16_t skip; // the side the change came from
    };
    constexpr TSide kSides[] = {{kOverflowAxisRow, -1, kCellOverflowBefore},
                                {kOverflowAxisRow, +1, kCellOverflowAfter},
                                {kOverflowAxisColumn, -1, kCellOverflowBefore},
                                {kOverflowAxisColumn, +1, kCellOverflowAfter}};
    for (const TSide& side : kSides) {
        if (side.axis == axis && (fromFlags & side.skip)) continue;
        const int at = OnAxis(cell, side.axis) + side.step;
        if (at < kSpFirstLine || at > kSpLastLine) continue;
        T3DCoords c = cell;
        OnAxis(c, side.axis) = static_cast<int16_t>(at);
        if (!immediate) {
            // The put-off work is a range of one cell. The side's axis decides whether it goes as
            // a change of widths or of heights, the distinction RecalcCellOverlapsAction uses to
            // choose which axes to handle.
            RecalcCellOverlaps(
                T3DRange::Of(c.col, c.row, c.plane, static_cast<int16_t>(c.col + 1),
                             static_cast<int16_t>(c.row + 1), static_cast<int16_t>(c.plane + 1)),
                false, side.axis == kOverflowAxisRow ? kSpReflowWidths : kSpReflowHeights, false);
            continue;
        }
        RecheckCellOverflow(c, side.axis);
    }
}

// Recalculates the text that reaches or starts in this cell. A covered cell leads to its owner,
// since the extension is stored and computed there. An axis of 0 or more restricts covered cells
// to that axis; -1 accepts both.
void CSpContents::RecheckCellOverflow(const T3DCoords& cell, int axis) {
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    const int32_t index = cells ? GetValueIndex(cell) : 0;
    if (!index || !cells->InUse(index)) return;
    TCellDataSp record;
    cells->GetCellData(index, &record);
    const uint16_t kind = record.flags & kCellKindMask;
    T3DCoords owner = cell;
    int32_t ownerIndex = index;
    if (kind == kCellKindCovered) {
        if (axis >= 0 && AxisOf(record.flags) != axis) return;
        // A covered cell in column 6 of row 2 with value 4 on the row axis leads to column 4 of
        // row 2.
        OnAxis(owner, AxisOf(record.flags)) = static_cast<int16_t>(record.value1);
        ownerIndex = GetValueIndex(owner);
        if (!ownerIndex) return;
    } else if (!RunsOn(kind)) {
        return;
    }
    TUpdACellUpdParams params;
    params.coords = owner;
    params.changed = owner;
    params.index = ownerIndex;
    params.state = kUpdRangeSet | kUpdWritten;
    // Views are redrawn just when the extension changed, with the range gathered in params.
    if (RecalcCellExtension(owner, ownerIndex, &params)) DrawSimpleCellInAllViews(&params, nullptr);
}

// Handles content written into a cell that a neighbour's text ran over. The covers beyond it are
// cut off from their owner and are freed first; then the owner is recalculated and stops at the
// new content. old is the record from before the write, as the stored one no longer names the
// owner.
bool CSpContents::DidOverwriteCoveredCell(TUpdACellUpdParams* params, const TCellDataSp* old) {
    if (!params || !old || (old->flags & kCellKindMask) != kCellKindCovered) return false;
    const int axis = AxisOf(old->flags);
    if (axis != kOverflowAxisRow && axis != kOverflowAxisColumn) return false;
    const T3DCoords at = params->coords;
    T3DCoords owner = at;
    OnAxis(owner, axis) = static_cast<int16_t>(old->value1);
    // Points away from the owner: with the owner in column 2 and the write in column 4, cells from
    // 5 on are looked at.
    const int step = OnAxis(owner, axis) < OnAxis(at, axis) ? 1 : -1;
    // With nothing covered beyond, the owner is not recalculated here. UpdateOverflowAfterWrite
    // still reaches it through its check of the neighbours.
    if (!RemoveOldCellExtensions(at, axis, params, step)) return false;
    const int32_t ownerIndex = GetValueIndex(owner);
    if (ownerIndex) {
        TUpdACellUpdParams update;
        update.coords = owner;
        update.changed = owner;
        update.index = ownerIndex;
        update.state = kUpdRangeSet | kUpdWritten;
        RecalcCellExtension(owner, ownerIndex, &update);
        // The owner's text may have shrunk or moved, so its redraw range joins that of the written
        // cell.
        params->changed |= update.changed;
    }
    return true;
}

// Widens the redraw range by all the cells the text is now shown over. Without kUpdRangeSet the
// range holds nothing useful and starts as the cell; with it, earlier additions are kept.
void CSpContents::GetCellExtendRange(TUpdACellUpdParams* params) {
    if (!params) return;
    if (!(params->state & kUpdRangeSet)) params->changed = params->coords;
    params->state |= kUpdRangeSet;
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    const int32_t index = params->index ? params->index : GetValueIndex(params->coords);
    if (!cells || !index || !cells->InUse(index)) return;
    T3DRange range;
    TCellDataSp record;
    cells->GetCellData(index, &record);
    CalcTextDisplayRange(index, &params->coords, &record, &range);
    params->changed |= range;
}

// The steps after a write, in an order that matters: a cover the write broke is settled first,
// then the cell's own text claims its neighbours, then the redraw range takes in the result, and
// last the surrounding texts are checked against the new state. params->index must name the
// written cell, or nothing is done. A null old stands for a cell that was empty.
void CSpContents::UpdateOverflowAfterWrite(TUpdACellUpdParams* params, const TCellDataSp* old) {
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    if (!cells || !params || !params->index || !cells->InUse(params->index)) return;
    const T3DCoords cell = params->coords;
    const uint16_t kind = cells->FlagsAt(params->index) & kCellKindMask;
    const uint16_t oldKind = old ? (old->flags & kCellKindMask) : kCellKindNone;
    // The range to redraw starts as the cell and grows by what its text reaches or let go.
    if (!(params->state & kUpdRangeSet)) {
        params->changed = cell;
        params->state |= kUpdRangeSet;
    }
    if (oldKind == kCellKindCovered && kind != kCellKindCovered)
        DidOverwriteCoveredCell(params, old);
    // A cell whose new content cannot run on still goes through if the old one did, so that the
    // neighbours it covered are let go.
    if (RunsOn(kind) || (old && (old->flags & kOverflowDirections)))
        RecalcCellExtension(cell, params->index, params);
    GetCellExtendRange(params);
    // An emptied cell may take the text of a neighbour; a filled one may cut it.
    if (kind <= kCellKindCovered || oldKind <= kCellKindCovered)
        CheckSurroundingExtensions(cell, false, -1, 0);
}

// Works off the put-off overlap marks, each in two passes over the used cells of its range: first
// old covers are freed, then texts are laid out again.
void CSpContents::RecalcCellOverlapsAction() {
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    // The marks are copied and their flag cleared before any work starts. The work can add new
    // marks, which would disturb a loop over reflowMarks and have to stay for the next time.
    std::vector<TSpReflowMark> pending;
    for (TSpReflowMark& mark : reflowMarks)
        if (mark.flags & kSpReflowOverlaps) {
            pending.push_back(mark);
            mark.flags &= ~kSpReflowOverlaps;
        }
    if (!cells) return;
    for (const TSpReflowMark& mark : pending) {
        // A change of widths concerns texts running along rows, a change of heights those running
        // along columns. A mark with both flags or with neither handles both axes.
        const bool rowsToo = (mark.flags & kSpReflowWidths) || !(mark.flags & kSpReflowHeights);
        const bool columnsToo = !(mark.flags & kSpReflowWidths) || (mark.flags & kSpReflowHeights);
        const auto handled = [&](int axis) {
            return axis == kOverflowAxisRow ? rowsToo : axis == kOverflowAxisColumn && columnsToo;
        };
        T3DRange range = mark.range;
        // The cells are listed before the tree is changed, because both passes empty and create
        // cells, which must not happen under a running iterator. For the same reason each pass
        // tests the index again.
        std::vector<std::pair<int32_t, T3DCoords>> used;
        {
            TSPVRIterator walk(tree, &range);
            int32_t index = 0;
            TCellDataSp record;
            T3DCoords c;
            while (walk.PlusPlus(index, &record, &c))
                used.emplace_back(index, c);
        }
        // What the cells covered is let go first, then each text claims its neighbours anew.
        for (const auto& [index, c] : used) {
            if (!cells->InUse(index)) continue;
            const uint16_t flags = cells->FlagsAt(index);
            if (!(flags & kOverflowDirections) || !handled(AxisOf(flags))) continue;
            TUpdACellUpdParams params;
            params.coords = c;
            params.changed = c;
            params.state = kUpdRangeSet;
            if (flags & kCellOverflowAfter) RemoveOldCellExtensions(c, AxisOf(flags), &params, 1);
            if (flags & kCellOverflowBefore) RemoveOldCellExtensions(c, AxisOf(flags), &params, -1);
        }
        for (const auto& [index, c] : used) {
            if (!cells->InUse(index)) continue;
            TCellDataSp record;
            cells->GetCellData(index, &record);
            const uint16_t kind = record.flags & kCellKindMask;
            if (kind == kCellKindCovered) {
                const int axis = AxisOf(record.flags);
                if (!handled(axis)) continue;
                const int16_t line = OnAxis(c, axis);
                // The overflow axes are the column and row dimensions of a range.
                const bool edge = line == range.Start(axis) || line == range.End(axis) - 1;
                T3DCoords owner = c;
                OnAxis(owner, axis) = static_cast<int16_t>(record.value1);
                // A cover whose owner lies in the range is dealt with in the owner's turn. One at
                // the edge can belong to a text from outside: in columns 4 to 9, a cover in column
                // 4 naming column 2 has an owner this loop does not visit.
                if (!edge || range.Contains(owner)) continue;
                if (GetValueIndex(owner)) {
                    RecheckCellOverflow(c, axis);
                } else {
                    // The owner has no entry any more, so the cover is emptied and the neighbours
                    // may use the room.
                    TExtendedDataParams empty;
                    tree->SetCellData(index, &empty, &c, false);
                    cells->ChangeFlags(index, 0, kCellKeptBitsMask, nullptr, &c);
                    CheckSurroundingExtensions(c, true, -1, 0);
                }
                continue;
            }
            const uint16_t directions = record.flags & kOverflowDirections;
            if (directions && !handled(AxisOf(record.flags))) continue;
            // With this flag, texts that do not run on now are skipped; without it they get a
            // chance to start.
            if (!directions && (mark.flags & kSpReflowNoBareCells)) continue;
            if (!RunsOn(kind) && !directions) continue;
            // Both axes are accepted, since the mark's axes were tested above and the cell itself
            // starts the text.
            RecheckCellOverflow(c, -1);
        }
    }
}

// Reads the stretch a text is shown over from the stored covers, without recalculating anything.
// Without a usable overflow the result is the cell alone, and a null cell gives an empty range. A
// record passed in saves the lookup by index.
void CSpContents::CalcTextDisplayRange(int32_t index, const T3DCoords* cell,
                                       const TCellDataSp* record, T3DRange* out) {
    if (!out) return;
    if (!cell) {
        *out = T3DRange();
        return;
    }
    *out = *cell;
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    if (!cells) return;
    TCellDataSp own;
    if (!record) {
        if (!index) index = GetValueIndex(*cell);
        if (!index || !cells->InUse(index)) return;
        cells->GetCellData(index, &own);
        record = &own;
    }
    const uint16_t flags = record->flags;
    if (!RunsOn(flags & kCellKindMask) || !(flags & (kCellOverflowBefore | kCellOverflowAfter)))
        return;
    const uint16_t axis = (flags & kCellOverflowAxisMask) >> kCellOverflowAxisShift;
    if (axis != kOverflowAxisRow && axis != kOverflowAxisColumn) return;

    // The owner's coordinate on the axis, which each of its covered cells holds as its value.
    const int16_t owner = axis == kOverflowAxisRow ? cell->col : cell->row;
    // The flags tell the direction of the overflow but not its length, so neighbours are tested
    // one by one. A cover counts when it is on the same axis and names this very cell.
    auto coveredBy = [&](int16_t line) {
        T3DCoords at = *cell;
        (axis == kOverflowAxisRow ? at.col : at.row) = line;
        const int32_t atIndex = GetValueIndex(at);
        if (!atIndex || !cells->InUse(atIndex)) return false;
        TCellDataSp covered;
        cells->GetCellData(atIndex, &covered);
        return (covered.flags & kCellKindMask) == kCellKindCovered &&
               ((covered.flags & kCellOverflowAxisMask) >> kCellOverflowAxisShift) == axis &&
               static_cast<int16_t>(covered.value1) == owner;
    };
    int16_t first = owner, last = owner;
    if (flags & kCellOverflowBefore)
        while (first > 1 && coveredBy(static_cast<int16_t>(first - 1)))
            --first;
    if (flags & kCellOverflowAfter)
        while (last < kSpLastLine && coveredBy(static_cast<int16_t>(last + 1)))
            ++last;
    // Range ends are exclusive: a text in column 3 that covers 4 and 5 gives columns 3 to 6.
    if (axis == kOverflowAxisRow) {
        out->colStart = first;
        out->colEnd = static_cast<int16_t>(last + 1);
    } else {
        out->rowStart = first;
        out->rowEnd = static_cast<int16_t>(last + 1);
    }
}

namespace {

// Whether a styled text's lines run down the cell: a turned text, unless vertical orientation
// stands it on end again.
bool LinesRunDown(const TCellStyle& style) {
    // Odd rotations are the quarter turns, and the comparison acts as an exclusive or. Rotation 1
    // alone gives true, with vertical orientation false; rotation 0 with vertical orientation
    // gives true again.
    return ((style.DisplayRotation(true) & 1) != 0) != style.VerticalOrientation();
}

} // namespace

// Tells whether DesiredContentsSize has something to measure for the asked side. A null record
// counts as an empty cell and wants no size.
bool CSpContents::HasDesiredContentsSize(const TExtendedDataParams* record, const TCellStyle& style,
                                         bool height) {
    const uint16_t kind = record ? record->Kind() : kCellKindNone;
    if (kind >= kCellKindError && kind <= kCellKindSmallText) return true;
    // A component in the cell wants its own size, so that a measured line holds it whole.
    if (kind == kCellKindTenant) return true;
    // A text of several lines wants a size only across its lines.
    if (kind == kCellKindSmallText2) return height != LinesRunDown(style);
    return false;
}

// Measures how wide or high a column or row should be for this cell's content. The asked side
// belongs to the sheet, so a turned text has its own width and height exchanged.
Fixed CSpContents::DesiredContentsSize(int32_t index, const T3DCoords& cell,
                                       TExtendedDataParams* record, const TCellStyle& style,
                                       bool height) {
    TExtendedDataParams own;
    // A record passed in stays the caller's. One fetched here goes into own, and its payload is
    // freed on every return path.
    struct TFree {
        TExtendedDataParams* d;
        ~TFree() { FreeExtendedData(d); }
    } freeOwn{&own};
    if (!record) {
        if (!index) index = GetValueIndex(cell);
        if (!index) return 0;
        GetCellViaIndex(index, &own);
        record = &own;
    }
    // In a decimal-aligned column the text starts off by alignPos, so a width has to include it.
    // Heights are not affected.
    Fixed offset = 0;
    if (!height && style.HorizontalAlign() == kStyleAlignDecimal) {
        TColRowForm column;
        GetColRowForm(cell.col, false, &column, false);
        offset = column.alignPos;
    }
    const uint16_t kind = record->Kind();
    if (kind == kCellKindTenant) {
        CMivoComponent* component = TenantOfIndex(index ? index : GetValueIndex(cell));
        if (!component) return offset;
        const TPoint size = TenantWantedSize(cell, component);
        return height ? size.y : size.x;
    }
    CSmallText* server = RichTextServer();
    if (kind == kCellKindSmallText || kind == kCellKindSmallText2) {
        if (!server || !server->PartExists(record->value1)) return offset;
        TSmallTextMetrics metrics;
        if (kind == kCellKindSmallText) {
            server->SmallTextMetrics(record->value1, &metrics, kCellUnboundedSide,
                                     kCellUnboundedSide, false);
            const bool turned = LinesRunDown(style);
            // For a turned text the two measures change places: asked for the width, height is
            // false and turned true, so the metrics' height is returned.
            return offset + (height != turned ? metrics.height : metrics.width);
        }
        // Across its lines only: the side along them stays the part's own, the other is
        // unbounded, and the measured height is what the lines take.
        if (height == LinesRunDown(style)) return offset;
        const bool upright = style.VerticalOrientation();
        server->SmallTextMetrics(record->value1, &metrics, upright ? kCellUnboundedSide : 0,
                                 upright ? 0 : kCellUnboundedSide, false);
        return offset + metrics.height;
    }
    if (kind < kCellKindError || kind > kCellKindText) return offset;
    // True when the text lies along the row. Its length is then the answer for a width, and for a
    // turned text the answer for a height.
    const bool alongRow = (style.DisplayRotation(false) & 1) == 0;
    if (alongRow != height) return offset + SpCellTextWidth(this, cell);
    // Content across the asked width takes one line; row heights take the character metrics
    // from the cell styles themselves.
    if (!height) return offset + SpCellTextLineHeight(this, cell);
    return offset;
}

namespace {

// Of the text styles' property information: a character property.
constexpr uint16_t kTextStylesCharacterProperty = 0x1;

} // namespace

// Decides by elimination: properties of cell styles and number formats apply to other cells too,
// and a tag the text styles do not know has info 0 and gives false.
bool CSpContents::IsMultilineOnlyProperty(uint32_t tag) const {
    if (TCellStyle::IsCellStyleProp(tag)) return false;
    if (CFormatList* formats = NumberFormats(); formats && formats->PropertyInfo(tag)) return false;
    // A paragraph property of the text styles: only a text of several lines has paragraphs.
    const uint16_t info = CTextStyles::TextStylesInfo(tag);
    return info != 0 && !(info & kTextStylesCharacterProperty);
}

// Tells content placed in a cell how much room it has. The answer is in extent, which stays 0 by 0
// when no cell can be found; the returned status is 0 either way.
int32_t CSpContents::CellContainerExtend(TMessage*, const TAddress* container, TPoint* extent,
                                         bool* answered) {
    if (answered) *answered = false;
    if (!extent) return 0;
    *extent = TPoint(0, 0);
    if (!container) return 0;
    // The container's address names its cell (a selection's cell editor included), or the
    // entry of a component placed in a cell.
    T3DCoords cell;
    if ((container->Part() & kTenantPartKindMask) == kTenantPart) {
        if (!TenantEntryCell(CTenants::ResolveAddr(Tenants(false), container), &cell)) return 0;
    } else {
        TRefRange ref;
        if (ResolveAddressData(container->Part(), &ref) != kRefKindCell) return 0;
        cell = T3DCoords(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
    }
    // Coordinates start at 1, so this turns away a position that was left unset.
    if (cell.col <= 0 || cell.row <= 0 || cell.plane <= 0) return 0;
    const TRect area = CellArea(cell, nullptr);
    TPoint size(area.right, area.bottom);
    // A quarter turn exchanges the sides as the content sees them: a cell 80 wide and 20 high
    // offers 20 by 80.
    if (CellStyleOf(cell).DisplayRotation(true) & 1) std::swap(size.x, size.y);
    *extent = size;
    return 0;
}
