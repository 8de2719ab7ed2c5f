// Title rows and columns: the first rows and columns of a sheet that every view repeats at its
// top and left edge while the body scrolls or flows through a chain. The sheet keeps their
// counts and total sizes, and a list of the chain elements too narrow or too short to show all
// of them (the user hears when that list changes).
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/strings/str.h"
#include "core/kernel/value_list.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "storage/documents/mivo_document.h"
#include "extensions/Spreadsheet/sp_registrations.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "layout/chains/pipeline.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The note of list 5510 that elements show fewer titles (^0 their number).
constexpr int16_t kTitleNoteList = 5510;
constexpr int32_t kTitleNoteFewer = 7;
// The document is asked before the titles change.
constexpr uint32_t kTitleChangeProperty = 0x01451107;
constexpr uint32_t kTitleChangeKind = 0x300;
// The record type of title-list entries.
constexpr uint32_t kTypeViewTitleEntry = 0x01680240;

#pragma pack(push, 1)
// One element that cannot show all titles of a dimension.
struct TTitleEntry {
    // The first three fields that count, dimension, slot and element, form the key of an entry; a
    // sheet has at most one entry for each key, as CalcViewTitleSizeAndRange replaces an entry it
    // finds.
    uint8_t dimension = 0; // 0 title columns, 1 title rows
    uint8_t reserved = 0;
    int16_t slot = 0;
    int16_t element = 0;
    // Titles that show in the element. As CalcViewTitleSizeAndRange writes it, this is at least 1
    // and less than the sheet's count.
    int16_t shown = 0;
    // The summed width or height of the titles that show, pinned to the range of Fixed.
    Fixed size = 0;
};
#pragma pack(pop)
// With packing the fields take 1 + 1 + 2 + 2 + 2 + 4 = 12 bytes. The list is made with this size
// as its record size, so a new field changes the stored form.
static_assert(sizeof(TTitleEntry) == kSpTitleEntryBytes,
              "a title-list entry is stored in 12 bytes");

// Orders by dimension, then slot, then element. The shown count and size take no part, so an entry
// can be replaced in place without leaving its position.
bool operator<(const TTitleEntry& a, const TTitleEntry& b) {
    if (a.dimension != b.dimension) return a.dimension < b.dimension;
    if (a.slot != b.slot) return a.slot < b.slot;
    return a.element < b.element;
}

// Indexes run from 1 to Count(), as everywhere in this list; the entry comes back as a copy, so
// changes have to be stored with ReplaceAt.
TTitleEntry TitleEntryAt(CFixedList* list, int32_t index) {
    TTitleEntry e;
    list->GetAt(index, &e);
    return e;
}

// The index of the entry of (dimension, slot, element), or 0; *before the index it would take.
int32_t TitleFindEntry(CFixedList* list, int dimension, int slot, int element, int32_t* before) {
    // Only the key fields are filled in, as neither the comparison nor the equality test looks at
    // the others.
    TTitleEntry key;
    key.dimension = static_cast<uint8_t>(dimension);
    key.slot = static_cast<int16_t>(slot);
    key.element = static_cast<int16_t>(element);
    // A sheet without a list counts as an empty one: the result is 0 and the insert position 1.
    const int32_t n = list ? list->Count() : 0;
    int32_t at = n + 1;
    for (int32_t i = 1; i <= n; ++i) {
        const TTitleEntry e = TitleEntryAt(list, i);
        if (e.dimension == key.dimension && e.slot == key.slot && e.element == key.element)
            return i;
        // The first larger entry gives the position, and later ones no longer change it. With
        // elements 1, 2 and 5 of one slot stored, a search for element 4 gives 3; a search for
        // element 9 keeps n + 1, here 4.
        if (key < e && at > n) at = i;
    }
    if (before) *before = at;
    return 0;
}

