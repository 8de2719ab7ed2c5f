/*
 * Repeats a page over the sheets it needs and a master page over its parts. In both loops First
 * sets the counter and Next moves it on, answering whether another repetition follows; in between,
 * CalcClientArea reads the sheet counter and the handler's PrintAPage reads the master pass. The
 * sheet loop asks the handler for the setup in force at each call, so it follows a change of
 * printed page.
 */
#include "layout/pages/layout_print_loops.h"

#include "layout/pages/layout_page_setup.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "print/job/print_geometry.h"
#include "print/job/print_job.h"

#include <algorithm>

TClass CSheetLoop::sClass(kCSheetLoopClassTag, kCPrintLoopClassTag, 0, &CSheetLoop::RegisterClass);
TClass CMasterLoop::sClass(kCMasterLoopClassTag, kCPrintLoopClassTag, 0,
                           &CMasterLoop::RegisterClass);

namespace {

int32_t SheetCount(const TLayoutPageSetup* setup) {
    if (!setup) return 1;
    return static_cast<int32_t>(setup->SheetsAcross()) * setup->SheetsDown();
}

} // namespace

CSheetLoop::CSheetLoop(CPrintJob* job, CLayoutPrintHandler* handler_)
    : CPrintLoop(job, kCSheetLoopClassTag, kLoopOrderSheets), handler(handler_) {}

int32_t CSheetLoop::StepCount() {
    return std::max(1, SheetCount(handler ? handler->ActiveSetup() : nullptr));
}

bool CSheetLoop::First(uint16_t flags) {
    sheetCounter = 0;
    return Next(flags);
}

bool CSheetLoop::Next(uint16_t) {
    if (Job()) Job()->ChangedPrintProgressProps(0);
    // The counter is one-based after the step, while the answer tests its old value: for two
    // sheets First gives 1 and true, Next gives 2 and true, then 3 and false.
    const int32_t before = sheetCounter;
    if (sheetCounter < INT16_MAX) ++sheetCounter;
    return before < SheetCount(handler ? handler->ActiveSetup() : nullptr);
}

bool CSheetLoop::CalcClientArea(TRect* area, int32_t pass) {
    if (pass != 0 || !area || !handler) return false;
    TLayoutPageSetup* setup = handler->ActiveSetup();
    if (!setup) return false;
    const TPoint page = setup->PageSize();
    // Automatic paper needs no tiling: the area becomes the whole page at the origin, or stays as
    // it came when the setup has an adornment.
    if (setup->AutomaticPaper()) {
        if (setup->Adornment().Empty()) *area = TRect(0, 0, page.x, page.y);
        return false;
    }
    CPrintJob* job = Job();
    TPoint paper;
    TRect paperArea;
    if (job) {
        TValue value;
        if (job->GetProperty(kPropPrintedPaperSize, &value, nullptr, false) >= 0)
            ReadPointValue(value, &paper);
        value.Dispose();
        if (job->GetProperty(kPropShownMargins, &value, nullptr, false) >= 0)
            ReadRectValue(value, &paperArea);
    }
    const int64_t sx = static_cast<int64_t>(paper.x) + (paperArea.right - paperArea.left);
    const int64_t sy = static_cast<int64_t>(paper.y) + (paperArea.bottom - paperArea.top);
    const int32_t acrossCount = std::max<int32_t>(1, setup->SheetsAcross());
    // Sheets run row by row: with 3 across, counter 5 gives k 4, so column j is 1 and row i is 1.
    // With FirstColumn 1, dx is then the tiling offset plus one overlap minus one sheet width sx.
    const int32_t k = std::max(0, sheetCounter - 1);
    const int32_t j = k % acrossCount;
    const int32_t i = k / acrossCount;
    const int64_t o = setup->Overlap();
    const TPoint offset = setup->TilingOffset();
    const int64_t dx = offset.x + o * j - (setup->FirstColumn() + j - 1) * sx;
    const int64_t dy = offset.y + o * i - (setup->FirstRow() + i - 1) * sy;
    const auto clamp = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    *area = TRect(clamp(dx), clamp(dy), clamp(dx + page.x), clamp(dy + page.y));
    return false;
}

CMasterLoop::CMasterLoop(CPrintJob* job, CMasterPages* masters_)
    : CPrintLoop(job, kCMasterLoopClassTag, kLoopOrderMasterParts), masters(masters_) {}

bool CMasterLoop::First(uint16_t) {
    pass = 0;
    int32_t number = Job() ? Job()->CurPageNumber() : 0;
    if (number == 0) number = 1;
    if (masters) {
        CPage* found =
            masters->GetVisiblePage(static_cast<int16_t>(number - masters->NumberOffset()));
        if (CObject::IsA(found, kCMasterPageClassTag) &&
            static_cast<CMasterPage*>(found)->HasTwoParts(false))
            pass = 1;
    }
    return true;
}

bool CMasterLoop::Next(uint16_t) {
    if (Job()) Job()->ChangedPrintProgressProps(0);
    // A master with one part prints once. With two, pass 1 becomes 2 and answers true, then 2
    // becomes 3 and the loop ends.
    if (pass == 0) return false;
    const int32_t old = pass++;
    return old == 1;
}
