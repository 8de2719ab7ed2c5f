/*
 * Ties a page-setup window to the print job whose properties its controls read and write. Showing
 * the window finds a print handler through the panel's target and makes a job for it; hiding the
 * window or confirming ends that use. In between, reads and writes pass through the job and the
 * print handler, and print defaults that both refuse wait in pendingDefaults until confirmation. A
 * set printHandler marks the window as in use, while job can be null even then, when no driver is
 * installed. As a member of the window's aggregate, the object counts and looks up interfaces
 * through the outer object.
 */
#include "print/win/win_page_setup_handler.h"

#include "components/commands/command.h"
#include "components/commands/command_target.h"
#include "core/collections/default_value.h"
#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/status_results.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "print/driver/print_driver.h"
#include "print/handlers/print_handler.h"
#include "print/job/print_job.h"
#include "print/win/win_print_job.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

TClass CWinPageSetupHandler::sClass(kCWinPageSetupHandlerClassTag, kCObjectClassTag, 0,
                                    &CWinPageSetupHandler::RegisterClass);

namespace {

// The type of the window's owner parameter and of the window parameter.
constexpr uint32_t kTypeOwnerParameter = 0x3C052;
constexpr uint32_t kTypeWindowParameter = 0x6A852;
// Commands that observe the handler are performed for it with the item that says confirmed.
constexpr int16_t kItemConfirmed = -32768;
// The dialog states the print handler is told.
constexpr int kDialogShown = 1;
constexpr int kDialogHidden = 3;
constexpr int kDialogConfirming = 4;
constexpr int kDialogConfirmed = 5;
constexpr uint16_t kPhaseBeforeDialog = 1;

CObject* MakeHandler(uintptr_t first, uintptr_t second) {
    return new CWinPageSetupHandler(reinterpret_cast<CObject*>(first),
                                    reinterpret_cast<CObject*>(second));
}

uintptr_t ApplyHandler(CObject* self, TMessage* message) {
    // The status goes through uint32_t so that a negative one is not sign-extended in a 64-bit
    // uintptr_t: 0x80041018 stays 0x0000000080041018.
    return static_cast<uint32_t>(static_cast<CWinPageSetupHandler*>(self)->ApplyPageSetup(message));
}

uintptr_t AdvancedHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(
        static_cast<CWinPageSetupHandler*>(self)->DoAdvancedProps(message));
}

} // namespace

void CWinPageSetupHandler::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgDialogOK, &ApplyHandler);
    RegisterMessageMethod(&sClass, kMsgAdvancedProps, &AdvancedHandler);
    // Without a constructor list the two message methods are still registered; only the maker and
    // its parameters are left out.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCWinPageSetupHandlerClassTag, &MakeHandler);
    gConstructorList->AddParameter(maker, kParamPageSetupFirst, kTypeOwnerParameter, 2, 4, 0);
    gConstructorList->AddParameter(maker, kParamPageSetupSecond, kTypeWindowParameter, 0, 4, 0);
}

// The checks that can throw come before AddMember and RegisterObject, so a failed construction
// leaves no entry in the aggregate or the application.
CWinPageSetupHandler::CWinPageSetupHandler(CObject* first, CObject* second) : CObject(first) {
    if (CObject::IsA(second, kCWindowClassTag))
        window = second;
    else if (CObject::IsA(first, kCWindowClassTag))
        window = first;
    else
        ThrowError(kStatusMissing);
    TempRef<Sorvex::IAggregate> aggregate;
    aggregate.Attach(static_cast<Sorvex::IAggregate*>(
        static_cast<CView*>(window)->AcquireAggregation(Sorvex::IID_IAggregate)));
    if (!aggregate) ThrowMissingInterface(Sorvex::IID_IAggregate, "CWinPageSetupHandler");
    aggregate->AddMember(&aggregatee);
    // The pointer outlives the counted reference of TempRef. By the usual rule of aggregation a
    // member does not count its outer object, since that would keep both alive in a ring.
    outer = aggregate.Get();
    if (gApplication) gApplication->RegisterObject(kPageSetupHandlerKey, this);
}

