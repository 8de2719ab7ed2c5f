/*
 * Holds what is selected on a sheet: a list of cell ranges or, in their place, one title column or
 * row, together with the edit cell and the merged cell around it. Adding, replacing or removing a
 * range ends in StoreBounds, which refreshes the saved bounding box, and then in Notify, which
 * updates the views and, unless a hold is taken, announces the change. Range numbers are 1-based
 * with 0 for none, while the list beneath counts from 0. With a reference sink set, the ranges
 * serve a formula and are reported to it. Saving, the strips' corner, revealing and iteration
 * build on this state.
 */
#include "extensions/Spreadsheet/views/sp_selection.h"

#include "calc/reference/reference_desc.h"
#include "calc/reference/reference_sink.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/numeric/fixed_geometry.h"
#include "core/kernel/stream.h"
#include "core/persistence/cluster.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/Spreadsheet/views/open_sp_ruler.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_ruler.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/views/sp_sub_ruler_corner.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "core/kernel/temp_ref.h"
#include "ui/rulers/ruler.h"
#include "runtime/application/actors/context_target.h"
#include "storage/documents/document.h"
#include "word/small_text.h"
#include "word/views/small_text_view.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

TClass CSpSelection::sClass(kCSpSelectionClassTag, kCMivoSelClassTag, 6,
                            &CSpSelection::RegisterClass);

namespace {

// Notices of a selection's place on its target's stack: it became the top, it left it.
constexpr int32_t kSelNoticeBecomesTarget = 0;
constexpr int32_t kSelNoticeLeavesTarget = 2;
// The events a sheet selection needs besides a selection's.
constexpr uint32_t kSpSelectionEvents = 0x4;
// The marks of a reference written for a formula of another object: its corners absolute.
constexpr uint16_t kSpExternalRefFlags = 27;

CObject* ConstructSpSelection(const RItem& item, TClassInstanceSize size) {
    return new CSpSelection(item, size);
}

bool IsWhole(int16_t start) {
    return start == kSpWholeStart;
}

// Whole-line starts read as line 1.
int16_t Resolved(int16_t value) {
    return value == kSpWholeStart ? kSpFirstLine : value;
}

// Columns × rows × planes, a whole line counting 16000.
int64_t SelectionCells(const T3DRange& r) {
    // Counted in 64 bits, because three whole axes give 16000 × 16000 × 16000, about 4.1 million
    // million. An empty or reversed axis counts 0 and makes the product 0.
    int64_t n = 1;
    for (int d = kSpColumns; d <= kSpPlanes; ++d)
        n *= IsWhole(r.Start(d)) ? kSpLineCount : std::max(0, r.End(d) - r.Start(d));
    return n;
}

// Ends are exclusive, so one cell has an end of start + 1 on each axis, and equal start and end
// mean an empty range.
bool Proper(const T3DRange& r) {
    return r.colStart < r.colEnd && r.rowStart < r.rowEnd && r.planeStart < r.planeEnd;
}

} // namespace

void CSpSelection::RegisterClass() {
    // Each field is tied to its member by offset, so a member's type and the type named here must
    // change together. Of the ranges only the bounding box is a field; the list itself is written
    // by FlattenExtra.
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSpSelection), &ConstructSpSelection);
    gClassList->AddField(c, kFieldSpSelEditCell, kTypeT3DCoords, 0,
                         VL_FIELD_OFFSET(CSpSelection, editCell));
    gClassList->AddField(c, kFieldSpSelCurrentRange, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CSpSelection, currentRange));
    gClassList->AddField(c, kFieldSpSelMergedCell, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CSpSelection, mergedCell));
    gClassList->AddField(c, kFieldSpSelEditTextPart, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CSpSelection, editTextPart));
    gClassList->AddField(c, kFieldSpSelEntryTextPart, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CSpSelection, entryTextPart));
    gClassList->AddField(c, kFieldSpSelIdentifier, kTypeUInt8, 0,
                         VL_FIELD_OFFSET(CSpSelection, identifier));
    gClassList->AddField(c, kFieldSpSelTemporaryPart, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CSpSelection, temporaryPart));
    gClassList->AddField(c, kFieldSpSelTitleLine, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpSelection, titleLine));
    gClassList->AddField(c, kFieldSpSelRanges, kTypeSelectionRange, 0,
                         VL_FIELD_OFFSET(CSpSelection, storedRanges));
    RegisterMessageHandlers();
}

// Without an owner of its own the selection belongs to the sheet. The base is given its container
// number first, since RefreshPaneRange looks for the view by it.
CSpSelection::CSpSelection(CSpContents* sheet, int16_t containerIndex, CView* frameView,
                           int16_t pane_, CContextTarget* target, const CObject* owner)
    : CMivoSel(owner ? owner : sheet, target, sheet, containerIndex, frameView), pane(pane_) {
    SetMilieu(kSpSelectionMilieu);
    RefreshPaneRange();
}

