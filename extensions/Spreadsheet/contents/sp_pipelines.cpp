// A sheet flowing through a text-flow chain: each element of the chain is a container on some
// page and shows the next block of cells, below or to the right of its predecessor's. The
// sheet keeps each element's cell range in the chain's contents data, lays the chain out
// again after changes, asks it to grow while visible cells lie beyond its last elements and
// marks trailing elements empty, and keeps the edited cell in the view that shows it.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/containers.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "layout/chains/pipeline.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The change notice that the cells the containers show moved.
constexpr uint32_t kSpChangedContainerCells = 0x01645059;

// Takes an int so that a sum such as titleRows + 1 can be checked before it is narrowed. What lies
// outside the sheet becomes its first or last line instead of wrapping round in 16 bits.
int16_t ChainClampLine(int value) {
    return static_cast<int16_t>(std::clamp<int>(value, kSpFirstLine, kSpLastLine));
}

// The element's chain record and the sheet's part of it.
bool ChainLoadPart(CPipeline* chain, int16_t index, TSpPipePart* out) {
    *out = TSpPipePart();
    // `out` is emptied before the chain is asked, so a failed load leaves an empty part and not
    // the cells of the element loaded before. The links are a snapshot: they do not follow later
    // changes of the chain.
    TPipeElement e;
    if (!chain->GetAt(index, nullptr, &e, false)) return false;
    std::memcpy(out->chainElement, &e, sizeof e);
    chain->GetContentsDataAt(index, &out->cells);
    return true;
}

// Writes only the sheet's data, which begins at `cells`. The chain's own record in chainElement is
// not written back, so a link changed in a part would be lost. The callers set the size of the
// contents data before they load or store parts.
void ChainStorePart(CPipeline* chain, int16_t index, const TSpPipePart& part) {
    chain->SetContentsDataAt(index, &part.cells);
}

// The record is held as plain bytes in the part, so it is copied out with memcpy instead of being
// read through a cast pointer.
TPipeElement ChainLinks(const TSpPipePart& part) {
    TPipeElement e;
    std::memcpy(&e, part.chainElement, sizeof e);
    return e;
}

// Lines count from 1, so a zero in any of the four bounds means that the element has not been laid
// out yet.
bool ChainComplete(const T2DRange& r) {
    return r.colStart != 0 && r.rowStart != 0 && r.colEnd != 0 && r.rowEnd != 0;
}

// Range ends are exclusive. An end beyond the last line means that no container size bounds the
// cells in that direction, which is how RecalcContainerBounds leaves an element without a
// successor there.
bool ChainOpen(const T2DRange& r) {
    return r.colEnd > kSpLastLine || r.rowEnd > kSpLastLine;
}

// The elements of the chain in flow order.
std::vector<int16_t> ChainFlowOrder(CPipeline* chain) {
    // The indices are gathered before the callers start work, so they may extend the chain or
    // store parts without an iterator open on it. An element made during such a loop is not
    // visited until the next pass.
    std::vector<int16_t> order;
    std::unique_ptr<TPipelineIter> walk(chain->PipelineIter(0, false, false, false));
    TPipeElement e;
    while (walk && walk->PlusPlus(&e))
        order.push_back(walk->Current());
    return order;
}

// The element's part for a layout: a new one is new no more, except while a container goes
// (it is laid out once the removal is done); false leaves the element out.
bool ChainPartToLayOut(CPipeline* chain, int16_t at, bool removing, TSpPipePart* part) {
    // The cleared mark is stored at once, so it is gone even if the caller then passes over the
    // element without laying it out.
    if (!ChainLoadPart(chain, at, part)) return false;
    if (part->state & kSpPipePartNew) {
        if (removing) return false;
        part->state = static_cast<uint16_t>(part->state & ~kSpPipePartNew);
        ChainStorePart(chain, at, *part);
    }
    return true;
}

// Where the element's cells start: after the cells of the element before it (below them when
// this one follows it down, beside them when across), else at `first`.
T2DCoords ChainStartAfterPrevious(CPipeline* chain, int16_t at, const TSpPipePart& part,
                                  bool isFirst, T2DCoords first) {
    // With the predecessor on columns 1 to 5 and rows 1 to 21 (ends exclusive), an element below
    // it starts at column 1, row 21, and one beside it at column 5, row 1. Neither repeats nor
    // skips a line. The predecessor's stored range is used, so it must have been laid out first.
    const TPipeElement links = ChainLinks(part);
    TSpPipePart before;
    if (isFirst || links.prev <= 0 || !ChainLoadPart(chain, links.prev, &before)) return first;
    const TPipeElement up = ChainLinks(before);
    return up.next == at ? T2DCoords{before.cells.colStart, before.cells.rowEnd}
                         : T2DCoords{before.cells.colEnd, before.cells.rowStart};
}

// The plane end is exclusive like the other ends, so plane + 1 makes a box one plane thick.
T3DRange ChainOnPlane(const T2DRange& r, int16_t plane) {
    T3DRange out;
    out.Set(r.colStart, r.rowStart, plane, r.colEnd, r.rowEnd, static_cast<int16_t>(plane + 1));
    return out;
}

} // namespace

