/*
 * Runs a print from message to finished job. A print message reaches Print, which has a driver
 * create a job, attaches it with BeginUse, lets the handler prepare before and after the job's own
 * preparation, prints, and then calls PrintDone and EndUse whether or not the run failed. The job
 * held between BeginUse and EndUse is the shared state that the page size, coordinate range and
 * scale methods read. When no job is attached, the print size is measured by swapping in a
 * temporary information job and putting the old pointer back afterwards.
 */
#include "print/handlers/print_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "print/driver/print_driver.h"
#include "print/job/print_job.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/document.h"
#include "ui/views/windows/window.h"

TClass CPrintHandler::sClass(kCPrintHandlerClassTag, kCBehaviorClassTag, 0,
                             &CPrintHandler::RegisterClass);

namespace {

// The list of the print texts.
constexpr int16_t kListPrintTexts = 700;
// Information jobs: information only, with both phase bits.
constexpr uint16_t kInfoJobFlags = kPrintInfoOnly | kPrintPhaseInfoJob;

uintptr_t PrintMsgHandler(CObject* self, TMessage* message, CObject* driver, bool dialog) {
    // An object of another class counts as no driver, so Print falls back on the installed one.
    CPrintDriver* printDriver =
        driver && driver->IsA(kCPrintDriverClassTag) ? static_cast<CPrintDriver*>(driver) : nullptr;
    // Going through uint32_t keeps a negative status from being sign-extended where uintptr_t has
    // 64 bits: 0x8003B038 stays that value instead of gaining 32 leading one bits.
    return static_cast<uintptr_t>(static_cast<uint32_t>(
        static_cast<CPrintHandler*>(self)->PrintMsg(message, printDriver, dialog)));
}

// a / b as a 16.16 quotient rounded to nearest; -1 for a zero divisor.
Fixed RoundedQuotient(Fixed a, Fixed b) {
    if (b == 0) return -1;
    // Widened to 64 bits because the shifted dividend overflows 32. Half the divisor is added to
    // the magnitudes, so ties round away from zero for both signs: 2.0 / 3.0 gives 43691 (0xAAAB).
    // A quotient beyond the 32-bit range is clamped, not wrapped.
    int64_t n = static_cast<int64_t>(a) * 0x10000;
    const int64_t d = b;
    const bool negative = (n < 0) != (d < 0);
    const int64_t q = ((n < 0 ? -n : n) + (d < 0 ? -d : d) / 2) / (d < 0 ? -d : d);
    const int64_t r = negative ? -q : q;
    return static_cast<Fixed>(r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : r);
}

} // namespace

void CPrintHandler::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgPrint, &PrintMsgHandler);
    AddParameter(&sClass, at, kParamPrintDriver, kTypePrintDriverObject, kParamOptional,
                 sizeof(void*), 0);
    AddParameter(&sClass, at, kParamRunJobDialog, kTypeBoolean, kParamOptional, 1, 1);
}

CPrintHandler::CPrintHandler(const CObject* home) : CBehavior(home) {}

CPrintHandler::~CPrintHandler() {
    if (provider) provider->Release();
    if (job) job->Release();
}

int32_t CPrintHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // A kind or template of zero counts as not set and goes to the base class, as does a request
    // with a parameter. A null out still answers 0, so a caller can ask whether the property
    // exists.
    if (!parameter && ((tag == kPropPrintedKind && printedKind) ||
                       (tag == kPropJobDialogTemplate && jobDialogTemplate))) {
        if (out)
            out->AddToList(kTypeTag, tag == kPropPrintedKind ? printedKind : jobDialogTemplate,
                           true);
        return 0;
    }
    return CBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CPrintHandler::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    return CBehavior::SetProperty(tag, value, parameter);
}

void CPrintHandler::BeginUse(uint16_t, CObject* job_, CObject* provider_, bool readOnly_,
                             uint32_t setupKey_) {
    // The new references are taken before the old ones are released, because the same object may
    // already be held here and could otherwise be destroyed in between. Print passes its job as
    // both arguments, so the job is then counted twice.
    if (job_) job_->AddRef();
    if (provider_) provider_->AddRef();
    if (job) job->Release();
    if (provider) provider->Release();
    job = job_;
    provider = provider_;
    readOnly = readOnly_;
    setupKey = setupKey_;
    dirty = 0;
}

void CPrintHandler::ChangeSetupProperties(bool readOnly_, uint32_t setupKey_) {
    readOnly = readOnly_;
    setupKey = setupKey_;
}

void CPrintHandler::EndUse(uint16_t) {
    setupKey = 0;
    readOnly = true;
    // The fields are cleared before the releases, so code run by a final release finds no job or
    // provider on this handler.
    CObject* goneProvider = provider;
    CObject* goneJob = job;
    provider = nullptr;
    job = nullptr;
    if (goneProvider) goneProvider->Release();
    if (goneJob) goneJob->Release();
}