// Title sizes are summed in 64 bits, while view rectangles and list entries hold a Fixed. A sum
// beyond that range stays at the limit instead of wrapping to the other sign.
Fixed TitlePinned(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Walks the selections linked to the sheet and passes on those of the spreadsheet's own class, so
// that the static cast holds.
void TitleForEachSelection(CSpContents* sheet, const auto& visit) {
    for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag)) visit(static_cast<CSpSelection*>(s));
}

} // namespace

// Sets both counts quietly and without an undo action. The clamp keeps the counts within the
// limit, so the error for too many titles is not raised from here.
void CSpContents::SetMaxTitleLines(int16_t rows, int16_t columns) {
    CreateTitleRowCol(std::clamp<int>(rows, 0, kSpMostTitles), 1, true, true);
    CreateTitleRowCol(std::clamp<int>(columns, 0, kSpMostTitles), 0, true, true);
}

// Fills the cached width and height together, under one flag. Code that changes a title count has
// to clear titleSizesValid, as CreateTitleRowCol does, or the old sizes stay in use.
int64_t CSpContents::GetMaxTitleWidth() {
    if (!titleSizesValid) {
        titleWidth =
            titleColumns > 0 ? CellDistance(1, static_cast<int16_t>(titleColumns + 1), false) : 0;
        titleHeight =
            titleRows > 0 ? CellDistance(1, static_cast<int16_t>(titleRows + 1), true) : 0;
        titleSizesValid = true;
    }
    return titleWidth;
}

int64_t CSpContents::GetMaxTitleHeight() {
    // Called for its side effect: it brings titleHeight up to date along with the width.
    GetMaxTitleWidth();
    return titleHeight;
}

