/*
 * Cuts a drawing into a grid of overlapping pages and prints the cell that matches the job's
 * current page. PreparePrint reads the page size and calls LayOutPages, which sets the columns,
 * the rows and the count of empty pages at the end; PrintAPage then relies on those numbers to
 * turn a page number into a shift of the drawing. The page size is cached behind pageSizeKnown,
 * which PreparePrint and the dialog's reset clear to force a new reading. Sizes are 16.16
 * fixed-point values.
 */
#include "draw/drawings/draw_print_handler.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_obj_iterator.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/job/print_job.h"
#include "product/mivo_app.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <limits>

TClass CDrawPrintHandler::sClass(kCDrawPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                                 &CDrawPrintHandler::RegisterClass);

void CDrawPrintHandler::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CDrawPrintHandler), nullptr);
}

namespace {

constexpr Fixed kOnePoint = 0x10000;
// The real print run among PreparePrint's flags (mode 1 only asks questions).
constexpr uint16_t kPrepareModeMask = 3;
constexpr uint16_t kPrepareQuestionsOnly = 1;
// Page-range kinds: all pages, the current one (refused), a range.
constexpr int16_t kRangeAll = 0;
constexpr int16_t kRangeCurrent = 1;
// The print dialog's state after which the page size is read again.
constexpr int kDialogReset = 5;

// Keeps a count within 0 to 32767, so that neither a huge drawing nor a negative difference wraps
// in 16 bits.
int16_t ClampCount(int64_t n) {
    return int16_t(std::clamp<int64_t>(n, 0, std::numeric_limits<int16_t>::max()));
}

} // namespace

int16_t DrawPageCount(Fixed length, Fixed page, Fixed overlap) {
    if (page <= 0 || length <= page) return 1;
    const int64_t step = int64_t(page) - overlap;
    // An overlap as large as the page cannot advance: the drawing stays on one page.
    if (step <= 0) return 1;
    // The first page covers a full page and each further one adds a step. With length 1000, page
    // 400 and overlap 50 the step is 350, and 949 / 350 + 1 gives 3 pages. The -1 keeps an exact
    // fit from opening another page: length 750 gives 699 / 350 + 1 = 2.
    return ClampCount((int64_t(length) - overlap - 1) / step + 1);
}

bool DrawPageCell(int32_t page, int16_t columns, int16_t rows, bool columnOrder, int16_t* column,
                  int16_t* row) {
    // The product is taken in 64 bits before the comparison. On false the two outputs are not
    // written.
    if (page < 1 || columns < 1 || rows < 1 || int64_t(columns) * rows < page) return false;
    const int32_t p = page - 1;
    // With 3 columns and 2 rows, page 4 has p = 3: column order gives column 1, row 1, and row
    // order gives row 1, column 0.
    if (columnOrder) {
        *column = int16_t(p / rows);
        *row = int16_t(p % rows);
    } else {
        *row = int16_t(p / columns);
        *column = int16_t(p % columns);
    }
    return true;
}

CDrawPrintHandler::CDrawPrintHandler(CDrawContents* contents)
    : CMivoPrHdl(contents, &gAreaPrintFilters) {
    // A mask of 0 names no flag to change, so this call serves to read the drawing's flags.
    columnOrder = (contents->SetDrawingFlag(0, true) & kDrawingColumnOrder) != 0;
}

CDrawContents* CDrawPrintHandler::Drawing() const {
    return dynamic_cast<CDrawContents*>(Component());
}

bool CDrawPrintHandler::KnowPageSize() {
    if (!pageSizeKnown) {
        // Set before the reading, so that a reading without a usable size is not repeated at each
        // call; the answer then stays false until the flag is cleared.
        pageSizeKnown = true;
        ReadTileFormat(&pageWidth, &pageHeight, &overlap);
    }
    return pageWidth > 0 && pageHeight > 0;
}

void CDrawPrintHandler::LayOutPages(const TPoint& size, Fixed width, Fixed height, Fixed lap) {
    pageWidth = width;
    pageHeight = height;
    overlap = lap;
    const bool known = width > 0 && height > 0;
    // An unknown page size gives a grid of a single page, and CountLeftOut then leaves nothing
    // out.
    columns = known ? DrawPageCount(size.x, width, lap) : 1;
    rows = known ? DrawPageCount(size.y, height, lap) : 1;
    coordRange = TPoint(size.x + kOnePoint, size.y + kOnePoint);
    // Comes last because it works from the page size and the grid set above.
    CountLeftOut();
}

