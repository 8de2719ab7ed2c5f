/*
 * Cuts a sheet's printed area into column and row pages and shows the cuts in a window view.
 * CalcPageBreaks collects the print range or used area, the printable size and the titles, runs
 * SpCutPages once for each axis and stores both results in one list, columns first. The list is a
 * cache marked by `pageBreaksMade`: GetPageBreaks and DrawPageBoundaries fill it on demand, and
 * UpdatePageBoundaries replaces it and invalidates the old and new lines. CellChanged asks for
 * that update when a cell lies at or past the end of the cut.
 */
#include "extensions/Spreadsheet/views/sp_page_breaks.h"

#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_print_handler.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "runtime/application/application.h"

#include <algorithm>
#include <iterator>

namespace {

// The application's setting that shows page borders.
constexpr uint32_t kPropShowPageBorders = 0x145007A;
// The most page starts kept on one axis: their counts are 16-bit.
constexpr size_t kMostPageEntries = 32000;
constexpr Fixed kBreakOnePoint = 0x10000;

// A sheet without cells, backgrounds or borders prints no page (its used area, at least the
// first cell, would make one empty page).
bool SpPrintsNothing(CSpContents* sp) {
    // A part that does not exist counts as empty; all three must be empty for the sheet to print
    // nothing.
    const CSpValueTree* tree = sp->Tree();
    const CSpMatrixBgStyleList* fills = sp->BackgroundMatrixList();
    const CSpMatrixBorderMgr* borders = sp->BorderMatrixMgr();
    return (!tree || tree->IsEmpty()) && (!fills || fills->IsAllDefault()) &&
           (!borders || borders->HasNoBorders());
}

bool PageBordersShown() {
    if (!gApplication) return false;
    TValue shown;
    // A missing application, a failed query or a value that is not boolean all count as hidden.
    if (gApplication->GetProperty(kPropShowPageBorders, &shown, nullptr, false) < 0) return false;
    return shown.Type() == kTypeBoolean && shown.payload != 0;
}

// The line styles of the breaks: fine dots for automatic breaks, coarser dashes for the ones
// the user set.
const RStyle& BreakStyle(bool manual) {
    // Both styles are built once, at the first call. The array is static too, so the returned
    // reference stays valid after the lambda has ended.
    static const RStyle* styles = [] {
        static RStyle made[2];
        const T8Pattern dots = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
        const T8Pattern dashes = {{0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}};
        made[0].Set8Pattern(&dots);
        made[1].Set8Pattern(&dashes);
        return made;
    }();
    return styles[manual ? 1 : 0];
}

void DrawBreakLine(IFocus* focus, const TRect& rect, bool manual) {
    TRect r = rect;
    RShape line(kShapeRect, &r, kShapeCopy);
    line.SetStyle(BreakStyle(manual).Record());
    line.SetInk(kBlackInk.Record());
    // The break is a filled rectangle rather than a stroked line; the callers pass one that is
    // kBreakOnePoint thick.
    line.SetFill(kFillPaint);
    focus->DrawShape(line);
}

} // namespace

