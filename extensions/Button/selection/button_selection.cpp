/*
 * Connects a selected button with the property, command and reference-picking machinery. Property
 * calls are tried on the selection first and reach the button only when the selection refuses
 * them. For picking, the factory makes a selection that holds a sink, and a click travels from the
 * tracker through PickReference to that sink. The tracker is a member of the selection and has no
 * count of its own, so whoever holds the tracker keeps the whole selection alive.
 */
#include "extensions/Button/selection/button_selection.h"

#include "calc/reference/reference_desc.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/memory.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/Button/module/button_module.h"
#include "extensions/Button/view/button_view.h"
#include "extensions/Button/view/button_window.h"
#include "runtime/application/actors/context_target.h"

TClass CButtonSelection::sClass(kCButtonSelectionClassTag, kCMivoSelClassTag, 1,
                                &CButtonSelection::RegisterClass);

namespace {

// Properties the selection answers with nothing.
constexpr uint32_t kPropBtSelQuiet[] = {0x8781A, 0x8784A, 0x8785A};

CObject* MakeStoredSelection(const RItem& item, TClassInstanceSize size) {
    return new CButtonSelection(item, size);
}

uintptr_t ChangedHandler(CObject* self, TMessage* message) {
    return uint32_t(static_cast<CButtonSelection*>(self)->ChangedNotification(message));
}

// The info-window command opens the button's window (available whenever a button is selected).
uintptr_t InfoHandler(CObject* self, TMessage* message) {
    auto* selection = static_cast<CButtonSelection*>(self);
    // Tested before the query bit, so a query without a button answers "not available", while one
    // with a button answers 0 and opens nothing.
    if (!selection->Button()) return uint32_t(kStatusBtNotAvailable);
    if (message && message->IsQuery()) return 0;
    return uint32_t(OpenButtonWindow(selection));
}

class XButtonReferenceTrackerFactory final
    : public Sorvex::XBase<Sorvex::TInterfaceList<RAVudoro::IReferenceTrackerFactory>> {
public:
    explicit XButtonReferenceTrackerFactory(CButtonContents* button) : button(button) {
        // The factory may outlive the caller's hold on the button, so it keeps a reference until
        // its destructor.
        button->AddRef();
    }
    ~XButtonReferenceTrackerFactory() override { button->Release(); }
    RAVudoro::IReferenceTracker* AcquireReferenceTracker(RAVudoro::IReferenceSink* sink) override {
        if (!sink) return nullptr;
        TempRef<CButtonSelection> picking(new CButtonSelection(button, 0, nullptr, sink));
        // AcquireInterface adds a reference for the caller, so the selection stays alive after the
        // temporary one is given up.
        return static_cast<RAVudoro::IReferenceTracker*>(
            picking->AcquireInterface(RAVudoro::IID_IReferenceTracker));
    }

private:
    CButtonContents* button; // counted
};

} // namespace

void CButtonSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 1, sizeof(CButtonSelection), &MakeStoredSelection);
    RegisterMessageMethod(&sClass, kMsgSelChanged, &ChangedHandler);
    // Registered with and without the query bit, because InfoHandler answers both forms.
    for (uint32_t query : {0u, kMsgQueryBit})
        RegisterMessageMethod(&sClass, kMsgSelOpenGetInfo | query, &InfoHandler);
}

CButtonSelection::CButtonSelection(CButtonContents* button, CContextTarget* target,
                                   int16_t containerNumber, CView* view)
    : CMivoSel(button, target, button, containerNumber, view) {}

CButtonSelection::CButtonSelection(CButtonContents* button, int16_t containerNumber, CView* view,
                                   RAVudoro::IReferenceSink* referenceSink)
    : CMivoSel(button, nullptr, button, containerNumber, view), sink(referenceSink) {
    // Only this constructor sets a sink, so a non-null sink marks a selection made for picking;
    // PickReference relies on that.
    if (sink) sink->AddRef();
}

CButtonSelection::CButtonSelection(const RItem& item, TClassInstanceSize size)
    : CMivoSel(item, size) {}

CButtonSelection::~CButtonSelection() {
    if (sink) sink->Release();
}

// Null when the component is missing or of another class; every user in this class has to allow
// for that.
CButtonContents* CButtonSelection::Button() const {
    CMivoComponent* component = Component();
    return CObject::IsA(component, kCButtonContentsClassTag)
               ? static_cast<CButtonContents*>(component)
               : nullptr;
}

IVLUnknown* CButtonSelection::AcquireInterface(const TGUID& iid) {
    if (iid == RAVudoro::IID_IReferenceTracker) {
        // The reference is counted on the selection, matching the tracker's Release, which passes
        // to the same count.
        AddRef();
        return &tracker;
    }
    return CMivoSel::AcquireInterface(iid);
}