CSpSelection::CSpSelection(const CObject* owner, CSpContents* sheet, int16_t containerIndex,
                           CView* frameView, int16_t pane_, RAVudoro::IReferenceSink* sink)
    : CSpSelection(sheet, containerIndex, frameView, pane_, nullptr, owner) {
    referenceSink = sink;
    // Counted until the destructor releases it. While it is set, ValidateRanges leaves the ranges
    // alone, and AddRange and ReplaceRange report to it.
    if (referenceSink) referenceSink->AddRef();
}

// A selection read from storage gets its ranges later, through FlattenExtra, and ValidateRanges
// measures the pane if that is still unset.
CSpSelection::CSpSelection(const RItem& item, TClassInstanceSize size) : CMivoSel(item, size) {}

CSpSelection::~CSpSelection() {
    // The strips tell this selection of their removal while it still is one; the corner goes
    // with the last of them.
    RemoveSubRulers(nullptr);
    FreeSubRulerCorner();
    AbandonFillDrag();
    // Done while the sheet can still be reached, so that its views are told to forget this
    // selection before it is gone.
    InvalidateViews();
    if (referenceSink) referenceSink->Release();
    referenceSink = nullptr;
    // An identifier of 0 means that none was ever asked for, so the sheet has nothing to remove.
    if (identifier)
        if (CSpContents* sheet = Sheet()) sheet->RemoveSelection(identifier);
    if (entryOverlay) entryOverlay->Release();
    entryOverlay = nullptr;
    // The entry line's part goes from the sheet's rich texts, unless the sheet's document is
    // closing (or its container is): they go unwritten with it, and the styles that the part's
    // text would need may be gone already.
    if (CSpContents* sheet = Sheet()) {
        const CDocument* document = sheet->Document();
        if (CSmallText* server = sheet->RichTextServer();
            server && entryTextPart && document && !document->AboutToBeClosed()) {
            TUncountedChanges quiet(sheet->Document());
            server->DeletePart(static_cast<uint32_t>(entryTextPart));
        }
    }
}

// The overload without parameters does another job: it updates the views and announces a change.
// Here the base acts first, and the hilite is checked only for the two notices that alter the
// selection's place on its target's stack.
void CSpSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    CMivoSel::Notify(code, flags, kind, other);
    if (code == kSelNoticeBecomesTarget || code == kSelNoticeLeavesTarget) CheckHilite();
}

// The cast is unchecked because the constructors hand the sheet to the base as its component.
// Callers test the result for null.
CSpContents* CSpSelection::Sheet() const {
    return static_cast<CSpContents*>(Component());
}

void CSpSelection::SetChainOffset(int16_t x, int16_t y, int16_t z) {
    chainOffset[0] = x;
    chainOffset[1] = y;
    chainOffset[2] = z;
}

// The sheet's chain can hold selections of other classes, which are passed over; the first sheet
// selection found is the answer, or null.
CSpSelection* CSpSelection::SelectionOf(CSpContents* sheet) {
    if (!sheet) return nullptr;
    for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(s);
    return nullptr;
}

// Differs from SelectionOf in that the selection must have an edit session running, so null is the
// usual answer while nobody types.
CSpSelection* CSpSelection::TypingSelectionOf(CSpContents* sheet) {
    if (!sheet) return nullptr;
    for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag) &&
            static_cast<CSpSelection*>(s)->EditSessionRuns())
            return static_cast<CSpSelection*>(s);
    return nullptr;
}

int32_t CSpSelection::SelectionIdentifier() {
    if (identifier) return identifier;
    CSpContents* sheet = Sheet();
    if (!sheet) return 0;
    const int32_t n = sheet->MakeSelIdentifier();
    // Held in a single byte, also in the stored field, hence the cap: 300 would become 255. The
    // edit cell is registered under the identifier at once; later moves of the cell reach the
    // sheet only because the identifier is no longer 0.
    identifier = static_cast<uint8_t>(std::min(n, 255));
    sheet->SetSelectionEditCell(identifier, editCell);
    return identifier;
}

// ---- ranges ----

void CSpSelection::GetRange(int32_t index, T3DRange* out) const {
    // Takes a 1-based number; one outside the list gives a default range instead of an error.
    if (index >= 1 && index <= ranges.Count())
        ranges.GetAt(index - 1, out);
    else
        *out = T3DRange();
}

// Appends to the caller's list without emptying it first; a null list is handed straight back.
TRangeList* CSpSelection::GetRanges(TRangeList* out) const {
    if (!out) return out;
    for (int32_t i = 0; i < ranges.Count(); ++i)
        out->Add(ranges.At(i));
    return out;
}

void CSpSelection::BoundingRange(T3DRange* out, bool includeMerged) {
    // The sign tells the kind of title line: 3 is column 3, giving columns 3 to 4 and all rows,
    // and -4 is row 4, giving rows 4 to 1 - (-4) = 5 and all columns. Merged cells are not
    // considered for a title line.
    if (titleLine) {
        const int16_t p = editCell.plane ? editCell.plane : kSpFirstLine;
        if (titleLine > 0)
            out->Set(titleLine, kSpFirstLine, p, static_cast<int16_t>(titleLine + 1), kSpEndLine,
                     static_cast<int16_t>(p + 1));
        else
            out->Set(kSpFirstLine, static_cast<int16_t>(-titleLine), p, kSpEndLine,
                     static_cast<int16_t>(1 - titleLine), static_cast<int16_t>(p + 1));
    } else {
        ranges.BoundingRange(out);
        if (includeMerged) ExtendOverMergedCells(out);
    }
    out->MakeProperRange();
}