// Slots count from 1. Null means that the slot is out of range, invalid, empty or holds something
// other than a chain; callers take it as the sign to treat the container as a plain one.
CPipeline* CSpContents::ChainOfSlot(int32_t slot) {
    CContainers* list = Containers();
    if (!list || slot < 1 || slot > list->Count() || !list->ElementValid(slot)) return nullptr;
    TAddress host;
    list->GetAt(slot, &host, nullptr, nullptr, 0, nullptr);
    CObject* object = host.IsEmpty() ? nullptr : host.Object();
    return object && object->IsA(kCPipelineClassTag) ? static_cast<CPipeline*>(object) : nullptr;
}

// Works only on the part in memory: the caller has to store it. ChainForcedRange relies on this to
// measure an element without changing its stored range. The part must come from ChainLoadPart,
// since the element's size and links are read from it.
void CSpContents::RecalcContainerBounds(const T2DCoords& start, TSpPipePart* element,
                                        bool forceColumns, bool forceRows, bool includePartial) {
    T2DRange& r = element->cells;
    r.colStart = ChainClampLine(start.col);
    r.rowStart = ChainClampLine(start.row);
    r.colEnd = kSpEndLine;
    r.rowEnd = kSpEndLine;
    const TPipeElement links = ChainLinks(*element);
    // Only an element that continues (or is asked to) ends where its container does; the
    // titles it repeats take their part of its size first.
    const auto bound = [&](bool rows) {
        const bool continues = rows ? links.next > 0 : links.hori > 0;
        if (!(rows ? forceRows : forceColumns) && !continues) return;
        int64_t room = rows ? links.extent.y : links.extent.x;
        if (rows ? titleRows > 0 : titleColumns > 0)
            room -= rows ? GetMaxTitleHeight() : GetMaxTitleWidth();
        // The room is counted in 64 bits and cut to zero or more, so titles larger than the
        // element leave no space instead of a negative one.
        const Fixed available =
            static_cast<Fixed>(std::clamp<int64_t>(room, 0, static_cast<int64_t>(INT32_MAX)));
        const int16_t first = rows ? r.rowStart : r.colStart;
        // With the partly visible last line the rest of any size shows one line more.
        const Fixed rest = includePartial && !continues ? 1 : INT32_MAX;
        int16_t end = EndOfExtent(first, available, rows, rest);
        // An element takes at least one line even when that line does not fit: with first 7 and an
        // end of 7 the range becomes 7 to 8. Without this its successor would start at the same
        // line again and the chain would never advance.
        end = std::max<int16_t>(end, static_cast<int16_t>(first + 1));
        (rows ? r.rowEnd : r.colEnd) = std::min<int16_t>(end, kSpEndLine);
    };
    bound(true);
    bound(false);
}

// Lays out the chain from `element` on, or all of it when `element` is 0; `start` overrides the
// first cell and also means the whole chain. With kSpReflowFromIncomplete and no element, the
// layout begins at the first element that has no complete range.
void CSpContents::ReflowOnePipeline(CPipeline* chain, int16_t slot, int16_t element,
                                    const T2DCoords* start, uint16_t options) {
    if (!chain) return;
    chain->SetContentsDataSize(kSpPipeContentsBytes, kTypeSpPipePart);
    if (ReflowLocked()) {
        // The layout waits for the end of the lock; only where it starts goes down.
        if (start) {
            SetReflowStart(start->col, start->row);
        } else if (!element) {
            SetReflowStart(kSpFirstLine, kSpFirstLine);
        } else {
            TSpPipePart part;
            if (ChainLoadPart(chain, element, &part))
                SetReflowStart(std::max<int16_t>(part.cells.colStart, kSpFirstLine),
                               std::max<int16_t>(part.cells.rowStart, kSpFirstLine));
        }
        return;
    }
    const int16_t head = chain->Head();
    T2DCoords first{kSpFirstLine, kSpFirstLine};
    if (start)
        first = *start;
    else if (!element || element == head)
        first =
            T2DCoords{static_cast<int16_t>(titleColumns + 1), static_cast<int16_t>(titleRows + 1)};
    // A given start moves the first element's cells, and with them the start of each later one, so
    // a layout with a start cannot begin in the middle of the chain.
    const bool fromFirst = start || (!element && !(options & kSpReflowFromIncomplete));
    bool started = false;
    bool firstVisited = true;
    for (const int16_t at : ChainFlowOrder(chain)) {
        TSpPipePart part;
        if (!ChainPartToLayOut(chain, at, containerRemoval, &part)) continue;
        // This is the first element the walk accepts, even if the layout starts further on. An
        // element where the layout starts later thus still continues from its predecessor's stored
        // range and not from `first`.
        const bool isFirst = firstVisited;
        firstVisited = false;
        if (!started) {
            // Once started, the layout runs to the end of the flow order, because a new end in one
            // element shifts the start of those that follow it.
            started = fromFirst || at == element || !ChainComplete(part.cells);
            if (!started) continue;
        }
        const T2DCoords from = ChainStartAfterPrevious(chain, at, part, isFirst, first);
        RecalcContainerBounds(from, &part, false, false, false);
        ChainStorePart(chain, at, part);
        // Every element laid out counts as filled at first. CheckPipelineExtend, which runs
        // afterwards, takes the mark from trailing elements that turn out to show nothing.
        chain->SetEleFilled(at);
        // What the element can show of the titles follows its new cells.
        if (slot > 0 && (titleRows > 0 || titleColumns > 0))
            CalcViewTitleSizeAndRange(slot, at, 3, nullptr);
    }
    // Views need the new ranges, and the edit cell needs the views, hence the order. A layout that
    // FixViewRanges starts through GetContainerRange passes kSpReflowNoFollowUp, so it does not
    // enter this block again. The warning count is taken beforehand to be compared with the one
    // after the changes.
    if (!(options & kSpReflowNoFollowUp) && slot > 0) {
        const int warnings = GetTitleWarningCount(0, -1);
        FixViewRanges(slot);
        CheckPipelineExtend(chain, slot, (options & kSpReflowKeepFilled) != 0);
        FixEditCellView(slot, false);
        ShowTitleWarning(warnings, 0, -1);
    }
    TriggerLayoutFunctions();
}

