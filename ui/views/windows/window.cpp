#include "ui/views/windows/window.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/event_hooks.h"
#include "storage/documents/document.h"
#include "ui/views/windows/close_window_signal.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/update_group.h"
#include "ui/views/windows/window_desktop.h"
#include "ui/views/view_iterator.h"
#include "runtime/application/undo/undo_behavior.h"
#include "graphics/values/ink.h"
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

// The close query 0x7D07C: a modal window refuses it.
uintptr_t WindowCloseQueryHandler(CObject* self) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<CWindow*>(self)->CloseQuery()));
}

uintptr_t WindowChangedHandler(CObject* self, TMessage* message, CObject* sender,
                               uintptr_t notice) {
    return static_cast<uintptr_t>(static_cast<CWindow*>(self)->ChangedNotification(
        message, sender, static_cast<uint32_t>(notice)));
}

uintptr_t WindowOpenHandler(CObject* self) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<CWindow*>(self)->Open()));
}

uintptr_t WindowCloseHandler(CObject* self, TMessage* message, TValue* token, TValue* cancel) {
    const bool cancelled = cancel && !cancel->IsEmpty() && cancel->GetInt32() != 0;
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CWindow*>(self)->Close(message, token, cancelled)));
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
    RegisterMethod(&sClass, kMsgCloseQuery, &WindowCloseQueryHandler);
    RegisterMethod(&sClass, kMsgWindowOpen, &WindowOpenHandler);
    const int32_t changed = RegisterMessageMethod(&sClass, kMsgChanged, &WindowChangedHandler);
    AddParameter(&sClass, changed, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, changed, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    const int32_t close = RegisterMessageMethod(&sClass, kMsgDeleteObject, &WindowCloseHandler);
    AddParameter(&sClass, close, kElemDirectObject, kElementItself, kParamOptional,
                 sizeof(void*), 0);
    AddParameter(&sClass, close, kElemCloseCancel, kElementItself, kParamOptional,
                 sizeof(void*), 0);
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

namespace {

uint16_t ViewFlagsOfKind(int16_t kind, uint16_t viewFlags) {
    viewFlags |= kWindowViewFlags;
    if (kind == 111) viewFlags |= kWindowViewFlagKind111;
    return viewFlags;
}

} // namespace

CWindow::CWindow(const CObject* owner, int16_t kind_, const TRect* frame, uint32_t viewTag,
                 uint32_t layoutClass, const TResSpec* layoutSpec, CScript* script,
                 CObject* targetObject, uint32_t targetElement, uint32_t targetSetup,
                 uint16_t flags, const CStr* text, const TResSpec*, uint16_t panelFlags,
                 uint16_t viewFlags, uint32_t implClass)
    : CPanel(owner, frame, viewTag, layoutClass, layoutSpec, script, targetObject, targetElement,
             targetSetup, panelFlags, ViewFlagsOfKind(kind_, viewFlags)),
      kind(static_cast<int8_t>(kind_)) {
    MakeImplementation(implClass == 0 || implClass == kWindowImplPopup
                           ? ImplementationIdForKind(kind)
                           : implClass);
    Init(flags, text);
}

CWindow::CWindow(const CObject* owner, HWND, int16_t kind_, uint32_t layoutClass,
                 const TResSpec* layoutSpec, CObject* targetObject, uint32_t targetElement,
                 uint32_t targetSetup, uint16_t flags, uint16_t panelFlags, uint16_t viewFlags)
    : CPanel(owner, nullptr, 0, layoutClass, layoutSpec, nullptr, targetObject, targetElement,
             targetSetup, panelFlags, ViewFlagsOfKind(kind_, viewFlags)),
      kind(static_cast<int8_t>(kind_)) {
    MakeImplementation(kWindowImplPopup);
    Init(flags, nullptr);
}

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
    DropTitleTemplate();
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
    persListIndex = 0;
    persFlags = 0;
    hiliteState = 4;
    // A window placed into a chain already (by its maker) keeps its next actor.
    if (!NextActor()) {
        if (CDocument* document = WindowDocument(this))
            SetNextActor(document);
        else if (gDesktop && gDesktop != this && gDesktop->IsA(kCViewClassTag))
            SetNextActor(static_cast<CView*>(gDesktop));
    }
    if ((flags & kWindowFlagOwnContextTarget) && !contextTarget) {
        TempRef<CContextTarget> own(new CContextTarget(this, this));
        SetContextTarget(own.Get());
    }
    windowFlags = flags;
    const CStr* given = text ? text : title;
    if (kind > 0) {
        if ((flags & kWindowFlagTitleFollowsTarget) && given) {
            TempRef<CStr> resolved(CStr::Create(*given));
            CObject* target = panelTarget.target.object;
            if (resolved->ProcessParams(nullptr, target, panelTarget.target.token, 0) && target) {
                DropTitleTemplate();
                titleTemplate = CStr::Create(*given);
                titleTarget = target;
                target->AddObserver(this);
            }
            if (impl) impl->InitWindow(this, flags, resolved.Get());
        } else if (impl) {
            impl->InitWindow(this, flags, given);
        }
    }
    if (flags & kWindowFlagOwnUndo) {
        TempRef<CUndoBehavior> undo(new CUndoBehavior(this));
        undo->AddTo(this);
    }
}

void CWindow::DropTitleTemplate() {
    if (titleTarget) titleTarget->RemoveObserver(this);
    titleTarget = nullptr;
    if (titleTemplate) titleTemplate->Release();
    titleTemplate = nullptr;
}