bool CSpSelection::IndexIntersecting(const T3DRange& range, int32_t* index) const {
    // The list answers -1 for no match, so adding 1 gives both the 1-based number and 0 for none.
    // A title line never intersects, as it has no ranges.
    const int32_t found = titleLine ? 0 : ranges.IndexIntersecting(range) + 1;
    if (index) *index = std::max(found, 0);
    return found > 0;
}

bool CSpSelection::RangeIndexContaining(const T3DCoords& cell) const {
    return !titleLine && ranges.IndexContaining(cell) >= 0;
}

bool CSpSelection::CurrentRangeContains(const T3DCoords& cell) const {
    if (currentRange < 1 || currentRange > RangeCount()) return false;
    T3DRange r = ranges.At(currentRange - 1);
    // Validated on a copy, so the range in the list stays as it was chosen.
    r.ValidateColRow();
    return r.Contains(cell);
}

// Scans the merged ranges in order and answers the 1-based number of the first that holds the
// cell, or 0, in which case `merged` is not written. The scan is linear, and EditCellForRange
// repeats it for each cell it tries.
int32_t CSpSelection::MergedCellOf(const T3DCoords& cell, T3DRange* merged) const {
    CSpContents* sheet = Sheet();
    CUnionList* unions = sheet ? sheet->Unions() : nullptr;
    if (!unions) return 0;
    const int32_t n = unions->Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!unions->GetRefAt(i, &u) || !u.range.Contains(cell)) continue;
        if (merged) *merged = u.range;
        return i;
    }
    return 0;
}

T3DCoords CSpSelection::EditCellForRange(T3DRange* range, const T3DCoords& cell,
                                         int32_t* merged) const {
    T3DCoords at = cell;
    if (!range->Contains(cell))
        at = T3DCoords(Resolved(range->colStart), Resolved(range->rowStart),
                       Resolved(range->planeStart));
    T3DRange holder;
    const int32_t first = MergedCellOf(at, &holder);
    if (merged) *merged = first;
    if (!first) return at;
    // From that cell onwards in reading order, the first free cell or merged-cell start.
    T3DRange within = *range;
    within.ValidateColRow();
    // The first row is searched from the starting cell, later rows from the range's left edge.
    // With columns 1 to 3 of row 1 merged and a range over rows 1 and 2, starting at column 2 of
    // row 1 passes columns 2 and 3 and settles on column 1 of row 2.
    for (int16_t row = at.row; row < within.rowEnd; ++row)
        for (int16_t col = row == at.row ? at.col : within.colStart; col < within.colEnd; ++col) {
            const T3DCoords c(col, row, at.plane);
            T3DRange u;
            const int32_t m = MergedCellOf(c, &u);
            if (m == 0 || (u.colStart == col && u.rowStart == row)) {
                if (merged) *merged = m;
                return c;
            }
        }
    // Nothing free was found, so the merged cell's own first cell is used. It may lie outside the
    // range, which is therefore enlarged to hold it; callers must expect their range to change.
    const T3DCoords start(holder.colStart, holder.rowStart, at.plane);
    *range |= start;
    return start;
}

void CSpSelection::SetEditCellCoords(const T3DCoords& cell) {
    editCell = T3DCoords(Resolved(cell.col), Resolved(cell.row), Resolved(cell.plane));
    T3DRange merged;
    // A cell within a merged cell is replaced by its top left one: column 3, row 2 inside columns
    // 2 to 4 of rows 1 to 2 becomes column 2, row 1. The plane stays.
    mergedCell = MergedCellOf(editCell, &merged);
    if (mergedCell) {
        editCell.col = merged.colStart;
        editCell.row = merged.rowStart;
    }
    if (identifier)
        if (CSpContents* sheet = Sheet()) sheet->SetSelectionEditCell(identifier, editCell);
}

int32_t CSpSelection::AddRange(const T3DRange& range, bool) {
    T3DRange r = range;
    if (currentRange == 0 || currentRange > ranges.Count()) {
        int32_t merged = 0;
        // With no valid current range the new one becomes current and must hold the edit cell.
        // This comes before the range is added, because it may enlarge it.
        const T3DCoords cell = EditCellForRange(&r, editCell, &merged);
        const int32_t index = ranges.Add(r) + 1;
        currentRange = index;
        editCell = cell;
        mergedCell = merged;
        if (identifier)
            if (CSpContents* sheet = Sheet()) sheet->SetSelectionEditCell(identifier, editCell);
        StoreBounds();
        Notify();
        if (referenceSink) ReportReference(true);
        return index;
    }
    // A current range exists, so it and the edit cell stay put and the new range only joins the
    // list.
    const int32_t index = ranges.Add(r) + 1;
    StoreBounds();
    Notify();
    if (referenceSink) ReportReference(true);
    return index;
}

