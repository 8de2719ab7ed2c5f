// The reflow of a sheet: the work on cell sizes and on texts that run into neighbouring cells
// is marked while an edit holds the reflow lock and worked off when the outermost lock ends,
// so that an edit of many steps shows its cells once. Structural edits also tell the formulas
// that depend on moved cells, refresh the cells at the edges of what moved and recalculate the
// functions that follow lines and pages.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "calc/formula/formula_service.h"
#include "calc/functions/function_group.h"
#include "calc/recalc/recalc_group.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_dep_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "storage/documents/mivo_document.h"
#include "word/small_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The layout functions of page numbers and page references that follow a structural edit.
constexpr uint32_t kSpLayoutFunctions[] = {0x014C2047, 0x014C2017, 0x014C2077};
// The notice to the observers of the spreadsheet module that a sheet's layout functions were
// recalculated; its direct object is a token of the sheet.
constexpr uint32_t kMsgSpLayoutFunctionsDone = 0x016450D4;
constexpr uint32_t kElemSpLayoutSheet = 0x0003B017;
// The width of the band along a range's edges whose overflows are recomputed.
constexpr int kSpOverflowEdgeLines = 3;
constexpr int kSpOverflowPasses = 4;

bool ReflowProper(T3DRange* range) {
    return range->MakeProperRange() && range->IsNotEmpty();
}

int16_t ReflowClamp(int value) {
    return static_cast<int16_t>(std::clamp<int>(value, kSpFirstLine, kSpEndLine));
}

} // namespace

void CSpContents::ReflowUnlock() {
    if (reflowDepth <= 0 || --reflowDepth > 0) return;
    // The count is held while the work runs: locks taken meanwhile nest and run nothing.
    reflowDepth = 1;
    const int warnings = GetTitleWarningCount(0, -1);
    // The lock ends on every path, also while an exception passes: the work that follows
    // must not throw out of it.
    try {
        // The used area is measured again once, when cells left its edge under the lock.
        WorkOffUsedArea(false);
        // Automatic rows take the heights their cells want first, so that the texts that run
        // on are laid out over the rows as they now stand.
        RecalcMarkedSizes();
        // Texts run on anew where their cells or neighbours changed; a pass that marks more
        // work is followed by another, a few at most.
        for (int pass = 0; pass < kSpOverflowPasses; ++pass) {
            if (std::none_of(reflowMarks.begin(), reflowMarks.end(), [](const TSpReflowMark& m) {
                    return (m.flags & kSpReflowOverlaps) != 0;
                }))
                break;
            RecalcCellOverlapsAction();
        }
        if (!reflowMarks.empty()) {
            T3DRange all = reflowMarks.front().range;
            for (const TSpReflowMark& mark : reflowMarks)
                all |= mark.range;
            reflowMarks.clear();
            ++reflowWorkedOff;
            RangeChanged(&all, 0);
        }
        // The chains are laid out once, from the lowest cell that asked.
        if (reflowStart.col <= kSpLastLine || reflowStart.row <= kSpLastLine) {
            const T3DCoords from(reflowStart.col <= kSpLastLine ? reflowStart.col : kSpFirstLine,
                                 reflowStart.row <= kSpLastLine ? reflowStart.row : kSpFirstLine,
                                 1);
            reflowStart = T2DCoords{kSpEndLine, kSpEndLine};
            if (Containers()) ReflowPipelinesFrom(from);
        }
        containerRemoval = false;
        WorkOffUsedArea(true);
    } catch (CException* e) {
        e->Release();
    }
    reflowMarks.clear();
    reflowStart = T2DCoords{kSpEndLine, kSpEndLine};
    reflowDepth = 0;
    ShowTitleWarning(warnings, 0, -1);
}