int32_t CPrintHandler::PrintMsg(TMessage* message, CPrintDriver* driver, bool dialog) {
    // A query only asks whether printing is possible: it answers 0 and prints nothing.
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    if (message) {
        if (TempRef<TValue> choice(message->LookupElement(kParamPrintDialogChoice)); choice) {
            // A boolean choice carried by the message overrides the dialog argument; a value of
            // another type is ignored.
            if (choice->Type() == kTypeBoolean) dialog = choice->GetBoolean();
        }
    }
    Print(dialog ? kPrintRunDialog : 0, message, driver, 0);
    return 0;
}

void CPrintHandler::Print(uint16_t flags, TMessage* message, CPrintDriver* driver,
                          uint32_t setupKey_) {
    // Held for the run, which may yield to other threads; the document stays open.
    AddRef();
    // Takes over the reference just added. Being declared first, it is released last, after the
    // job and the document lock are gone.
    TempRef<CPrintHandler> self(this);
    TCloseLockHolder lock(PrintedDocument());
    // Without a given or installed driver, or without a job from it, the run ends silently before
    // BeginUse, so PrintDone and EndUse are not called either.
    if (!driver) driver = CPrintDriver::Installed();
    if (!driver) return;
    TempRef<CPrintJob> printJob(driver->CreateJob(this, message));
    if (!printJob) return;
    BeginUse(flags, printJob.Get(), printJob.Get(), true, setupKey_);
    CException* kept = nullptr;
    try {
        PreparePrint(flags | kPrintPhaseBeforeDialog);
        if (gLoom) {
            CStr text;
            try {
                ResGetString(kTextFinishingBackTasks, kListPrintTexts, nullptr, &text);
            } catch (CException* e) {
                e->Release(); // the wait goes on without its text
            }
            gLoom->FinishBackTasks(kPrintBackTasks, &text);
        }
        printJob->Prepare(flags);
        PreparePrint(flags | kPrintPhaseAfterDialog);
        if (CApplication::RecordingObserver()) printJob->DoRecording();
        printJob->Print(flags);
    } catch (CException* e) {
        // Kept instead of rethrown here, so that PrintDone can see the failure and EndUse can
        // detach the job before the exception leaves at the end.
        kept = e;
    }
    try {
        PrintDone(flags, kept);
        EndUse(flags);
    } catch (CException* e) {
        if (!kept) throw;
        e->Release(); // the run's own failure is the one told
    }
    if (kept) throw kept;
}

void CPrintHandler::PreparePrint(uint16_t flags) {
    // Only the phase before the dialog sends the message; the later call from Print does nothing
    // here. An actor that doesn't handle the message is no obstacle, but another negative answer
    // is thrown and stops the run.
    if (!(flags & kPrintPhaseBeforeDialog) || !Actor()) return;
    TempRef<TMessage> ask(new TMessage(kMsgPreparePrint, this));
    const int32_t answer = Actor()->Message(ask.Get());
    if (answer < 0 && answer != kStatusNotHandled) ThrowError(answer);
}

void CPrintHandler::PrintDone(uint16_t, CException*) {}

void CPrintHandler::SetDialogStatus(int status) {
    switch (status) {
    case 1:
    case 2:
        dialogStatus = status;
        break;
    case 3:
    case 5:
        dialogStatus = 0;
        break;
    case kPrintDialogConfirmed:
        // Adds a bit to the current status, so an earlier 1 or 2 is kept, whereas the other
        // handled cases replace the status.
        dialogStatus |= kPrintDialogEditing;
        break;
    default:
        break;
    }
}

void CPrintHandler::ValidateProperty(uint32_t tag, TValue* value, int32_t* result,
                                     const TValue* parameter, bool) {
    // Steps in only when the property was refused and no parameter was given. The allowed target
    // is then the actor itself, and the refusal becomes 0 even if there is no actor or no value to
    // fill.
    if (!result || *result != kStatusRefused || parameter || tag != kPropAllowedTargets) return;
    if (value && Actor())
        value->AddToList(static_cast<CObject*>(Actor()), Actor()->ClassTag(), true);
    *result = 0;
}

bool CPrintHandler::AddLoops(uint16_t, TRecord*, int32_t) {
    return false;
}

bool CPrintHandler::FixupLoops(uint16_t, int32_t) {
    return false;
}

int32_t CPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    if (info->kind != kPageRangeKind) return 0;
    // The base handler prints a single page. A range of 0 to 9 becomes 1 to 1, while 3 to 7
    // becomes 3 to 1, which holds no page.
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