int32_t CSpSelection::ReplaceRange(int32_t index, const T3DRange& range, bool) {
    T3DRange r = range;
    // While the fill handle is dragged, range 0 is the range dragged.
    if (index == 0 && fillDragRuns) {
        // The dragged range is kept apart from the list, so neither the stored bounds nor the
        // observers hear of it here.
        fillDrag = r;
        return 0;
    }
    // Merged cells are taken in before the range is stored. An index outside the list stores
    // nothing, though the views are still updated.
    ExtendOverMergedCells(&r);
    if (index >= 1 && index <= ranges.Count()) ranges.SetAt(index - 1, r);
    StoreBounds();
    Notify();
    if (referenceSink) ReportReference(false);
    return index;
}

void CSpSelection::ReportReference(bool startNew) {
    CSpContents* sheet = Sheet();
    // Only the first range is reported, however many are selected, and an empty list reports
    // nothing.
    if (!referenceSink || !sheet || ranges.Count() == 0) return;
    const T3DRange first = ranges.At(0);
    // A formula of another object names the cells absolutely.
    const uint16_t flags = referenceSink->ReferenceOwner() == sheet ? 0 : kSpExternalRefFlags;
    // One cell is described by its three start coordinates, anything larger by the range. A range
    // of columns 2 to 3, rows 5 to 6 and planes 1 to 2 is one cell, as ends are exclusive.
    const bool one = first.colEnd == first.colStart + 1 && first.rowEnd == first.rowStart + 1 &&
                     first.planeEnd == first.planeStart + 1;
    const int16_t cell[kSpCellWords] = {first.colStart, first.rowStart, first.planeStart};
    TReferenceDesc* desc = one ? MakeSpReferenceDesc(cell, nullptr, flags)
                               : MakeSpReferenceDesc(nullptr, &first.colEnd, flags);
    if (!desc) return;
    try {
        // The descriptor is freed on both ways out of this call, so the sink can't rely on the
        // pointer afterwards.
        referenceSink->InsertReference(sheet, reinterpret_cast<uintptr_t>(desc), startNew);
    } catch (...) {
        Free(static_cast<void*>(desc));
        throw;
    }
    Free(static_cast<void*>(desc));
}

void CSpSelection::EndPointing() {
    if (referenceSink) referenceSink->CommitReference();
}

void CSpSelection::RemoveRangeAt(int32_t index) {
    if (index < 1 || index > ranges.Count()) return;
    ranges.DeleteAt(index - 1);
    // Keeps the current number on the same range: with 3 current, removing 1 makes it 2, while
    // removing 3 leaves 0, and the next AddRange then chooses a new current range.
    if (currentRange == index)
        currentRange = 0;
    else if (currentRange > index)
        --currentRange;
    StoreBounds();
    Notify();
}

// Bit 0 of the flags holds back the announcement, so a caller can clear and then add with one
// announcement. The edit cell is left alone, and the next AddRange keeps it if the new range
// contains it.
void CSpSelection::ClearRanges(uint16_t flags) {
    InvalidateViews();
    ranges.RemoveAll();
    titleLine = 0;
    currentRange = 0;
    StoreBounds();
    if (!(flags & 1) && holdCount < 1) SelectionChanged();
}

void CSpSelection::SelectTitleLine(int16_t value) {
    if (value == titleLine) return;
    InvalidateViews();
    ranges.RemoveAll();
    titleLine = value;
    currentRange = 0;
    // The plane is kept, because BoundingRange still takes the title line's plane from the edit
    // cell.
    editCell.col = editCell.row = 0;
    StoreBounds();
    UpdateViews();
    if (holdCount < 1) SelectionChanged();
}

bool CSpSelection::ExtendOverMergedCells(T3DRange* range) const {
    // A range of whole columns or rows is left as it is. The answer tells whether the range was
    // changed.
    if (IsWhole(range->colStart) || IsWhole(range->rowStart)) return false;
    CSpContents* sheet = Sheet();
    CUnionList* unions = sheet ? sheet->Unions() : nullptr;
    if (!unions) return false;
    bool changed = false;
    const int32_t n = unions->Count();
    // Each pass that grows the range starts the scan again; a range only grows, within the
    // sheet, so the passes end.
    for (bool again = true; again;) {
        again = false;
        for (int32_t i = 1; i <= n; ++i) {
            TRefRange u;
            if (!unions->GetRefAt(i, &u)) continue;
            const T3DRange& m = u.range;
            if (!m.Intersects(*range)) continue;
            if (m.Contains(*range)) {
                // A range lying inside one merged cell shrinks to that cell's first cell, the form
                // in which a merged cell is selected: column 2, row 1 within merged columns 1 to 3
                // becomes column 1, row 1. The answer is false if it already had that form.
                const T3DCoords start(m.colStart, m.rowStart, range->planeStart);
                const bool same = range->colStart == start.col && range->rowStart == start.row &&
                                  range->colEnd == start.col + 1 && range->rowEnd == start.row + 1;
                range->colStart = start.col;
                range->rowStart = start.row;
                range->colEnd = static_cast<int16_t>(start.col + 1);
                range->rowEnd = static_cast<int16_t>(start.row + 1);
                return changed || !same;
            }
            T3DRange a = *range, b = *range;
            bool haveA = true, haveB = true;
            if (m.rowStart < range->rowStart)
                a.rowStart = m.rowStart;
            else if (m.rowEnd > range->rowEnd)
                a.rowEnd = m.rowEnd;
            else
                haveA = false;
            if (m.colStart < range->colStart)
                b.colStart = m.colStart;
            else if (m.colEnd > range->colEnd)
                b.colEnd = m.colEnd;
            else
                haveB = false;
            if (!haveA || !haveB) continue;
            *range = SelectionCells(b) < SelectionCells(a) ? b : a;
            changed = again = true;
            break;
        }
    }
    return changed;
}

