// The column and row forms of a sheet and the sizes its views are laid out with, and the list of
// the sheet's views.
#include "core/kernel/object_snapshot_iterator.h"
#include "core/lists/range_fixed_list.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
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
#include <map>
#include <utility>
#include <vector>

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

namespace {

// The width a column's cells want: their widest text with the column's margins, or the
// standard width when it holds none.
Fixed WantedColumnWidth(CSpContents* sheet, int16_t column, const TColRowForm& form, Fixed standard,
                        const T3DCoords& used) {
    Fixed widest = 0;
    for (int16_t plane = 1; plane <= used.plane; ++plane)
        for (int16_t row = 1; row <= used.row; ++row)
            widest = std::max(widest, SpCellTextWidth(sheet, T3DCoords(column, row, plane)));
    if (widest <= 0) return standard;
    return static_cast<Fixed>(std::min<int64_t>(
        int64_t{widest} + form.leadMargin + form.trailMargin, kSpLargestFittedLine));
}

} // namespace

bool CSpContents::RecalcColumnWidths(int16_t first, int16_t end) {
    first = std::max<int16_t>(first, 1);
    end = std::min<int16_t>(end, kSpEndIndex);
    if (end <= first) return false;
    const T3DCoords used = MaxUsedSpreadsheet(kMaxUseContentArea, false);
    TColRowForm standard;
    GetDefaultColRowSizes(&standard, nullptr);
    bool changed = false;
    for (int16_t column = first; column < end; ++column) {
        TColRowForm form;
        GetColRowForm(column, false, &form, false);
        if (!(form.flags & kColRowAutomatic) || (form.flags & (kColRowFixedAuto | kColRowHidden)))
            continue;
        const Fixed size = WantedColumnWidth(this, column, form, standard.size, used);
        if (size == form.size) continue;
        form.size = size;
        SetColRowForm(column, static_cast<int16_t>(column + 1), false, form);
        changed = true;
    }
    if (changed)
        for (CSpView* view : views)
            view->InvalidateView(nullptr);
    return changed;
}

bool CSpContents::FitLinesOnce(int16_t first, int16_t end, bool rows) {
    first = std::max<int16_t>(first, 1);
    end = std::min<int16_t>(end, kSpEndIndex);
    const T3DCoords used = MaxUsedSpreadsheet(kMaxUseContentArea, false);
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
        const Fixed size = rows ? MeasuredRowHeight(line, form, standard.size)
                                : WantedColumnWidth(this, line, form, standard.size, used);
        form.size = size;
        form.flags = static_cast<uint16_t>(form.flags & ~(kColRowAutomatic | kColRowFixedAuto));
        SetColRowForm(line, static_cast<int16_t>(line + 1), rows, form);
        changed = true;
    }
    return changed;
}