CDocument* CPrintHandler::PrintedDocument() const {
    // Tries the handler's own document first, then the actor if it is a document itself, then the
    // document the actor belongs to. The result can be null.
    if (CDocument* document = Document()) return document;
    CActor* served = Actor();
    if (!served) return nullptr;
    if (served->IsA(kCDocumentClassTag)) return static_cast<CDocument*>(served);
    return served->Document();
}

void CPrintHandler::GetCoordRange(TPoint* range, bool) {
    TPaperInfo info;
    if (CPrintJob* printJob = PrintJob()) printJob->GetPageInfo(0, &info);
    *range = info.paperSize;
}

void CPrintHandler::PageSize(int16_t, TPoint* size) {
    TPaperInfo info;
    // The attached job's paper comes first, then the installed driver's; with neither, the size is
    // the default of TPaperInfo. The page number is ignored.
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
    // Paper size from page: a 600 x 800 page with no adornment and margins totalling 50 each way
    // gives 550 x 750. The scale is left untouched.
    if (paperFromPage) {
        *size = TPoint(page.x + adornWidth - marginsWidth, page.y + adornHeight - marginsHeight);
        return;
    }
    if (!scale) return;
    // The reverse: size is now input, and the smaller quotient wins. On the same page, a size of
    // 250 x 550 gives 300 / 600 = 0.5 and 600 / 800 = 0.75, so the scale is 0.5 (0x8000). A zero
    // page side yields -1, which wins over a quotient of zero or more.
    const Fixed width = size->x + marginsWidth - adornWidth;
    const Fixed height = size->y + marginsHeight - adornHeight;
    const Fixed across = RoundedQuotient(width, page.x);
    const Fixed down = RoundedQuotient(height, page.y);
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

CObject* CPrintHandler::SetInfoJob(uint16_t flags, CPrintJob* infoJob) {
    // The old job is neither released nor counted again: its reference passes to the caller, who
    // must hand the pointer to UnsetInfoJob.
    CObject* previous = job;
    if (infoJob) infoJob->AddRef();
    job = infoJob;
    if (infoJob) {
        infoJob->Initialize(flags);
        infoJob->HandleSetup(flags);
        infoJob->SortLoops(flags);
    }
    return previous;
}

void CPrintHandler::UnsetInfoJob(CObject* previous) {
    // Called while the information job is still attached, so an override can reach it through
    // PrintJob.
    PrintDone(0, nullptr);
    CObject* gone = job;
    job = previous; // the previous job's reference was kept all along
    if (gone) gone->Release();
}

int32_t CPrintHandler::InfoPrintSize(uint16_t flags, CPrintJob* infoJob, TPoint* size, TRect* area,
                                     TRect* adorn) {
    // Set before the try because SetInfoJob can throw after it has already replaced the job; the
    // catch then still knows which job to restore.
    CObject* previous = job;
    int32_t answer = 0;
    try {
        previous = SetInfoJob(flags | kInfoJobFlags, infoJob);
        answer = infoJob->GetPrintSize(flags | kPrintInfoOnly, size, area, adorn);
    } catch (CException*) {
        if (job == infoJob) UnsetInfoJob(previous);
        throw;
    }
    UnsetInfoJob(previous);
    return answer;
}

int32_t CPrintHandler::GetPrintSize(uint16_t flags, TPoint* size, TRect* area, TRect* adorn) {
    if (job) {
        CPrintJob* printJob = PrintJob();
        // An attached job that is not a CPrintJob answers 0 and leaves size, area and adorn
        // unfilled.
        return printJob ? printJob->GetPrintSize(flags, size, area, adorn) : 0;
    }
    TempRef<TMessage> message(new TMessage(0, this));
    CPrintDriver* driver = CPrintDriver::Installed();
    try {
        TempRef<CPrintJob> infoJob(driver ? driver->CreateJob(this, message.Get()) : nullptr);
        // Thrown inside the try on purpose: a missing driver or job lands in the catch below and
        // leads to the plain job.
        if (!infoJob) ThrowError(kStatusMissing);
        return InfoPrintSize(flags, infoJob.Get(), size, area, adorn);
    } catch (CException* e) {
        // A cancel is passed on, since retrying would override the user's decision. Other failures
        // are dropped and the measurement is repeated.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
    }
    // Once more with a plain job, whose paper is the base driver's.
    TempRef<CPrintDriver> plain(driver ? nullptr : new CPrintDriver);
    CPrintDriver* maker = driver ? driver : plain.Get();
    // The qualified name bypasses a derived driver's override, so even an installed driver makes
    // the base class's job here. A failure of this second attempt goes to the caller.
    TempRef<CPrintJob> infoJob(maker->CPrintDriver::CreateJob(this, message.Get()));
    return InfoPrintSize(flags, infoJob.Get(), size, area, adorn);
}
