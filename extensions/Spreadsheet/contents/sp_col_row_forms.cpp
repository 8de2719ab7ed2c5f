// The column and row forms of a sheet and the sizes its views are laid out with, and the list of
// the sheet's views.
#include "core/kernel/object_snapshot_iterator.h"
#include "core/lists/range_fixed_list.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"

#include <algorithm>

namespace {

// The default forms until the cell style's character metric gives them: columns of ten
// characters of six points with two-point insets, rows of a twelve-point line.
constexpr Fixed kDefaultInset = 2 * kFixedOne;
constexpr Fixed kDefaultCharWidth = 6 * kFixedOne;
constexpr Fixed kDefaultLineHeight = 12 * kFixedOne;
constexpr Fixed kDefaultDescent = 3 * kFixedOne;

int32_t FormLine(int16_t index, bool rows) {
    return rows ? kSpFirstRowForm - 1 + index : index;
}

bool ValidLine(int16_t index) {
    return index >= 1 && index <= kSpLastIndex;
}

// The size properties of one column or row.
constexpr uint32_t kPropLineWidth = 0x0146089A;
constexpr uint32_t kPropLineHeight = 0x014608AA;
constexpr int32_t kStatusLineNoDispatcher = static_cast<int32_t>(0x80041018);
// The largest size a line is given by fitting or by a change of its size: 32000 points.
constexpr int64_t kSpLargestFittedLine = 0x7D000000;

} // namespace

void CSpContents::GetDefaultColRowSizes(TColRowForm* column, TColRowForm* row) {
    if (column) {
        *column = TColRowForm();
        column->leadMargin = column->trailMargin = kDefaultInset;
        column->size = 2 * kDefaultInset + 10 * kDefaultCharWidth;
        column->alignPos = 2 * kDefaultCharWidth + 2 * kFixedOne;
    }
    if (row) {
        *row = TColRowForm();
        row->flags = kColRowAutomatic;
        row->leadMargin = row->trailMargin = kDefaultInset;
        row->size = 2 * kDefaultInset + kDefaultLineHeight;
        row->alignPos = kDefaultDescent;
    }
}

void CSpContents::InitializeCRList() {
    if (colRowForms) return;
    colRowForms =
        new CRangeFixedList(this, sizeof(TColRowForm), kSpFormLines, 4, 0, kTColRowFormType);
    TColRowForm column, row;
    GetDefaultColRowSizes(&column, &row);
    colRowForms->ReplaceRange(1, kSpFirstRowForm - 1, &column);
    colRowForms->ReplaceRange(kSpFirstRowForm, kSpFormLines, &row);
    // A list made inside an edit records the edit's changes like one made before it.
    if (CUndoSp* undo = Undoer()) colRowForms->SetRecording(undo->ColRowFormSlot());
    SetClusterDirty();
}

int16_t CSpContents::GetColRowForm(int16_t index, bool rows, TColRowForm* out, bool hiddenAsZero) {
    TColRowForm form;
    if (!ValidLine(index)) {
        if (out) *out = form;
        return 0;
    }
    int32_t next = 0;
    if (colRowForms) {
        const int32_t last = colRowForms->GetAt(FormLine(index, rows), &form, 0);
        next = last > 0 ? last + 1 - (rows ? kSpFirstRowForm - 1 : 0) : 0;
    } else {
        // Without a list every line has the default form.
        GetDefaultColRowSizes(rows ? nullptr : &form, rows ? &form : nullptr);
        next = kSpEndIndex;
    }
    if (hiddenAsZero && (form.flags & kColRowHidden)) form.size = 0;
    if (out) *out = form;
    return static_cast<int16_t>(std::min<int32_t>(next, kSpEndIndex));
}

void CSpContents::SetColRowForm(int16_t first, int16_t end, bool rows, const TColRowForm& form) {
    first = std::max<int16_t>(first, 1);
    end = std::min<int16_t>(end, kSpEndIndex);
    if (end <= first) return;
    InitializeCRList();
    colRowForms->ReplaceRange(FormLine(first, rows), FormLine(static_cast<int16_t>(end - 1), rows),
                              &form);
    SetClusterDirty();
    // Texts that run on through the lines, and styled texts laid out in their cells, follow
    // their new sizes.
    if (tree && !tree->IsEmpty()) {
        T3DRange lines = gMaxRangeSp;
        lines.SetLeft(first, rows ? kSpRows : kSpColumns);
        lines.SetRight(end, rows ? kSpRows : kSpColumns);
        RecalcCellOverlaps(lines, true, rows ? kSpReflowHeights : kSpReflowWidths, false);
        SetCellContainerExtend(lines);
    }
    ColRowSizeChanged(first, rows);
}