// Passing true forces the announcement even if no range needed correcting. With a title line
// selected there are no ranges to check, and only the views are updated.
void CSpSelection::ValidateRanges(bool changed) {
    // The cells pointed at for a formula stay as the pointer chose them.
    if (referenceSink) return;
    if (!titleLine) {
        for (int32_t i = 1; i <= ranges.Count();) {
            T3DRange r = ranges.At(i - 1);
            if (!Proper(r)) {
                // The following range moves into this place, so i isn't advanced; stepping on
                // would skip it.
                ranges.DeleteAt(i - 1);
                if (currentRange == i)
                    currentRange = 0;
                else if (currentRange > i)
                    --currentRange;
                changed = true;
                continue;
            }
            if (ExtendOverMergedCells(&r)) {
                ranges.SetAt(i - 1, r);
                changed = true;
            }
            ++i;
        }
        // Losing the current range also clears the edit cell and its merged cell, as they would
        // otherwise point into a range no longer selected.
        if (currentRange == 0 || currentRange > ranges.Count()) {
            currentRange = 0;
            editCell = T3DCoords();
            mergedCell = 0;
        } else {
            T3DRange merged;
            mergedCell = MergedCellOf(editCell, &merged);
        }
        if (paneRange == T2DRange()) RefreshPaneRange();
        StoreBounds();
    }
    UpdateViews();
    if (changed && holdCount <= 0) SelectionChanged();
}

void CSpSelection::RefreshPaneRange() {
    // Starts as the whole sheet and is narrowed only for a selection in a container, to what pane
    // 0 of the matching view shows. Without such a view the whole sheet remains.
    paneRange = T2DRange();
    paneRange.colStart = paneRange.rowStart = kSpFirstLine;
    paneRange.colEnd = paneRange.rowEnd = kSpEndLine;
    if (ContainerNumber() == 0) return;
    if (CSpContents* sheet = Sheet())
        for (CSpView* view : sheet->Views())
            if (view->ContainerIndex() == ContainerNumber() && view->PaneNumber() == 0) {
                paneRange = view->VisibleRange();
                return;
            }
}

void CSpSelection::UpdateViews() {
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    // The views of the selection's container whose window has the selection's target; the list
    // may change while a view draws, so a copy is walked.
    const std::vector<CSpView*> views = sheet->Views();
    for (CSpView* view : views) {
        if (view->ContainerIndex() != ContainerNumber()) continue;
        CView* window = view->Window();
        CContextTarget* target = CObject::IsA(window, kCWindowClassTag)
                                     ? static_cast<CWindow*>(window)->ContextTarget()
                                     : nullptr;
        if (target != ContextTarget()) continue;
        view->UpdateSelectionHilite(this, nullptr);
        // The window's rulers and the strips tint the whole rows and columns.
        if (CObject::IsA(view, kCOpenSpViewClassTag))
            for (int32_t axis = 0; axis < 2; ++axis)
                if (XSpScrollSynchronizer* s = static_cast<COpenSpView*>(view)->Synchronizer(axis))
                    if (CObject::IsA(s->Ruler(), kCOpenSpRulerClassTag))
                        static_cast<COpenSpRuler*>(s->Ruler())->UpdateHilite(this);
    }
    // The count bounds the walk, so a chain of strips that ran back into itself would still end.
    int walked = 0;
    for (CSubRuler* sub = FirstSubRuler(); sub && walked < kSpMaxStrips;
         sub = sub->NextSubRuler(), ++walked)
        if (CObject::IsA(sub, kCSpRulerClassTag)) static_cast<CSpRuler*>(sub)->UpdateHilite(this);
}

void CSpSelection::InvalidateSubRulers() {
    int walked = 0;
    for (CSubRuler* sub = FirstSubRuler(); sub && walked < kSpMaxStrips;
         sub = sub->NextSubRuler(), ++walked)
        if (CObject::IsA(sub, kCSpRulerClassTag)) static_cast<CSpRuler*>(sub)->Refresh();
}

