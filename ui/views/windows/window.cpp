#include "ui/views/windows/window.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/windows/close_window_signal.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/update_group.h"
#include "ui/views/view_template.h"

TClass CWindow::sClass(kCWindowClassTag, kCPanelClassTag, 0, &CWindow::RegisterClass);

namespace {

TTemplateWindowMaker sWindowMaker = nullptr;

CObject* MakeTemplateWindow(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    TempRef<CWindow> window(sWindowMaker ? sWindowMaker(message) : new CWindow);
    if (!window) ThrowError(kStatusRefused);
    window->TakeTemplateValues(message);
    return window.Forget();
}

// Every close signal of the window fires.
void TellCloseSignals(CWindow* window) {
    for (CBehavior* b = window->FirstBehavior(); b;) {
        CBehavior* next = b->NextBehavior();
        if (b->IsA(kCCloseWindowSignalClassTag))
            static_cast<CCloseWindowSignal*>(b)->WindowClosed();
        b = next;
    }
}

} // namespace

TTemplateWindowMaker SetTemplateWindowMaker(TTemplateWindowMaker maker) {
    TTemplateWindowMaker before = sWindowMaker;
    sWindowMaker = maker;
    return before;
}

void CWindow::RegisterClass() {
    const int32_t maker = RegisterMaker(kCWindowClassTag, &MakeTemplateWindow);
    gConstructorList->AddParameter(maker, kElemConstructMessage, kTypeMessagePtr, 0, 0, 0);
}

CWindow* CWindow::CreateFromTemplate(uint32_t templateId, CView* parent, CObject* owner,
                                     uint32_t value, TRecord* parameters) {
    // The window is the parent of the views its template makes after it; it enters its own
    // parent afterwards.
    TempRef<CView> made(CView::CreateFromTemplate(templateId, nullptr, owner, value, parameters));
    if (!made) return nullptr;
    if (!made->IsA(kCWindowClassTag))
        throw new CConversionException(made->Class() ? made->Class()->tag : 0, kCWindowClassTag);
    auto* window = static_cast<CWindow*>(made.Get());
    window->SetOwnerObject(owner);
    if (parent && parent->CanContain()) parent->AddSubView(window, nullptr, 0);
    return static_cast<CWindow*>(made.Forget());
}

void CWindow::SetWindowData(CObject* object) {
    if (object) object->AddRef();
    CObject* old = data;
    data = object;
    if (old) old->Release();
}

const CStr& CWindow::Title() const {
    static const CStr empty;
    return title ? *title : empty;
}

void CWindow::TakeTemplateValues(TMessage* message) {
    if (!message) return;
    const int32_t tag = TemplateElement(message, kElemTemplateViewTag, 0);
    if (tag != 0) SetTag(static_cast<uint32_t>(tag));
    SetKind(static_cast<int8_t>(TemplateElement(message, kElemWindowKind, Kind())));
    TakeTemplateFrame(this, message);
    if (TempRef<TValue> text{message->LookupElement(kElemTemplateTitle)}) {
        if (TempRef<CStr> s{text->AcquireStr()}) {
            CStr* copy = CStr::Create(*s.Get());
            if (title) title->Release();
            title = copy;
        }
    }
}

CWindow::CWindow(const CObject* owner, int8_t kind_) : CPanel(owner), kind(kind_) {
    MakeImplementation(ImplementationIdForKind(kind));
}

CWindow::CWindow(const CObject* owner, int8_t kind_, TOwnPlatformSide)
    : CPanel(owner), kind(kind_) {}

void CWindow::CloseWindow(int32_t) {
    ++closes;
    TellCloseSignals(this);
    AddRef(); // the superview's reference goes first
    TempRef<CWindow> hold(this);
    // What the closing changes is repainted once, when the sequence is over.
    TUpdateGroup group(this, 0);
    if (impl) impl->WillClose(this);
    if (CView* super = SuperView()) super->RemoveSubView(this, kRemoveForDisposal);
    if (impl) impl->DisposeWindow(this);
}