std::vector<TPageBreak> SpCutPages(const TSpPageAxis& a) {
    std::vector<TPageBreak> out;
    const int64_t full = a.extent;
    // Titles take their room from each page they repeat on. Titles larger than the page leave 0,
    // not a negative extent, and without a printer they take nothing.
    const int64_t reduced =
        !a.printer ? full : (a.titleSize > full ? 0 : full - std::max<int64_t>(a.titleSize, 0));
    // The first page keeps the full extent when the printed area starts in the titles: they
    // are part of it.
    int64_t extent = (a.printer && a.first > a.titleLines) ? reduced : full;
    // Lines past the last index, or an axis without a callback, read as size 0 without a mark;
    // negative sizes are raised to 0.
    const auto read = [&](int32_t j, int64_t* size, bool* flag) {
        Fixed s = 0;
        bool f = false;
        if (j <= kSpLastIndex && a.line) a.line(static_cast<int16_t>(j), &s, &f);
        *size = std::max<Fixed>(s, 0);
        *flag = f;
    };
    const int32_t end = std::min<int32_t>(a.end, kSpEndIndex);
    // One more than the extent is too much even for a line of size 0, yet it does not pass the
    // slicing test, which asks for more than `extent + 1`.
    int64_t sum = extent + 1; // forces a page at the first line
    int64_t offset = 0;
    for (int32_t j = std::max<int16_t>(a.first, 1);;) {
        int64_t size = 0;
        bool flag = false;
        read(j, &size, &flag);
        // A line that fills the page exactly still fits. The test subtracts from the extent, which
        // also works with the negative sum that a slice leaves.
        if (sum > extent - size || j >= end || flag) {
            TPageBreak entry;
            if (extent > kSpLeastSlicedExtent && sum > extent + 1 && j > a.first) {
                // The line before overflows the page alone: the next page is its next slice.
                offset += extent;
                --j;
                entry.index = static_cast<int16_t>(j);
                entry.offset = static_cast<Fixed>(std::min<int64_t>(offset, INT32_MAX));
                read(j, &size, &flag);
                // The whole line size is added below, so starting from the negative offset leaves
                // just the part after this slice's start: 250 - 100 = 150.
                sum = -offset;
            } else {
                offset = 0;
                sum = 0;
                entry.index = static_cast<int16_t>(j);
                // A marked line counts as manual even where the page was full anyway.
                entry.manual = flag ? 1 : 0;
            }
            out.push_back(entry);
            if (entry.index > 1) extent = reduced;
            // The entry that starts past the last line closes the list and is no page of its own.
            if (entry.index > a.last || j >= kSpEndIndex) break;
            if (out.size() >= kMostPageEntries) {
                // Pages beyond what can be counted end at the area's end.
                out.push_back(TPageBreak{
                    static_cast<int16_t>(std::min<int32_t>(a.last + 1, kSpEndIndex)), 0, 0});
                break;
            }
        }
        sum += size;
        ++j;
    }
    return out;
}

// Page 5 of 3 columns × 4 rows is column 1, row 0 when going down first, and column 1, row 1 when
// going across first. The outputs are left untouched when the result is false.
bool SpPageOfNumber(int32_t page, int32_t columns, int32_t rows, bool downFirst, int32_t* column,
                    int32_t* row) {
    // The product is taken in 64 bits because two large 32-bit counts could overflow.
    if (page < 1 || columns < 1 || rows < 1 || int64_t(columns) * rows < page) return false;
    if (downFirst) {
        *column = (page - 1) / rows;
        *row = (page - 1) % rows;
    } else {
        *row = (page - 1) / columns;
        *column = (page - 1) % columns;
    }
    return true;
}

// ---- the page breaks of a window view ----

