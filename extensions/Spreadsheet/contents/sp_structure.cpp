// The structural edits of a sheet: whole columns, rows and planes and blocks of cells inserted
// and removed with everything behind them shifted (cells, merged cells, cell styles,
// references, the column and row forms), each one undo step, and the message handlers of
// commands and scripts that reach them.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "runtime/application/application.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "components/styles/draw_style_list.h"
#include "core/lists/range_fixed_list.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The answers of the two questions when a message brings them.
constexpr uint32_t kStructElemRemoveDir = 0x0164519A;
constexpr uint32_t kStructElemInsertDir = 0x0164525A;
// The questions that ask which way a block of cells goes.
constexpr uint32_t kStructQuestionRemove = 0x01645137;
constexpr uint32_t kStructQuestionInsert = 0x01645157;
// Merged cells of more cells than this are cautioned first.
constexpr int64_t kStructLargeUnionCells = 250;
// Part kinds of the rewritten removal message.
constexpr uint32_t kStructPartRange = kTypeT3DRange;
constexpr uint32_t kStructPartCell = 0x01653840;
constexpr uint32_t kStructPartColumns = 0x01652840;
constexpr uint32_t kStructPartRows = 0x01653040;
constexpr uint32_t kStructPartNameEntry = 0x01499000;
constexpr uint32_t kStructElemTarget = 0x0003B017;
constexpr uint32_t kStructElemMoveTo = 0x0007D037;
// Element kinds of CreateElement.
constexpr uint32_t kStructElementMarker = 0x014A8040;
constexpr uint32_t kStructElementPlane = 0x01673000;
constexpr uint32_t kStructElementUnions = 0x0165A840;
// The longest reference text a marker's stream may bring (a range of three-dimensional
// references with marks is far shorter).
constexpr int32_t kStructMaxReferenceTextBytes = 1024;
// Value types of a size delta.
constexpr uint32_t kStructColumnDelta = 0x014B4040;
constexpr uint32_t kStructRowDelta = 0x014B4840;

int StructAxisOf(uint32_t direction) {
    switch (direction) {
    case kSpDirRight:
    case kSpDirLeft:
        return kSpColumns;
    case kSpDirBottom:
    case kSpDirTop:
        return kSpRows;
    case kSpDirBack:
    case kSpDirFront:
        return kSpPlanes;
    default:
        return -1;
    }
}

int16_t StructCoord(const T3DCoords& c, int axis) {
    return axis == kSpColumns ? c.col : axis == kSpRows ? c.row : c.plane;
}

T3DCoords StructOffset(int axis, int16_t by) {
    T3DCoords o(0, 0, 0);
    (axis == kSpColumns ? o.col : axis == kSpRows ? o.row : o.plane) = by;
    return o;
}

uint32_t StructDirectionFrom(TMessage* message, uint32_t key, uint32_t fallback) {
    if (!message) return fallback;
    TempRef<TValue> answer(message->LookupElement(key));
    if (!answer || answer->Type() != kTypeEnumeration) return fallback;
    return static_cast<uint32_t>(answer->payload);
}

// The direction of a block: the user is asked through the message, unless the message already
// brings the answer (a script's); without a message the default. A cancel passes on as the
// cancel exception, before anything changed.
uint32_t StructAskDirection(CSpContents* sheet, TMessage* message, uint32_t question, uint32_t key,
                            uint32_t fallback) {
    if (!message) return fallback;
    bool answered = false;
    {
        TempRef<TValue> answer(message->LookupElement(key));
        answered = answer && answer->Type() == kTypeEnumeration;
    }
    if (!answered && gApplication) gApplication->AskUser(question, sheet, message);
    return StructDirectionFrom(message, key, fallback);
}

// The text a stream holds from its start, as UTF-16 characters; false for no stream, an odd
// length or a text longer than any reference text.
bool StructStreamText(CObject* object, std::u16string* out) {
    if (!CObject::IsA(object, kTStreamClassTag)) return false;
    auto* stream = static_cast<TStream*>(object);
    stream->Flush(); // what the buffer holds yet reaches the medium read below
    const int32_t bytes = stream->BSEoF();
    if (bytes < 0 || bytes % 2 != 0 || bytes > kStructMaxReferenceTextBytes) return false;
    out->assign(static_cast<size_t>(bytes / 2), u'\0');
    return bytes == 0 || stream->BSRead(bytes, 0, out->data()) == bytes;
}

// The union list's check of a shift: a refusal as it is; unions that the shift cuts apart are
// cautioned with their count (a decline throws the cancellation before anything changed).
int32_t StructCheckShift(CSpContents* sheet, CUnionList* unions, const T3DRange& moved,
                         const T3DCoords& offset, bool insertion,
                         const T3DRange* removed = nullptr) {
    const int32_t status = unions->CheckShift(moved, offset, insertion, sheet, removed);
    if (status > 0) CUnionList::CautionCount(sheet, kSpCautionUnionsCut, status);
    return status;
}

void StructForEachSelection(CSpContents* sheet, const auto& visit) {
    for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag)) visit(static_cast<CSpSelection*>(s));
}

