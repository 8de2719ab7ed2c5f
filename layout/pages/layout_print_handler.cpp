/*
 * Answers page numbers and sizes, draws pages into a print job and carries the page setup through
 * a use. BeginUse makes `setup` for the layout; while pages print, SelectPrintedPage may put
 * `pageSetup` in front of it, and ActiveSetup picks between the two for the loops, the property
 * calls and the paper calculations. The setup dialog runs through SetDialogStatus, which observes
 * the printer's property provider, prepares the page resize at confirmation and applies it at
 * closing. EndUse, PrintDone and a closing dialog drop both setups, so code here must expect
 * ActiveSetup to answer null.
 */
#include "layout/pages/layout_print_handler.h"

#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_interfaces.h"
#include "layout/pages/layout_page_setup.h"
#include "layout/pages/layout_print_loops.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/page_setup_state.h"
#include "layout/pages/pages_undoer.h"
#include "layout/pages/pages.h"
#include "print/driver/print_driver.h"
#include "print/job/print_job.h"
#include "print/job/print_geometry.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstdlib>

TClass CLayoutPrintHandler::sClass(kCLayoutPrintHandlerClassTag, kCMivoPrHdlClassTag, 0,
                                   &CLayoutPrintHandler::RegisterClass);

namespace {

// The portrait paper size the handler answers when the machinery has none.
constexpr uint32_t kPropPortraitPaper = 0x000B50EA;
// The dialog's low four bits: 1 while it edits the page setup.
constexpr int kDialogStatusKind = 0xF;
constexpr int kDialogEditsSetup = 1;
// Statuses handed to SetDialogStatus: 1 and 2 start observing the provider, 3 throws the edit
// away, 5 stores it and then runs the same cleanup as 3.
constexpr int kDialogObserves1 = 1;
constexpr int kDialogObserves2 = 2;
constexpr int kDialogCancelled = 3;
constexpr int kDialogClosedConfirmed = 5;
// A page within this of the paper's size (either way up) is a page of that paper.
constexpr Fixed kSamePaperSlack = 0x10000;

void PutPoint(TValue* out, const TPoint& p) {
    if (out) out->AddToList(kTypePoint, &p, sizeof p, false, true);
}

// The page's master part when it follows one.
CObject* MasterOf(CPage* page) {
    return page ? static_cast<CObject*>(page->MasterPage(false)) : nullptr;
}

// The flag counts on the page itself or on the master part it follows. A null page answers false,
// which SelectPrintedPage relies on when it clears the printed page.
bool OwnPrintSettings(CPage* page) {
    if (!page) return false;
    if (page->PageFlags() & kPageOwnPrint) return true;
    CMPagePart* part = page->MasterPage(false);
    return part && (part->PageFlags() & kPageOwnPrint);
}

} // namespace

namespace {

// The status goes through uint32_t before it widens: a negative one such as -1 arrives as
// 0xFFFFFFFF, without sign bits spread into the upper half of a 64-bit uintptr_t.
uintptr_t ProviderChangedHandler(CObject* self, TMessage*, CObject* object, uint32_t change) {
    return static_cast<uint32_t>(
        static_cast<CLayoutPrintHandler*>(self)->ProviderChanged(object, change));
}

} // namespace