// Sets the number of title rows (dimension 1) or title columns (dimension 0). Count 0 takes the
// title views apart; any other count records the change, moves the start of the chains behind the
// titles, builds the title views and reflows. Quiet calls skip the cautions, the dissolving of
// merged cells and the closing warning; noUndoAction begins no undo group and does not count a
// stored change.
void CSpContents::CreateTitleRowCol(int count, int dimension, bool quiet, bool noUndoAction) {
    const bool rows = dimension != 0;
    // A reference to the field itself: once current is written, titleRows or titleColumns already
    // reads as the new count in the code below.
    int16_t& current = rows ? titleRows : titleColumns;
    if (count < 0) count = 0;
    TSafeSpUndoGroup group(this, 0);
    if (!Undoer() && !noUndoAction) group.Begin(kSpActionSetData, nullptr);
    if (count == current) return;
    WantChange(kTitleChangeProperty, kTitleChangeKind, nullptr);
    StopCellEditing();
    // Raised before a count, the title list or a view is touched.
    if (count > kSpMostTitles) ThrowError(kStatusSpTooManyTitles);
    const int16_t old = current;

    if (count == 0) {
        // Removing the titles of the dimension.
        {
            // The lock covers the changes to the list, the views and the chains, and ends with
            // this inner block, before the rulers and ranges are told.
            TSpReflowLock lock(this);
            // The old count has to be recorded before current is overwritten.
            if (CUndoSp* undo = Undoer()) undo->RecordTitles(dimension, old);
            current = 0;
            titleSizesValid = false;
            const bool otherLeft = rows ? titleColumns > 0 : titleRows > 0;
            // While the other dimension keeps its titles, its entries have to survive, so only
            // those of this dimension go. With no titles left the whole list is released.
            if (titleList && otherLeft) {
                // Backwards, because each deletion moves the later entries down by one.
                for (int32_t i = titleList->Count(); i >= 1; --i)
                    if (TitleEntryAt(titleList, i).dimension == dimension) titleList->DeleteAt(i);
            } else if (titleList) {
                CFixedList* gone = titleList;
                titleList = nullptr;
                gone->Release();
            }
            SetClusterDirty();
            // The frames first: the title views released below leave the sheet's views.
            std::vector<CSpView*> frames;
            // Collected into a separate list first, since the views of the sheet change while the
            // loop below removes panes.
            for (CSpView* view : views)
                if (view->HasLinkedTitleView() && !view->StateBit8() && !view->StateBit9())
                    frames.push_back(view);
            for (CSpView* frame : frames) {
                const int kind = rows ? kSpPaneTop : kSpPaneLeft;
                std::vector<CSpView*> gone;
                // The panes are noted before the frame's links to them are cleared below;
                // afterwards the frame could no longer name them. The corner goes with either
                // dimension, as it needs both.
                if (CSpView* pane = frame->TitlePane(kind)) gone.push_back(pane);
                if (CSpView* corner = frame->TitlePane(kSpPaneCorner)) gone.push_back(corner);
                const int64_t zero = 0;
                frame->ResizePanes(&zero, rows, false);
                frame->SetTitlePane(nullptr, kind, 0);
                frame->SetTitlePane(nullptr, kSpPaneCorner, 0);
                // The count of this dimension is 0 by now, so this holds when the other one has no
                // titles either. Then the separate body view goes too and the frame shows the
                // cells itself again.
                if (titleRows == 0 && titleColumns == 0) {
                    if (CSpView* body = frame->BodyPane(); body != frame) gone.push_back(body);
                    frame->SetBodyPane(nullptr);
                }
                // Selections in a removed view go to the frame.
                TitleForEachSelection(this, [&](CSpSelection* s) {
                    // This runs before the panes are removed, so that no selection is left with a
                    // focus view that is gone.
                    if (std::find(gone.begin(), gone.end(), s->FocusView()) != gone.end())
                        s->SetFocusView(frame);
                });
                // The frame's sub-view list holds each title view: taken out, it goes.
                for (CSpView* pane : gone)
                    if (pane->SuperView() == frame) frame->RemoveSubView(pane, 0);
                frame->ResizePanes(nullptr, false, true);
            }
            // Chains start at the first line that is not a title. After the title rows go while 2
            // title columns remain, that is column 3, row 1.
            CContainers* list = Containers();
            for (int32_t slot = 1; list && slot <= list->Count(); ++slot)
                if (ChainOfSlot(slot))
                    ChangePipelineStartOffset(TPipeContRef{static_cast<int16_t>(slot), 0},
                                              T3DCoords(static_cast<int16_t>(titleColumns + 1),
                                                        static_cast<int16_t>(titleRows + 1), 1));
        }
        if (!noUndoAction) CountStoredChange();
        group.Detach();
        // The rulers show the lines that were titles as body lines again.
        ColRowSizeChanged(1, rows);
        RangeChanged(nullptr, 0);
        InvalidatePageBoundaries();
        return;
    }

    // Put to the user before the counts change, with the wanted number handed over in the record.
    if (!quiet && count > kSpTitleCautionCount && gApplication) {
        TRecord record;
        TValue number(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(count)));
        record.SetElement(kElemDirectObject, &number, true);
        gApplication->CautionUser(kSpCautionList, kSpCautionManyTitles, SpModuleDomain(), &record,
                                  this, nullptr);
    }
    if (!quiet && unions) {
        // Merged cells that the border of the band cuts are dissolved after a caution.
        std::vector<T3DRange> cut;
        for (const TRefRange& u : unions->Entries()) {
            const T3DRange& r = u.range;
            if (!r.IsNotEmpty()) continue;
            const int16_t first = rows ? r.rowStart : r.colStart;
            const int16_t end = rows ? r.rowEnd : r.colEnd;
            // Ends lie one past the last line. With 2 title rows, merged rows 2 to 3 have start 2
            // and end 4 and are cut (2 <= 2, 4 > 3); merged rows 1 to 2 end at 3 and stay.
            if (first <= count && end > count + 1) cut.push_back(r);
        }
        if (!cut.empty()) {
            CUnionList::CautionCount(this, kSpCautionUnionsCut, static_cast<int64_t>(cut.size()));
            // The merged cells are saved for undo before the first one is dissolved.
            if (CUndoSp* undo = Undoer()) undo->SaveUnions();
            for (const T3DRange& r : cut)
                unions->DestroyIn(r);
        }
    }

    // The number of short elements before the change, against which the closing warning is
    // compared.
    const int warnings = GetTitleWarningCount(0, -1);
    int afterUnlock = warnings;
    {
        TSpReflowLock lock(this);
        if (CUndoSp* undo = Undoer()) undo->RecordTitles(dimension, old);
        current = static_cast<int16_t>(count);
        titleSizesValid = false;
        // Called to refresh both cached sizes with the new count before chains and views use them.
        GetMaxTitleWidth();
        SetClusterDirty();
        CContainers* list = Containers();
        for (int32_t slot = 1; list && slot <= list->Count(); ++slot)
            if (ChainOfSlot(slot))
                ChangePipelineStartOffset(TPipeContRef{static_cast<int16_t>(slot), 0},
                                          T3DCoords(static_cast<int16_t>(titleColumns + 1),
                                                    static_cast<int16_t>(titleRows + 1), 1));
        // The container views of chain elements become frames with title views.
        const std::vector<CSpView*> shown = views;
        // The loop walks a copy, because BuildTitleViews makes new views of this sheet as it goes.
        // Open sheet views and views outside a chain get no title panes here.
        for (CSpView* view : shown) {
            if (CObject::IsA(view, kCOpenSpViewClassTag) || view->StateBit8() ||
                view->StateBit9() || view->ContainerIndex() <= 0 ||
                !ChainOfSlot(view->ContainerIndex()))
                continue;
            BuildTitleViews(view);
        }
        // From the first cell on, after the start offsets and the panes are in place, so that the
        // flow is computed with the new titles.
        ReflowAllPipelines(T3DCoords(1, 1, 1));
        afterUnlock = GetTitleWarningCount(0, -1);
    }
    if (!noUndoAction) CountStoredChange();
    group.Detach();
    // The count is taken once under the lock and once after it. The warning is shown here only if
    // both agree; ShowTitleWarning in turn stays silent if the number equals the one from before
    // the change.
    if (!quiet && GetTitleWarningCount(0, -1) == afterUnlock) ShowTitleWarning(warnings, 0, -1);
    ColRowSizeChanged(1, rows);
    RangeChanged(nullptr, 0);
    InvalidatePageBoundaries();
}