// Lays out the chains of all containers, leaving alone the elements that end before `cell`. Unlike
// ReflowOnePipeline it starts each chain at the start kept in its container record, and it brings
// views and selections up to date once at the end.
void CSpContents::ReflowPipelinesFrom(const T3DCoords& cell) {
    CContainers* list = Containers();
    // The flag says that no container is a chain; it is written once, so that a layout that
    // finds what it found before leaves the sheet unchanged.
    bool anyChain = false;
    for (int32_t slot = 1; list && slot <= list->Count() && !anyChain; ++slot)
        anyChain = ChainOfSlot(slot) != nullptr;
    SetSpreadsheetFlag(kSpFlagNoPipelineCheck, !anyChain);
    if (!list) return;
    for (int32_t slot = 1; slot <= list->Count(); ++slot) {
        TSpContainerData data;
        if (!ContainerRecord(slot, &data)) continue;
        CPipeline* chain = ChainOfSlot(slot);
        if (!chain) continue;
        T2DCoords first = data.start;
        if (titleColumns > 0 || titleRows > 0) {
            // Title lines are repeated by the elements, so the body begins after them: with 2
            // title rows a recorded start at row 1 becomes row 3, while a start at row 10 stays.
            first.col = std::max<int16_t>(first.col, static_cast<int16_t>(titleColumns + 1));
            first.row = std::max<int16_t>(first.row, static_cast<int16_t>(titleRows + 1));
        }
        chain->SetContentsDataSize(kSpPipeContentsBytes, kTypeSpPipePart);
        bool firstVisited = true;
        for (const int16_t at : ChainFlowOrder(chain)) {
            TSpPipePart part;
            if (!ChainPartToLayOut(chain, at, containerRemoval, &part)) continue;
            const bool isFirst = firstVisited;
            firstVisited = false;
            // What ends before the changed cell in both directions stays as it is.
            const T2DRange& r = part.cells;
            // Ends are exclusive, so an element on columns 1 to 5 and rows 1 to 21 is kept for a
            // change at column 5, row 21, but laid out for one at column 4, row 30, as its columns
            // reach past the changed one. Elements with missing or open ends are always laid out.
            if (ChainComplete(r) && !ChainOpen(r) && r.colEnd <= cell.col && r.rowEnd <= cell.row)
                continue;
            T2DCoords from = ChainStartAfterPrevious(chain, at, part, isFirst, first);
            from.col = ChainClampLine(from.col);
            from.row = ChainClampLine(from.row);
            RecalcContainerBounds(from, &part, false, false, false);
            ChainStorePart(chain, at, part);
            chain->SetEleFilled(at);
            if (titleRows > 0 || titleColumns > 0) CalcViewTitleSizeAndRange(slot, at, 3, nullptr);
        }
        CheckPipelineExtend(chain, static_cast<int16_t>(slot), false);
    }
    if (list->Count() > 0) TriggerLayoutFunctions();
    // Slot 0 means all containers in both calls, so they wait until every chain has its new
    // ranges.
    FixViewRanges(0);
    FixEditCellView(0, false);
    // The selections' panes and rulers follow the cells their containers show now.
    Changed(kSpChangedContainerCells, false);
}

// Lays out nothing itself. It notes the start while the lock is held, and the layout waits for the
// end of the lock, which comes as this method returns.
void CSpContents::ReflowAllPipelines(const T3DCoords& cell) {
    TSpReflowLock lock(this);
    SetReflowStart(cell.col, cell.row);
}