Fixed CSpContents::GetWidth(int16_t index, bool rows) {
    TColRowForm form;
    if (!GetColRowForm(index, rows, &form, true)) return 0;
    return form.size;
}

int64_t CSpContents::CellDistance(int16_t from, int16_t to, bool rows) {
    const bool back = to < from;
    int16_t lo = std::max<int16_t>(back ? to : from, 1);
    const int16_t hi = std::min<int16_t>(back ? from : to, kSpEndIndex);
    int64_t sum = 0;
    // Runs of equal forms are summed at once.
    while (lo < hi) {
        TColRowForm form;
        int16_t next = GetColRowForm(lo, rows, &form, true);
        if (next <= lo) next = static_cast<int16_t>(lo + 1);
        next = std::min(next, hi);
        sum += static_cast<int64_t>(form.size) * (next - lo);
        lo = next;
    }
    return back ? -sum : sum;
}

TPoint CSpContents::RangeSize(const T2DRange& range) {
    const auto clamp = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, 0, 0x7FFFFFFF));
    };
    return TPoint(clamp(CellDistance(range.colStart, range.colEnd, false)),
                  clamp(CellDistance(range.rowStart, range.rowEnd, true)));
}

bool CSpContents::FitLinesOnce(int16_t first, int16_t end, bool rows) {
    first = std::max<int16_t>(first, 1);
    end = std::min<int16_t>(end, kSpEndIndex);
    const T3DCoords used = MaxUsedSpreadsheet();
    TColRowForm standard;
    GetDefaultColRowSizes(rows ? nullptr : &standard, rows ? &standard : nullptr);
    bool changed = false;
    for (int16_t line = first; line < end; ++line) {
        TColRowForm form;
        GetColRowForm(line, rows, &form, false);
        if ((form.flags & (kColRowAutomatic | kColRowFixedAuto)) !=
            (kColRowAutomatic | kColRowFixedAuto))
            continue;
        // Rows take the height their cells want; columns the widest text of their cells, and
        // the standard width when they hold none.
        Fixed size = standard.size;
        if (!rows) {
            Fixed widest = 0;
            for (int16_t plane = 1; plane <= used.plane; ++plane)
                for (int16_t row = 1; row <= used.row; ++row)
                    widest = std::max(widest, SpCellTextWidth(this, T3DCoords(line, row, plane)));
            if (widest > 0)
                size = static_cast<Fixed>(std::min<int64_t>(
                    int64_t{widest} + form.leadMargin + form.trailMargin, kSpLargestFittedLine));
        } else {
            size = MeasuredRowHeight(line, form, standard.size);
        }
        form.size = size;
        form.flags = static_cast<uint16_t>(form.flags & ~(kColRowAutomatic | kColRowFixedAuto));
        SetColRowForm(line, static_cast<int16_t>(line + 1), rows, form);
        changed = true;
    }
    return changed;
}

Fixed CSpContents::MeasuredRowHeight(int16_t row, const TColRowForm& form, Fixed standard) {
    const T3DCoords used = MaxUsedSpreadsheet();
    // A row takes the height its tallest cell wants: a text of several lines the height of its
    // lines, a styled text its own, a turned one its length, other contents a line of their
    // cell's character style.
    Fixed tallest = 0;
    if (tree && tree->CellData())
        for (int16_t plane = 1; plane <= used.plane; ++plane)
            for (int16_t column = 1; column <= used.col; ++column) {
                const T3DCoords at(column, row, plane);
                const int32_t index = GetValueIndex(at);
                if (!index || !tree->CellData()->InUse(index)) continue;
                TExtendedDataParams kind;
                kind.flags = tree->CellData()->FlagsAt(index) & kCellKindMask;
                const TCellStyle style = CellStyleOf(at);
                if (!HasDesiredContentsSize(&kind, style, true)) continue;
                Fixed wanted = DesiredContentsSize(index, at, nullptr, style, true);
                if (wanted <= 0 && kind.Kind() <= kCellKindText)
                    wanted = SpCellTextLineHeight(this, at);
                tallest = std::max(tallest, wanted);
            }
    if (tallest <= 0) return standard;
    return std::max<Fixed>(standard, static_cast<Fixed>(std::min<int64_t>(
                                         int64_t{tallest} + form.leadMargin + form.trailMargin,
                                         kSpLargestFittedLine)));
}

bool CSpContents::RecalcRowHeights(int16_t first, int16_t end) {
    first = std::max<int16_t>(first, 1);
    end = std::min<int16_t>(end, kSpEndIndex);
    TColRowForm standard;
    GetDefaultColRowSizes(nullptr, &standard);
    bool changed = false;
    for (int16_t row = first; row < end; ++row) {
        TColRowForm form;
        GetColRowForm(row, true, &form, false);
        if (!(form.flags & kColRowAutomatic) || (form.flags & kColRowHidden)) continue;
        const Fixed size = MeasuredRowHeight(row, form, standard.size);
        if (size == form.size) continue;
        form.size = size;
        SetColRowForm(row, static_cast<int16_t>(row + 1), true, form);
        changed = true;
    }
    if (changed)
        for (CSpView* view : views)
            view->InvalidateView(nullptr);
    return changed;
}