// Splits a chain element's view into panes: title rows on top, title columns at the left, a corner
// if there are both, and a body for the rest. Panes that exist are kept, so the call can be
// repeated when the second dimension gets titles.
void CSpContents::BuildTitleViews(CSpView* frame) {
    const int16_t slot = frame->ContainerIndex();
    const int16_t element = frame->Piece();
    if (titleRows <= 0 && titleColumns <= 0) return;
    // Has to come first: it writes the list entries for both dimensions (1 + 2), and
    // GetTitleSizeAndRange below reads the sizes from them.
    CalcViewTitleSizeAndRange(slot, element, 3, nullptr);
    int64_t w = 0, h = 0;
    T3DRange unused;
    if (titleColumns > 0) GetTitleSizeAndRange(&unused, &w, slot, element, 1);
    if (titleRows > 0) GetTitleSizeAndRange(&unused, &h, slot, element, 2);
    const Fixed width = frame->Size().x, height = frame->Size().y;
    const Fixed fw = TitlePinned(w), fh = TitlePinned(h);
    const int16_t key[2] = {slot, element};
    CMivoDocument* document = MivoDocument();
    const CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    const auto make = [&](int kind, const TRect& rect) {
        if (frame->TitlePane(kind)) return;
        // The frame's sub-view list keeps the view; the reference of its making goes.
        auto* pane = new CSpView(home, this, key, frame, rect, 0, true);
        frame->SetTitlePane(pane, kind, kind == kSpPaneTop ? h : w);
        pane->SetBodyPiece(element);
        pane->Release();
    };
    // The rectangles are in the frame's coordinates. For a frame of 500 by 300 with title sizes 80
    // and 40, the top pane is (80, 0, 500, 40), the left one (0, 40, 80, 300), the corner (0, 0,
    // 80, 40) and the body (80, 40, 500, 300).
    if (titleRows > 0) make(kSpPaneTop, TRect(fw, 0, width, fh));
    if (titleColumns > 0) make(kSpPaneLeft, TRect(0, fh, fw, height));
    if (titleRows > 0 && titleColumns > 0) make(kSpPaneCorner, TRect(0, 0, fw, fh));
    // A frame without a separate body view gives itself as its body, so this makes the body once.
    if (frame->BodyPane() == frame) {
        auto* body = new CSpView(home, this, key, frame, TRect(fw, fh, width, height), 0, true);
        frame->SetBodyPane(body);
        body->SetBodyPiece(element);
        body->Release();
    }
    // Panes that were there already have not taken the new sizes from the rectangles above, so
    // width and height are both set again.
    frame->ResizePanes(&w, false, true);
    frame->ResizePanes(&h, true, true);
    FixTitleViewsRangeAndSize(frame);
    // Selections move to the part that shows their edit cell.
    TitleForEachSelection(this, [&](CSpSelection* s) {
        if (s->FocusView() != frame) return;
        const T3DCoords& cell = s->EditCell();
        if (!cell.AreCoordsSet()) return;
        // With 2 title columns and 1 title row, a cell in column 2, row 1 goes to the corner,
        // column 1, row 5 to the left pane, column 4, row 1 to the top pane and column 4, row 5 to
        // the body.
        const bool inColumns = cell.col <= titleColumns, inRows = cell.row <= titleRows;
        CSpView* to = inColumns && inRows ? frame->TitlePane(kSpPaneCorner)
                      : inRows            ? frame->TitlePane(kSpPaneTop)
                      : inColumns         ? frame->TitlePane(kSpPaneLeft)
                                          : frame->BodyPane();
        if (to) s->SetFocusView(to);
    });
}