void CSpSelection::InstallSubRulers(CObject* ruler) {
    // Only a sheet in a frame of a layout: a sheet's own window has rulers of its own.
    if (!ContainerNumber() || !CObject::IsA(ruler, kCRulerClassTag)) return;
    auto* windowRuler = static_cast<CRuler*>(ruler);
    RefreshPaneRange();
    const bool vertical = windowRuler->Vertical();
    // This reference covers the creation and is dropped at the end of the function, after the
    // superview has taken its own.
    TempRef<CSpRuler> strip(new CSpRuler(nullptr, this, vertical));
    windowRuler->AddSubRuler(strip.Get()); // its superview keeps it
    // The first strip to arrive here also brings the corner into being.
    ManageSubRulerCorner(strip.Get(), kSpRulerInstalled, 0, 0, nullptr);
    strip->InvalidateView(nullptr);
}

void CSpSelection::FreeSubRulerCorner() {
    CSpSubRulerCorner* corner = subRulerCorner;
    if (!corner) return;
    // The field is cleared before the corner is taken out of its superview, so a call that comes
    // back here meanwhile finds no corner and doesn't release it twice.
    subRulerCorner = nullptr;
    if (CView* super = corner->SuperView()) super->RemoveSubView(corner, 0);
    corner->Release();
}

void CSpSelection::ManageSubRulerCorner(CSpRuler* ruler, int operation, Fixed, Fixed,
                                        IFocus* focus) {
    if (!ruler) return;
    switch (operation) {
    case kSpRulerInstalled:
        // One corner serves all strips of the selection; it is made with the first of them and
        // registered anew with each.
        if (!subRulerCorner) subRulerCorner = new CSpSubRulerCorner(nullptr, this);
        subRulerCorner->RegisterSubRuler(ruler);
        subRulerCorner->InstalledRuler(ruler);
        return;
    case kSpRulerRemoved: {
        CSpSubRulerCorner* corner = subRulerCorner;
        if (!corner) return;
        corner->DeinstalledRuler(ruler);
        // A true answer ends the corner. The return must follow at once, because `corner` may
        // point to a freed object after that.
        if (corner->DeregisterSubRuler(ruler)) {
            FreeSubRulerCorner();
            return;
        }
        // The corner stays for the remaining strips, and the one found here takes over from the
        // strip removed.
        if (CSpRuler* next = corner->SearchForNewSubRuler(ruler)) {
            corner->RegisterSubRuler(next);
            corner->InstalledRuler(next);
        }
        return;
    }
    case kSpRulerSubtractOutside:
        if (subRulerCorner) subRulerCorner->ClipAway(ruler, focus);
        return;
    default:
        if (subRulerCorner) subRulerCorner->AdjustSize(ruler);
        return;
    }
}

void CSpSelection::SubRulerCornerScrolled(CSpRuler* ruler, IFocus* focus, int orientation,
                                          int32_t delta) {
    if (subRulerCorner) subRulerCorner->Scrolled(ruler, focus, orientation, delta);
}

void CSpSelection::InvalidateViews() {
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    // Walked on a copy, as the list may change during the calls. Unlike UpdateViews this reaches
    // all views of the sheet, whatever their container or target.
    const std::vector<CSpView*> views = sheet->Views();
    for (CSpView* view : views)
        view->ForgetSelection(this);
}

void CSpSelection::SheetPropertyChanged(uint32_t tag) {
    // Stored before the notice goes out, so that those who are told can already read which
    // property changed.
    lastSheetProperty = tag;
    Notify();
}

void CSpSelection::Notify() {
    UpdateViews();
    // A hold delays only the announcement; the views were updated above in any case.
    if (holdCount < 1) SelectionChanged();
}

// Undoes one Hold. With two holds the first call is silent and the second announces, whether or
// not anything changed in between.
void CSpSelection::Unhold() {
    --holdCount;
    if (holdCount == 0 || holdCount < 0) SelectionChanged();
}

bool CSpSelection::OwnedBy(CObject* object) {
    return object && object == Component();
}

uint32_t CSpSelection::NeededEvents() {
    return CMivoSel::NeededEvents() | kSpSelectionEvents;
}

void CSpSelection::SelectionChanged() {
    // Cleared before the base passes the change on, so that whoever asks for a property during
    // that call doesn't get one cached for the former cells.
    InvalidatePropertyCache();
    CMivoSel::SelectionChanged();
    // Whoever shows the properties of the selected cells (the formatting palette, the menus'
    // marks) asks again: other cells may answer otherwise.
    if (HasObservers()) Changed(0, true);
}

void CSpSelection::StoreBounds() {
    ForgetSelectionToken();
    if (ranges.Count() == 0)
        storedRanges.bounds = T3DRange();
    else
        ranges.BoundingRange(&storedRanges.bounds);
    // A single range is copied exactly as listed. The box matters beyond drawing: ReadStoredRanges
    // restores it as the only range when no list was stored.
    if (ranges.Count() == 1) storedRanges.bounds = ranges.At(0);
}