void CLayoutPrintHandler::RegisterClass() {
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &ProviderChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

CLayoutPrintHandler::CLayoutPrintHandler(CPages* pages) : CMivoPrHdl(pages, nullptr) {}

CLayoutPrintHandler::CLayoutPrintHandler(CPage* page)
    : CMivoPrHdl(page->Pages(), nullptr), setupPage(page) {
    page->AddRef();
}

CLayoutPrintHandler::~CLayoutPrintHandler() {
    ObserveProvider(false);
    ForgetMasterLoop();
    if (pendingSize) pendingSize->Release();
    if (printedPage) printedPage->Release();
    if (setupPage) setupPage->Release();
}

CPages* CLayoutPrintHandler::Pages() const {
    return static_cast<CPages*>(Component());
}

// A printed page's own setup hides the layout's. The pointer is only borrowed: SelectPrintedPage,
// EndUse, PrintDone or a closing dialog can destroy what it points to.
TLayoutPageSetup* CLayoutPrintHandler::ActiveSetup() const {
    return pageSetup ? pageSetup.get() : setup.get();
}

void CLayoutPrintHandler::ForgetMasterLoop() {
    if (masterLoop) masterLoop->Release();
    masterLoop = nullptr;
}

// ---- uses ----

void CLayoutPrintHandler::SetupForUse(bool readOnly, uint32_t setupKey, bool editing) {
    if (!setup) return;
    CPages* pages = Pages();
    const TPoint size = setupPage ? setupPage->PageSize() : pages->DefaultPageSize();
    // A layout's own page size stays when the base keeps no setup or the paper may not change;
    // a layout without settings yet whose page is the paper (upright or turned) follows the
    // paper while its page setup is edited, so that turning the paper turns its pages.
    const bool followsNewPaper = editing && PageIsPaper(size);
    // For instance, a layout without a print dictionary whose page is 595 by 842 points, on paper
    // of 842 by 595, gets `own` false while its setup is edited, but true at BeginUse, where
    // `editing` is false. A handler of one page passes false in both cases.
    const bool own =
        setupPage ? false : ((!PrintDict() && !followsNewPaper) || readOnly || setupKey != 0);
    CObject* provider = PrinterPropertyProvider();
    setup->Setup(PrintDict(), provider, size, own);
    if (!readOnly && setupKey != 0 && provider) {
        const TValue automatic(kTypeEnumeration, kPaperAutomatic);
        provider->SetProperty(kPropPaperFormat, &automatic, nullptr);
    }
}

bool CLayoutPrintHandler::PageIsPaper(const TPoint& size) const {
    CObject* provider = PrinterPropertyProvider();
    TValue answer;
    TPoint paper;
    if (!provider || provider->GetProperty(kPropPortraitPaper, &answer, nullptr, false) < 0 ||
        !ReadPointValue(answer, &paper))
        return false;
    // The bound is strict: sides 0xFFFF apart still match, sides 0x10000 apart do not. Both sides
    // must match in the same orientation, so 595 by 842 matches paper of 842 by 595 but not of 842
    // by 842.
    const auto near = [](Fixed a, Fixed b) { return std::abs(a - b) < kSamePaperSlack; };
    return (near(size.x, paper.x) && near(size.y, paper.y)) ||
           (near(size.x, paper.y) && near(size.y, paper.x));
}

void CLayoutPrintHandler::BeginUse(uint16_t flags, CObject* job, CObject* provider, bool readOnly,
                                   uint32_t setupKey) {
    CMivoPrHdl::BeginUse(flags, job, provider, readOnly, setupKey);
    // A setup already in place is kept, so a repeated BeginUse does not lose its state. The base
    // call comes first because the new setup is built from the job and provider of the use.
    if (setup) return;
    setup = std::make_unique<TLayoutPageSetup>(PrintJob());
    SetupForUse(readOnly, setupKey);
}

void CLayoutPrintHandler::ChangeSetupProperties(bool readOnly, uint32_t setupKey) {
    CMivoPrHdl::ChangeSetupProperties(readOnly, setupKey);
    SetupForUse(readOnly, setupKey);
}

void CLayoutPrintHandler::SetupPropertiesChanged() {
    if (TLayoutPageSetup* active = ActiveSetup()) active->Refresh(false);
}

void CLayoutPrintHandler::PreparePrint(uint16_t flags) {
    CMivoPrHdl::PreparePrint(flags);
    if ((flags & kPrintPhaseMask) == kPrintPhaseBeforeDialog) return;
    if (setup) setup->Refresh(true);
}

void CLayoutPrintHandler::EndUse(uint16_t flags) {
    // The provider is the use's: it may go with it.
    ObserveProvider(false);
    // The printed page holds its page list, which holds this handler: let go of it.
    if (printedPage) {
        printedPage->Release();
        printedPage = nullptr;
    }
    pageSetup.reset();
    setup.reset();
    ForgetMasterLoop();
    CMivoPrHdl::EndUse(flags);
}

void CLayoutPrintHandler::PrintDone(uint16_t flags, CException* failure) {
    // The selection is cleared here only while the page list is alive; otherwise the printed page
    // stays held until EndUse or the destructor releases it.
    if (CObject::TestZombie(Component())) SelectPrintedPage(nullptr);
    pageSetup.reset();
    setup.reset();
    ForgetMasterLoop();
    CMivoPrHdl::PrintDone(flags, failure);
}

bool CLayoutPrintHandler::AddLoops(uint16_t flags, TRecord*, int32_t) {
    CPrintJob* job = PrintJob();
    // Nothing is added before the dialog or without a job. Each loop is looked up by class first,
    // so that a second call for the same job does not add it twice.
    if ((flags & kPrintPhaseMask) == kPrintPhaseBeforeDialog || !job) return false;
    if (Component()->IsA(kCMasterPagesClassTag) && !job->FindLoop(kCMasterLoopClassTag)) {
        ForgetMasterLoop();
        masterLoop = new CMasterLoop(job, static_cast<CMasterPages*>(Component()));
        job->AddLoop(masterLoop); // the job takes its own reference; ours keeps the pass at hand
    }
    if (!job->FindLoop(kCSheetLoopClassTag)) {
        TempRef<CSheetLoop> sheets;
        sheets.Attach(new CSheetLoop(job, this));
        job->AddLoop(sheets.Get());
    }
    return false;
}

// ---- pages ----

CPage* CLayoutPrintHandler::VisiblePage(int32_t pageNumber) const {
    CPages* pages = Pages();
    // With a number offset of 4 and 10 visible pages, numbers 5 to 14 map to indexes 1 to 10;
    // number 4 gives index 0 and 15 gives 11, and both answer null.
    const int32_t index = pageNumber - pages->NumberOffset();
    if (index < 1 || index > pages->VisiblePageCount()) return nullptr;
    return pages->GetVisiblePage(static_cast<int16_t>(index));
}

int32_t CLayoutPrintHandler::GetPageRangeInfo(TPageRangeInfo* info) {
    if (!info) return 0;
    CPages* pages = Pages();
    const int32_t first = pages->NumberOffset() + 1;
    const int32_t last = pages->NumberOffset() + pages->VisiblePageCount();
    const auto page16 = [](int32_t n) {
        return static_cast<int16_t>(std::clamp<int32_t>(n, INT16_MIN, INT16_MAX));
    };
    switch (info->kind) {
    case 0:
        return 2;
    case 1:
        info->firstPage = page16(first);
        info->lastPage = page16(last);
        return 1;
    case kPageRangeKind:
        // With offset 4 and 10 pages, an asked range of 1 to 8 becomes 5 to 8. A range wholly
        // outside, such as 20 to 30, comes back as 20 to 14, the first page past the last.
        info->firstPage = page16(std::max<int32_t>(info->firstPage, first));
        info->lastPage = page16(std::min<int32_t>(info->lastPage, last));
        return 1;
    default:
        return CMivoPrHdl::GetPageRangeInfo(info);
    }
}

TPoint CLayoutPrintHandler::PageSize(int16_t pageNumber) {
    CPages* pages = Pages();
    if (pageNumber > 0) {
        if (CPage* page = VisiblePage(pageNumber)) return page->PageSize();
        return pages->DefaultPageSize();
    }
    return pageNumber != 0 ? pages->DefaultPageSize() : pages->LargestPageSize();
}

void CLayoutPrintHandler::PageSize(int16_t page, TPoint* size) {
    if (size) *size = PageSize(page);
}

void CLayoutPrintHandler::GetCoordRange(TPoint* range, bool current) {
    if (!range) return;
    CPrintJob* job = PrintJob();
    if (current && job) {
        if (CPage* page = VisiblePage(job->CurPageNumber())) {
            *range = page->PageSize();
            return;
        }
    }
    *range = Pages()->LargestPageSize();
}

bool CLayoutPrintHandler::PrintAPage(uint16_t flags) {
    CPrintJob* job = PrintJob();
    if (!job) return false;
    CPage* page = VisiblePage(job->CurPageNumber());
    if (!page) return false;
    // Under a master loop the page is replaced by one of its parts: pass 1 takes the left side,
    // any other pass the right. If the master has no part for that side, nothing is printed.
    if (masterLoop && page->IsA(kCMasterPageClassTag)) {
        auto* master = static_cast<CMasterPage*>(page);
        CMPagePart* part = master->PartForSide(masterLoop->Pass() == 1 ? kSideLeft : kSideRight);
        if (!part) return false;
        page = part;
    }
    // Selected before the page is opened, so that ActiveSetup already answers for this page while
    // it is opened and drawn.
    SelectPrintedPage(page);
    IFocus* focus = job->OpenPage(flags);
    if (!focus) return true;
    CException* failure = nullptr;
    try {
        TempRef<CObject> made(page->ContentsView(nullptr));
        if (CObject::IsA(made.Get(), kCViewClassTag)) {
            auto* view = static_cast<CView*>(made.Get());
            focus->SetView(view);
            view->Display(focus, 0);
        }
    } catch (CException* e) {
        // Held back for a moment so that ClosePage still matches the OpenPage above; it is thrown
        // on afterwards, when the made view has already been released.
        failure = e;
    }
    job->ClosePage(flags, focus);
    if (failure) throw failure;
    return true;
}

void CLayoutPrintHandler::SelectPrintedPage(CPage* page) {
    // A handler that edits one page's setup never has a printed page. Selecting the page already
    // printed changes nothing, so repeats of one page over several sheets keep their setup.
    if (setupPage || page == printedPage) return;
    CPage* before = printedPage;
    // The new page is held first, and the old one is released only after the masters are compared,
    // because MasterOf(before) still reads it.
    if (page) page->AddRef();
    printedPage = page;
    const bool sameMaster = before && page && MasterOf(before) == MasterOf(page);
    if (before) before->Release();
    if (!sameMaster) {
        pageSetup.reset();
        if (OwnPrintSettings(page) && setup) {
            pageSetup = std::make_unique<TLayoutPageSetup>(PrintJob());
            // Under a setup key the dictionary of the use serves in place of the page's own
            // properties. The final true makes the page keep its own size.
            CObject* dictionary = SetupPropertiesKey() ? PrintDict() : page->PrintProps();
            pageSetup->Setup(dictionary, PrinterPropertyProvider(), page->PageSize(), true);
        }
    }
    if (TLayoutPageSetup* active = ActiveSetup()) active->Refresh(false);
}

TRect* CLayoutPrintHandler::PrintedArea(TRect* out) {
    if (TLayoutPageSetup* active = ActiveSetup()) {
        active->Refresh(false);
        return active->PrintableArea(out);
    }
    const TPoint size = printedPage ? printedPage->PageSize() : Pages()->DefaultPageSize();
    *out = TRect(0, 0, size.x, size.y);
    return out;
}

void CLayoutPrintHandler::CalcAutoValues(const TRect& margins, bool paperFromPage, TPoint* size,
                                         int32_t* scale) {
    TLayoutPageSetup* active = ActiveSetup();
    if (!active) {
        CMivoPrHdl::CalcAutoValues(margins, paperFromPage, size, scale);
        return;
    }
    active->AutoScaleFactor(margins, paperFromPage, size, scale);
}

// ---- the page setup dialog ----

void CLayoutPrintHandler::ObserveProvider(bool on) {
    // Turning observation off amounts to asking for a null provider, so one comparison covers all
    // cases: the same provider again does nothing, a different one is swapped in, null just ends
    // it. `observed` is not counted, so it must be let go before the provider dies.
    CObject* provider = on ? PrinterPropertyProvider() : nullptr;
    if (provider == observed) return;
    if (observed) observed->RemoveObserver(this);
    observed = provider;
    if (observed) observed->AddObserver(this);
}

int32_t CLayoutPrintHandler::ProviderChanged(CObject* object, uint32_t change) {
    if (!object || object != observed) return kStatusPassToBase;
    if (change == kNoticeDeleted) {
        ObserveProvider(false);
        return 0;
    }
    TLayoutPageSetup* active = ActiveSetup();
    // `refreshing` stops a loop: the Changed call below can notify this handler too, which then
    // answers 0 without another refresh.
    if (!active || refreshing) return 0;
    refreshing = true;
    // The setup reads the provider again; where it changed, the page-size view animates to it
    // and those who watch the provider hear of the change.
    try {
        if (active->Refresh(true, change)) observed->Changed(0, true);
    } catch (CException* e) {
        e->Release(); // what the provider answers now cannot be shown: the preview stays
    }
    refreshing = false;
    return 0;
}

// A confirmed edit goes through status 1 (observe), the confirmation (keep the old state, prepare
// the resize) and 5 (store, resize, record the undo step). The base is told last, so the cases
// read DialogStatus() as it stood before the base handled the new status.
void CLayoutPrintHandler::SetDialogStatus(int status) {
    switch (status) {
    case kDialogObserves1:
        // The page setup is edited from now on.
        if (!setupPage && !ReadOnly() && !SetupPropertiesKey() && !PrintDict()) {
            // A layout with no stored settings is set up a second time here. BeginUse did it with
            // `editing` false, which kept the page size; now a page that matches the paper may
            // follow it.
            SetupForUse(false, 0, true);
            if (setup) setup->Refresh(true);
        }
        ObserveProvider(true);
        break;
    case kDialogObserves2:
        ObserveProvider(true);
        break;
    case kPrintDialogConfirmed:
        if (!ReadOnly() && (DialogStatus() & kDialogStatusKind) == kDialogEditsSetup && setup) {
            // What stood before, for Edit > Undo.
            TempRef<CPropertyDict> dictionary(AcquirePrintDict(true));
            // Read now, before status 5 writes to the dictionary and resizes the pages; after that
            // the old values would be gone.
            setupBefore = std::make_unique<TPageSetupState>();
            setupBefore->Read(dictionary.Get(), Pages(), setupPage);
            // The paper as the dialog left it (a turned sheet turns a page that follows it).
            if (setup->FollowPaper()) setup->Refresh(true);
            const TPoint size = setup->FollowPaper() ? setup->PaperSize() : setup->PageSize();
            if (pendingSize) pendingSize->Release();
            pendingSize = PreflightPageSetupSize(Pages(), setupPage, size);
        }
        break;
    case kDialogClosedConfirmed:
        if (!ReadOnly() && setup) {
            TempRef<CPropertyDict> dictionary(AcquirePrintDict(true));
            // The order matters: the settings are stored, the pages resized and the printable
            // areas updated, and only then is the state read again to be compared with
            // `setupBefore`.
            setup->Store(dictionary.Get());
            if ((DialogStatus() & kDialogStatusKind) == kDialogEditsSetup)
                UpdatePageSetupSize(Pages(), setupPage, pendingSize);
            Pages()->UpdatePrintableAreas(this);
            // A page setup that changed something is one step Edit > Undo takes back.
            if (setupBefore) {
                TPageSetupState now;
                now.Read(dictionary.Get(), Pages(), setupPage);
                // An unchanged setup, or a page list without undo behavior, leaves no record.
                // Otherwise the old state moves into the record.
                if (setupBefore->ChangedBy(now) && Pages()->UndoBehavior()) {
                    auto* record = new CPagesUndoer(Pages(), kMsgPageSetup, kMsgPageSetup);
                    record->KeepPageSetup(dictionary.Get(), setupPage, std::move(*setupBefore));
                    Pages()->RecordUndo(record);
                }
            }
        }
        [[fallthrough]];
    case kDialogCancelled:
        ObserveProvider(false);
        setup.reset();
        pageSetup.reset();
        setupBefore.reset();
        if (pendingSize) pendingSize->Release();
        pendingSize = nullptr;
        break;
    default:
        break;
    }
    CMivoPrHdl::SetDialogStatus(status);
}

CPropertyDict* CLayoutPrintHandler::AcquirePrintDict(bool create) {
    if (setupPage) {
        // Editing a page's setup gives that page settings of its own: the flag is turned on before
        // PrintProps is read, even when `create` is false. If the page still has no dictionary,
        // the page list's serves instead.
        if (DialogStatus() >= kPrintDialogEditing && !(setupPage->PageFlags() & kPageOwnPrint)) {
            const TValue on(kTypeBoolean, 1u);
            setupPage->SetProperty(kPropOwnPrint, &on, nullptr);
        }
        CObject* own = setupPage->PrintProps();
        if (CObject::IsA(own, kCPropertyDictClassTag)) {
            // SetDialogStatus adopts the answer in a TempRef, so the page's dictionary needs a
            // reference added here.
            own->AddRef();
            return static_cast<CPropertyDict*>(own);
        }
    }
    CObject* live = CObject::TestZombie(Component());
    if (!live) return nullptr;
    return Pages()->AcquirePrintDict(SetupPropertiesKey(), create);
}

// ---- properties ----

void CLayoutPrintHandler::ValidateProperty(uint32_t tag, TValue* value, int32_t* result,
                                           const TValue* parameter, bool flag) {
    if (result && !parameter && tag == kPropLayoutPageSetup && setup) {
        if (value)
            value->AddToList(kTypeLayoutPageSetup, reinterpret_cast<uintptr_t>(setup.get()), true);
        *result = 0;
    }
    if (result && !parameter && tag == kPropCutmarks && setup && setup->FollowPaper()) {
        if (value) value->Set(kTypeBoolean, 0u);
        *result = kStatusCannotChangeNow;
    }
    // Tested with *result still 0, so an earlier refusal is not overwritten. The base runs
    // afterwards in any case and gets the adjusted value and result.
    if (result && *result == 0 && tag == kPropPaperFormat && !ReadOnly() && SetupPropertiesKey()) {
        if (value) value->Set(kTypeEnumeration, kPaperAutomatic);
        *result = kStatusCannotChangeNow;
    }
    CMivoPrHdl::ValidateProperty(tag, value, result, parameter, flag);
}

int32_t CLayoutPrintHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (!parameter) {
        if (tag == kPropSetupDialogTemplate) {
            if (out) out->AddToList(kTypeTag, kLayoutSetupDialog, true);
            return 0;
        }
        // The page-size view of a page setup window shows the state in use.
        if (tag == kPropLayoutPageSetup) {
            TLayoutPageSetup* active = ActiveSetup();
            if (!active) return kStatusRefused;
            if (out)
                out->AddToList(kTypeLayoutPageSetup, reinterpret_cast<uintptr_t>(active), true);
            return 0;
        }
        // The value is filled in although the status says it cannot change, so a caller can still
        // show the automatic format.
        if (tag == kPropPaperFormat && !ReadOnly() && SetupPropertiesKey()) {
            if (out) out->AddToList(kTypeEnumeration, kPaperAutomatic, true);
            return kStatusCannotChangeNow;
        }
        if (TLayoutPageSetup::IsSetupProperty(tag)) {
            if (TLayoutPageSetup* active = ActiveSetup()) return active->GetSetupProperty(tag, out);
        }
        // The base is asked first. If it fails or answers empty, a page size stands in: the edited
        // page's, else the layout's default.
        if (tag == kPropPortraitPaper) {
            TValue answer;
            const int32_t status = CMivoPrHdl::GetProperty(tag, &answer, parameter, flag);
            if (status >= 0 && !answer.IsEmpty()) {
                if (out) out->AddToList(&answer, false, true);
                return status;
            }
            PutPoint(out, setupPage ? setupPage->PageSize() : Pages()->DefaultPageSize());
            return 0;
        }
    }
    return CMivoPrHdl::GetProperty(tag, out, parameter, flag);
}

int32_t CLayoutPrintHandler::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (!parameter) {
        if (tag == kPropOwnPrint) {
            if (!setupPage || (DialogStatus() & kDialogStatusKind) != kDialogEditsSetup)
                return kStatusRefused;
            return setupPage->SetProperty(tag, value, nullptr);
        }
        if (TLayoutPageSetup::IsSetupProperty(tag)) {
            if (TLayoutPageSetup* active = ActiveSetup()) {
                const int32_t answer = active->SetSetupProperty(tag, value);
                if (answer == kStatusFlagChanged) Changed(0, true);
                return answer;
            }
        }
    }
    const int32_t answer = CMivoPrHdl::SetProperty(tag, value, parameter);
    // During a setup edit, what the base refuses is offered to the page list, whose answer then
    // counts.
    if (answer == kStatusRefused && !parameter &&
        (DialogStatus() & kDialogStatusKind) == kDialogEditsSetup)
        return Pages()->SetProperty(tag, value, nullptr);
    return answer;
}
