#include "extensions/Picture/component/pict_print_handler.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/job/print_job.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <limits>

TClass CPPrintHandler::sClass(kCPPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                              &CPPrintHandler::RegisterClass);

void CPPrintHandler::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPPrintHandler), nullptr);
}

namespace {

// A length this far (16.16 of a page) beyond whole pages does not take another page.
constexpr int32_t kTileRoundUp = 0xFEB9;
constexpr int32_t kStatusChanged = 0x0003C028;
// The real print run among PreparePrint's flags.
constexpr uint16_t kPrepareRealRun = 0x02;
constexpr Fixed kOnePoint = 0x10000;

} // namespace

int32_t PictTileCount(Fixed length, Fixed page) {
    if (page <= 0 || length <= 0) return 1;
    // The quotient as 16.16 in 64 bits: a length of many pages does not overflow.
    const int64_t pages = (int64_t(length) << 16) / page;
    const int64_t tiles = (pages + kTileRoundUp) >> 16;
    return int32_t(std::clamp<int64_t>(tiles, 1, std::numeric_limits<int16_t>::max()));
}

bool PictTileOfPage(int32_t page, int32_t columns, int32_t rows, int32_t* column, int32_t* row) {
    if (page < 1 || columns < 1 || rows < 1 || int64_t(columns) * rows < page) return false;
    *column = (page - 1) % columns;
    *row = (page - 1) / columns;
    return true;
}

CPPrintHandler::CPPrintHandler(CPictContents* picture) : CMivoPrHdl(picture, nullptr) {}

CPictContents* CPPrintHandler::Picture() const {
    return dynamic_cast<CPictContents*>(Component());
}

int32_t CPPrintHandler::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t result = CMivoPrHdl::SetProperty(tag, value, parameter);
    if (result == kStatusChanged) GetPrintSize(0, &printSize, nullptr, nullptr);
    return result;
}

void CPPrintHandler::CountTiles(const TPoint& printable) {
    printSize = printable;
    TPoint size;
    if (CPictContents* picture = Picture()) picture->GetPictureSize(true, &size);
    columns = PictTileCount(size.x, printSize.x);
    rows = PictTileCount(size.y, printSize.y);
}

void CPPrintHandler::PreparePrint(uint16_t flags) {
    CMivoPrHdl::PreparePrint(flags);
    if (!(flags & kPrepareRealRun)) return;
    TPoint printable;
    GetPrintSize(flags, &printable, nullptr, nullptr);
    CountTiles(printable);
}

int32_t CPPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    return PageRangeWithin(info, int64_t(columns) * rows);
}

bool CPPrintHandler::PrintAPage(uint16_t flags) {
    CPrintJob* job = PrintJob();
    CPictContents* picture = Picture();
    if (!job || !picture) return false;
    int32_t column = 0;
    int32_t row = 0;
    if (!PictTileOfPage(job->CurPageNumber(), columns, rows, &column, &row)) return false;
    TPoint size;
    picture->GetPictureSize(true, &size);
    const TRect bounds(0, 0, size.x + kOnePoint, size.y + kOnePoint);
    auto* document = dynamic_cast<CMivoDocument*>(picture->Document());
    const CObject* home =
        document ? reinterpret_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr;
    TempRef<CPictView> view;
    view.Attach(new CPictView(home, picture, 0, nullptr, &bounds));
    // Neighbouring tiles share the print area's overlap.
    Fixed overlap = 0;
    TValue value;
    if (GetProperty(kPropPrintAreaSize, &value, nullptr, false) >= 0 && value.Type() != 0)
        overlap = Fixed(uint32_t(value.payload));
    IFocus* focus = job->OpenPage(flags);
    CException* failure = nullptr;
    if (focus) {
        try {
            focus->SetView(view.Get());
            focus->SaveState();
            focus->Translate(column * (overlap - printSize.x), -(row * (printSize.y - overlap)));
            view->Display(focus, 0);
            focus->RestoreState();
        } catch (CException* e) {
            focus->RestoreState();
            failure = e;
        }
    }
    job->ClosePage(flags, focus);
    if (failure) throw failure;
    return true;
}

void CPPrintHandler::GetCoordRange(TPoint* range, bool) {
    if (!range) return;
    TPoint size;
    if (CPictContents* picture = Picture()) picture->GetPictureSize(true, &size);
    *range = TPoint(size.x + kOnePoint, size.y + kOnePoint);
}

void CPPrintHandler::PageSize(int16_t, TPoint* size) {
    if (!size) return;
    *size = TPoint();
    if (CPictContents* picture = Picture()) picture->GetPictureSize(true, size);
}