void CSpContents::RecalcMarkedSizes() {
    // The rows of every mark of automatic heights and the columns of every mark of automatic
    // widths, joined where they meet, each measured once.
    std::vector<std::pair<int16_t, int16_t>> spans[2]; // columns, rows
    for (TSpReflowMark& mark : reflowMarks) {
        if (!(mark.flags & kSpReflowAutoSize)) continue;
        mark.flags &= ~kSpReflowAutoSize;
        if (mark.flags & kSpReflowWidths)
            spans[0].emplace_back(ReflowClamp(mark.range.colStart), ReflowClamp(mark.range.colEnd));
        if (mark.flags & kSpReflowHeights)
            spans[1].emplace_back(ReflowClamp(mark.range.rowStart), ReflowClamp(mark.range.rowEnd));
    }
    // Columns first: a wider column may take lines from the texts that wrap in it.
    for (int d = 0; d < 2; ++d) {
        std::sort(spans[d].begin(), spans[d].end());
        for (size_t i = 0; i < spans[d].size();) {
            auto [first, end] = spans[d][i];
            for (++i; i < spans[d].size() && spans[d][i].first <= end; ++i)
                end = std::max(end, spans[d][i].second);
            if (end <= first) continue;
            if (d == 0)
                RecalcColumnWidths(first, end);
            else
                RecalcRowHeights(first, end);
        }
    }
}

void CSpContents::SetReflowStart(int16_t column, int16_t row) {
    reflowStart.col = std::min(reflowStart.col, ReflowClamp(column));
    reflowStart.row = std::min(reflowStart.row, ReflowClamp(row));
}

namespace {

void AddReflowMark(std::vector<TSpReflowMark>& marks, const T3DRange& range, uint32_t flags) {
    for (TSpReflowMark& mark : marks) {
        if (mark.range.Contains(range) && (mark.flags & flags) == flags) return;
        if (range.Contains(mark.range) && (flags & mark.flags) == mark.flags) {
            mark.range = range;
            return;
        }
    }
    if (marks.size() < kSpMaxReflowMarks) {
        marks.push_back(TSpReflowMark{range, flags});
        return;
    }
    TSpReflowMark joined{range, flags};
    for (const TSpReflowMark& mark : marks) {
        joined.range |= mark.range;
        joined.flags |= mark.flags;
    }
    marks.assign(1, joined);
}

} // namespace

int32_t CSpContents::RecalcCellSizes(const T3DRange& rangeIn, uint32_t flags) {
    T3DRange range = rangeIn;
    if (!ReflowProper(&range)) return 0;
    uint32_t which = flags & kSpReflowSizes;
    if (which == 0) which = kSpReflowSizes;
    TSpReflowLock lock(this);
    AddReflowMark(reflowMarks, range, which | kSpReflowAutoSize);
    return 0;
}

void CSpContents::RecalcCellOverlaps(const T3DRange& rangeIn, bool widen, uint32_t flags,
                                     bool edgesOnly) {
    T3DRange range = rangeIn;
    if (!ReflowProper(&range)) return;
    if (widen)
        for (int d = kSpColumns; d <= kSpRows; ++d) {
            range.SetLeft(ReflowClamp(range.Start(d) - 1), d);
            range.SetRight(ReflowClamp(range.End(d) + 1), d);
        }
    uint32_t which = flags | kSpReflowOverlaps;
    if (!(flags & kSpReflowSizes)) which |= kSpReflowSizes;
    TSpReflowLock lock(this);
    if (!edgesOnly) {
        AddReflowMark(reflowMarks, range, which);
        return;
    }
    // Three lines across each edge: the line before, the edge line and the one after.
    for (int d = kSpColumns; d <= kSpRows; ++d) {
        const int edges[2] = {range.Start(d), range.End(d) - 1};
        for (const int edge : edges) {
            T3DRange band = range;
            band.SetLeft(ReflowClamp(edge - 1), d);
            band.SetRight(ReflowClamp(edge - 1 + kSpOverflowEdgeLines), d);
            if (band.IsNotEmpty()) AddReflowMark(reflowMarks, band, which);
        }
    }
}