// The range of a spreadsheet token's cell or range part; kStatusSpBadAddress for another part,
// kStatusSpBadRange for a range outside the sheet or an empty one.
int32_t StructTokenRange(CSpContents* sheet, const TValue* token, T3DRange* out) {
    if (!token) ThrowError(kStatusSpMissingParameter);
    if (TToken::IsTokenList(static_cast<const TSimpleValue*>(token)))
        ThrowError(kStatusSpBadTarget);
    if (!TToken::IsToken(token)) return kStatusSpBadAddress;
    const auto* t = static_cast<const TToken*>(token);
    if (t->Object() && t->Object() != sheet) return kStatusSpBadAddress;
    TValue* part = t->PartCode();
    if (!part || (part->Type() != kStructPartRange && part->Type() != kStructPartCell))
        return kStatusSpBadAddress;
    if (!CSpContents::RangeOfPartCode(part, out)) return kStatusSpBadAddress;
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        const int16_t s = out->Start(d), e = out->End(d);
        if (s == kSpWholeStart && e == kSpWholeEnd) continue;
        if (s < kSpFirstLine || e > kSpEndLine || s >= e) return kStatusSpBadRange;
    }
    return 0;
}

// The cells of the range that formulas read: their value indices and dependencies.
std::vector<std::pair<int32_t, uint32_t>> StructDependentsOf(CSpContents* sheet,
                                                             const T3DRange& rangeIn) {
    std::vector<std::pair<int32_t, uint32_t>> found;
    CSpValueTree* tree = sheet->Tree();
    CCellDataList* data = tree ? tree->CellData() : nullptr;
    T3DRange range = rangeIn;
    if (!data || tree->IsEmpty() || !range.MakeProperRange()) return found;
    T3DTreeIterator walk(tree, &range);
    int32_t index = 0;
    T3DCoords c;
    while (walk.Next(index, &c))
        if (data->InUse(index) && (data->FlagsAt(index) & kCellHasDependency))
            found.emplace_back(index, data->GetDependency(index));
    return found;
}

bool StructCoversAllPlanes(const T3DRange& r) {
    return r.planeStart <= 1 && r.planeEnd > kSpLastLine;
}

} // namespace

void CSpContents::StopCellEditing() {
    StructForEachSelection(this, [](CSpSelection* s) { s->EndEditSession(); });
}

bool CSpContents::ClearRangeContents(const T3DRange& rangeIn, bool checkProtection, bool count) {
    T3DRange range = rangeIn;
    if (!range.MakeProperRange() || !tree || tree->IsEmpty()) return false;
    std::vector<T3DCoords> cells;
    // Records kept empty for an undo hold nothing: a range of them alone changes nothing.
    bool held = false;
    {
        CCellDataList* data = tree->CellData();
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c)) {
            cells.push_back(c);
            if (!held && data->InUse(index)) held = CellFlagsHoldSomething(data->FlagsAt(index));
        }
    }
    if (checkProtection && MasterLocked())
        for (const T3DCoords& c : cells)
            if (CellLocked(c)) ThrowError(kStatusSpProtectedCell);
    const TValue empty;
    // Under one lock the used area is measured again once, not for every cell on its edge.
    TSpReflowLock lock(this);
    if (count && held) CountStoredChange();
    for (const T3DCoords& c : cells) {
        DeleteFormulaOnly(c);
        SetCellValue(c, &empty);
    }
    SetClusterDirty();
    return held;
}

namespace {

// After merged cells came or went: the views lay their cells out again (which unions they show,
// the cursor frame over a merged cell) and the selections take in or let go of the unions.
void StructUnionsChanged(CSpContents* sheet, const T3DRange& range) {
    for (CSpView* view : sheet->Views()) {
        view->ClearLayoutFlags();
        view->ForgetSelectionShapes();
    }
    sheet->RangeChanged(&range, 0);
    StructForEachSelection(sheet, [](CSpSelection* s) {
        s->ValidateRanges(true);
        s->UpdateViews();
    });
    for (CSpView* view : sheet->Views())
        view->UpdateCursorOverlay();
}

} // namespace

void CSpContents::CreateUnion(const T3DRange& rangeIn, bool quiet) {
    T3DRange range = rangeIn;
    const int16_t planesHeld = PlaneCount();
    if (!range.MakeProperRange() || (planesHeld > 0 && range.planeStart > planesHeld))
        ThrowError(kStatusSpScrapImproper);
    if (planesHeld > 0 && range.planeEnd > planesHeld + 1)
        range.planeEnd = static_cast<int16_t>(planesHeld + 1);
    if (range.Width(kSpColumns) == 1 && range.Width(kSpRows) == 1) ThrowError(kStatusSpNotAUnion);
    const int64_t cells = static_cast<int64_t>(range.Width(kSpColumns)) * range.Width(kSpRows) *
                          range.Width(kSpPlanes);
    if (!quiet && cells > kStructLargeUnionCells)
        CUnionList::CautionCount(this, kSpCautionLargeUnion, cells);
    if (MasterLocked() && cellStyles && cellStyles->AnyWithFlags(range, kStyleContentsProtected))
        ThrowError(kStatusSpProtectedCell);
    CUnionList* list = CreateUnionList();
    TSpReflowLock lock(this);
    // A cell belongs to one merged cell at most.
    if (IntersectsUnion(range)) ThrowError(kStatusSpUnionOverlaps);
    CUndoSp* undo = Undoer();
    if (undo) undo->SaveUnions();
    TRefRange entry;
    entry.InitFrom(range);
    const int32_t number = list->AddReference(entry);

    // The first cell shows the merged cell: its record names the union. The covered cells give
    // up what they held (their formulas too), as the merged cell shows only the first one's.
    const T3DCoords anchor(range.colStart, range.rowStart, range.planeStart);
    const int32_t anchorIndex = CreateIndex(anchor);
    if (anchorIndex > 0 && number > 0)
        ValueTree()->SetUnionIndex(anchorIndex, static_cast<uint32_t>(number), &anchor);
    std::vector<T3DCoords> covered;
    if (tree && !tree->IsEmpty()) {
        T3DTreeIterator walk(tree, &range);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (!(c == anchor)) covered.push_back(c);
    }
    const TValue empty;
    for (const T3DCoords& c : covered) {
        DeleteFormulaOnly(c);
        SetCellValue(c, &empty);
    }
    RecalcCellOverlaps(range, true, 0, false);
    RecalcCellSizes(range, 0);
    StructUnionsChanged(this, range);
    // The merged cell uses the sheet to its last cell.
    T3DCoords last;
    range.LastCell(&last);
    TriggerMaxUseSpreadsheet(kMaxUseAll, last, true);
    SetClusterDirty();
}