// Works out how many titles fit into a chain element and keeps the title list in step. Bit 1 of
// kinds asks for the columns, bit 2 for the rows. The size is returned when one dimension is asked
// for; with both, the result is 0 and the sizes have to be read through GetTitleSizeAndRange.
int64_t CSpContents::CalcViewTitleSizeAndRange(int32_t slot, int32_t element, int kinds,
                                               T3DRange* range) {
    // Reset first, so that each early return leaves an empty range behind.
    if (range) *range = T3DRange();
    if ((titleRows <= 0 && titleColumns <= 0) || slot <= 0 || element <= 0) return 0;
    CPipeline* chain = ChainOfSlot(slot);
    if (!chain) return 0;
    T2DRange shown;
    GetContainerRange(static_cast<int16_t>(slot), static_cast<int16_t>(element), &shown);
    TPipeElement links;
    if (!chain->GetAt(static_cast<int16_t>(element), nullptr, &links, false)) return 0;
    {
        // The open ends are computed for the measure.
        TSpPipePart part;
        std::memcpy(part.chainElement, &links, sizeof links);
        part.cells = shown;
        if (shown.colEnd > kSpLastLine || shown.rowEnd > kSpLastLine) {
            RecalcContainerBounds(T2DCoords{std::max<int16_t>(shown.colStart, 1),
                                            std::max<int16_t>(shown.rowStart, 1)},
                                  &part, true, true, false);
            shown = part.cells;
        }
    }
    // Starts from all titles at full size; only an element that shows a single body line can lower
    // this below.
    int16_t shownCount[2] = {titleColumns, titleRows};
    int64_t size[2] = {GetMaxTitleWidth(), GetMaxTitleHeight()};
    for (int d = 0; d < 2; ++d) {
        if (!(kinds & (1 << d)) || (d == 0 ? titleColumns : titleRows) <= 0) continue;
        const bool rows = d == 1;
        const int16_t first = rows ? shown.rowStart : shown.colStart;
        const int16_t end = rows ? shown.rowEnd : shown.colEnd;
        if (end - first != 1) continue; // more than one line (or all): every title shows
        const int64_t extent = rows ? links.extent.y : links.extent.x;
        const int64_t room = std::clamp<int64_t>(extent - GetWidth(first, rows), 0, size[d]);
        int16_t n = 0;
        int64_t used = 0;
        const int16_t titles = rows ? titleRows : titleColumns;
        while (n < titles) {
            const Fixed next = GetWidth(static_cast<int16_t>(n + 1), rows);
            if (used + next > room) break;
            used += next;
            ++n;
        }
        if (n == 0) {
            // At least the first title shows.
            n = 1;
            used = GetWidth(1, rows);
        }
        shownCount[d] = n;
        size[d] = used;
    }
    for (int d = 0; d < 2; ++d) {
        if (!(kinds & (1 << d))) continue;
        const int16_t titles = d == 0 ? titleColumns : titleRows;
        int32_t before = 0;
        const int32_t found = TitleFindEntry(titleList, d, slot, element, &before);
        // An entry exists just for an element that shows fewer titles than the sheet has. A
        // missing entry therefore means that all of them show, which is what GetTitleSizeAndRange
        // assumes.
        if (titles > 0 && shownCount[d] < titles) {
            if (!titleList) {
                titleList = new CFixedList(this, sizeof(TTitleEntry), 0, 0, 0, kTypeViewTitleEntry);
                titleList->SetFilter(kSpViewTitleFilter);
                SetClusterDirty();
            }
            TTitleEntry e;
            e.dimension = static_cast<uint8_t>(d);
            e.slot = static_cast<int16_t>(slot);
            e.element = static_cast<int16_t>(element);
            e.shown = shownCount[d];
            e.size = TitlePinned(size[d]);
            if (found)
                titleList->ReplaceAt(found, &e);
            else
                titleList->InsertBefore(before, &e, true);
            SetClusterDirty();
        } else if (found) {
            // All titles fit again, or the dimension has none, so the old entry goes; otherwise
            // the element would still count in the warning.
            titleList->DeleteAt(found);
            SetClusterDirty();
        }
    }
    if (range) {
        range->Set(1, 1, 1, static_cast<int16_t>(shownCount[0] + 1),
                   static_cast<int16_t>(shownCount[1] + 1), kSpEndLine);
    }
    if (kinds == 2) return size[1];
    if (kinds == 1) return size[0];
    return 0;
}

