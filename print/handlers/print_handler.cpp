#include "print/handlers/print_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "print/driver/print_driver.h"
#include "print/job/print_job.h"

TClass CPrintHandler::sClass(kCPrintHandlerClassTag, kCBehaviorClassTag, 0,
                             &CPrintHandler::RegisterClass);

CPrintHandler::CPrintHandler(const CObject* home) : CBehavior(home) {}

int32_t CPrintHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropPrintedKind && !parameter && printedKind) {
        if (out) out->AddToList(kTypeTag, printedKind, true);
        return 0;
    }
    return CBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CPrintHandler::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    return CBehavior::SetProperty(tag, value, parameter);
}

void CPrintHandler::BeginUse(uint16_t, CObject* job_, CObject* data, bool readOnly_,
                             uint32_t setupKey_) {
    job = job_;
    jobData = data;
    readOnly = readOnly_;
    setupKey = setupKey_;
    dirty = 0;
}

void CPrintHandler::ChangeSetupProperties(bool readOnly_, uint32_t setupKey_) {
    readOnly = readOnly_;
    setupKey = setupKey_;
}

void CPrintHandler::EndUse(uint16_t) {
    job = nullptr;
    jobData = nullptr;
    dialogStatus = 0;
}

void CPrintHandler::PreparePrint(uint16_t) {}

void CPrintHandler::PrintDone(uint16_t, CException*) {}

void CPrintHandler::SetDialogStatus(int status) {
    dialogStatus = status;
}

void CPrintHandler::ValidateProperty(uint32_t, TValue*, int32_t*, const TValue*, bool) {}

bool CPrintHandler::AddLoops(uint16_t, TRecord*, int32_t) {
    return false;
}

bool CPrintHandler::FixupLoops(uint16_t, int32_t) {
    return false;
}

int32_t CPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    if (info->kind != kPageRangeKind) return 0;
    if (info->firstPage < 1) info->firstPage = 1;
    if (info->lastPage > 1) info->lastPage = 1;
    return 1;
}

bool CPrintHandler::PrintAPage(uint16_t) {
    return false;
}

CPrintJob* CPrintHandler::PrintJob() const {
    return CObject::IsA(job, kCPrintJobClassTag) ? static_cast<CPrintJob*>(job) : nullptr;
}

void CPrintHandler::PageSize(int16_t, TPoint* size) {
    TPaperInfo info;
    if (CPrintJob* printJob = PrintJob())
        printJob->GetPageInfo(0, &info);
    else if (CPrintDriver* driver = CPrintDriver::Installed())
        driver->GetPageInfo(&info);
    *size = info.paperSize;
}

void CPrintHandler::CalcAutoValues(const TRect& margins, bool paperFromPage, TPoint* size,
                                   int32_t* scale) {
    TPoint page;
    PageSize(-1, &page);
    TRect adorn;
    if (CPrintJob* printJob = PrintJob()) printJob->AdornSize(0, &adorn);
    const Fixed adornWidth = adorn.right - adorn.left;
    const Fixed adornHeight = adorn.bottom - adorn.top;
    const Fixed marginsWidth = margins.right - margins.left;
    const Fixed marginsHeight = margins.bottom - margins.top;
    if (paperFromPage) {
        *size = TPoint(page.x + adornWidth - marginsWidth, page.y + adornHeight - marginsHeight);
        return;
    }
    if (!scale) return;
    const Fixed width = size->x + marginsWidth - adornWidth;
    const Fixed height = size->y + marginsHeight - adornHeight;
    const Fixed across = FxDiv(width, page.x);
    const Fixed down = FxDiv(height, page.y);
    *scale = across < down ? across : down;
}

bool CPrintHandler::CalcClientArea(TRect*, int32_t) {
    return false;
}

int32_t CPrintHandler::GetValidatedProperty(uint32_t tag, TValue* value, const TValue* parameter,
                                            bool flag) {
    int32_t status = GetProperty(tag, value, parameter, flag);
    ValidateProperty(tag, value, &status, parameter, flag);
    return status;
}