void CDrawPrintHandler::CountLeftOut() {
    leftOut = 0;
    CDrawContents* drawing = Drawing();
    if (!drawing || pageWidth <= 0 || pageHeight <= 0) return;
    // The furthest edge of the objects that reach into the last column (or row) tells how many
    // pages at the end of it stay empty.
    const int64_t threshold =
        columnOrder ? int64_t(columns - 1) * pageWidth : int64_t(rows - 1) * pageHeight;
    int64_t m = 0;
    TDrawObjIterator walk(drawing, false);
    while (walk.PlusPlus(nullptr, nullptr, false)) {
        const TRect& b = walk.CurrentHead().bounds;
        if (columnOrder ? b.right > threshold : b.bottom > threshold)
            m = std::max<int64_t>(m, columnOrder ? b.bottom : b.right);
    }
    // In row order with 3 columns of width 400, no overlap and a furthest right edge of 500 in the
    // last row, 499 / 400 = 1 and 3 - 1 - 1 = 1 page is left out. When no object reaches the last
    // row, m stays 0, the division gives 0 and one page of that row is still printed.
    const int64_t used = columnOrder ? (m - 1) / pageHeight : (m - 1) / pageWidth;
    const int64_t across = columnOrder ? rows : columns;
    leftOut = ClampCount(across - used - 1);
}

void CDrawPrintHandler::PreparePrint(uint16_t flags) {
    CMivoPrHdl::PreparePrint(flags);
    if ((flags & kPrepareModeMask) == kPrepareQuestionsOnly) return;
    CDrawContents* drawing = Drawing();
    if (!drawing) return;
    // Forces a new reading, as the page set up may have changed since the last run.
    pageSizeKnown = false;
    TPoint size;
    drawing->GetComponentSize(&size);
    const bool known = KnowPageSize();
    // Writes the handler's page order back to the drawing, where the constructor of a later
    // handler picks it up.
    drawing->SetDrawingFlag(kDrawingColumnOrder, columnOrder);
    LayOutPages(size, known ? pageWidth : 0, known ? pageHeight : 0, known ? overlap : 0);
}

int32_t CDrawPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    if (!info) return 0;
    if (info->kind == kRangeAll) return 1;
    if (info->kind == kRangeCurrent) return 0;
    if (info->kind == kPageRangeKind) {
        // With 5 printed pages, a request for 0 to 9 becomes 1 to 5. The bound counts printed
        // pages, so it leaves out the empty ones at the end.
        const int16_t last = ClampCount(PrintedPages());
        if (info->firstPage < 1) info->firstPage = 1;
        if (info->lastPage > last) info->lastPage = last;
        return 1;
    }
    return CPrintHandler::GetPageRangeInfo(info);
}

bool CDrawPrintHandler::PrintAPage(uint16_t flags) {
    CPrintJob* job = PrintJob();
    CDrawContents* drawing = Drawing();
    if (!job || !drawing) return false;
    const int32_t page = job->CurPageNumber();
    // Pages left out are the last in the page order, so comparing the number is enough to skip
    // them.
    if (page > PrintedPages()) return false;
    int16_t column = 0;
    int16_t row = 0;
    if (!DrawPageCell(page, columns, rows, columnOrder, &column, &row)) return false;
    const TRect frame(0, 0, coordRange.x, coordRange.y);
    CMivoDocument* document = drawing->MivoDocument();
    const CObject* home =
        document ? reinterpret_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr;
    TempRef<CDrawView> view;
    view.Attach(new CDrawView(home, drawing, 0, nullptr, &frame));
    view->SetDrawViewFlags(kDrawViewRendering, true);
    // The view is shifted back by whole steps: column 2 with width 400 and overlap 50 gives -700.
    // An unknown page size only has cell 0, 0 and so no shift.
    return PrintViewOnPage(flags, view.Get(), -int32_t(column * (int64_t(pageWidth) - overlap)),
                           -int32_t(row * (int64_t(pageHeight) - overlap)), false);
}

void CDrawPrintHandler::GetCoordRange(TPoint* range, bool) {
    TPoint size;
    if (CDrawContents* drawing = Drawing()) drawing->GetComponentSize(&size);
    coordRange = TPoint(size.x + kOnePoint, size.y + kOnePoint);
    if (range) *range = coordRange;
}

// Answers the size of the whole drawing, whatever page is asked for; without a drawing the size is
// zero.
void CDrawPrintHandler::PageSize(int16_t, TPoint* size) {
    if (!size) return;
    *size = TPoint();
    if (CDrawContents* drawing = Drawing()) drawing->GetComponentSize(size);
}

void CDrawPrintHandler::SetDialogStatus(int status) {
    if (status == kDialogReset) {
        pageSizeKnown = false;
        // When the key is not 0 the reading is put off: the flag stays clear and the next
        // KnowPageSize does it.
        if (SetupPropertiesKey() == 0) KnowPageSize();
        bool borders = false;
        if (gMivoApp) {
            TValue shown;
            if (gMivoApp->GetProperty(kPropShowPageBorders, &shown, nullptr, false) >= 0)
                borders = shown.payload != 0;
        }
        if (borders)
            if (CDrawContents* drawing = Drawing()) {
                // The used size is worked out again before the views are told to redraw, so that
                // they draw with the new figures.
                drawing->RecalcUsedSize(nullptr, 0, true);
                drawing->InvalidateViews(nullptr, 0);
            }
    }
    CMivoPrHdl::SetDialogStatus(status);
}