// Walks the stored cells of the range and gives in `out` the farthest one not hidden by its style,
// along dimension 0 (columns), 1 (rows) or 2 (planes). The answer is true only if some cell shows
// something, so `out` may be set although the result is false: test the result first.
bool CSpContents::FindLastVisibleCell(const T3DRange& rangeIn, int dimension, T3DCoords* out) {
    *out = T3DCoords();
    T3DRange range = rangeIn;
    if (!range.MakeProperRange() || !range.IsNotEmpty() || !tree || tree->IsEmpty()) return false;
    bool visible = false;
    TSPVRIterator walk(tree, &range);
    int32_t index = 0;
    TCellDataSp cell;
    T3DCoords c;
    while (walk.PlusPlus(index, &cell, &c)) {
        const uint16_t kind = cell.flags & kCellKindMask;
        if (kind <= kCellKindCovered) continue;
        const TCellStyle style = CellStyleOf(c);
        if ((style.flags >> kStyleVisibilityShift) & kStyleVisibilityMask) continue;
        const int16_t along[3] = {c.col, c.row, c.plane};
        const int16_t so_far[3] = {out->col, out->row, out->plane};
        const int d = std::clamp(dimension, 0, 2);
        // The comparison is strict, so among cells on the same farthest line the first one met is
        // kept: of cells met at rows 4, 9 and 9, the first at row 9.
        if (along[d] > so_far[d]) *out = c;
        const bool zero =
            kind == kCellKindFixed || kind == kCellKindDouble || kind == kCellKindTime;
        // A number or time whose style shows zero as empty counts only when IsValueShownInPrint
        // says that it appears. A sheet full of such zeros therefore does not make the chain grow.
        if (!((style.flags & kStyleZeroAsEmpty) && zero && !IsValueShownInPrint(cell, c)))
            visible = true;
    }
    return visible;
}

namespace {

// The element's range with both open ends computed (not written back).
T2DRange ChainForcedRange(CSpContents* sheet, const TSpPipePart& stored) {
    // The last elements are stored with open ends, so their stored range does not tell what fits
    // into the container. If rows 21 to the open end are stored and 20 rows fit, the result is
    // rows 21 to 41, and cells from row 41 on need another element.
    if (!ChainOpen(stored.cells) && ChainComplete(stored.cells)) return stored.cells;
    TSpPipePart part = stored;
    // A part not yet laid out has zeros as its start, which are raised to the first line before
    // measuring.
    const T2DCoords start{std::max<int16_t>(stored.cells.colStart, kSpFirstLine),
                          std::max<int16_t>(stored.cells.rowStart, kSpFirstLine)};
    sheet->RecalcContainerBounds(start, &part, true, true, false);
    return part.cells;
}

} // namespace

// Asks the chain for one more element after `element` when `cell` lies beyond it, and tells
// whether the chain grew. With `reflow` the new element is laid out at once; without it the
// request is only made, and a later layout gives the element its cells.
bool CSpContents::TryToExtendPipeline(CPipeline* chain, int16_t element, const T3DCoords& cell,
                                      int16_t slot, bool reflow) {
    if (extendSuppression > 0 || !chain) return false;
    TSpPipePart part;
    if (!ChainLoadPart(chain, element, &part)) return false;
    const T2DRange r = ChainForcedRange(this, part);
    bool right = false;
    // The cell must lie straight beside or straight below the element. For columns 1 to 5 and rows
    // 1 to 21, a cell at column 7, row 3 extends to the right and one at column 3, row 30
    // downwards; column 7, row 30 lies across the corner and is refused.
    if (cell.row >= r.rowStart && cell.row < r.rowEnd && cell.col >= r.colEnd)
        right = true;
    else if (!(cell.col >= r.colStart && cell.col < r.colEnd && cell.row >= r.rowEnd))
        return false;
    if (!chain->MayExtend(element, right)) return false;
    int16_t made = 0;
    // Waiting for the new element makes sense only where a layout will answer the request: the
    // chain would wait for ever otherwise.
    const bool wait = reflow && chain->FindOwner() != nullptr;
    const bool grew = chain->ExtendPipeline(element, right, wait, &made);
    if (reflow && made > 0)
        ReflowOnePipeline(chain, slot, made, nullptr, kSpReflowKeepFilled | kSpReflowNoFollowUp);
    return grew;
}

// Tries both directions at each element that may be extended: if a visible cell lies beyond it,
// the chain is asked to grow, otherwise the element may be marked empty. `keepFilled` leaves out
// the second half.
void CSpContents::CheckPipelineExtend(CPipeline* chain, int16_t slot, bool keepFilled) {
    if (!chain) return;
    TSpContainerData data;
    const int16_t plane = ContainerRecord(slot, &data) ? std::max<int16_t>(data.plane, 1) : 1;
    chain->SetContentsDataSize(kSpPipeContentsBytes, kTypeSpPipePart);
    const int16_t head = chain->Head();
    for (const int16_t at : ChainFlowOrder(chain)) {
        TSpPipePart part;
        if (!ChainLoadPart(chain, at, &part)) continue;
        if ((part.state & kSpPipePartNew) && containerRemoval) continue;
        const TPipeElement links = ChainLinks(part);
        for (const bool right : {false, true}) {
            if (!chain->MayExtend(at, right)) continue;
            const T2DRange r = ChainForcedRange(this, part);
            T3DRange beyond;
            // The strip searched is as wide as the element and reaches to the end of the sheet:
            // its own rows to the right of it, or its own columns below it. Cells across the
            // corner are not in either strip.
            if (right)
                beyond.Set(r.colEnd, r.rowStart, plane, kSpEndLine, r.rowEnd,
                           static_cast<int16_t>(plane + 1));
            else
                beyond.Set(r.colStart, r.rowEnd, plane, r.colEnd, kSpEndLine,
                           static_cast<int16_t>(plane + 1));
            T3DCoords found;
            if (FindLastVisibleCell(beyond, right ? kSpColumns : kSpRows, &found)) {
                // No layout is asked for here, since this check itself runs at the end of one.
                TryToExtendPipeline(chain, at, found, slot, false);
                continue;
            }
            if (keepFilled) continue;
            const bool otherSuccessor = right ? links.next > 0 : links.hori > 0;
            const T3DRange own = ChainOnPlane(r, plane);
            T3DCoords unused;
            // The head stays filled even when the sheet is empty, and so does an element that
            // holds an edit cell, so that the cell being worked on keeps its place. An element
            // with a successor in the other direction is not a trailing one.
            if (!otherSuccessor && at != head && !IsAnyEditCellInRange(own) &&
                !FindLastVisibleCell(own, right ? kSpColumns : kSpRows, &unused))
                chain->ClearEleFilled(at);
        }
    }
}