// Reads the stored result for an element without measuring anew. Kind 1 is the left pane (title
// columns beside the body's rows), 2 the top pane, 3 the corner; another kind gives an empty
// range. The size is 0 for anything but 1 and 2.
void CSpContents::GetTitleSizeAndRange(T3DRange* range, int64_t* size, int32_t slot,
                                       int32_t element, int kind) {
    int16_t shown[2] = {titleColumns, titleRows};
    int64_t sizes[2] = {GetMaxTitleWidth(), GetMaxTitleHeight()};
    // With no slot or element the loop does not run, and the full title counts and sizes stand.
    for (int d = 0; d < 2 && slot > 0 && element > 0; ++d) {
        const int32_t found = TitleFindEntry(titleList, d, slot, element, nullptr);
        if (!found) continue;
        // A stored entry is outside data: it shows no more titles than there are.
        const TTitleEntry e = TitleEntryAt(titleList, found);
        shown[d] = std::clamp<int16_t>(e.shown, 0, shown[d]);
        sizes[d] = std::clamp<int64_t>(e.size, 0, sizes[d]);
    }
    if (size) *size = kind == 2 ? sizes[1] : kind == 1 ? sizes[0] : 0;
    if (!range) return;
    int16_t planeStart = 1, planeEnd = kSpEndLine;
    TSpContainerData data;
    if (slot > 0 && ContainerRecord(slot, &data)) {
        // A container shows one plane, so the range covers just that one; without a container
        // record it stays open over all planes.
        planeStart = std::max<int16_t>(data.plane, 1);
        planeEnd = static_cast<int16_t>(planeStart + 1);
    }
    T2DRange body{kSpEndLine, kSpEndLine, 1, 1};
    if (slot > 0 && element > 0 && ChainOfSlot(slot))
        GetContainerRange(static_cast<int16_t>(slot), static_cast<int16_t>(element), &body);
    const int16_t columnsEnd = static_cast<int16_t>(shown[0] + 1);
    const int16_t rowsEnd = static_cast<int16_t>(shown[1] + 1);
    switch (kind) {
    case 3:
        range->Set(1, 1, planeStart, columnsEnd, rowsEnd, planeEnd);
        break;
    case 1:
        // The left pane begins below the title rows, even if the body's range starts higher,
        // because those rows belong to the corner. With 2 title rows and a body from row 1, it
        // starts at row 3.
        range->Set(1, std::max<int16_t>(body.rowStart, static_cast<int16_t>(titleRows + 1)),
                   planeStart, columnsEnd, body.rowEnd, planeEnd);
        break;
    case 2:
        range->Set(std::max<int16_t>(body.colStart, static_cast<int16_t>(titleColumns + 1)), 1,
                   planeStart, body.colEnd, rowsEnd, planeEnd);
        break;
    default:
        *range = T3DRange();
        break;
    }
}