void CSpSelection::FlattenExtra(int16_t phase, void* parameter) {
    CMivoSel::FlattenExtra(phase, parameter);
    auto* pb = static_cast<TFEFlattenPB*>(parameter);
    if (phase == kFlattenWriteExtra && pb && pb->stream) {
        // The bounds are refreshed first and then copied into the image, if there is one, at the
        // member's own offset; otherwise the image would carry the box from before.
        StoreBounds();
        if (pb->image)
            std::memcpy(pb->image + VL_FIELD_OFFSET(CSpSelection, storedRanges), &storedRanges,
                        sizeof storedRanges);
        ranges.Flatten(*pb->stream, kEntrySpSelRanges);
    } else if (phase == kFlattenReadExtra) {
        ReadStoredRanges(pb);
    }
}

void CSpSelection::ReadStoredRanges(TFEFlattenPB* pb) {
    ranges.RemoveAll();
    std::vector<T3DRange> read;
    // The second entry is looked for only when the first is absent. With neither, the stored box
    // stands in for the list unless it is null.
    if (pb && pb->stream &&
        (pb->FindAdditionalData(kEntrySpSelRanges) ||
         pb->FindAdditionalData(kEntrySpSelRangesEarlier))) {
        const uint32_t bytes = pb->ReadEntryLength();
        // The length is checked against the bytes there before the ranges are made room for.
        if (bytes % kT3DRangeBytes != 0 || bytes / kT3DRangeBytes > kRangeListMaxCount ||
            !pb->stream->BytesAvailable(static_cast<int32_t>(bytes)))
            ThrowError(kStatusBadCluster);
        read.resize(bytes / kT3DRangeBytes);
        TRangeList::ReadRangeWords(*pb->stream, read.data(), static_cast<int32_t>(read.size()));
    } else if (!storedRanges.bounds.IsNull()) {
        read.push_back(storedRanges.bounds);
    }
    // A stored range that leaves the sheet is dropped; the current index follows the ranges
    // kept.
    int32_t current = currentRange;
    for (size_t i = 0; i < read.size(); ++i) {
        T3DRange checked = read[i];
        bool valid = true;
        try {
            // Only the copy is validated; the range is added below as it was read.
            checked.ValidateColRow();
            valid = Proper(checked);
        } catch (CException* e) {
            const auto* error = dynamic_cast<CErrorException*>(e);
            // Only the error for a range outside the sheet counts as a bad range; any other goes
            // on to the caller. The exception was caught by pointer and swallowed, so it is
            // released here.
            if (!error || error->ErrorCode() != kStatusSpRangeOutside) throw;
            e->Release();
            valid = false;
        }
        if (valid) {
            ranges.Add(read[i]);
        } else if (current == static_cast<int32_t>(i) + 1) {
            current = 0;
        } else if (current > static_cast<int32_t>(i) + 1) {
            --current;
        }
    }
    // A stored number may not fit the ranges kept, so a negative or too large one becomes 0,
    // meaning no current range.
    currentRange = current < 0 || current > ranges.Count() ? 0 : current;
    if (titleLine < -kSpLastLine || titleLine > kSpLastLine) titleLine = 0;
    // A title line is selected instead of ranges: stored ranges beside it are dropped.
    if (titleLine) {
        ranges.RemoveAll();
        currentRange = 0;
    }
    // A null edit cell is valid and stays. Otherwise one coordinate outside 1 to the last line is
    // enough to clear the whole cell.
    if (!editCell.IsNull() &&
        !(editCell.col >= 1 && editCell.col <= kSpLastLine && editCell.row >= 1 &&
          editCell.row <= kSpLastLine && editCell.plane >= 1 && editCell.plane <= kSpLastLine))
        editCell = T3DCoords();
    // Built again from what was kept, since dropped ranges may have been part of the box that was
    // read.
    StoreBounds();
}

void CSpSelection::RevealSelection(uint16_t how) {
    if (ContainerNumber() != 0) {
        // Only what the window brings into sight takes the strips' room: other users of the
        // shape (a menu placed at its corner) want the cell's own.
        CMivoSel::RevealSelection(static_cast<uint16_t>(how | kSpRevealClearOfStrips));
        return;
    }
    CSpView* view = FocusSpView();
    if (!CObject::IsA(view, kCOpenSpViewClassTag)) return;
    // A title column targets no row, a title row no column: that axis stays where it is.
    const int16_t col = titleLine > 0 ? titleLine : titleLine < 0 ? 0 : editCell.col;
    const int16_t row = titleLine < 0   ? static_cast<int16_t>(-titleLine)
                        : titleLine > 0 ? 0
                                        : editCell.row;
    static_cast<COpenSpView*>(view)->RevealCell(col, row);
}