void CSpContents::DestroyUnions(const TRangeList& ranges, bool intersecting, bool keepInside) {
    CUnionList* list = Unions();
    if (!list) return;
    // The unions to dissolve are chosen, and a protected one refuses the whole edit, before any
    // of them changes: the edit happens whole or not at all.
    std::vector<int32_t> going;
    TSpUnionListIterator walk(list);
    int32_t number = 0;
    while (walk.PlusPlus(&number)) {
        TRefRange entry;
        list->GetAt(number, &entry);
        const T3DRange& u = entry.range;
        const T3DCoords anchor(u.colStart, u.rowStart, u.planeStart);
        bool dissolve = false;
        for (int32_t k = 0; k < ranges.Count() && !dissolve; ++k) {
            const T3DRange& r = ranges.At(k);
            const bool meets = intersecting ? r.Intersects(u) : r.Contains(anchor);
            dissolve = meets && !(keepInside && r.EqualContains(u));
        }
        if (!dissolve) continue;
        if (CUnionList::UnionProtected(u, this)) ThrowError(kStatusSpProtectedCell);
        going.push_back(number);
    }
    if (going.empty()) return;
    // Counted before the first union goes, so that a failure part-way still asks to save.
    CountStoredChange();
    TSpReflowLock lock(this);
    for (const int32_t n : going)
        DestroyOneUnion(n);
}

void CSpContents::DestroyOneUnion(int32_t number) {
    CUnionList* list = Unions();
    TRefRange entry;
    if (!list || !list->GetRefAt(number, &entry)) return;
    TSpReflowLock lock(this);
    const T3DRange u = entry.range;
    const T3DCoords anchor(u.colStart, u.rowStart, u.planeStart);
    if (CUnionList::UnionProtected(u, this)) ThrowError(kStatusSpProtectedCell);
    if (CUndoSp* undo = Undoer()) {
        // The number stays reserved for the undo record, which puts the union back.
        undo->SaveUnions();
        entry.range = T3DRange();
        list->ReplaceAt(number, entry);
    } else {
        list->UseFreeReference(number, false);
    }
    // The first cell no longer names the union.
    const int32_t index = GetValueIndex(anchor);
    if (index > 0 && tree) tree->SetUnionIndex(index, 0, &anchor);
    ReleaseUnionLines(u);
    RecalcCellSizes(u, 0);
    // The texts beside the union may run into the freed cells again.
    T3DRange around = u;
    for (int d = kSpColumns; d <= kSpRows; ++d) {
        around.SetLeft(std::max<int>(kSpFirstLine, u.Start(d) - 1), d);
        around.SetRight(u.End(d) < kSpLastLine ? u.End(d) + 1 : u.End(d), d);
    }
    RecalcCellOverlaps(around, true, 0, false);
    StructUnionsChanged(this, u);
    T3DCoords last;
    u.LastCell(&last);
    TriggerMaxUseSpreadsheet(kMaxUseAll, last, false);
    SetClusterDirty();
}

void CSpContents::ReleaseUnionLines(const T3DRange& range) {
    if (!borders || !borders->AnySuppressed(range)) return;
    if (CUndoSp* undo = Undoer()) undo->SaveCellStyles();
    const TValue given(kTypeBoolean, 0);
    for (const uint32_t sides : {kBorderSideInnerHorizontal, kBorderSideInnerVertical})
        borders->ApplyBorders(kPropBorderSuppressed, {range}, &given, sides, 0, true,
                              DrawStyleListOf(this));
}