void CSpContents::FixTitleViewsRangeAndSize(CSpView* frame) {
    if (!frame || !frame->HasLinkedTitleView()) return;
    const int16_t slot = frame->ContainerIndex();
    const int16_t element = frame->Piece();
    // The pane kinds double as the kind argument of GetTitleSizeAndRange.
    for (const int kind : {kSpPaneLeft, kSpPaneTop, kSpPaneCorner}) {
        CSpView* pane = frame->TitlePane(kind);
        if (!pane) continue;
        T3DRange r;
        int64_t size = 0;
        GetTitleSizeAndRange(&r, &size, slot, element, kind);
        pane->SetViewRange(r.colStart, r.rowStart, r.colEnd, r.rowEnd, nullptr, r.planeStart);
        // The corner is left out, as its size comes back as 0; it lies between the two sizes set
        // for the left and top panes.
        if (kind != kSpPaneCorner) frame->ResizePanes(&size, kind == kSpPaneTop, false);
    }
    if (CSpView* body = frame->BodyPane(); body != frame) {
        T2DRange r;
        GetContainerRange(slot, element, &r);
        body->SetViewRange(r.colStart, r.rowStart, r.colEnd, r.rowEnd, nullptr, frame->Plane());
    }
}

// Counts the elements that show too few titles. A slot of 0 or less stands for all slots, a
// negative dimension for both.
int CSpContents::GetTitleWarningCount(int slot, int dimension) {
    if (!titleList) return 0;
    const int32_t n = titleList->Count();
    if (dimension < 0 && slot <= 0) return n;
    int count = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const TTitleEntry e = TitleEntryAt(titleList, i);
        if (dimension >= 0 && e.dimension != dimension) continue;
        if (slot > 0 && e.slot != slot) continue;
        ++count;
    }
    return count;
}

void CSpContents::ShowTitleWarning(int previous, int slot, int dimension) {
    const int count = GetTitleWarningCount(slot, dimension);
    // Silent when no element is short of titles or the number has not changed: going from 2 to 3
    // is reported, staying at 3 is not.
    if (count < 1 || count == previous || !gApplication) return;
    try {
        TStringList notes(kTitleNoteList, SpModuleDomain());
        CStr text;
        notes.GetString(kTitleNoteFewer, &text);
        std::u16string words = text.ToUTF16();
        if (words.empty()) return;
        const std::u16string mark = u"^0";
        const std::u16string number =
            CStr(static_cast<int32_t>(titleList ? titleList->Count() : 0)).ToUTF16();
        // A note text without the mark is shown unchanged.
        if (const size_t at = words.find(mark); at != std::u16string::npos)
            words.replace(at, mark.size(), number);
        CStr alert(words.c_str());
        gApplication->PoseAlert(kNoteAlertTemplate, &alert, gApplication, false);
    } catch (CException* e) {
        // A failure to load or show the note ends here, so the change of titles that led to it
        // still completes.
        e->Release();
    }
}