// Makes a new polygon in the focus view's coordinates around the selected cell or title line. Null
// means that there is no view to measure in.
TPolygon* CSpSelection::CalcRevealShape(uint16_t how) {
    CView* focus = FocusView();
    CSpView* pane = FocusSpView();
    if (!focus || !pane) return nullptr;
    // A title column stands for its whole column, a title row for its whole row.
    int16_t col = kSpFirstLine, row = kSpFirstLine;
    if (titleLine > 0) {
        col = titleLine;
        row = kSpWholeLine;
    } else if (titleLine < 0) {
        col = kSpWholeLine;
        row = static_cast<int16_t>(-titleLine);
    } else if (editCell.AreCoordsSet()) {
        // If no edit cell is set, the first cell of the sheet is shown.
        col = editCell.col;
        row = editCell.row;
    }
    T2DRange target;
    target.colStart = col;
    target.rowStart = row;
    // The whole-line value serves as both start and end of its axis, so adding 1 to it would lose
    // its meaning.
    target.colEnd = col == kSpWholeLine ? kSpWholeLine : static_cast<int16_t>(col + 1);
    target.rowEnd = row == kSpWholeLine ? kSpWholeLine : static_cast<int16_t>(row + 1);
    TRect r;
    pane->RangeToRect(target, &r);
    if (pane != focus) {
        // Two opposite corners are carried over and sorted afterwards, because the transformation
        // may swap left with right or top with bottom.
        TPoint corners[2] = {TPoint(r.left, r.top), TPoint(r.right, r.bottom)};
        pane->TransformPoints(corners, focus, 2);
        r = TRect(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                  std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
    }
    // The strips beside the window's rulers lie over the window's view along its top and left
    // edges: a reveal's shape takes their room before the cell, so that the window brings the
    // cell in below the column letters and right of the row numbers, not under them.
    int walked = 0;
    for (CSubRuler* sub = (how & kSpRevealClearOfStrips) ? FirstSubRuler() : nullptr;
         sub && walked < kSpMaxStrips; sub = sub->NextSubRuler(), ++walked) {
        if (!CObject::IsA(sub, kCSpRulerClassTag) || !sub->SuperView()) continue;
        TPoint across[2] = {TPoint(0, 0), sub->Size()};
        // The difference of the two transformed points is the strip's size in the focus view, free
        // of its position there. A vertical strip 30 wide moves the left edge from 100 to 70.
        sub->TransformPoints(across, focus, 2);
        if (sub->Vertical())
            r.left -= std::abs(across[1].x - across[0].x);
        else
            r.top -= std::abs(across[1].y - across[0].y);
    }
    TPolygon* shape = TPolygon::NewOfRect(r);
    if (!shape) ThrowError(kStatusOutOfMemory);
    return shape;
}

// ---- holds and iteration ----

void TSpSelectionHold::Take(CSpSelection* selection) {
    if (held) {
        // The field is cleared before Unhold, whose announcement could lead back here and release
        // the same selection twice.
        CSpSelection* was = held;
        held = nullptr;
        // The selection may have been destroyed while held. The zombie hold is what allows this
        // test, so Unhold runs only on a live one and ZombieFree follows in either case.
        if (CObject::TestZombie(was)) was->Unhold();
        CObject::ZombieFree(was);
    }
    held = selection;
    if (held) {
        held->ZombieHold();
        held->Hold();
    }
}

// The index starts just outside the ranges, at 0 or at count + 1, so the first Next lands on range
// 1 or on the last one.
TSpSelectionIterator::TSpSelectionIterator(const CSpSelection* selection_, bool backwards_)
    : selection(selection_), backwards(backwards_),
      index(backwards_ && selection_ ? selection_->RangeCount() + 1 : 0) {}

bool TSpSelectionIterator::Next(T3DRange* out) {
    // The count is read anew on each call, as ranges may come or go between calls.
    const int32_t n = selection ? selection->RangeCount() : 0;
    index += backwards ? -1 : 1;
    if (index < 1 || index > n) {
        // Parked one place beyond the end, so that further calls keep answering false and the
        // index doesn't drift away.
        index = backwards ? 0 : n + 1;
        return false;
    }
    return RangeAt(index, out);
}

// Always starts over from the iterator's first range. On success Next goes on from the range
// found; on failure the iterator stands at its end and `out` is untouched.
bool TSpSelectionIterator::Seek(int32_t wanted, T3DRange* out) {
    index = backwards && selection ? selection->RangeCount() + 1 : 0;
    T3DRange r;
    while (Next(&r))
        if (index == wanted) {
            if (out) *out = r;
            return true;
        }
    return false;
}

bool TSpSelectionIterator::RangeAt(int32_t at, T3DRange* out) const {
    if (!selection || at < 1 || at > selection->RangeCount()) return false;
    // A null `out` is allowed and turns the call into a test of whether the range exists.
    if (out) selection->GetRange(at, out);
    return true;
}

bool TSpSelectionIterator::NextOrFirst(T3DRange* out) {
    const int32_t n = selection ? selection->RangeCount() : 0;
    // At the last range the index goes back to its starting place, so Next wraps: with three
    // ranges, 3 is followed by 1, or backwards 1 by 3. A lone range is answered every time, and
    // with none the answer is false.
    if (n == 1 || (backwards ? index <= 1 : index >= n)) index = backwards ? n + 1 : 0;
    return Next(out);
}