void CSpContents::RefreshEdgeCells(const T3DRange& rangeIn) {
    T3DRange range = rangeIn;
    const int kind = range.IsColOrRow();
    if (!ReflowProper(&range)) return;
    const T3DCoords most = MaxUsedSpreadsheet(kMaxUseContentArea, false);
    T3DRange shown = range;
    TSpReflowLock lock(this);
    // The line just before and just after the range in one dimension, within the used area.
    const auto edge = [&](int axis, int line) {
        const int used = axis == kSpColumns ? most.col : most.row;
        if (line < kSpFirstLine || line > used) return;
        T3DRange band = range;
        band.SetLeft(line, axis);
        band.SetRight(line + 1, axis);
        const int other = axis == kSpColumns ? kSpRows : kSpColumns;
        const int otherUsed = axis == kSpColumns ? most.row : most.col;
        band.SetRight(std::min<int>(band.End(other), otherUsed + 1), other);
        band.SetRight(std::min<int>(band.End(kSpPlanes), most.plane + 1), kSpPlanes);
        if (!band.IsNotEmpty()) return;
        RecalcCellOverlaps(band, false, 0, false);
        shown |= band;
    };
    if (kind == kSpEntireRows || kind == kSpNotWhole) {
        edge(kSpRows, range.rowStart - 1);
        edge(kSpRows, range.rowEnd);
    }
    if (kind == kSpEntireColumns || kind == kSpNotWhole) {
        edge(kSpColumns, range.colStart - 1);
        edge(kSpColumns, range.colEnd);
    }
    RangeChanged(&shown, 0);
}

void CSpContents::ShiftCellReferences(const T3DRange& rangeIn, const T3DCoords& shift) {
    if (shift.col == 0 && shift.row == 0) return;
    T3DRange range = rangeIn;
    if (!tree || !tree->CellData() || !ReflowProper(&range)) return;
    CCellDataList* data = tree->CellData();
    // Collected first: the records are written after the walk.
    std::vector<std::pair<int32_t, T3DCoords>> covered;
    {
        TSPVRIterator walk(tree, &range);
        int32_t index = 0;
        TCellDataSp cell;
        T3DCoords c;
        while (walk.PlusPlus(index, &cell, &c))
            if ((cell.flags & kCellKindMask) == kCellKindCovered) covered.emplace_back(index, c);
    }
    for (const auto& [index, c] : covered) {
        if (!data->InUse(index)) continue;
        TCellDataSp cell;
        data->GetCellData(index, &cell);
        const int axis = (cell.flags & kCellOverflowAxisMask) >> kCellOverflowAxisShift;
        int16_t offset = 0;
        if (axis == kSpColumns)
            offset = shift.col;
        else if (axis == kSpRows)
            offset = shift.row;
        if (offset == 0) continue;
        const int32_t owner = static_cast<int16_t>(cell.value1) + offset;
        TExtendedDataParams params;
        if (owner >= kSpFirstLine && owner <= kSpLastLine) {
            params.flags = cell.flags;
            params.value1 = static_cast<uint32_t>(owner);
            tree->SetCellData(index, &params, &c, false);
        } else {
            params.flags = kCellKindNone;
            tree->SetCellData(index, &params, &c, false);
            data->ChangeFlags(index, 0, kCellKeptBitsMask, Undoer(), &c);
        }
    }
}