namespace {

// Whether a master-locked document keeps the range's cells from changing.
bool StructProtected(CSpContents* sheet, const T3DRange& range) {
    if (!sheet->MasterLocked()) return false;
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    return styles && styles->AnyWithFlags(range, kStyleContentsProtected);
}

// Every view shows the sheet again; the selections prepare their edit cells again.
void StructShowChange(CSpContents* sheet) {
    for (CSpView* view : sheet->Views())
        view->InvalidateView(nullptr);
    StructForEachSelection(sheet, [](CSpSelection* s) {
        s->ValidateRanges(true);
        s->PrepareEditCellText();
    });
}

// What follows cells that moved from `from` by the offset: the formulas that depend on them,
// the cells at the edges of where they were and are, and the texts that run across those
// edges.
void StructFollowMove(CSpContents* sheet, const T3DRange& from, const T3DCoords& offset,
                      bool formsChanged) {
    T3DRange moved = from;
    moved += offset;
    moved.MakeProperRange();
    sheet->TriggerDescriptorChanges(moved);
    sheet->RefreshEdgeCells(from);
    sheet->RefreshEdgeCells(moved);
    sheet->ShiftCellReferences(moved, offset);
    const uint32_t flags = formsChanged ? kSpReflowSizes : 0;
    sheet->RecalcCellOverlaps(moved, true, flags, false);
    sheet->RecalcCellOverlaps(from, true, flags, false);
}

// Without changed forms the automatic sizes of what shifted are measured again, unless the
// forms beyond are all alike up to the used end (then nothing there depends on the lines).
void StructRecalcSizes(CSpContents* sheet, const T3DRange& shifted, const T3DCoords& offset,
                       int axis) {
    if (axis == kSpPlanes) return;
    T3DRange both = shifted;
    both += offset;
    both |= shifted;
    if (!both.MakeProperRange()) return;
    const T3DCoords most = sheet->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    TColRowForm form;
    const bool columnsAlike = sheet->GetColRowForm(both.colStart, false, &form, false) > most.col;
    const bool rowsAlike = sheet->GetColRowForm(both.rowStart, true, &form, false) > most.row;
    if (columnsAlike && rowsAlike) return;
    sheet->RecalcCellSizes(shifted, axis == kSpRows ? kSpReflowHeights : kSpReflowWidths);
}

// The new lines take the form of the line before the insertion point; the default form when
// the line before lies in a run of hidden lines that reaches the sheet's end.
TColRowForm StructFormForNewLines(CSpContents* sheet, int16_t at, bool rows) {
    TColRowForm form;
    const int16_t before = at > 1 ? static_cast<int16_t>(at - 1) : 1;
    sheet->GetColRowForm(before, rows, &form, false);
    if (!(form.flags & kColRowHidden)) return form;
    // The run of hidden lines around the line before.
    int16_t first = before;
    while (first > 1 && sheet->IsHiddenColRow(static_cast<int16_t>(first - 1), rows))
        --first;
    if (first > 1) {
        sheet->GetColRowForm(static_cast<int16_t>(first - 1), rows, &form, false);
        return form;
    }
    const int16_t after = sheet->NextVisibleColRow(before, rows, true);
    if (after >= 1 && after <= kSpLastLine) {
        sheet->GetColRowForm(after, rows, &form, false);
        return form;
    }
    TColRowForm column, row;
    CSpContents::GetDefaultColRowSizes(&column, &row);
    return rows ? row : column;
}

} // namespace

int32_t CSpContents::InsertRange(T3DRange& range, uint32_t& direction, bool adjustForms,
                                 TMessage* message, const T3DRange* undoRange, int32_t undoCount) {
    T3DRange given = range;
    const int kind = given.ValidateColRow();
    if (kind == kSpEntirePlanes || kind == kSpBothWhole) return 0;
    if (kind == kSpEntireColumns)
        direction = kSpDirRight;
    else if (kind == kSpEntireRows)
        direction = kSpDirBottom;
    else if (direction == 0 || direction == kSpDirAsk)
        direction = StructAskDirection(this, message, kStructQuestionInsert, kStructElemInsertDir,
                                       kSpDirRight);
    const int axis = StructAxisOf(direction);
    if (axis < 0 || direction == kSpDirLeft || direction == kSpDirTop || direction == kSpDirFront)
        return kStatusSpBadAddress;
    const int16_t w = given.Width(axis);
    const int32_t full = axis == kSpColumns ? kStatusSpColumnsFull
                         : axis == kSpRows  ? kStatusSpRowsFull
                                            : kStatusSpPlanesFull;
    const T3DCoords most = UsedContentsOrNone();
    if (StructCoord(most, axis) + w > kSpLastLine) return full;
    T3DRange shifted = given;
    shifted.SetRight(kSpEndLine - w, axis);
    if (shifted.Start(axis) >= shifted.End(axis)) return full;
    if (StructProtected(this, given)) return kStatusSpProtectedCell;
    const T3DCoords offset = StructOffset(axis, w);
    if (unions) {
        const int32_t status = StructCheckShift(this, unions, shifted, offset, true);
        if (status < 0) return status;
    }

    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionMove, nullptr);
    if (CUndoSp* undo = Undoer()) {
        TRangeList select(given);
        if (undoRange || undoCount) {
            TRangeList before(undoRange ? *undoRange : given);
            undo->AddChangedRanges(&before, 0, 0, true);
            undo->AddChangedRanges(&select, 0, 0, false);
        } else {
            undo->AddChangedRanges(&select, 0, 0, true);
        }
        undo->SaveUnions();
        undo->SaveCellStyles();
    }
    WantChange(0, 0, nullptr);
    TSpReflowLock reflow(this);
    if (unions) unions->Shift(shifted, offset, true);
    if (tree) tree->MoveCells(shifted, offset);
    // The formatting moves with the cells; the cells opened continue their neighbours'.
    if (cellStyles) cellStyles->InsertRange(given, direction);
    if (backgrounds) backgrounds->InsertRange(given, direction);
    if (borders) borders->InsertRange(given, direction);
    if (references) references->ChangeRefRanges(shifted, offset, false);
    ValidateConnectedContainerRange(shifted, offset);

    bool formsChanged = false;
    if (kind != kSpNotWhole && (adjustForms || StructCoversAllPlanes(given))) {
        const bool rows = axis == kSpRows;
        const int16_t first = given.Start(axis);
        const TColRowForm form = StructFormForNewLines(this, first, rows);
        InitializeCRList();
        const int32_t base = rows ? kSpFirstRowForm - 1 : 0;
        colRowForms->InsertRange(base + first, w, &form);
        colRowForms->DeleteRange(base + kSpEndLine, w);
        ColRowSizeChanged(first, rows);
        SetReflowStart(shifted.colStart, shifted.rowStart);
        formsChanged = true;
    }
    StructFollowMove(this, shifted, offset, formsChanged);
    if (axis == kSpPlanes) {
        const T3DCoords now = MaxUsedSpreadsheet(kMaxUseContentArea, false);
        SetLastPlane(std::max<int>(now.plane, PlaneCount()), false);
    }
    RecalcStructureFunction(direction);
    StructShowChange(this);
    if (!formsChanged) StructRecalcSizes(this, shifted, offset, axis);
    CountStoredChange();
    range = shifted;
    group.Detach();
    return 0;
}