void CSpContents::PostMsgChangeRowColumnWith(int16_t index, Fixed change, bool rows) {
    if (index < 1 || index > kSpLastIndex) return;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusLineNoDispatcher);
    const Fixed size = static_cast<Fixed>(
        std::clamp<int64_t>(int64_t{GetWidth(index, rows)} + change, 0, kSpLargestFittedLine));
    const auto next = static_cast<int16_t>(index + 1);
    const T3DRange line = rows ? T3DRange::Of(kSpWholeStart, index, 1, kSpWholeEnd, next, 2)
                               : T3DRange::Of(index, kSpWholeStart, 1, next, kSpWholeEnd, 2);
    // The message outlives this call: its target's part is a value of its own.
    TValue* part = new TValue(kTypeT3DRange, &line, static_cast<int16_t>(sizeof line), false);
    TToken target(this, rows ? kPropLineHeight : kPropLineWidth, part);
    part->Release();
    TValue value(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(size)));
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->AddElement(kElemTarget, &target, true);
    message->AddElement(kElemData, &value, true);
    dispatcher->PostMessage(message.Get(), this, nullptr, kPostRecord);
}

void CSpContents::PostMsgResizeBlock(int16_t first, int16_t end, int16_t divider, Fixed change,
                                     bool distribute, bool rows) {
    if (first < 1 || end <= first || divider < 1) return;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusLineNoDispatcher);
    const T3DRange block = rows ? T3DRange::Of(kSpWholeStart, first, 1, kSpWholeEnd, end, 2)
                                : T3DRange::Of(first, kSpWholeStart, 1, end, kSpWholeEnd, 2);
    TValue* part = new TValue(kTypeT3DRange, &block, static_cast<int16_t>(sizeof block), false);
    TToken target(this, part);
    part->Release();
    TempRef<TMessage> message(new TMessage(kMsgSpResizeCR, nullptr));
    message->AddElement(kElemTarget, &target, true);
    TValue dividerValue(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(divider)));
    message->AddElement(kElemResizeDivider, &dividerValue, true);
    TValue changeValue(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(change)));
    message->AddElement(kElemResizeChange, &changeValue, true);
    TValue equally(kTypeBoolean, static_cast<uintptr_t>(distribute ? 1 : 0));
    message->AddElement(kElemResizeDistribute, &equally, true);
    dispatcher->PostMessage(message.Get(), this, nullptr, kPostRecord);
}

void CSpContents::AddViewToList(CSpView* view) {
    if (view && std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
}

void CSpContents::RemoveViewFromList(CSpView* view) {
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

TIterator* CSpContents::GetViewsIterator(const TValue*, uint32_t) {
    return new TObjectSnapshotIterator(std::vector<CObject*>(views.begin(), views.end()));
}

void CSpContents::SetRangeForView(int16_t containerIndex, const T2DRange& range, int16_t plane) {
    const std::vector<CSpView*> shown = views;
    for (CSpView* view : shown)
        if (containerIndex == 0 || view->ContainerIndex() == containerIndex)
            view->SetViewRange(range.colStart, range.rowStart, range.colEnd, range.rowEnd, nullptr,
                               plane);
}

void CSpContents::ColRowSizeChanged(int16_t index, bool rows) {
    if (index <= (rows ? titleRows : titleColumns)) titleSizesValid = false;
    // The chains lay their elements out again from the line before the changed one.
    if (Containers()) {
        TSpReflowLock lock(this);
        const int16_t before = static_cast<int16_t>(std::max<int>(index - 1, kSpFirstLine));
        SetReflowStart(rows ? kSpEndLine : before, rows ? before : kSpEndLine);
    }
    const std::vector<CSpView*> shown = views;
    for (CSpView* view : shown)
        view->SizeChangedAt(index, rows);
}

void CSpContents::Select(const TRangeList*) {}

void CSpContents::SelectSeparator(int16_t, int16_t) {}

bool CSpContents::TenantCellOfIndex(int32_t, T3DCoords*) {
    // The tenants of cells come with the sheet's own tenant work.
    return false;
}

CView* CSpContents::CreateTenantViewOfCell(CSpView*, const T3DCoords&, int32_t) {
    return nullptr;
}

CUnionList* CSpContents::CreateUnionList() {
    if (!unions) {
        unions = new CUnionList(this, this);
        SetClusterDirty();
    }
    return unions;
}
