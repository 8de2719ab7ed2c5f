/*
 * Prints a chart over a grid of printer pages. PreparePrint reads the page format, makes the
 * conversion view and fixes the columns and rows; PrintAPage turns the job's page number into a
 * place in that grid and shifts the view to it; PrintDone drops the view. The page format is
 * cached behind a flag, which a real PreparePrint and a page setup reset clear.
 */
#include "extensions/Chartwork/print/print_handler.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/job/print_job.h"
#include "ui/views/view.h"

#include <algorithm>
#include <limits>

TClass CGPrintHandler::sClass(kCGPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                              &CGPrintHandler::RegisterClass);

// Made by the chart only, never read from a file.
void CGPrintHandler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGPrintHandler), nullptr);
}

namespace {

// How much a chart may be larger than a page and still print on it.
constexpr Fixed kPageSlack = 3 << 16;
// The real print run among PreparePrint's flags (mode 1 only asks questions).
constexpr uint16_t kPrepareModeMask = 3;
constexpr uint16_t kPrepareQuestionsOnly = 1;
// The print dialog's state after which the page format is read again.
constexpr int kDialogReset = 5;

// a / b rounded up for a positive a, truncated otherwise.
int64_t DivideUp(int64_t a, int64_t b) {
    return a <= 0 ? a / b : (a - 1) / b + 1;
}

Fixed ClampFixed(int64_t v) {
    return Fixed(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

} // namespace

int16_t CgPagesAlong(Fixed length, Fixed page, Fixed overlap) {
    const int64_t step = int64_t(page) - overlap;
    // Without a page, or with an overlap that leaves no step, there is nothing to divide by.
    if (page <= 0 || step <= 0) return 1;
    // The slack comes off before rounding up. With 600-point pages and no overlap, 1203 points
    // give 600 / 600 + 1 = 2 pages, and 1204 points give 3. A small chart can go below 1 here,
    // hence the clamp.
    const int64_t n = DivideUp(int64_t(length) - page - kPageSlack, step) + 1;
    return int16_t(std::clamp<int64_t>(n, 1, std::numeric_limits<int16_t>::max()));
}

CGPrintHandler::CGPrintHandler(CGContents* contents) : CMivoPrHdl(contents, nullptr) {}

CGPrintHandler::~CGPrintHandler() {
    ReleaseView();
}

CGContents* CGPrintHandler::Chart() const {
    return dynamic_cast<CGContents*>(Component());
}

void CGPrintHandler::ReleaseView() {
    // The field is cleared before the release, so a second call finds null and does nothing.
    CView* view = conversionView;
    conversionView = nullptr;
    if (view) view->Release();
}

bool CGPrintHandler::GetPageFormat(TPoint* size, Fixed* lap) {
    if (!pageFormatRead) {
        // Set before the read, so a format that comes back without a size is not asked for again
        // until the flag is cleared.
        pageFormatRead = true;
        ReadTileFormat(&pageWidth, &pageHeight, &overlap);
    }
    if (size) *size = TPoint(pageWidth, pageHeight);
    if (lap) *lap = overlap;
    return pageWidth > 0 && pageHeight > 0;
}

void CGPrintHandler::LayOutPages(const TPoint& size, Fixed width, Fixed height, Fixed lap) {
    columns = CgPagesAlong(size.x, width, lap);
    rows = CgPagesAlong(size.y, height, lap);
}

void CGPrintHandler::PreparePrint(uint16_t flags) {
    CMivoPrHdl::PreparePrint(flags);
    if ((flags & kPrepareModeMask) == kPrepareQuestionsOnly) return;
    CGContents* chart = Chart();
    if (!chart) return;
    pageFormatRead = false;
    GetPageFormat(nullptr, nullptr);
    // Drops a view left by an earlier run that never reached PrintDone; overwriting the pointer
    // would lose its reference.
    ReleaseView();
    conversionView = chart->ConversionView(nullptr);
    LayOutPages(chart->GetComponentSize(), pageWidth, pageHeight, overlap);
}

void CGPrintHandler::PrintDone(uint16_t flags, CException* failure) {
    ReleaseView();
    CMivoPrHdl::PrintDone(flags, failure);
}

int32_t CGPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    return PageRangeWithin(info, Pages());
}

bool CGPrintHandler::PrintAPage(uint16_t flags) {
    CPrintJob* job = PrintJob();
    if (!job || !conversionView) return false;
    const int32_t page = job->CurPageNumber();
    if (page < 1 || page > Pages()) return false;
    // Pages count from 1, row by row: with 3 columns, page 5 is row 1, column 1. CgPagesAlong
    // never returns less than 1, so the division has a divisor.
    const int32_t row = (page - 1) / columns;
    const int32_t column = (page - 1) % columns;
    return PrintViewOnPage(flags, conversionView,
                           ClampFixed(-int64_t(column) * (int64_t(pageWidth) - overlap)),
                           ClampFixed(-int64_t(row) * (int64_t(pageHeight) - overlap)), true);
}

void CGPrintHandler::SetDialogStatus(int status) {
    if (status == kDialogReset) {
        pageFormatRead = false;
        if (SetupPropertiesKey() == 0) {
            const Fixed width = pageWidth, height = pageHeight, lap = overlap;
            GetPageFormat(nullptr, nullptr);
            // The views' caches are thrown away only for a real change. When the key above is not
            // 0, the cleared flag leaves the read to the next GetPageFormat.
            if (width != pageWidth || height != pageHeight || lap != overlap)
                if (CGContents* chart = Chart()) chart->InvalidateCache(true, true);
        }
    }
    CMivoPrHdl::SetDialogStatus(status);
}