int32_t CSpContents::Remove1Range(TMessage* message, const T3DRange* rangeIn, uint32_t direction,
                                  bool adjustForms, const T3DRange* callerRange,
                                  int32_t undoCount) {
    if (!rangeIn) return kStatusSpBadRange;
    WantChange(0, 0, nullptr);
    T3DRange removed = *rangeIn;
    const int kind = removed.ValidateColRow();
    if (StructProtected(this, removed)) ThrowError(kStatusSpProtectedCell);
    if (references) {
        TRefRange probe;
        probe.InitFrom(removed);
        probe.SetRefKind(kRefKindSection);
        int32_t number = 0;
        if (references->Intersects(probe, kRefKindSection, &number))
            ThrowError(kStatusSpSectionsOverlap);
    }
    if (kind == kSpNotWhole && (direction == 0 || direction == kSpDirAsk))
        direction = StructAskDirection(this, message, kStructQuestionRemove, kStructElemRemoveDir,
                                       kSpDirLeft);
    if (removed.Width(kSpColumns) == kSpLineCount && removed.Width(kSpRows) == kSpLineCount) {
        direction = kSpDirFront;
    } else if (kind == kSpEntireColumns) {
        direction = kSpDirLeft;
    } else if (kind == kSpEntireRows) {
        direction = kSpDirTop;
    } else if (kind != kSpNotWhole) {
        // Whole planes that are not whole lines: the cells are only emptied.
        CUndoSp* current = Undoer();
        TSafeSpUndoGroup group(this, 0);
        if (!current) group.Begin(kSpActionDelete, nullptr);
        if (CUndoSp* undo = Undoer()) {
            TRangeList select(removed);
            undo->AddChangedRanges(&select, 0, 0, true);
        }
        ClearRangeContents(removed, true, true);
        StructShowChange(this);
        group.Detach();
        return 0;
    }
    const int axis = StructAxisOf(direction);
    if (axis < 0 || direction == kSpDirRight || direction == kSpDirBottom ||
        direction == kSpDirBack)
        return kStatusSpBadAddress;
    const int16_t w = removed.Width(axis);
    if (axis == kSpPlanes) {
        if ((removed.planeStart == 1 && w >= PlaneCount()) ||
            (removed.planeStart <= 1 && removed.planeEnd > kSpLastLine))
            return kStatusSpRemovesAll;
    } else if (removed.Start(axis) <= 1 && removed.End(axis) > kSpLastLine) {
        return kStatusSpRemovesAll;
    }
    const T3DCoords offset = StructOffset(axis, static_cast<int16_t>(-w));
    T3DRange tail = removed;
    tail.SetLeft(removed.End(axis), axis);
    tail.SetRight(kSpEndLine, axis);
    const bool tailValid = tail.Start(axis) < tail.End(axis);
    T3DRange stale;
    if (tail.Width(axis) < w) {
        stale = removed;
        stale.SetLeft(std::max<int>(kSpEndLine - w, removed.Start(axis)), axis);
    }
    if (kind != kSpNotWhole && callerRange) {
        // Whole lines run through every plane: warn when planes outside the caller's range
        // hold cells that go too. A decline throws the cancellation before anything changes.
        const T3DCoords used = MaxUsedSpreadsheet(kMaxUseContentArea, false);
        const bool beyond =
            callerRange->planeEnd < removed.planeEnd && used.plane >= callerRange->planeEnd;
        if ((beyond || removed.planeStart < callerRange->planeStart) && gApplication)
            gApplication->CautionUser(kSpCautionList, kSpCautionPlanes, SpModuleDomain(), nullptr,
                                      this, nullptr);
    }
    if (tailValid && unions) {
        const int32_t status = StructCheckShift(this, unions, tail, offset, false, &removed);
        if (status < 0) return status;
    }

    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) {
        group.Begin(kSpActionMove, nullptr);
        if (CUndoSp* undo = Undoer()) {
            TRangeList select(callerRange ? *callerRange : removed);
            undo->AddChangedRanges(&select, 0, 0, true);
            if (undoCount) {
                T3DRange again = removed;
                TRangeList reselect(again);
                undo->AddChangedRanges(&reselect, 0, 0, false);
            }
        }
    }
    if (CUndoSp* undo = Undoer()) {
        undo->SaveUnions();
        undo->SaveCellStyles();
    }
    TSpReflowLock reflow(this);
    // The formulas that read the removed cells are calculated again once they are gone: they
    // then meet the invalid reference.
    const std::vector<std::pair<int32_t, uint32_t>> readers = StructDependentsOf(this, removed);
    // The removed cells go first, so that the shifted cells do not meet them.
    ClearRangeContents(removed, false);
    if (unions) unions->DestroyIn(removed);
    if (tailValid) {
        if (unions) unions->Shift(tail, offset, false);
        if (tree) tree->MoveCells(tail, offset);
    }
    if (stale.IsNotEmpty()) {
        if (unions) unions->DestroyIn(stale);
        ClearRangeContents(stale, false);
    }
    if (cellStyles) cellStyles->RemoveRange(removed, direction);
    if (backgrounds) backgrounds->RemoveRange(removed, direction);
    if (borders) borders->RemoveRange(removed, direction);
    bool formsChanged = false;
    if (tailValid) {
        if (references) references->ChangeRefRanges(tail, offset, false);
        ValidateConnectedContainerRange(tail, offset);
        if (kind != kSpNotWhole && axis != kSpPlanes &&
            (adjustForms || StructCoversAllPlanes(removed))) {
            const bool rows = axis == kSpRows;
            const int16_t first = removed.Start(axis);
            InitializeCRList();
            const int32_t base = rows ? kSpFirstRowForm - 1 : 0;
            TColRowForm column, row;
            GetDefaultColRowSizes(&column, &row);
            colRowForms->DeleteRange(base + first, w);
            colRowForms->InsertRange(base + kSpEndLine - w, w, rows ? &row : &column);
            ColRowSizeChanged(first, rows);
            if (rows)
                SetReflowStart(1, first);
            else
                SetReflowStart(first, 1);
            formsChanged = true;
        }
        StructFollowMove(this, tail, offset, formsChanged);
    }
    if (message) {
        // The message now describes what was done.
        const bool block = kind == kSpNotWhole;
        T3DRange named = block ? tail : removed;
        auto* part =
            new TValue(block ? kStructPartRange
                             : (kind == kSpEntireColumns ? kStructPartColumns : kStructPartRows),
                       &named, sizeof named, false);
        TToken target(this, part);
        part->Release();
        message->SetMessageTag(block ? kSpActionMove : kSpActionDelete);
        message->SetElement(kStructElemTarget, &target, true);
        if (block) {
            T3DRange cell;
            cell.Set(static_cast<int16_t>(tail.colStart + offset.col),
                     static_cast<int16_t>(tail.rowStart + offset.row),
                     static_cast<int16_t>(tail.planeStart + offset.plane),
                     static_cast<int16_t>(tail.colStart + offset.col + 1),
                     static_cast<int16_t>(tail.rowStart + offset.row + 1),
                     static_cast<int16_t>(tail.planeStart + offset.plane + 1));
            auto* cellPart = new TValue(kStructPartCell, &cell, sizeof cell, false);
            TToken to(this, cellPart);
            cellPart->Release();
            message->SetElement(kStructElemMoveTo, &to, true);
        }
    }
    for (const auto& [index, dependency] : readers)
        TriggerRecalc(index, dependency, 0);
    RecalcStructureFunction(direction);
    StructShowChange(this);
    CountStoredChange();
    group.Detach();
    return 0;
}