namespace {

// What the cells of one row want of its height: the tallest content laid out on lines of its
// own (a text of several lines, a styled text, a turned one), and how much taller than the
// sheet's standard text the tallest line of a text in its cell's character style is (the
// cells that show a text, and the cells whose style is a character style of their own).
struct TRowWants {
    Fixed contents = 0;
    Fixed taller = 0;
};

// The merged cells of more than one row whose rows meet rows first..end-1.
std::vector<T3DRange> MergedRowsMeeting(CSpContents* sheet, int16_t first, int16_t end) {
    std::vector<T3DRange> merged;
    CUnionList* unions = sheet->Unions();
    if (!unions) return merged;
    for (const TRefRange& u : unions->Entries()) {
        T3DRange r = u.range;
        if (!r.IsNotEmpty() || !r.MakeProperRange()) continue;
        if (r.Width(kSpRows) > 1 && r.rowStart < end && r.rowEnd > first) merged.push_back(r);
    }
    return merged;
}

// The wants of rows first..end-1, one walk over the cells of those rows and over the styled
// parts of their cell styles.
std::vector<TRowWants> RowWants(CSpContents* sheet, int16_t first, int16_t end) {
    std::vector<TRowWants> wants(static_cast<size_t>(std::max(end - first, 0)));
    if (wants.empty()) return wants;
    T3DRange rows = gMaxRangeSp;
    rows.SetLeft(first, kSpRows);
    rows.SetRight(end, kSpRows);
    const TCellStyle plain =
        sheet->CellStyleMatrixList() ? sheet->CellStyleMatrixList()->Default() : TCellStyle();
    const Fixed standardLine = SpStyleTextLineHeight(sheet, plain);
    // The line of a text depends on the cell's character style alone: measured once each.
    std::map<int16_t, Fixed> tallerOf;
    const auto tallerThanStandard = [&](const TCellStyle& style) {
        const auto known = tallerOf.find(style.charStyle);
        if (known != tallerOf.end()) return known->second;
        const Fixed taller = std::max<Fixed>(0, SpStyleTextLineHeight(sheet, style) - standardLine);
        tallerOf.emplace(style.charStyle, taller);
        return taller;
    };
    CSpValueTree* tree = sheet->Tree();
    if (tree && !tree->IsEmpty() && tree->CellData()) {
        CCellDataList* data = tree->CellData();
        std::vector<std::pair<int32_t, T3DCoords>> cells;
        {
            T3DTreeIterator walk(tree, &rows);
            int32_t index = 0;
            T3DCoords c;
            while (walk.Next(index, &c))
                if (data->InUse(index)) cells.emplace_back(index, c);
        }
        // A merged cell of several rows shares its height among them (MergedRowsWants): its
        // first cell sets no single row's height.
        std::vector<T3DCoords> anchors;
        for (const T3DRange& merged : MergedRowsMeeting(sheet, first, end))
            anchors.emplace_back(merged.colStart, merged.rowStart, merged.planeStart);
        for (const auto& [index, at] : cells) {
            if (std::find(anchors.begin(), anchors.end(), at) != anchors.end()) continue;
            TExtendedDataParams kind;
            kind.flags = data->FlagsAt(index) & kCellKindMask;
            const TCellStyle style = sheet->CellStyleOf(at);
            if (!sheet->HasDesiredContentsSize(&kind, style, true)) continue;
            TRowWants& row = wants[static_cast<size_t>(at.row - first)];
            const Fixed wanted = sheet->DesiredContentsSize(index, at, nullptr, style, true);
            if (wanted > 0)
                row.contents = std::max(row.contents, wanted);
            else if (kind.Kind() <= kCellKindText)
                row.taller = std::max(row.taller, tallerThanStandard(style));
        }
    }
    // A character style of a cell's own sets its row's line also while the cell is empty.
    if (CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList()) {
        std::vector<T3DRange> parts;
        styles->StyledParts(
            rows, [](const TCellStyle& style) { return style.charStyle != 0; }, &parts);
        for (const T3DRange& part : parts) {
            const Fixed taller = tallerThanStandard(
                styles->CellStyleAt(T3DCoords(part.colStart, part.rowStart, part.planeStart)));
            const int16_t from = std::max(part.rowStart, first);
            const int16_t to = std::min(part.rowEnd, end);
            for (int16_t r = from; r < to; ++r) {
                TRowWants& row = wants[static_cast<size_t>(r - first)];
                row.taller = std::max(row.taller, taller);
            }
        }
    }
    return wants;
}

// The height of a row of the form that wants `wants`: never below the standard height.
Fixed RowHeightFor(const TRowWants& wants, const TColRowForm& form, const TColRowForm& standard) {
    const int64_t margins = int64_t{form.leadMargin} + form.trailMargin;
    const int64_t standardLine =
        int64_t{standard.size} - standard.leadMargin - standard.trailMargin;
    int64_t height = standard.size;
    if (wants.contents > 0) height = std::max<int64_t>(height, wants.contents + margins);
    if (wants.taller > 0) height = std::max<int64_t>(height, standardLine + wants.taller + margins);
    return static_cast<Fixed>(std::min<int64_t>(height, kSpLargestFittedLine));
}

// A merged cell of several rows that wants more height than its rows have: the excess is shared
// among its automatic, shown rows, in row order, each row getting what is left divided by the
// rows left (so that rounding remainders go to the later rows). Answers whether a row changed.
bool ShareMergedHeights(CSpContents* sheet, int16_t first, int16_t end) {
    bool changed = false;
    for (const T3DRange& merged : MergedRowsMeeting(sheet, first, end)) {
        const T3DCoords anchor(merged.colStart, merged.rowStart, merged.planeStart);
        const int32_t index = sheet->GetValueIndex(anchor);
        if (!index) continue;
        TExtendedDataParams kind;
        kind.flags = sheet->Tree()->CellData()->FlagsAt(index) & kCellKindMask;
        const TCellStyle style = sheet->CellStyleOf(anchor);
        if (!sheet->HasDesiredContentsSize(&kind, style, true)) continue;
        const Fixed wanted = sheet->DesiredContentsSize(index, anchor, nullptr, style, true);
        if (wanted <= 0) continue;
        TColRowForm top, bottom;
        sheet->GetColRowForm(merged.rowStart, true, &top, false);
        sheet->GetColRowForm(static_cast<int16_t>(merged.rowEnd - 1), true, &bottom, false);
        int64_t have = 0;
        int32_t growing = 0;
        for (int16_t row = merged.rowStart; row < merged.rowEnd; ++row) {
            TColRowForm form;
            sheet->GetColRowForm(row, true, &form, false);
            if (form.flags & kColRowHidden) continue;
            have += form.size;
            if (form.flags & kColRowAutomatic) ++growing;
        }
        int64_t excess = int64_t{wanted} + top.leadMargin + bottom.trailMargin - have;
        if (excess <= 0 || growing == 0) continue;
        changed = true;
        for (int16_t row = merged.rowStart; row < merged.rowEnd && growing > 0; ++row) {
            TColRowForm form;
            sheet->GetColRowForm(row, true, &form, false);
            if (!(form.flags & kColRowAutomatic) || (form.flags & kColRowHidden)) continue;
            const int64_t share = excess / growing;
            excess -= share;
            --growing;
            form.size = static_cast<Fixed>(
                std::min<int64_t>(int64_t{form.size} + share, kSpLargestFittedLine));
            sheet->SetColRowForm(row, static_cast<int16_t>(row + 1), true, form);
        }
        // The merged cell's text is laid out again in its whole new height (each row's change
        // reaches only the cells that start in that row).
        sheet->SetCellContainerExtend(merged);
    }
    return changed;
}

} // namespace