// Kind 1 is for a cell that may have emptied its element, and only clears marks. Kind 2 asks for
// growth towards the cell, and kind 3 also lays out the new element at once. The result tells of
// growth only, so it is false for kind 1 even when a mark was cleared.
bool CSpContents::CheckPipelineForCell(CPipeline* chain, int16_t slot, const T3DCoords& cell,
                                       int kind) {
    if (!chain || kind < 1 || kind > 3) return false;
    TSpContainerData data;
    const int16_t plane = ContainerRecord(slot, &data) ? std::max<int16_t>(data.plane, 1) : 1;
    chain->SetContentsDataSize(kSpPipeContentsBytes, kTypeSpPipePart);
    const int16_t head = chain->Head();
    bool extended = false;
    for (const int16_t at : ChainFlowOrder(chain)) {
        const bool mayBelow = chain->MayExtend(at, false);
        const bool mayRight = chain->MayExtend(at, true);
        if (!mayBelow && !mayRight) continue;
        TSpPipePart part;
        if (!ChainLoadPart(chain, at, &part)) continue;
        const T2DRange r = ChainForcedRange(this, part);
        const TPipeElement links = ChainLinks(part);
        if (kind == 1) {
            if (cell.plane != plane) continue;
            const T3DRange own = ChainOnPlane(r, plane);
            T3DCoords unused;
            if (links.next <= 0 && links.hori <= 0 && at != head && !IsAnyEditCellInRange(own) &&
                !FindLastVisibleCell(own, kSpRows, &unused))
                chain->ClearEleFilled(at);
            continue;
        }
        // These tests include the end lines and only pick candidates. TryToExtendPipeline tests
        // the cell again with exclusive ends and chooses the direction: with columns 1 to 5, a
        // cell in column 5 below the element passes here but is refused there.
        const bool below =
            mayBelow && cell.col >= r.colStart && cell.col <= r.colEnd && cell.row >= r.rowEnd;
        const bool right =
            mayRight && cell.row >= r.rowStart && cell.row <= r.rowEnd && cell.col >= r.colEnd;
        if ((below || right) && TryToExtendPipeline(chain, at, cell, slot, kind == 3))
            extended = true;
    }
    return extended;
}

// Kind 0 leaves the choice to the cell: one that is hidden, or a number whose zero is shown as
// empty, is treated as emptied (1), and anything else as filled (2). The flag set by
// ReflowPipelinesFrom spares sheets without chains the whole search.
void CSpContents::CheckAllPipelinesForCell(const T3DCoords& cell, int kind) {
    CContainers* list = Containers();
    if (!list || (SpreadsheetFlags() & kSpFlagNoPipelineCheck)) return;
    if (kind == 0) {
        const TCellStyle style = CellStyleOf(cell);
        kind = 2;
        if ((style.flags >> kStyleVisibilityShift) & kStyleVisibilityMask) {
            kind = 1;
        } else if ((style.flags & kStyleZeroAsEmpty) && tree) {
            const int32_t index = GetValueIndex(cell);
            TCellDataSp record;
            // A cell without a record keeps kind 2; only a stored value can turn out to be a zero
            // that is not shown.
            if (index > 0 && tree->CellData()) {
                tree->CellData()->GetCellData(index, &record);
                const uint16_t k = record.flags & kCellKindMask;
                if ((k == kCellKindFixed || k == kCellKindDouble || k == kCellKindTime) &&
                    !IsValueShownInPrint(record, cell))
                    kind = 1;
            }
        }
    }
    // Kind 3 is refused here: a layout at once is left to cursor moves, which reach
    // CheckPipelineForCell through CheckPipelineAndEditCell.
    if (kind != 1 && kind != 2) return;
    for (int32_t slot = 1; slot <= list->Count(); ++slot) {
        TSpContainerData data;
        CPipeline* chain = ChainOfSlot(slot);
        if (!chain || !ContainerRecord(slot, &data) || data.plane != cell.plane) continue;
        CheckPipelineForCell(chain, static_cast<int16_t>(slot), cell, kind);
    }
}

namespace {

// The cursor moves back (left, up), after which an element may be left empty, and on (right,
// down), after which the chain may grow to show the cursor's cell.
constexpr uint32_t kSpEditEmptying[] = {kSpMoveLeft, kSpMoveUp};
constexpr uint32_t kSpEditFilling[] = {kSpMoveRight, kSpMoveDown};

} // namespace