void CWindow::AutoUpdateTitle() {
    if (!titleTemplate) return;
    TempRef<CStr> resolved(CStr::Create(*titleTemplate));
    resolved->ProcessParams(nullptr, panelTarget.target.object, panelTarget.target.token, 0);
    if (impl) impl->SetTitle(*resolved.Get());
    else SetTitleText(*resolved.Get());
    if (gWindowDesktop) gWindowDesktop->TitleChanged(this);
}

int32_t CWindow::ChangedNotification(TMessage*, CObject* object, uint32_t change) {
    if (titleTemplate && object && object == titleTarget &&
        object == panelTarget.target.object && change != kNoticeDeleted)
        AutoUpdateTitle();
    if (object && object == titleTarget && change == kNoticeDeleted) DropTitleTemplate();
    return kStatusPassToBase;
}

int32_t CWindow::Modality() {
    if (!modal && !IsModalKind(kind)) return 0;
    return CanEdit() ? 3 : 1;
}

bool CWindow::CanEdit() {
    bool found = false;
    TViewHierIter views(this, kHierIterAllLevels, 0);
    CView* view = nullptr;
    while (!found && views.PlusPlus(&view))
        found = view != this && view->IsA(kCEditTextClassTag);
    return found;
}

RInk CWindow::BackgroundInk() {
    switch (kind) {
    case 70:
    case 80:
    case 81:
    case 82:
        return kWhiteInk;
    default:
        return kInkBtnFace;
    }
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
    DropTitleTemplate();
    if (impl)
        impl->SetTitle(text);
    else
        SetTitleText(text);
    if (gWindowDesktop) gWindowDesktop->TitleChanged(this);
}

void CWindow::SetTitleText(const CStr& text) {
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

// ---- What the kind decides ----

namespace {

constexpr int8_t kLastCentredKind = 60;
constexpr int8_t kLastStaggerWithoutSizeKind = 90;
constexpr int8_t kCentredHighKind = 10;

} // namespace

IWindowDesktop* gWindowDesktop = nullptr;

int32_t CWindow::AvailableArea(TRect* out) {
    *out = TRect();
    if (CView* super = SuperView()) {
        const TRect bounds = super->Bounds();
        out->right = bounds.right - bounds.left;
        out->bottom = bounds.bottom - bounds.top;
    } else if (gWindowDesktop) {
        gWindowDesktop->GetScreenBounds(out, 0, 1);
    }
    return 0;
}

bool CWindow::DefaultPos(const TPoint* size, TPoint* out, int32_t* area) {
    if (area) *area = 0;
    if (kind <= kLastCentredKind) {
        if (!size) return false;
        TRect r;
        const int32_t answer = AvailableArea(&r);
        if (area) *area = answer;
        const int32_t down = kind == kCentredHighKind ? 5 : 3;
        out->x = r.left + (r.right - size->x - r.left) / 2;
        out->y = r.top + (r.bottom - size->y - r.top) / down;
        return true;
    }
    if (!size && kind > kLastStaggerWithoutSizeKind) return false;
    if (!gWindowDesktop) {
        *out = TPoint();
        return true;
    }
    out->x = gWindowDesktop->FindHStaggerPos(0, 0, size ? size->y : 0, 0, this);
    out->y = gWindowDesktop->FindVStaggerPos(0, 0, size ? size->x : 0, 0, this);
    return true;
}

int32_t CWindow::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropWindowAbove30:
            out->AddToList(kTypeBoolean, uintptr_t{kind > 30 ? 1u : 0u}, true);
            return 0;
        case kPropWindowIsDocument:
            out->AddToList(kTypeBoolean, uintptr_t{IsDocumentKind(kind) ? 1u : 0u}, true);
            return 0;
        case kPropWindowIsModal:
            out->AddToList(kTypeBoolean, uintptr_t{kind < 51 ? 1u : 0u}, true);
            return 0;
        case kPropWindowUnsupported:
            throw new CNotSupportedException;
        default:
            break;
        }
    }
    return CPanel::GetProperty(tag, out, parameter, flag);
}

int32_t CWindow::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter && tag == kPropWindowUnsupported) throw new CNotSupportedException;
    if (!parameter && (tag == kPropWindowAbove30 || tag == kPropWindowIsDocument ||
                       tag == kPropWindowIsModal))
        return kStatusRefused; // answered by the kind, never set
    return CPanel::SetProperty(tag, value, parameter);
}

// ---- Opening and closing by message ----

int32_t CWindow::Open() {
    if (gDesktopHooks && (gDesktopHooks->Modality() & 0xFFFF) != 0 && !InFront())
        return kStatusBehindModal;
    DispatchSetVisible(true);
    Select();
    return 0;
}

int32_t CWindow::Close(TMessage* message, const TValue* token, bool cancel) {
    if (token && !(TToken::IsToken(token) && static_cast<const TToken*>(token)->Object() == this))
        return kStatusNotMyToken;
    if (message && message->IsQuery()) return 0;
    if (CDocument* document = WindowDocument(this))
        if (document->CloseWindow(this, message)) return 0;
    AddRef(); // the window lives through its own closing
    TempRef<CWindow> hold(this);
    if (cancel) {
        Cancel(1);
        CloseWindow(1);
        return 0;
    }
    Perform(0); // a failure leaves the window open and passes on
    CloseWindow(0);
    return 0;
}

void CWindow::RequestClose(bool cancel) {
    TMessage request(kMsgDeleteObject, nullptr);
    if (cancel) {
        TValue byte(kTypeCloseCancel, 1);
        request.SetElement(kElemCloseCancel, &byte, true);
    }
    Message(&request);
}