Fixed CSpContents::MeasuredRowHeight(int16_t row, const TColRowForm& form, Fixed standard) {
    TColRowForm standardForm;
    GetDefaultColRowSizes(nullptr, &standardForm);
    standardForm.size = standard;
    return RowHeightFor(RowWants(this, row, static_cast<int16_t>(row + 1)).front(), form,
                        standardForm);
}

bool CSpContents::RecalcRowHeights(int16_t first, int16_t end) {
    first = std::max<int16_t>(first, 1);
    end = std::min<int16_t>(end, kSpEndIndex);
    if (end <= first) return false;
    // Merged cells that cross the rows' bounds are measured whole, all their rows afresh.
    for (bool widened = true; widened;) {
        widened = false;
        for (const T3DRange& merged : MergedRowsMeeting(this, first, end)) {
            if (merged.rowStart < first || merged.rowEnd > end) widened = true;
            first = std::min(first, merged.rowStart);
            end = std::max(end, std::min<int16_t>(merged.rowEnd, kSpEndIndex));
        }
    }
    TColRowForm standard;
    GetDefaultColRowSizes(nullptr, &standard);
    const std::vector<TRowWants> wants = RowWants(this, first, end);
    bool changed = false;
    // The forms in runs of equal forms: a row of a run is written alone where its height
    // differs from the run's.
    for (int16_t row = first; row < end;) {
        TColRowForm form;
        int16_t next = GetColRowForm(row, true, &form, false);
        next = std::clamp<int16_t>(next, static_cast<int16_t>(row + 1), end);
        if (!(form.flags & kColRowAutomatic) || (form.flags & kColRowHidden)) {
            row = next;
            continue;
        }
        for (int16_t from = row; from < next;) {
            const Fixed size =
                RowHeightFor(wants[static_cast<size_t>(from - first)], form, standard);
            int16_t to = static_cast<int16_t>(from + 1);
            while (to < next &&
                   RowHeightFor(wants[static_cast<size_t>(to - first)], form, standard) == size)
                ++to;
            if (size != form.size) {
                TColRowForm now = form;
                now.size = size;
                SetColRowForm(from, to, true, now);
                changed = true;
            }
            from = to;
        }
        row = next;
    }
    changed = ShareMergedHeights(this, first, end) || changed;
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

namespace {

// The resize message of the lines first..end-1: the line before `divider` and those before it
// in the block share the change, equally with `distribute`.
TMessage* NewResizeBlockMessage(CSpContents* sheet, int16_t first, int16_t end, int16_t divider,
                                Fixed change, bool distribute, bool rows) {
    const T3DRange block = rows ? T3DRange::Of(kSpWholeStart, first, 1, kSpWholeEnd, end, 2)
                                : T3DRange::Of(first, kSpWholeStart, 1, end, kSpWholeEnd, 2);
    TValue* part = new TValue(kTypeT3DRange, &block, static_cast<int16_t>(sizeof block), false);
    TToken target(sheet, part);
    part->Release();
    TempRef<TMessage> message(new TMessage(kMsgSpResizeCR, nullptr));
    message->AddElement(kElemTarget, &target, true);
    TValue dividerValue(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(divider)));
    message->AddElement(kElemResizeDivider, &dividerValue, true);
    TValue changeValue(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(change)));
    message->AddElement(kElemResizeChange, &changeValue, true);
    TValue equally(kTypeBoolean, static_cast<uintptr_t>(distribute ? 1 : 0));
    message->AddElement(kElemResizeDistribute, &equally, true);
    return message.Forget();
}

} // namespace