// A command that is none of the four moves leaves the kind at 0, and with it the chain unset, so
// the answer is false. True means that the chain grew for the cell.
bool CSpContents::CheckPipelineAndEditCell(CSpSelection*, TPipeContRef ref, const T3DCoords& cell,
                                           uint32_t command) {
    int kind = 0;
    for (const uint32_t c : kSpEditEmptying)
        if (c == command) kind = 1;
    for (const uint32_t c : kSpEditFilling)
        if (c == command) kind = 3;
    CPipeline* chain = kind ? ChainOfSlot(ref.slot) : nullptr;
    TSpContainerData data;
    if (!chain || !ContainerRecord(ref.slot, &data) || data.plane != cell.plane) return false;
    return CheckPipelineForCell(chain, ref.slot, cell, kind);
}

// Makes sure that the element has a range before it is read. Its layouts keep the filled marks and
// skip the follow-up work, so that methods called from that follow-up can use it.
void CSpContents::CheckPipelineValid(int16_t slot, CPipeline* chain, int16_t element) {
    if (!chain) chain = ChainOfSlot(slot);
    if (!chain) return;
    chain->SetContentsDataSize(kSpPipeContentsBytes, kTypeSpPipePart);
    if (!element) {
        ReflowOnePipeline(chain, slot, 0, nullptr,
                          kSpReflowKeepFilled | kSpReflowNoFollowUp | kSpReflowFromIncomplete);
        return;
    }
    const int16_t head = chain->Head();
    int16_t at = element;
    // At most as many steps back as the chain has elements: a damaged link cannot loop.
    for (int32_t steps = 0; at > 0 && steps <= chain->ElementCount(); ++steps) {
        TSpPipePart part;
        if (!ChainLoadPart(chain, at, &part)) return;
        // The walk goes back to the nearest element from which a layout can start. If elements 4
        // and 3 have no range and 2 has one, asking for 4 stops at 2, and the layout runs from
        // there over 3 and 4.
        if ((part.state & kSpPipePartNew) || ChainComplete(part.cells) || at == head) break;
        at = ChainLinks(part).prev;
    }
    // Stopping at the element itself means that there is nothing before it to catch up on. A walk
    // that ran off the links found no place to start from.
    if (at <= 0 || at == element) return;
    ReflowOnePipeline(chain, slot, at, nullptr, kSpReflowKeepFilled | kSpReflowNoFollowUp);
}

// Element 0 gives the container's recorded start with open ends, for a chain as well. For any
// other element the call may lay out part of the chain first, so it is not a mere read. An unknown
// container or element gives an empty range.
void CSpContents::GetContainerRange(int16_t slot, int16_t element, T2DRange* out) {
    *out = T2DRange();
    TSpContainerData data;
    if (!ContainerRecord(slot, &data)) return;
    if (element == 0) {
        out->colEnd = kSpEndLine;
        out->rowEnd = kSpEndLine;
        out->colStart = data.start.col;
        out->rowStart = data.start.row;
        return;
    }
    CPipeline* chain = ChainOfSlot(slot);
    if (!chain) return;
    CheckPipelineValid(slot, chain, element);
    TSpPipePart part;
    if (ChainLoadPart(chain, element, &part)) *out = part.cells;
}

T2DRange CSpContents::ContainerBounds(const TPipeContRef& ref) {
    T2DRange r;
    GetContainerRange(ref.slot, ref.element, &r);
    return r;
}

// Steps along a run of elements joined in one direction and wraps at its ends. In a run 1, 2, 3,
// forwards from 3 leads to 1 and backwards from 1 leads to 3, both with `wrapped` set. False means
// that there is no chain or the run has no other element.
bool CSpContents::NextContainer(const TPipeContRef& ref, bool vertical, bool backwards,
                                bool* wrapped, T2DRange* range, TPipeContRef* out) {
    if (wrapped) *wrapped = false;
    *out = ref;
    CPipeline* chain = ref.slot > 0 && ref.element > 0 ? ChainOfSlot(ref.slot) : nullptr;
    if (!chain) return false;
    const auto link = [&](int16_t index) {
        TPipeElement e;
        if (!chain->GetAt(index, nullptr, &e, false)) return int16_t(0);
        return vertical ? e.next : e.hori;
    };
    const auto prevOf = [&](int16_t index) {
        TPipeElement e;
        return chain->GetAt(index, nullptr, &e, false) ? e.prev : int16_t(0);
    };
    int16_t found = backwards ? prevOf(ref.element) : link(ref.element);
    // An element has a single link back, whichever direction it was added in. The predecessor
    // belongs to this run only if its own link in the wanted direction leads here again.
    bool wrap = found <= 0 || (backwards && link(found) != ref.element);
    int16_t at = ref.element;
    if (!wrap) {
        at = found;
    } else if (!backwards) {
        // To the first element of the run.
        for (int32_t steps = 0; steps <= chain->ElementCount(); ++steps) {
            // The number of steps is bounded by the element count, so links that form a ring
            // cannot hold the loop.
            const int16_t p = prevOf(at);
            if (p <= 0 || link(p) != at) break;
            at = p;
        }
    } else {
        // To the last element of the run.
        for (int32_t steps = 0; steps <= chain->ElementCount(); ++steps) {
            const int16_t n = link(at);
            if (n <= 0) break;
            at = n;
        }
    }
    if (wrapped) *wrapped = wrap;
    out->element = at;
    if (range) GetContainerRange(ref.slot, at, range);
    return !wrap || at != ref.element;
}