void COpenSpView::CalcPageBreaks() {
    pageBreaks.clear();
    columnPages = rowPages = 0;
    // Set before the early return, so a view without a sheet keeps an empty list and is not
    // computed again at each request.
    pageBreaksMade = true;
    CSpContents* sp = Sheet();
    if (!sp) return;
    TPoint area;
    CSpPrintHandler* handler = CSpPrintHandler::Of(sp);
    const bool printer = handler && handler->PrintableArea(&area);
    TSpPageAxis axes[2];
    // Without a printer the extent is so large that, in ordinary sheets, page-break marks alone
    // cut pages.
    axes[0].extent = printer ? std::max<Fixed>(area.x - kSpPageReserve, 0) : kSpNoPageExtent;
    axes[1].extent = printer ? std::max<Fixed>(area.y - kSpPageReserve, 0) : kSpNoPageExtent;
    TRefRange range;
    const uint32_t printRange = sp->PrintRange();
    const int32_t kind = printRange ? sp->ResolveAddressData(printRange, &range) : -1;
    const bool ranged = kind >= 0 && kind != kRefKindInvalid &&
                        range.range.colEnd > range.range.colStart &&
                        range.range.rowEnd > range.range.rowStart;
    const T3DCoords used = !ranged && SpPrintsNothing(sp)
                               ? T3DCoords(0, 0, 0)
                               : sp->MaxUsedSpreadsheet(kMaxUsePrinted, false);
    const int16_t titles[2] = {sp->GetMaxTitleColumns(), sp->GetMaxTitleRows()};
    for (int axis = 0; axis < 2; ++axis) {
        const bool rows = axis == 1;
        TSpPageAxis& a = axes[axis];
        a.printer = printer;
        if (ranged) {
            a.first = rows ? range.range.rowStart : range.range.colStart;
            a.end = std::min<int16_t>(rows ? range.range.rowEnd : range.range.colEnd, kSpEndIndex);
            a.last = static_cast<int16_t>(a.end - 1);
        } else {
            a.first = 1;
            a.last = rows ? used.row : used.col;
            a.end = printer ? kSpEndIndex : static_cast<int16_t>(a.last + 1);
        }
        a.titleLines = titles[axis];
        a.titleSize = titles[axis] > 0
                          ? sp->CellDistance(1, static_cast<int16_t>(titles[axis] + 1), rows)
                          : 0;
        // `rows` is captured by value because the callback runs after this loop pass has ended.
        a.line = [sp, rows](int16_t j, Fixed* size, bool* pageBreak) {
            TColRowForm form;
            sp->GetColRowForm(j, rows, &form, true);
            *size = form.size;
            *pageBreak = (form.flags & kColRowPageBreak) != 0;
        };
    }
    std::vector<TPageBreak> columns = SpCutPages(axes[0]);
    std::vector<TPageBreak> rowStarts = SpCutPages(axes[1]);
    // SpCutPages returns at least one entry, so the count cannot fall below zero.
    columnPages = static_cast<int16_t>(columns.size() - 1);
    rowPages = static_cast<int16_t>(rowStarts.size() - 1);
    // Columns fill entries 0 to columnPages and rows follow. Two column pages and three row pages
    // give 3 + 4 entries, with the rows starting at entry 3.
    pageBreaks = std::move(columns);
    pageBreaks.insert(pageBreaks.end(), rowStarts.begin(), rowStarts.end());
}

// The pointer leads into the cached list, so it is valid only until the breaks are computed or
// dropped again.
const TPageBreak* COpenSpView::GetPageBreaks(int16_t* columns, int16_t* rows) {
    if (!pageBreaksMade) CalcPageBreaks();
    if (columns) *columns = columnPages;
    if (rows) *rows = rowPages;
    return pageBreaks.empty() ? nullptr : pageBreaks.data();
}

void COpenSpView::DrawPageBoundaries(IFocus* focus) {
    if (!focus || focus->IsPrinting() || PictConversion() || !PageBordersShown()) return;
    if (!pageBreaksMade) CalcPageBreaks();
    // With no pages on an axis the list may be empty, so this must come before the pointers into
    // it are used.
    if (columnPages == 0 || rowPages == 0) return;
    const T2DRange shown = VisibleRange();
    const TPoint extent = SheetExtent();
    const TPageBreak* columns = pageBreaks.data();
    const TPageBreak* rows = columns + columnPages + 1;
    const TPageBreak& firstRow = rows[0];
    const TPageBreak& endRow = rows[rowPages];
    const TPageBreak& firstCol = columns[0];
    const TPageBreak& endCol = columns[columnPages];
    // Where the lines of one axis run: between the first and the last page start of the other,
    // cut at the view's edges.
    const auto span = [&](const TPageBreak& from, const TPageBreak& to, bool rowsAxis, Fixed* top,
                          Fixed* bottom) {
        const int16_t firstShown = rowsAxis ? shown.rowStart : shown.colStart;
        const int16_t endShown = rowsAxis ? shown.rowEnd : shown.colEnd;
        *top = from.index >= firstShown ? CachedOffset(from.index, rowsAxis) + from.offset : 0;
        *bottom = to.index < endShown ? CachedOffset(to.index, rowsAxis) + to.offset
                                      : (rowsAxis ? extent.y : extent.x);
        // False means that the printed area lies wholly before or after the shown cells on this
        // axis, so no line crosses the view.
        return from.index < endShown && to.index >= firstShown;
    };
    Fixed top = 0;
    Fixed bottom = 0;
    // Column breaks are vertical, so their ends come from the first and last row starts.
    if (span(firstRow, endRow, true, &top, &bottom)) {
        for (int32_t k = 0; k <= columnPages; ++k) {
            const TPageBreak& e = columns[k];
            if (e.index < shown.colStart || e.index == 1) continue;
            // Entries rise by index, so the first one past the shown cells ends the search.
            if (e.index >= shown.colEnd) break;
            const Fixed x = CachedOffset(e.index, false) + e.offset;
            DrawBreakLine(focus, TRect(x, top, x + kBreakOnePoint, bottom), e.manual != 0);
        }
    }
    // For the horizontal row breaks `top` and `bottom` hold the left and right ends.
    if (span(firstCol, endCol, false, &top, &bottom)) {
        for (int32_t k = 0; k <= rowPages; ++k) {
            const TPageBreak& e = rows[k];
            if (e.index < shown.rowStart || e.index == 1) continue;
            if (e.index >= shown.rowEnd) break;
            const Fixed y = CachedOffset(e.index, true) + e.offset;
            DrawBreakLine(focus, TRect(top, y, bottom, y + kBreakOnePoint), e.manual != 0);
        }
    }
}