void CSpContents::RemovePlane(int plane, T3DRange* callerRange) {
    if (plane < kSpFirstLine || plane > kSpLastLine) return;
    StopCellEditing();
    const int16_t before = PlaneCount();
    {
        CUndoSp* current = Undoer();
        TSafeSpUndoGroup group(this, 0);
        if (!current) group.Begin(kSpActionDelete, nullptr);
        if (CUndoSp* undo = Undoer()) {
            if (callerRange) {
                TRangeList select(*callerRange);
                undo->AddChangedRanges(&select, 0, 0, true);
                T3DRange one = *callerRange;
                one.planeStart = static_cast<int16_t>(
                    std::min<int>(one.planeStart, std::min<int>(plane, before - 1)));
                one.planeEnd = static_cast<int16_t>(one.planeStart + 1);
                TRangeList reselect(one);
                undo->AddChangedRanges(&reselect, 0, 0, false);
            }
            undo->RecordLastPlane(before);
        }
        T3DRange whole = gMaxRangeSp;
        whole.planeStart = static_cast<int16_t>(plane);
        whole.planeEnd = static_cast<int16_t>(plane + 1);
        const int32_t status = Remove1Range(nullptr, &whole, kSpDirFront, false, nullptr, 0);
        if (status < 0) ThrowError(status);
        if (before > 1) planes.DecrementLastPlane();
        CountStoredChange();
        group.Detach();
    }
    const int16_t count = PlaneCount();
    StructForEachSelection(this, [&](CSpSelection* s) {
        const int16_t on = s->EditCell().plane;
        if (on == plane && plane > count)
            s->SelectPlane(count);
        else if (on > plane)
            s->SelectPlane(static_cast<int16_t>(on - 1));
    });
    if (plane > 1) ShowPlaneInViews(static_cast<int16_t>(plane - 1), static_cast<int16_t>(plane));
}

bool CSpContents::ShowPlaneInViews(int16_t plane, int16_t from) {
    bool changed = false;
    for (CSpView* view : views) {
        if (view->Plane() == plane || (from && view->Plane() != from)) continue;
        // Only the plane changes: the view keeps the cells it shows.
        view->SetViewRange(0, 0, 0, 0, nullptr, plane);
        changed = true;
    }
    return changed;
}