CWinPageSetupHandler::~CWinPageSetupHandler() {
    if (gApplication) gApplication->UnRegisterObject(kPageSetupHandlerKey);
    // EndUse clears printHandler before it releases, so this releases only a handler that is still
    // in use, not one already let go.
    if (printHandler) printHandler->Release();
}

IVLUnknown* CWinPageSetupHandler::AcquireInterface(const TGUID& iid) {
    if (outer) return outer->AcquireInterface(iid);
    return InnerAcquireInterface(iid, nullptr);
}

int32_t CWinPageSetupHandler::AddRef() {
    return outer ? outer->AddRef() : CObject::AddRef();
}

int32_t CWinPageSetupHandler::Release() {
    return outer ? outer->Release() : CObject::Release();
}

// ownCount is false for the notification interface, whose AddRef runs through the handler to the
// outer object, and true for whatever CObject answers.
IVLUnknown* CWinPageSetupHandler::InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (ownCount) *ownCount = false;
    if (iid == Sorvex::IID_IViewNotification) {
        notification.AddRef();
        return &notification;
    }
    if (ownCount) *ownCount = true;
    return CObject::AcquireInterface(iid);
}

void CWinPageSetupHandler::ViewShown(bool shown) {
    if (!shown) {
        if (!printHandler) return;
        printHandler->SetDialogStatus(kDialogHidden);
        EndUse();
        return;
    }
    // A second showing while a print handler is held keeps the job and the pending defaults as
    // they are.
    if (printHandler || !window) return;
    CPrintDriver* driver = CPrintDriver::Installed();
    auto* panel = static_cast<CPanel*>(window);
    TTarget target;
    panel->GetPanelTarget(&target);
    CPrintHandler* found = nullptr;
    // The target is a print handler itself or answers one as a property. Either way found ends up
    // with one counted reference, which printHandler takes over and EndUse gives back.
    if (CObject::IsA(target.object, kCPrintHandlerClassTag)) {
        found = static_cast<CPrintHandler*>(target.object);
        found->AddRef();
    } else if (target.object) {
        TValue answer;
        if (target.object->GetProperty(kCPrintHandlerClassTag, &answer, nullptr, false) >= 0)
            found = static_cast<CPrintHandler*>(answer.AcquireObject(kCPrintHandlerClassTag));
    }
    if (!found) return;
    printHandler = found;
    // Without a driver the print handler stays held but there is no job, which is why the property
    // methods test job separately.
    if (!driver) return;
    panel->AddDelayedCommand(this);
    TempRef<TMessage> message;
    message.Attach(new TMessage(0, this));
    CPrintJob* made = driver->CreateJob(printHandler, message.Get());
    // The job is set before BeginUse, so a property call arriving during it already reaches the
    // job; a throw clears the pointer together with the reference behind it.
    job = made;
    try {
        printHandler->BeginUse(0, made, this, false, 0);
    } catch (...) {
        made->Release();
        job = nullptr;
        throw;
    }
    made->Release(); // the print handler holds the job
    job->Initialize(kPhaseBeforeDialog);
    job->HandleSetup(kPhaseBeforeDialog);
    job->SortLoops(kPhaseBeforeDialog);
    printHandler->SetDialogStatus(kDialogShown);
}

void CWinPageSetupHandler::EndUse() {
    job = nullptr;
    // Both members are cleared before the call, so a nested ViewShown(false) finds no print
    // handler and returns. The local pointer keeps the reference until it is released on the
    // normal and the throwing path alike.
    CPrintHandler* held = printHandler;
    printHandler = nullptr;
    try {
        held->EndUse(0);
    } catch (...) {
        held->Release();
        throw;
    }
    held->Release();
}