// The old list and its column count must be taken before the recomputation overwrites them. While
// page borders are hidden the cut is just dropped, and the next reader makes it again.
void COpenSpView::UpdatePageBoundaries() {
    // A view without controller (the print view) computes its breaks when it prints.
    if (!pageBreaksMade || !controller) return;
    std::vector<TPageBreak> old = std::move(pageBreaks);
    const int16_t oldColumns = columnPages;
    pageBreaks.clear();
    columnPages = rowPages = 0;
    pageBreaksMade = false;
    if (!PageBordersShown()) return;
    CalcPageBreaks();
    // Only the position counts, not the manual mark, so a break that merely changes its style is
    // still one line. It is also the order in which SpCutPages delivers its entries, which
    // set_union requires of both inputs.
    const auto before = [](const TPageBreak& a, const TPageBreak& b) {
        return a.index != b.index ? a.index < b.index : a.offset < b.offset;
    };
    // Every line in either list is drawn again, a line in both once.
    const auto merge = [&](auto oldFrom, auto oldTo, auto newFrom, auto newTo, bool rows) {
        std::vector<TPageBreak> lines;
        std::set_union(oldFrom, oldTo, newFrom, newTo, std::back_inserter(lines), before);
        for (const TPageBreak& e : lines)
            InvalidatePageBreakLine(e, rows);
    };
    // The old list may be empty, so the split is held within its size.
    const auto oldSplit = old.begin() + std::min<size_t>(old.size(), size_t(oldColumns) + 1);
    const auto newSplit = pageBreaks.begin() + (columnPages + 1);
    merge(old.begin(), oldSplit, pageBreaks.begin(), newSplit, false);
    merge(oldSplit, old.end(), newSplit, pageBreaks.end(), true);
}

void COpenSpView::InvalidatePageBreakLine(const TPageBreak& entry, bool rows) {
    const T2DRange shown = VisibleRange();
    const int16_t first = rows ? shown.rowStart : shown.colStart;
    const int16_t end = rows ? shown.rowEnd : shown.colEnd;
    if (entry.index < first || entry.index >= end) return;
    const Fixed at = CachedOffset(entry.index, rows) + entry.offset;
    const TPoint extent = SheetExtent();
    // The strip crosses the whole sheet extent, so it covers the line wherever its ends were, and
    // it reaches one point to either side of the break's position.
    const TRect strip = rows ? TRect(0, at - kBreakOnePoint, extent.x, at + kBreakOnePoint)
                             : TRect(at - kBreakOnePoint, 0, at + kBreakOnePoint, extent.y);
    Invalidate(nullptr, &strip, 1);
}

// A cell inside the area already cut leaves the pages as they are. If the closing starts are
// column 7 and row 21, a change at column 3, row 10 is ignored, while one in column 7 or row 21
// makes a new cut.
void COpenSpView::CellChanged(const T3DCoords& cell) {
    if (!pageBreaksMade || !controller || columnPages == 0 || rowPages == 0) return;
    const int16_t columnsEnd = pageBreaks[columnPages].index;
    const int16_t rowsEnd = pageBreaks.back().index;
    if (cell.col >= columnsEnd || cell.row >= rowsEnd) UpdatePageBoundaries();
}