int32_t CButtonSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    CButtonContents* button = Button();
    if (!parameter) {
        // These succeed with nothing written to the output, and neither the base nor the button is
        // asked.
        for (uint32_t quiet : kPropBtSelQuiet)
            if (tag == quiet) return 0;
        if (tag == kPropBtSelKinds) {
            if (out) out->AddToList(kTypeTag, uintptr_t(kCButtonContentsClassTag), true);
            return 0;
        }
        if (tag == kPropBtFillContainer && button && out) {
            // The selection's own container, not every container of the button.
            const bool connected =
                CContainers::ReadContFlag(button->Containers(), ContainerNumber(), kContConnected);
            out->AddToList(kTypeBoolean, uintptr_t(connected), true);
            return 0;
        }
    }
    const int32_t own = GetSelProperty(tag, out, parameter, flag);
    // Only a refusal goes on to the button; any other status, errors included, is final.
    if (own != kStatusRefused) return own;
    return button ? button->HandleGetProp(tag, out, parameter, flag) : own;
}

int32_t CButtonSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Permission comes first: a negative answer ends the call before anything has changed.
    const int32_t want = WantChange(tag, 0, nullptr);
    if (want < 0) return want;
    const int32_t own = SetSelProperty(tag, value, parameter);
    if (own != kStatusRefused) return own;
    CButtonContents* button = Button();
    if (!button) return own;
    if (tag == kPropBtFillContainer && value) {
        const int32_t changed = CContainers::SetContFlag(button->Containers(), ContainerNumber(),
                                                         kContConnected, value->payload != 0);
        // Only a result of 1 redraws the view. The rectangles are recalculated before the view is
        // invalidated, so that the redraw uses the new ones. Negative results go back to the
        // caller; 0 still reports the change as done.
        if (changed == 1)
            if (CView* view = FocusView()) {
                if (CObject::IsA(view, kCButtonViewClassTag))
                    static_cast<CButtonView*>(view)->RecalcButtons();
                view->InvalidateView(nullptr);
            }
        return changed < 0 ? changed : kStatusChangeDone;
    }
    return button->HandleSetProp(tag, value, parameter);
}

void CButtonSelection::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    CMivoSel::Notify(code, flags, kind, other);
    // Comes after the base has handled the notice, so the highlight is checked against the new
    // state.
    CheckHilite();
}

void CButtonSelection::GetSelectionToken(TValue* out) {
    if (!out) return;
    if (CButtonContents* button = Button())
        *out = TToken(button, nullptr);
    else
        *out = TValue();
}

int32_t CButtonSelection::ChangedNotification(TMessage* message) {
    return ForwardComponentNotice(message);
}

// The class is checked before the cast, and a view of a different button is turned down.
bool CButtonSelection::AcceptMouse(CView* view) const {
    return CObject::IsA(view, kCButtonViewClassTag) &&
           static_cast<CButtonView*>(view)->Button() == Button();
}

int32_t CButtonSelection::PickReference(CView* view) {
    CButtonContents* button = Button();
    if (!sink || !button || !AcceptMouse(view)) return 0;
    // The reference names the button's value.
    TReferenceDesc* desc = CButtonModule::NewButtonDescriptor(0);
    if (!desc) return 0;
    try {
        // The descriptor remains this method's own and is freed whether the call returns or
        // throws, so the sink must not keep the pointer. A thrown exception also skips the commit.
        sink->InsertReference(button, reinterpret_cast<uintptr_t>(desc), true);
    } catch (...) {
        Free(static_cast<void*>(desc));
        throw;
    }
    Free(static_cast<void*>(desc));
    sink->CommitReference();
    return 1;
}

// All three reference methods go to the owning selection, so the tracker and the selection behave
// as one counted object.
IVLUnknown* CButtonSelection::XReferenceTracker::AcquireInterface(const TGUID& iid) {
    return owner->AcquireInterface(iid);
}

int32_t CButtonSelection::XReferenceTracker::AddRef() {
    return owner->AddRef();
}

int32_t CButtonSelection::XReferenceTracker::Release() {
    return owner->Release();
}

int32_t CButtonSelection::XReferenceTracker::TrackMouse(CView* view, const TPoint&, uint8_t) {
    return owner->PickReference(view);
}

RAVudoro::IReferenceTrackerFactory* MakeButtonReferenceTrackerFactory(CButtonContents* button) {
    if (!button || (button->ComponentFlags() & kCompBtAggregated)) return nullptr;
    return new XButtonReferenceTrackerFactory(button);
}