namespace {

// The largest size a line may take, in points.
constexpr double kResizeLimitPoints = 32000.0;
constexpr int32_t kStatusSpLineTooLarge = static_cast<int32_t>(0x81645238);

// A change given as a floating number of points, or as a 16.16 length.
double ResizeChangePoints(const TValue* change) {
    const uint32_t type = change->Type();
    const bool floating =
        type == kTypeDouble || type == kStructColumnDelta || type == kStructRowDelta;
    if (change->Type() & kTypeByReference) {
        if (!change->payload) ThrowError(kStatusSpBadRange);
        if (floating && change->size == static_cast<int16_t>(sizeof(double))) {
            double points = 0;
            std::memcpy(&points, reinterpret_cast<const void*>(change->payload), sizeof points);
            return points;
        }
        Fixed length = 0;
        if (change->size < static_cast<int16_t>(sizeof length)) ThrowError(kStatusSpBadRange);
        std::memcpy(&length, reinterpret_cast<const void*>(change->payload), sizeof length);
        return static_cast<double>(length) / kFixedOne;
    }
    if (type == kTypeDouble) return change->GetDouble();
    return static_cast<double>(static_cast<Fixed>(static_cast<int32_t>(change->payload))) /
           kFixedOne;
}

[[noreturn]] void ThrowLineTooLarge() {
    ThrowErrorNaming(kStatusSpLineTooLarge, "32000 pt");
}

} // namespace

int32_t CSpContents::ResizeCR(const T3DRange& rangeIn, int16_t divider, const TValue* change,
                              bool distribute, bool, bool) {
    T3DRange range = rangeIn;
    const int kind = range.IsColOrRow();
    if (kind != kSpEntireColumns && kind != kSpEntireRows) ThrowError(kStatusSpBadRange);
    if (!change || divider <= 0) return kStatusSpMissingParameter;
    range.ValidateColRow();
    const bool rows = kind == kSpEntireRows;
    const double points = ResizeChangePoints(change);
    if (points == 0) return 0;
    const int16_t first = std::max<int16_t>(rows ? range.rowStart : range.colStart, 1);
    const int16_t end = std::min<int16_t>(rows ? range.rowEnd : range.colEnd, kSpEndLine);
    if (end <= first) return kStatusSpBadRange;
    // The divider line: the lines up to it take the change, those after it give it back.
    const int16_t d = static_cast<int16_t>(std::clamp<int>(first + divider - 1, first, end));
    const double total = static_cast<double>(CellDistance(first, end, rows)) / kFixedOne;
    const double after =
        d < end - 1
            ? static_cast<double>(CellDistance(static_cast<int16_t>(d + 1), end, rows)) / kFixedOne
            : 0.0;
    const double before = total - after;
    const double rate = distribute ? points / (end - first) : 0.0;
    const double grow = distribute ? 0.0 : before != 0 ? points / before : points;
    const double shrink = after != 0 ? -(points / after) : -points;
    // The lines that absorb the rounding: the last shown line up to the divider, and the last
    // shown line of the range.
    int16_t z = 0, last = 0;
    for (int16_t line = first; line < end;) {
        TColRowForm form;
        int16_t next = GetColRowForm(line, rows, &form, true);
        if (next <= line) next = static_cast<int16_t>(line + 1);
        next = std::min(next, end);
        if (form.size > 0) {
            last = static_cast<int16_t>(next - 1);
            if (line <= d) z = static_cast<int16_t>(std::min<int>(next - 1, d));
        }
        line = next;
    }
    // The new sizes, run by run (a run cut where the divider, z and the last line stand).
    struct TRun {
        int16_t first, end;
        TColRowForm form;
    };
    std::vector<TRun> runs;
    int64_t gainedBefore = 0, gainedAll = 0; // 16.16 sums of the new sizes
    const Fixed wantedBefore = static_cast<Fixed>(std::lround((before + points) * kFixedOne));
    const Fixed wantedTotal = static_cast<Fixed>(std::lround(total * kFixedOne));
    for (int16_t line = first; line < end;) {
        TColRowForm form;
        int16_t next = GetColRowForm(line, rows, &form, true);
        if (next <= line) next = static_cast<int16_t>(line + 1);
        next = std::min(next, end);
        for (const int16_t cut : {static_cast<int16_t>(d + 1), z, static_cast<int16_t>(z + 1), last,
                                  static_cast<int16_t>(last + 1)})
            if (cut > line && cut < next) next = cut;
        const double old = static_cast<double>(form.size) / kFixedOne;
        const int32_t count = next - line;
        Fixed size = form.size;
        if (form.size > 0) {
            const double factor = distribute ? 0.0 : line <= d ? grow : shrink;
            const double moved = distribute ? rate : old * factor;
            if (std::fabs(distribute ? old * rate : moved) > kResizeLimitPoints)
                ThrowLineTooLarge();
            size = static_cast<Fixed>(std::lround((old + moved) * kFixedOne));
            if (!distribute && line == z && count == 1)
                size = static_cast<Fixed>(wantedBefore - gainedBefore);
            else if (!distribute && line == last && line > d && count == 1)
                size = static_cast<Fixed>(wantedTotal - gainedAll);
            size = std::max<Fixed>(size, 0);
            if (static_cast<double>(size) / kFixedOne > kResizeLimitPoints) ThrowLineTooLarge();
        }
        if (line <= d) gainedBefore += static_cast<int64_t>(size) * count;
        gainedAll += static_cast<int64_t>(size) * count;
        if (size != form.size) {
            TColRowForm now;
            GetColRowForm(line, rows, &now, false);
            now.size = size;
            runs.push_back({line, next, now});
        }
        line = next;
    }
    if (runs.empty()) return 0;
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionChange, nullptr);
    // Counted before the sizes are written: a failure part-way leaves those written counted.
    CountStoredChange();
    for (const TRun& run : runs)
        SetColRowForm(run.first, run.end, rows, run.form);
    group.Detach();
    return kStatusSpRepaired;
}