CWindow::~CWindow() {
    TellCloseSignals(this);
    impl = nullptr; // the aggregate lets it go with the window
    SetContextTarget(nullptr);
    SetWindowData(nullptr);
    if (title) title->Release();
}

void CWindow::SetContextTarget(CContextTarget* target) {
    if (target) target->AddRef();
    CContextTarget* old = contextTarget;
    contextTarget = target;
    if (old) old->Release();
}

bool CWindow::Milieu(uint32_t* out) {
    if (contextTarget) {
        contextTarget->TargetMilieu(out);
        return true;
    }
    if (milieuProperty == 0) return false;
    out[0] = milieuProperty;
    out[1] = 0;
    return true;
}

// ---- The platform side, chosen by kind ----

namespace {

bool WindowImplKnown(uint32_t constructorId) {
    TGenericFunction fn = nullptr;
    return gConstructorList && gConstructorList->FindConstructor(constructorId, &fn) > 0 && fn;
}

// The implementation the constructor makes, or null when it makes none or fails.
IWindowImpl* TryWindowImpl(CWindow* window, uint32_t constructorId) {
    if (!WindowImplKnown(constructorId)) return nullptr;
    try {
        TempRef<IVLUnknown> outer(window->AcquireAggregation(IID_IVLUnknown));
        TMessage message(constructorId, nullptr);
        TValue windowValue(kTypeImplWindow, reinterpret_cast<uintptr_t>(window));
        TValue outerValue(kTypeImplOuter, reinterpret_cast<uintptr_t>(outer.Get()));
        message.AddElement(kElemImplWindow, &windowValue, true);
        message.AddElement(kElemImplOuter, &outerValue, true);
        CObject* made = gConstructorList->Construct(&message);
        if (!made) return nullptr;
        auto* answer = static_cast<IWindowImpl*>(made->AcquireInterface(IID_IWindowImpl));
        // The window's aggregate keeps the implementation; the window holds it uncounted.
        if (answer) answer->Release();
        made->Release();
        return answer;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

} // namespace

uint32_t CWindow::ImplementationIdForKind(int8_t kind) {
    if (kind >= 80 && kind <= 90) return kWindowImplDocument;
    if (kind >= 101 && kind <= 120) return kWindowImplFloating;
    return kWindowImplPopup;
}

void CWindow::MakeImplementation(uint32_t constructorId) {
    if (impl) return;
    if (!WindowImplKnown(constructorId) && !WindowImplKnown(kWindowImplPopup)) return;
    impl = TryWindowImpl(this, constructorId);
    if (!impl && constructorId != kWindowImplPopup) impl = TryWindowImpl(this, kWindowImplPopup);
    if (impl) return;
    LeaveAggregation(); // the window is not made: nothing may hold it
    ThrowError(kStatusMissing);
}

void CWindow::Init(uint16_t flags, const CStr* text) {
    if (impl) impl->InitWindow(this, flags, text ? text : title);
}

void CWindow::SetVisible(bool visible) {
    if (visible && impl && !SuperView()) impl->EnsureParent();
    CPanel::SetVisible(visible);
}

void CWindow::Hide(bool hide) {
    if (impl) impl->Hide(!hide);
}

void CWindow::Select() {
    if (impl) impl->Select();
}

void CWindow::SetTitle(const CStr& text) {
    if (impl) {
        impl->SetTitle(text);
        return;
    }
    CStr* copy = CStr::Create(text);
    if (title) title->Release();
    title = copy;
}

CStr* CWindow::GetTitle(CStr* into) {
    if (impl) return impl->GetTitle(into);
    if (!into) return CStr::Create(Title());
    *into = Title();
    return into;
}

bool CWindow::InFront() {
    return impl && impl->InFront();
}

bool CWindow::IsAppTarget() {
    return impl && impl->IsAppTarget();
}

void CWindow::FlattenGeometry(bool restore, Sorvex::IMutableDictionary* info) {
    if (!impl) return;
    TWindowFlattenPB pb;
    pb.info = info;
    impl->FlattenGeometry(restore, &pb);
}