// The same step as NextContainer but without wrapping: at the end of a run it returns false, with
// `out` still naming `ref` and `range` untouched.
bool CSpContents::AnotherContainer(const TPipeContRef& ref, bool vertical, bool backwards,
                                   T2DRange* range, TPipeContRef* out) {
    *out = ref;
    CPipeline* chain = ref.slot > 0 && ref.element > 0 ? ChainOfSlot(ref.slot) : nullptr;
    if (!chain) return false;
    TPipeElement e;
    if (!chain->GetAt(ref.element, nullptr, &e, false)) return false;
    int16_t to = 0;
    if (!backwards) {
        to = vertical ? e.next : e.hori;
    } else if (e.prev > 0) {
        TPipeElement p;
        if (chain->GetAt(e.prev, nullptr, &p, false) && (vertical ? p.next : p.hori) == ref.element)
            to = e.prev;
    }
    if (to <= 0) return false;
    out->element = to;
    if (range) GetContainerRange(ref.slot, to, range);
    return true;
}

// The depth rises with each running call and does not fall when the call returns, so whoever
// drives the passes must finish with `run` false to reset it. The limit ends chains that keep
// asking for another pass.
bool CSpContents::SynchronizePipelines(bool run) {
    if (!run) {
        syncDepth = 0;
        return true;
    }
    if (syncDepth > kSpMostChainSyncDepth) {
        // Reset before the error is thrown, or the next synchronisation would fail at once.
        syncDepth = 0;
        ThrowError(kStatusSpChainsTooDeep);
    }
    ++syncDepth;
    bool all = true;
    CContainers* list = Containers();
    // Synchronize stands before `all` in the condition, so each chain has its turn even after an
    // earlier one answered false.
    for (int32_t slot = 1; list && slot <= list->Count(); ++slot)
        if (CPipeline* chain = ChainOfSlot(slot)) all = chain->Synchronize() && all;
    return all;
}

void CSpContents::ChangePipelineStartOffset(const TPipeContRef& ref, const T3DCoords& start) {
    CPipeline* chain = ChainOfSlot(ref.slot);
    const T2DCoords cell{ChainClampLine(start.col), ChainClampLine(start.row)};
    if (chain) {
        // Element 0 together with a start lays out the whole chain from the new cell, and views
        // and edit cells follow in the same call.
        ReflowOnePipeline(chain, ref.slot, 0, &cell, 0);
        return;
    }
    TSpContainerData data;
    if (!ContainerRecord(ref.slot, &data)) return;
    data.start = cell;
    Containers()->ReplaceAt(ref.slot, nullptr, nullptr, &data, static_cast<int32_t>(sizeof data));
    SetClusterDirty();
    // A plain container has no chain layout to do this follow-up, so its views and edit cell are
    // adjusted here.
    FixViewRanges(ref.slot);
    FixEditCellView(ref.slot, false);
}

void CSpContents::FixViewRanges(int16_t slot) {
    // The loop runs over a copy, so a change of `views` caused by the calls below does not upset
    // the iteration.
    const std::vector<CSpView*> shown = views;
    std::vector<CSpView*> frames;
    for (CSpView* view : shown) {
        const int16_t at = view->ContainerIndex();
        if (at <= 0 || (slot > 0 && at != slot) || view->StateBit8()) continue;
        TSpContainerData data;
        if (!ContainerRecord(at, &data)) continue;
        if (view->HasLinkedTitleView()) frames.push_back(view);
        const int16_t element = view->StateBit9() ? view->BodyPiece() : view->Piece();
        T2DRange r;
        // Element 0 makes GetContainerRange use the container record, as a plain container has no
        // elements to look up.
        GetContainerRange(at, ChainOfSlot(at) ? element : 0, &r);
        view->SetViewRange(r.colStart, r.rowStart, r.colEnd, r.rowEnd, nullptr,
                           std::max<int16_t>(data.plane, 1));
    }
    // The title views of a frame wait until all the body ranges are set.
    for (CSpView* frame : frames)
        FixTitleViewsRangeAndSize(frame);
}

// Selections of other classes may stand in the same list and are passed over before the cast, as
// are sheet selections without an edit cell.
bool CSpContents::IsAnyEditCellInRange(const T3DRange& range) {
    for (CMivoSel* s = Selections(); s; s = s->NextSelection()) {
        if (!CObject::IsA(s, kCSpSelectionClassTag)) continue;
        const T3DCoords& cell = static_cast<CSpSelection*>(s)->EditCell();
        if (cell.AreCoordsSet() && range.Contains(cell)) return true;
    }
    return false;
}

namespace {

// Ends are exclusive and the plane is not compared: columns 1 to 5 hold column 4 but not 5.
bool ChainHolds(const T2DRange& r, const T3DCoords& c) {
    return c.col >= r.colStart && c.col < r.colEnd && c.row >= r.rowStart && c.row < r.rowEnd;
}

} // namespace