// The job answers first and a pending default only where the job refuses; a question with a
// parameter is not looked up among the pending ones. ValidateProperty comes last because it gets
// the status and may change it.
int32_t CWinPageSetupHandler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          bool flag) {
    if (!printHandler) return kStatusRefused;
    int32_t status;
    if (parameter) {
        status = job ? job->GetProperty(tag, out, parameter, false) : kStatusRefused;
    } else {
        if (tag == kPropPageSetupNoValue) return 0;
        status = job ? job->GetProperty(tag, out, nullptr, flag) : kStatusRefused;
        if (status == kStatusRefused) {
            TempRef<TValue> pending(pendingDefaults.LookupElement(tag));
            if (pending) {
                if (out) *out = *pending.Get();
                status = 0;
            }
        }
    }
    printHandler->ValidateProperty(tag, out, &status, parameter, flag);
    return status;
}

// The print handler is asked first, and a failure other than kStatusRefused ends the call there.
// Otherwise the job gets the value too and the two answers are merged.
int32_t CWinPageSetupHandler::SetProperty(uint32_t tag, const TValue* value,
                                          const TValue* parameter) {
    if (!printHandler) return CObject::SetProperty(tag, value, parameter);
    int32_t status = printHandler->SetProperty(tag, value, parameter);
    if (status < 0 && status != kStatusRefused) return status;
    if (parameter) {
        status = OrResult(status, job ? job->SetProperty(tag, value, parameter) : kStatusRefused);
        if (status > 0) Changed(0, false);
    } else {
        status = OrResult(status, job ? job->SetProperty(tag, value, nullptr) : kStatusRefused);
        if (status == kStatusRefused) {
            // A tag refused by both is kept only if it is a known print default. The caller then
            // gets kStatusPendingDefault, and a later GetProperty finds the value in
            // pendingDefaults because the job refuses it again.
            if (!gPrintDefaults.FindDefault(tag))
                return CObject::SetProperty(tag, value, parameter);
            pendingDefaults.SetElement(tag, const_cast<TValue*>(value), true);
            Changed(0, false);
            status = kStatusPendingDefault;
        } else if (status > 0) {
            Changed(0, false);
        }
    }
    if (status != kStatusRefused) return status;
    return CObject::SetProperty(tag, value, parameter);
}

// Observers are told first, even when no print handler is held. EndUse has to stay last, since it
// clears the job and the print handler that the saving needs.
int32_t CWinPageSetupHandler::ApplyPageSetup(TMessage*) {
    if (HasObservers()) {
        TempRef<TMessage> ok;
        TObserverIterator observers(this);
        CObject* observer = nullptr;
        while (observers.PlusPlus(&observer)) {
            if (observer->IsA(kCCommandClassTag)) {
                static_cast<CCommand*>(observer)->Perform(this, nullptr, kItemConfirmed, 0);
            } else if (CObject::TestZombie(observer)) {
                // The message is made for the first observer that needs it and shared by the later
                // ones.
                if (!ok) ok.Attach(new TMessage(kMsgDialogOK, this));
                observer->Message(ok.Get());
            }
        }
    }
    if (!printHandler) return 0;
    printHandler->SetDialogStatus(kDialogConfirming);
    if (job) job->SavePageSetup();
    const int32_t count = pendingDefaults.ElementCount();
    for (int32_t i = 1; i <= count; ++i) { // in record order
        uint32_t key = 0;
        TempRef<TValue> value(pendingDefaults.NthElement(i, &key));
        if (value) printHandler->SetProperty(key, value.Get(), nullptr);
    }
    printHandler->SetDialogStatus(kDialogConfirmed);
    EndUse();
    return 0;
}

int32_t CWinPageSetupHandler::DoAdvancedProps(TMessage* message) {
    // A query only asks whether the command is available, so it is answered without opening the
    // dialog.
    if (message && message->IsQuery()) return 0;
    const HWND native = window ? static_cast<CWindow*>(window)->WinWindow() : nullptr;
    if (CObject::IsA(job, kCWinPrintJobClassTag))
        static_cast<CWinPrintJob*>(job)->HandleAdvancedProps(reinterpret_cast<uintptr_t>(native),
                                                             true);
    Changed(0, false);
    return 0;
}