void CSpContents::TriggerDescriptorChanges(const T3DRange& rangeIn) {
    T3DRange range = rangeIn;
    if (!tree || tree->IsEmpty() || !tree->CellData() || !ReflowProper(&range)) return;
    CCellDataList* data = tree->CellData();
    CRangeDepList* ranges = references ? RangeDependencies(true) : nullptr;
    // Collected first: a recalculation may write cells and change the tree under a walk.
    std::vector<std::pair<int32_t, uint32_t>> changed;
    {
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c)) {
            if (!data->InUse(index)) continue;
            const uint32_t dependency =
                (data->FlagsAt(index) & kCellHasDependency) ? data->GetDependency(index) : 0;
            if (dependency || (ranges && ranges->HasEntries(index)))
                changed.emplace_back(index, dependency);
        }
    }
    // What reads a cell through a description of it (another document's export) takes the
    // cell's new description; formulas print theirs anew when asked.
    if (CFormulaService* service = FormulaService())
        for (const auto& [index, dependency] : changed) {
            std::vector<int32_t> elements;
            CDependencyStore* store =
                DependencyElements(this, kAddrCell | static_cast<uint32_t>(index), &elements);
            if (store && !elements.empty())
                service->DescriptionChanged(store, elements[0],
                                            static_cast<int32_t>(elements.size()) - 1,
                                            elements.size() > 1 ? elements.data() + 1 : nullptr);
        }
    for (const auto& [index, dependency] : changed)
        TriggerRecalc(index, dependency, 0);
}

void CSpContents::TriggerLayoutFunctions() {
    if (SpreadsheetFlags() & kSpFlagNoPipelineCheck) return;
    CMivoDocument* document = MivoDocument();
    if (!document) return;
    for (const uint32_t function : kSpLayoutFunctions)
        CFunctionGroup::RecalcFunction(function, document);
    CSpModule* module = CSpModule::sSpModule;
    if (!module || !module->HasObservers()) return;
    TToken sheet(this, nullptr);
    TMessage notice(kMsgSpLayoutFunctionsDone, document, 0, 1, kElemSpLayoutSheet, kEncodeCopy,
                    &sheet);
    module->NotifyObservers(&notice, false);
}

void CSpContents::RecalcThisComp() {
    CFormulaService* service = FormulaService();
    if (!service) return;
    auto recalc = [service](CObject* component) {
        TValue target(component, kTypeDocumentOrObjectRef);
        TValue all(kTypeBoolean, uintptr_t(0));
        TMessage message(kMsgRecalcAllFormulas, component, 0, 2, kElemSpLayoutSheet, kEncodeCopy,
                         &target, kElemAllFormulas, kEncodeCopy, &all);
        service->Message(&message);
    };
    recalc(this);
    if (CSmallText* server = RichTextServer()) recalc(server);
}

void CSpContents::TriggerFunctionsAfterSort(const T3DRange& rangeIn) {
    if (CMivoDocument* document = MivoDocument())
        for (const uint32_t function : {kSpFnColumns, kSpFnRows, kSpFnPlanes})
            CFunctionGroup::RecalcFunction(function, document);
    TriggerLayoutFunctions();
    T3DRange range = rangeIn;
    if ((sheetFlags & kSpFlagRecalcSuspended) || !tree || tree->IsEmpty() || !tree->CellData() ||
        !ReflowProper(&range))
        return;
    CCellDataList* data = tree->CellData();
    // Collected first: a recalculation may write cells and change the tree under a walk.
    std::vector<std::pair<int32_t, uint32_t>> cells;
    {
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (data->InUse(index))
                cells.emplace_back(index, (data->FlagsAt(index) & kCellHasDependency)
                                              ? data->GetDependency(index)
                                              : 0);
    }
    for (const auto& [index, dependency] : cells)
        TriggerRecalc(index, dependency, 0);
}

void CSpContents::RecalcStructureFunction(uint32_t direction) {
    uint32_t function = 0;
    if (direction == kSpDirBack || direction == kSpDirFront)
        function = kSpFnPlanes;
    else if (direction == kSpDirBottom || direction == kSpDirTop)
        function = kSpFnRows;
    else if (direction == kSpDirRight || direction == kSpDirLeft)
        function = kSpFnColumns;
    if (CMivoDocument* document = MivoDocument(); document && function)
        CFunctionGroup::RecalcFunction(function, document);
    TriggerLayoutFunctions();
}