void CSpContents::PostMsgResizeBlock(int16_t first, int16_t end, int16_t divider, Fixed change,
                                     bool distribute, bool rows) {
    if (first < 1 || end <= first || divider < 1) return;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusLineNoDispatcher);
    TempRef<TMessage> message(
        NewResizeBlockMessage(this, first, end, divider, change, distribute, rows));
    dispatcher->PostMessage(message.Get(), this, nullptr, kPostRecord);
}

void CSpContents::SendResizeMsgForRange(const T2DRange& range, const TPoint& change,
                                        bool synchronous) {
    if (range.colStart < 1 || range.rowStart < 1 || range.colEnd <= range.colStart ||
        range.rowEnd <= range.rowStart)
        return;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!synchronous && !dispatcher) ThrowError(kStatusLineNoDispatcher);
    // Both changes are undone in one step.
    TUndoGroup group;
    const auto send = [&](bool rows, Fixed by) {
        if (by == 0) return;
        const int16_t first = rows ? range.rowStart : range.colStart;
        const int16_t end = rows ? range.rowEnd : range.colEnd;
        // The end line as divider: every line of the range shares the change.
        TempRef<TMessage> message(NewResizeBlockMessage(this, first, end, end, by, false, rows));
        if (!synchronous) {
            dispatcher->PostMessage(message.Get(), this, nullptr, kPostWhileModal);
            return;
        }
        try {
            Message(message.Get());
        } catch (CException* e) {
            e->ErrorAlert(message.Get(), 0);
            e->Release();
        }
    };
    send(false, change.x);
    send(true, change.y);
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
    TellTenantsOfSize(index, rows);
}

void CSpContents::Select(const TRangeList* ranges) {
    if (!ranges || ranges->Count() == 0) return;
    T3DRange first = ranges->At(0);
    if (!first.MakeProperRange()) return;
    const T2DCoords start{first.colStart, first.rowStart};
    // The selection of a view that shows the first range's first cell, else of any view of the
    // sheet, else the sheet's first selection.
    CSpSelection* chosen = nullptr;
    const std::vector<CSpView*> shown = views;
    for (CSpView* view : shown) {
        CSpSelection* selection = view->ShownSelection();
        if (!selection || selection->Sheet() != this) continue;
        if (!chosen) chosen = selection;
        if (view->Plane() == first.planeStart && view->VisibleRange().Contains(start)) {
            chosen = selection;
            break;
        }
    }
    if (!chosen) chosen = CSpSelection::SelectionOf(this);
    if (chosen) chosen->SelectRanges(*ranges);
}

// Undo selects the separator an edit recorded with its changed ranges (CUndoSp::Reselect). The
// sheet's selection selects cells only and no edit records a separator, so there is nothing to
// select.
void CSpContents::SelectSeparator(int16_t, int16_t) {}

CUnionList* CSpContents::CreateUnionList() {
    if (!unions) {
        unions = new CUnionList(this, this);
        SetClusterDirty();
    }
    return unions;
}