// ---- handlers ----

int32_t CSpContents::InsertElements(TMessage*, const TValue* token, uint32_t direction) {
    T3DRange range;
    const int32_t status = StructTokenRange(this, token, &range);
    if (status < 0) return status;
    StopCellEditing();
    return InsertRange(range, direction, false, nullptr);
}

int32_t CSpContents::Delete(TMessage* message, const TValue* token, int16_t, bool) {
    if (!token) ThrowError(kStatusSpMissingParameter);
    if (TToken::IsTokenList(static_cast<const TSimpleValue*>(token)))
        ThrowError(kStatusSpBadTarget);
    if (!TToken::IsToken(token)) return kStatusSpMissingParameter;
    const auto* t = static_cast<const TToken*>(token);
    if (t->Object() && t->Object() != this) return 0;
    TValue* part = t->PartCode();
    if (!part) return kStatusSpNotMine; // the component itself: the base class deletes it
    if (part->Type() == kStructPartNameEntry) {
        CSpNameDict* dict = NameDict(false);
        if (!dict) return kStatusSpMissingParameter;
        DeleteName(static_cast<int32_t>(static_cast<int16_t>(part->payload)));
        return 0;
    }
    T3DRange range;
    const int32_t status = StructTokenRange(this, token, &range);
    if (status == kStatusSpBadAddress) return kStatusSpMissingParameter;
    if (status < 0) return status;
    T3DRange probe = range;
    const int kind = probe.ValidateColRow();
    if (kind == kSpBothWhole) {
        // The planes from the last down to the first; the last one left stays.
        for (int plane = probe.planeEnd - 1; plane >= probe.planeStart; --plane) {
            if (plane < kSpFirstLine || plane > kSpLastLine || plane > PlaneCount())
                return kStatusSpBadPlane;
            if (PlaneCount() <= 1) return kStatusSpLastPlane;
            RemovePlane(plane, &range);
        }
        return 0;
    }
    StopCellEditing();
    if (kind != kSpNotWhole) return Remove1Range(message, &range, kSpDirAsk, false, &range, 0);
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionDelete, nullptr);
    if (CUndoSp* undo = Undoer()) {
        TRangeList select(range);
        undo->AddChangedRanges(&select, 0, 0, true);
    }
    ClearRangeContents(range, true, true);
    StructShowChange(this);
    group.Detach();
    return 0;
}

int32_t CSpContents::CreateElement(TMessage* message, uint32_t kind, const TValue* value,
                                   bool selectNew, bool noWarning, bool) {
    switch (kind) {
    case kStructElementPlane: {
        if (PlaneCount() >= kSpLastLine) return kStatusSpPlanesFull;
        const int16_t plane = AddPlane();
        StructForEachSelection(this, [&](CSpSelection* s) { s->SelectPlane(plane); });
        return ShowPlaneInViews(plane, 0) ? kStatusSpRepaired : 0;
    }
    case kStructElementUnions: {
        if (!value) return kStatusSpBadAddress;
        WantChange(0, 0, nullptr);
        TRangeList ranges;
        if (!ValueToRanges(value, &ranges)) return kStatusSpMissingParameter;
        CUndoSp* current = Undoer();
        TSafeSpUndoGroup group(this, 0);
        if (!current) group.Begin(kSpActionDelete, nullptr);
        if (CUndoSp* undo = Undoer()) undo->AddChangedRanges(&ranges, 0, 0, true);
        int32_t made = 0;
        TRangeList newOnes;
        // A union that cannot be made ends the request; the unions made before it stay, as
        // one undo step.
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            const T3DRange& r = ranges.At(i);
            if (!(r.colStart < r.colEnd && r.rowStart < r.rowEnd && r.planeStart < r.planeEnd))
                continue;
            CreateUnion(r, noWarning);
            CountStoredChange();
            group.Detach();
            newOnes.Add(r);
            ++made;
        }
        if (selectNew && made) Select(&newOnes);
        return made ? 0 : kStatusSpMissingParameter;
    }
    case kStructElementMarker: {
        WantChange(0, 0, nullptr);
        TRangeList ranges;
        if (value && value->Type() == kTStreamClassTag) {
            // A stream brings the marker's range as a reference text.
            std::u16string text;
            if (!StructStreamText(value->ObjectPayload(), &text)) return kStatusSpBadMarkerRange;
            TRefRange ref;
            if (!ScanRange(text, &ref)) return kStatusSpBadMarkerRange;
            ranges.Add(ref.range);
        } else if (value) {
            ValueToRanges(value, &ranges);
        }
        return CreateMarkerFromMsg(ranges, message);
    }
    default:
        return kStatusSpNotHandled;
    }
}

int32_t CSpContents::MsgResizeCR(TMessage*, const TValue* token, int16_t delta, const TValue* size,
                                 bool distribute) {
    if (!token || !size || delta == 0) ThrowError(kStatusSpMissingParameter);
    T3DRange range;
    const int32_t status = StructTokenRange(this, token, &range);
    if (status < 0) return status;
    return ResizeCR(range, delta, size, distribute, true, false);
}

void CSpContents::CheckPasteUnions(const TRangeList& destinations) {
    if (!unions) return;
    if (unions->CutsProtectedUnion(destinations, this)) ThrowError(kStatusSpProtectedCell);
    // The merged cells wholly inside a destination go without a question.
    unions->WarnUnionsInRanges(destinations, false, true);
}