// A positive slot limits the work to that container, 0 takes all, and a negative one takes all
// except the container it names. With `noPost` a selection may still pass to another view, but no
// message is posted and the edit cell is not moved.
void CSpContents::FixEditCellView(int16_t slot, bool noPost) {
    // The selections are gathered first because the loop below changes their focus view and
    // ranges.
    std::vector<CSpSelection*> selections;
    for (CMivoSel* s = Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag))
            selections.push_back(static_cast<CSpSelection*>(s));
    for (CSpSelection* s : selections) {
        CView* focus = s->FocusView();
        if (!CObject::IsA(focus, kCSpViewClassTag)) continue;
        auto* view = static_cast<CSpView*>(focus);
        const int16_t at = view->ContainerIndex();
        if (at <= 0 || (slot > 0 && at != slot) || (slot < 0 && at == -slot)) continue;
        const T3DCoords cell = s->EditCell();
        if (!cell.AreCoordsSet()) continue;
        const T2DRange shown = view->VisibleRange();
        if (ChainHolds(shown, cell)) continue;
        if (ChainOfSlot(at)) {
            // Another element's view of the chain that shows the cell takes the selection.
            CSpView* other = nullptr;
            for (CSpView* v : views)
                if (v != view && v->ContainerIndex() == at && v->SuperView() && !v->StateBit8() &&
                    ChainHolds(v->VisibleRange(), cell)) {
                    other = v;
                    break;
                }
            if (other) {
                if (!s->EditSessionRuns()) {
                    s->SetContainerNumber(at,
                                          other->StateBit9() ? other->BodyPiece() : other->Piece());
                    s->SetFocusView(other);
                } else if (!noPost) {
                    // An editing selection moves once its edit ends: the sheet hears of it later.
                    if (IApplicationHooks* application = RunningApplication()) {
                        TMessage later(kMsgSpStopCellEditing, this);
                        application->PostNotification(&later, this);
                    }
                }
                if (slot > 0) return;
                continue;
            }
        }
        if (!noPost) {
            // No view shows the cell, so it is pulled back to the last line shown: with columns 1
            // to 5 visible, column 9 becomes 4. The row is looked at only when the column needs no
            // move, and an empty visible range moves nothing.
            T3DCoords moved = cell;
            if (cell.col >= shown.colEnd && shown.colEnd > shown.colStart)
                moved.col = static_cast<int16_t>(shown.colEnd - 1);
            else if (cell.row >= shown.rowEnd && shown.rowEnd > shown.rowStart)
                moved.row = static_cast<int16_t>(shown.rowEnd - 1);
            // A cell that stays where it is keeps the selection's ranges; clearing them would lose
            // what the user selected.
            if (!(moved == cell)) {
                T3DRange one;
                one.Set(moved.col, moved.row, moved.plane, static_cast<int16_t>(moved.col + 1),
                        static_cast<int16_t>(moved.row + 1), static_cast<int16_t>(moved.plane + 1));
                s->ClearRanges(0);
                s->AddRange(one);
                s->SetEditCellCoords(moved);
            }
        }
        if (slot > 0) return;
    }
}

// Element 0 or less removes the whole container, a positive one takes only that element out of the
// layout. A container that holds no chain is left to the base class, whatever the element.
int32_t CSpContents::DeInstallFromContainer(const TAddress* address, int16_t element) {
    CContainers* list = Containers();
    const int32_t slot = list && address ? CContainers::ResolveAddr(list, address) : 0;
    if (slot <= 0) return kStatusSpNoSuchSlot;
    CPipeline* chain = ChainOfSlot(slot);
    if (!chain) return CMivoComponent::DeInstallFromContainerMsg(address);
    chain->SetContentsDataSize(kSpPipeContentsBytes, kTypeSpPipePart);
    if (element <= 0) {
        // The whole chain goes: the work waiting for the lock first, then its elements one by
        // one, then the slot.
        { TSpReflowLock lock(this); }
        // The order is taken before the first removal, and each call passes a positive index, so
        // the recursion goes one level deep.
        for (const int16_t at : ChainFlowOrder(chain))
            DeInstallFromContainer(address, at);
        return CMivoComponent::DeInstallFromContainerMsg(address);
    }
    TSpPipePart part;
    if (!ChainLoadPart(chain, element, &part)) return 0;
    const TPipeElement links = ChainLinks(part);
    // The layout starts again at the predecessor, whose links may now end there; without the head,
    // the whole chain is laid out.
    const int16_t from = element == chain->Head() ? int16_t{0} : links.prev;
    // The mark and containerRemoval work together: ChainPartToLayOut and CheckPipelineExtend leave
    // out a marked element only while the flag is set. Both must be in place before the layout
    // below, or the departing element would be given cells again.
    part.state |= kSpPipePartNew;
    ChainStorePart(chain, element, part);
    containerRemoval = true;
    bool shown = false;
    for (CMivoSel* s = Selections(); s && !shown; s = s->NextSelection())
        shown = s->ContainerNumber() == slot && s->ChainPosition() == element;
    if (shown) RemoveSelections(slot);
    ReflowOnePipeline(chain, static_cast<int16_t>(slot), from, nullptr, 0);
    // Under a lock the layout has only been noted, so the flag stays set for it; clearing it now
    // would let the waiting layout take the departing element for a new one.
    if (!ReflowLocked()) containerRemoval = false;
    return 0;
}
