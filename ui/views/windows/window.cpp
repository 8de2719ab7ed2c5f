/*
 * Implements windows as panels that hand their host work to an IWindowImpl chosen by kind. A
 * constructor makes the implementation, and Init, run by the constructor or the template maker,
 * links the next actor, context target and title. Messages registered in RegisterClass go through
 * small handlers to methods such as Open, Close and SelectMsg. Close first asks the owner and the
 * document, then ends in CloseWindow, whose RunClosing takes the window apart on the main thread
 * in a fixed order. ShowModal waits on a CCloseWindowSignal that this teardown fires.
 */
#include "ui/views/windows/window.h"

#include "components/commands/action_command.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/constructor_service.h"
#include "graphics/focus/window_access.h"
#include "graphics/values/ink.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/signal.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/hooks/event_hooks.h"
#include "storage/documents/document.h"
#include "text/styles/ui_text_styles.h"
#include "ui/views/controls/controls.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view_iterator.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/close_window_signal.h"
#include "ui/views/windows/update_group.h"
#include "ui/views/windows/window_desktop.h"
#include "ui/views/windows/window_owner.h"
#include "ui/views/windows/window_selection.h"

TClass CWindow::sClass(kCWindowClassTag, kCPanelClassTag, 0, &CWindow::RegisterClass);

namespace {

// Null means that MakeTemplateWindow makes a plain CWindow and runs Init on it; with a maker
// installed, Init is left to that maker.
TTemplateWindowMaker sWindowMaker = nullptr;

CObject* MakeTemplateWindow(uintptr_t messageArgument) {
    auto* message = reinterpret_cast<TMessage*>(messageArgument);
    // The platform side is chosen by the kind when the window is made, so the template's kind
    // is read first: a document window or a floating palette gets its own implementation.
    const auto kind = static_cast<int8_t>(TemplateElement(message, kElemWindowKind, 0));
    TempRef<CWindow> window(sWindowMaker ? sWindowMaker(message) : new CWindow(nullptr, kind));
    if (!window) ThrowError(kStatusRefused);
    // Must come before Init, which uses the title taken here when it is given no text of its own.
    window->TakeTemplateValues(message);
    // A window of its own platform side (a modeless one) is set up as the kind the template
    // gives it: its native window and its own target for the selections of its views.
    if (!sWindowMaker) window->Init(kWindowFlagOwnContextTarget, nullptr);
    return window.Forget();
}

// Every close signal of the window fires.
void TellCloseSignals(CWindow* window) {
    for (CBehavior* b = window->FirstBehavior(); b;) {
        // The next behaviour is read first, so the walk does not depend on the current one staying
        // in the chain after its signal fires.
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

uintptr_t WindowSelectHandler(CObject* self, TMessage* message, TValue* token) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CWindow*>(self)->SelectMsg(message, token)));
}

uintptr_t WindowPreparePrintHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CWindow*>(self)->PreparePrint(message)));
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
    // Both select messages share one handler; SelectMsg tells them apart by the message tag.
    for (uint32_t select : {kMsgWindowSelect, kMsgWindowSelectView}) {
        const int32_t at = RegisterMessageMethod(&sClass, select, &WindowSelectHandler);
        AddParameter(&sClass, at, kElemDirectObject, kElementItself, kParamOptional, sizeof(void*),
                     0);
    }
    RegisterMessageMethod(&sClass, kMsgPreparePrint, &WindowPreparePrintHandler);
    const int32_t close = RegisterMessageMethod(&sClass, kMsgDeleteObject, &WindowCloseHandler);
    AddParameter(&sClass, close, kElemDirectObject, kElementItself, kParamOptional, sizeof(void*),
                 0);
    AddParameter(&sClass, close, kElemCloseCancel, kElementItself, kParamOptional, sizeof(void*),
                 0);
}

CWindow* CWindow::CreateFromTemplate(uint32_t templateId, CView* parent, CObject* owner,
                                     uint32_t value, TRecord* parameters) {
    // The window is the parent of the views its template makes after it; it enters its own
    // parent afterwards.
    TempRef<CView> made(CView::CreateFromTemplate(templateId, nullptr, owner, value, parameters));
    if (!made) return nullptr;
    // The throw leaves the made view to its TempRef, which releases it.
    if (!made->IsA(kCWindowClassTag))
        throw new CConversionException(made->Class() ? made->Class()->tag : 0, kCWindowClassTag);
    auto* window = static_cast<CWindow*>(made.Get());
    window->SetOwnerObject(owner);
    // A parent that cannot contain views is passed over without an error, and the window is then
    // answered with no enclosing view.
    if (parent && parent->CanContain()) parent->AddSubView(window, nullptr, 0);
    return static_cast<CWindow*>(made.Forget());
}

void CWindow::SetWindowData(CObject* object) {
    // Held before the old object is released, so setting the same object again cannot free it in
    // between.
    if (object) object->AddRef();
    CObject* old = data;
    data = object;
    if (old) old->Release();
}

const CStr& CWindow::Title() const {
    // A static empty string lets the method answer a reference even when the window has no title.
    static const CStr empty;
    return title ? *title : empty;
}

void CWindow::TakeTemplateValues(TMessage* message) {
    if (!message) return;
    const int32_t tag = TemplateElement(message, kElemTemplateViewTag, 0);
    if (tag != 0) SetTag(static_cast<uint32_t>(tag));
    // The present kind is the default, so a template without this element leaves the kind as it
    // is.
    SetKind(static_cast<int8_t>(TemplateElement(message, kElemWindowKind, Kind())));
    TakeTemplateFrame(this, message);
    if (TempRef<TValue> text{message->LookupElement(kElemTemplateTitle)}) {
        if (TempRef<CStr> s{text->AcquireStr()}) {
            // The window keeps a copy of its own, and a message without a title leaves the present
            // title alone.
            CStr* copy = CStr::Create(*s.Get());
            if (title) title->Release();
            title = copy;
        }
    }
}

// Makes the implementation but does not run Init: MakeTemplateWindow has to read the template's
// values in between.
CWindow::CWindow(const CObject* owner, int8_t kind_) : CPanel(owner), kind(kind_) {
    MakeImplementation(ImplementationIdForKind(kind));
}

// The last parameter merely selects this overload, which leaves impl null. The methods that go
// through impl test for that.
CWindow::CWindow(const CObject* owner, int8_t kind_, TOwnPlatformSide)
    : CPanel(owner), kind(kind_) {}

namespace {

// A free function, because the flags are needed as an argument of the base constructor, before the
// window's own members exist.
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
    // Both 0 and kWindowImplPopup mean that the kind decides: kind 85 with kWindowImplPopup still
    // gets the document implementation. Another id is taken as given.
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
    // This constructor asks for the popup implementation whatever the kind is, unlike the one
    // above.
    MakeImplementation(kWindowImplPopup);
    Init(flags, nullptr);
}

CWindow::~CWindow() {
    // Comes first, while the behaviours are still in the chain, so that a thread waiting for a
    // window that was never closed wakes up.
    TellCloseSignals(this);
    DropTitleTemplate();
    SetInfoDict(nullptr);
    SetModalParent(nullptr, false);
    SetOwner(nullptr);
    impl = nullptr; // the aggregate lets it go with the window
    SetContextTarget(nullptr);
    SetWindowData(nullptr);
    if (title) title->Release();
}

void CWindow::SetContextTarget(CContextTarget* target) {
    // The new target is held before the old one is released. Setting the present target again
    // therefore changes nothing, and the test below keeps it from being marked closed.
    if (target) target->AddRef();
    CContextTarget* old = contextTarget;
    contextTarget = target;
    if (!old) return;
    // The window's own target goes with the window: views that still wait for it make nothing
    // in it.
    if (old != target) old->MarkClosed();
    old->Release();
}

HWND CWindow::HostWindow() {
    // A window of the desktop's window behaviours keeps its handle there.
    if (IVLUnknown* unknown = AcquireInterface(IID_IWinWindowAccess)) {
        HWND window = static_cast<Sorvex::Win::IWinWindowAccess*>(unknown)->WinWindow();
        unknown->Release();
        if (window) return window;
    }
    return winWindow;
}

bool CWindow::Milieu(uint32_t* out) {
    // A context target answers before the window's own property. The fallback writes two values,
    // so the caller's array needs room for both; on false the array is left untouched.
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
    // Answers null for an unknown constructor, one that makes nothing and one that throws a
    // CException, which lets MakeImplementation go on to the popup in each case.
    if (!WindowImplKnown(constructorId)) return nullptr;
    try {
        // The window's outer unknown goes to the constructor so that the implementation becomes
        // part of the window's aggregate.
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
    // Kinds 80 to 90 are documents and 101 to 120 floating windows; the rest are popups. So 85
    // gives a document, 111 a floating window, and 95, which lies between the ranges, a popup.
    if (kind >= 80 && kind <= 90) return kWindowImplDocument;
    if (kind >= 101 && kind <= 120) return kWindowImplFloating;
    return kWindowImplPopup;
}

void CWindow::MakeImplementation(uint32_t constructorId) {
    // An implementation is made once; a later call with another id changes nothing.
    if (impl) return;
    // With neither the wanted constructor nor the popup's registered, the window goes on without a
    // platform side and impl stays null. The throw below is for constructors that are there but
    // make nothing.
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
        // The document comes first as next actor and the desktop second; the test against this
        // keeps the desktop window from following itself.
        if (CDocument* document = WindowDocument(this))
            SetNextActor(document);
        else if (gDesktop && gDesktop != this && gDesktop->IsA(kCViewClassTag))
            SetNextActor(static_cast<CView*>(gDesktop));
    }
    // A target that was set before Init stays. SetContextTarget takes a reference of its own, so
    // the TempRef may let go of the new one.
    if ((flags & kWindowFlagOwnContextTarget) && !contextTarget) {
        TempRef<CContextTarget> own(new CContextTarget(this, this));
        SetContextTarget(own.Get());
    }
    windowFlags = flags;
    // A text given by the caller goes before the title taken from the template.
    const CStr* given = text ? text : title;
    if (kind > 0) {
        if ((flags & kWindowFlagTitleFollowsTarget) && given) {
            TempRef<CStr> resolved(CStr::Create(*given));
            CObject* target = panelTarget.target.object;
            // The raw text is kept as a template only when ProcessParams reports success and there
            // is a target to observe. Otherwise the resolved text is a fixed title that no later
            // change touches.
            if (resolved->ProcessParams(nullptr, target, panelTarget.target.token, 0) && target) {
                DropTitleTemplate();
                titleTemplate = CStr::Create(*given);
                titleTarget = target;
                // From here on changes of the target reach ChangedNotification, and
                // DropTitleTemplate must end the observing before the window dies.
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
    // The observer is removed before the pointer is cleared, and both members end up null, so a
    // second call does nothing.
    if (titleTarget) titleTarget->RemoveObserver(this);
    titleTarget = nullptr;
    if (titleTemplate) titleTemplate->Release();
    titleTemplate = nullptr;
}

void CWindow::AutoUpdateTitle() {
    if (!titleTemplate) return;
    // Starts from the raw template each time, because a resolved title has no parameters left to
    // fill in.
    TempRef<CStr> resolved(CStr::Create(*titleTemplate));
    resolved->ProcessParams(nullptr, panelTarget.target.object, panelTarget.target.token, 0);
    if (impl)
        impl->SetTitle(*resolved.Get());
    else
        SetTitleText(*resolved.Get());
    if (gWindowDesktop) gWindowDesktop->TitleChanged(this);
}

int32_t CWindow::ChangedNotification(TMessage*, CObject* object, uint32_t change) {
    // The title is renewed only while the observed object is still the panel's target; after a
    // change of target, the old one's notices alter nothing.
    if (titleTemplate && object && object == titleTarget && object == panelTarget.target.object &&
        change != kNoticeDeleted)
        AutoUpdateTitle();
    // A deleted target ends the following, and the window keeps the last title it showed.
    if (object && object == titleTarget && change == kNoticeDeleted) DropTitleTemplate();
    return kStatusPassToBase;
}

THierachyInfo* CWindow::CollectHierachyInfo(uint16_t flag, THierachyInfo* info) {
    CWindow* self = this;
    info = THierachyInfo::Append(info, kHierachyRecordWindow, &self, sizeof self);
    return CPanel::CollectHierachyInfo(flag, info);
}

int32_t CWindow::Modality() {
    // The answer is 0 for a window that is not modal, 1 for a modal one and 3 for a modal one with
    // an edit text in it. Bit 0 alone thus tells modal from not modal, which is how
    // PopTemporarySelectionFor reads it.
    if (!modal && !IsModalKind(kind)) return 0;
    return CanEdit() ? 3 : 1;
}

bool CWindow::CanEdit() {
    bool found = false;
    // The walk goes through all levels and without the flag for skipping hidden views, and it
    // stops at the first edit text.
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

namespace {

// The interface with which the object of a temporary selection keeps it for a modal window.
// {8943470A-2CE4-11D9-A42F-000A95A27B30}
constexpr TGUID IID_IKeepsSelectionForModal = {
    0x8943470A, 0x2CE4, 0x11D9, {0xA4, 0x2F, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

class IKeepsSelectionForModal : public IVLUnknown {
public:
    // True leaves the temporary selection standing while the modal window shows; false lets it be
    // popped.
    virtual bool KeepsSelectionFor(CWindow* window) = 0;

protected:
    // Protected, so that nobody deletes an object through this interface; it is given up with
    // Release.
    ~IKeepsSelectionForModal() = default;
};

bool HasCloseSignal(CWindow* window) {
    for (CBehavior* b = window->FirstBehavior(); b; b = b->NextBehavior())
        if (b->IsA(kCCloseWindowSignalClassTag)) return true;
    return false;
}

// A modal window that does not wait on its own closing takes the place of the temporary
// selection, unless the selection's object keeps it for that window.
void PopTemporarySelectionFor(CWindow* window) {
    // ShowModal attaches its signal before it shows the window, so a window shown that way leaves
    // here and the temporary selection stays.
    if (!(window->Modality() & 1) || HasCloseSignal(window)) return;
    CSelection* temporary = gTempSelTargeteer.TemporarySelection(nullptr);
    if (!temporary) return;
    // A selection without an owner object has nobody to keep it and is popped.
    if (CObject* object = temporary->OwnerObject()) {
        TempRef<IKeepsSelectionForModal> keeps(static_cast<IKeepsSelectionForModal*>(
            object->AcquireInterface(IID_IKeepsSelectionForModal)));
        if (keeps && keeps->KeepsSelectionFor(window)) return;
    }
    TSynchMessages synch(false);
    temporary->Pop(0);
}

// The windows the desktop lists and counts: the user-interface windows and the palettes.
constexpr int8_t kFirstUIWindowKind = 51;
constexpr int8_t kLastListedWindowKind = 120;

} // namespace

void CWindow::SetVisible(bool visible) {
    // Done before the window shows, so the temporary selection is gone by the time the modal
    // window appears.
    if (visible) PopTemporarySelectionFor(this);
    // Only a window without an enclosing view needs a parent from its platform side.
    if (visible && impl && !SuperView()) impl->EnsureParent();
    CPanel::SetVisible(visible);
    // Stays true after the window is hidden again: RunClosing reads it to save the state of
    // windows that were shown at least once.
    if (visible) shown = true;
    if (gWindowDesktop && kind >= kFirstUIWindowKind && kind <= kLastListedWindowKind)
        gWindowDesktop->FixUIWindows(this, visible);
}

void CWindow::Hide(bool hide) {
    if (impl) impl->Hide(!hide);
}

void CWindow::Select() {
    if (impl) impl->Select();
}

void CWindow::SetTitle(const CStr& text) {
    // A title set directly ends the following of the target; otherwise the target's next change
    // would overwrite it.
    DropTitleTemplate();
    if (impl)
        impl->SetTitle(text);
    else
        SetTitleText(text);
    if (gWindowDesktop) gWindowDesktop->TitleChanged(this);
}

void CWindow::SetTitleText(const CStr& text) {
    // Copied before the old title is released, because the text may be that very title.
    CStr* copy = CStr::Create(text);
    if (title) title->Release();
    title = copy;
}

CStr* CWindow::GetTitle(CStr* into) {
    // Without an implementation the result depends on the argument: null gives a new string that
    // the caller must release, while a given string is filled and handed back with no reference
    // added.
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

void CWindow::InvalidateMousePos(bool on) {
    if (impl) impl->InvalidateMousePos(on);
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

const RStyle& GetControlTextStyle() {
    static RStyle sControlStyle;
    TStyleData* source = UITextStyle(kControlTextStyleIndex);
    // The style is assigned again only when the source record has become another one, so the
    // reference handed out follows a change of the text styles.
    if (sControlStyle.Record() != source) sControlStyle = source;
    return sControlStyle;
}

int32_t CWindow::AvailableArea(TRect* out) {
    *out = TRect();
    // Inside another view the area is that view's size moved to the origin: bounds from 10 to 310
    // give 0 to 300. Without an enclosing view it is the screen, and without a desktop either it
    // stays empty.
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
    // Kinds up to 60 are centred across and set a third of the free height down, or a fifth for
    // kind 10. In an area of 1000 by 900, a window of 400 by 300 gets x = 300 and y = 600 / 3 =
    // 200, and kind 10 gets y = 120. Centring needs the size, so without one the answer is false.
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
    // Kinds 61 to 90 can be staggered without a size; higher kinds need one.
    if (!size && kind > kLastStaggerWithoutSizeKind) return false;
    // Without a desktop there is nothing to stagger against: the origin is given and counts as a
    // valid answer.
    if (!gWindowDesktop) {
        *out = TPoint();
        return true;
    }
    out->x = gWindowDesktop->FindHStaggerPos(0, 0, size ? size->y : 0, 0, this);
    out->y = gWindowDesktop->FindVStaggerPos(0, 0, size ? size->x : 0, 0, this);
    return true;
}

int32_t CWindow::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The kind answers only a plain request; one that carries a parameter goes to the panel. Kind
    // 85, for example, is above 30 and not below 51, so it answers true to the first property and
    // false to kPropWindowIsModal.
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
    if (!parameter &&
        (tag == kPropWindowAbove30 || tag == kPropWindowIsDocument || tag == kPropWindowIsModal))
        return kStatusRefused; // answered by the kind, never set
    return CPanel::SetProperty(tag, value, parameter);
}

// ---- Opening and closing by message ----

int32_t CWindow::Open() {
    // Only the low 16 bits of the desktop's modality count. While they are set, a window that is
    // not in front is refused before anything of it is shown.
    if (gDesktopHooks && (gDesktopHooks->Modality() & 0xFFFF) != 0 && !InFront())
        return kStatusBehindModal;
    DispatchSetVisible(true);
    Select();
    return 0;
}

int32_t CWindow::Close(TMessage* message, const TValue* token, bool cancel) {
    // A missing token is accepted, and a token naming another object is refused before the owner
    // or the document hears of the close.
    if (token && !(TToken::IsToken(token) && static_cast<const TToken*>(token)->Object() == this))
        return kStatusNotMyToken;
    if (message && message->IsQuery()) return 0;
    // The owner and then the document may take the closing over. The answer is 0 in both cases, so
    // 0 does not mean that the window is already closed.
    if (owner && owner->CloseRequest(this, message)) return 0;
    if (CDocument* document = WindowDocument(this))
        if (document->CloseWindow(this, message)) return 0;
    AddRef(); // the window lives through its own closing
    TempRef<CWindow> hold(this);
    // A cancelled close skips Perform and its handler, and runs Cancel instead.
    if (cancel) {
        Cancel(1);
        CloseWindow(1);
        return 0;
    }
    try {
        TSynchMessages synch(false);
        // Removing the selections and Perform come before the teardown because they can throw; the
        // exception then goes on to the caller and CloseWindow is not reached.
        RemoveSelections(0x0008);
        Perform(0);
    } catch (...) {
        // The window stays open: it takes the selection again when none is left.
        if (contextTarget && !contextTarget->TopSelection()) DispatchAquireSel(1, nullptr);
        throw;
    }
    CloseWindow(0);
    return 0;
}

void CWindow::RequestClose(bool cancel) {
    // Goes by message and not by a direct call to Close, so that the behaviours in the chain see
    // it first: a CCloseWindowSignal notes the cancel byte this way.
    TMessage request(kMsgDeleteObject, nullptr);
    if (cancel) {
        TValue byte(kTypeCloseCancel, 1);
        request.SetElement(kElemCloseCancel, &byte, true);
    }
    Message(&request);
}

// ---- Selecting, printing, closing, the modal wait, modal parent and owner ----

namespace {

// The posting flags of the select message a window posts for itself.
constexpr uint16_t kPostSelectFlags = 17;
// The selection flag of a temporary selection that a window's closing pops.
constexpr uint16_t kSelInsideWindow = 0x2;
// The walk that skips hidden views.
constexpr uint16_t kWalkShownOnly = kHierIterSkipHidden;
// The modal wait has no time limit.
constexpr uint32_t kNoTimeLimit = 0xFFFFFFFF;

bool DesktopModalAndNotInFront(CWindow* window) {
    return gDesktopHooks && (gDesktopHooks->Modality() & 0xFFFF) != 0 && !window->InFront();
}

bool TokenNames(const TValue* token, CObject* object) {
    return TToken::IsToken(token) && static_cast<const TToken*>(token)->Object() == object;
}

// Whether the view lies inside the window (the window itself counts).
bool InsideWindow(CObject* object, CWindow* window) {
    // A null object or one that is not a view lies in no window and answers false.
    if (!CObject::IsA(object, kCViewClassTag)) return false;
    for (CView* v = static_cast<CView*>(object); v; v = v->SuperView())
        if (v == window) return true;
    return false;
}

// The combined answer of views to a message: the first one that is not negative wins.
int32_t OrResult(int32_t so, int32_t answer) {
    // A negative new answer keeps the old one. When each view asked by SelectMsg answers
    // negatively, its starting value kStatusNotHandled comes back.
    return so >= 0 ? so : answer;
}

} // namespace

// ---- Selecting ----

int32_t CWindow::SelectMsg(TMessage* message, const TValue* token) {
    if (DesktopModalAndNotInFront(this)) return kStatusBehindModal;
    const bool hasToken = token && !token->IsEmpty();
    // kMsgWindowSelect must name this window. The other select message may carry a token of a view
    // inside it, which is handled below.
    if (message && message->MessageTag() == kMsgWindowSelect && hasToken &&
        !TokenNames(token, this))
        return kStatusNotMyToken;
    AddRef(); // the window may close while its views answer
    TempRef<CWindow> hold(this);
    int32_t answer = 0;
    if (hasToken && !TokenNames(token, this)) {
        // A token of one of the window's views: they are asked first.
        if (message) message->SetFlag(kMsgFlagPassOn, false);
        answer = kStatusNotHandled;
        TViewHierIter views(this, kHierIterAllLevels, 0);
        CView* view = nullptr;
        while (answer < 0 && message && views.PlusPlus(&view))
            answer = OrResult(view->Message(message), answer);
        // When no view took the token, the window is not selected either.
        if (answer < 0) return answer;
    } else if (hasToken) {
        const TValue* part = static_cast<const TToken*>(token)->PartCode();
        if (part && !part->IsEmpty()) {
            // A part code names a view by its tag, so a value of another type is refused and the
            // window stays unselected.
            if (part->Type() != kTypeTag) return kStatusNoTargetToSet;
            const auto wanted = static_cast<uint32_t>(part->GetInt32());
            answer = kStatusNoTargetToSet;
            TViewHierIter views(this, kHierIterAllLevels, kWalkShownOnly);
            CView* view = nullptr;
            // Tested on each round, because a view that acquires the selection may bring the
            // window down, and the walk must not go on through it then.
            while (TestZombie(this) && views.PlusPlus(&view)) {
                if (view->Tag() != wanted) continue;
                // A view with the tag is enough for the answer 0, even if it declines the
                // selection. The walk then looks for another view with the same tag and ends at
                // the first that takes it.
                answer = 0;
                if (view->DispatchAquireSel(1, nullptr) > 0) break;
            }
        }
    }
    // Also reached when no shown view had the wanted tag: the window is selected and the answer
    // still tells that the part was missing.
    if (TestZombie(this)) Select();
    return answer;
}

void CWindow::PostSelect() {
    if (!gApplication || !gApplication->MsgDispatcher()) return;
    TempRef<TMessage> message(new TMessage(kMsgWindowSelect, this));
    // The token names the window itself, which SelectMsg demands for this message.
    TToken token(this, nullptr);
    message->SetElement(kElemDirectObject, &token, true);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), this, nullptr, kPostSelectFlags);
}

int32_t CWindow::PreparePrint(TMessage* message) {
    if (!contextTarget) return 0;
    {
        TSynchMessages synch(false);
        // Temporary selections go first, so that the top selection asked below is a lasting one.
        // The inner block ends the TSynchMessages before the message is sent on.
        contextTarget->PopTempSels(0);
    }
    CSelection* current = contextTarget->TopSelection();
    return current && message ? current->Message(message) : 0;
}

void CWindow::RemoveSelections(uint16_t mode) {
    if (contextTarget) {
        // Bit 0x0008 asks for removal. RunClosing passes 0x18, which is 0x10 and 0x08 together,
        // and so takes this branch like Close does.
        if (mode & 0x0008) {
            contextTarget->RemoveSelection(nullptr, mode);
            return;
        }
        // Without that bit the window's own selection is put on top in place of the others, and
        // one is made when the target has none for this window yet.
        if (CSelection* own = contextTarget->GetSelection(this)) {
            contextTarget->SetSelection(own, mode);
            return;
        }
        TempRef<CWindowSelection> own(new CWindowSelection(this, this, contextTarget));
        contextTarget->SetSelection(own.Get(), mode);
        return;
    }
    if (!gDesktopTargets) return;
    // A window without its own target may have left a selection in the target of the modeless
    // window. That one is popped only if it carries kSelInsideWindow and its owner lies in this
    // window, so selections of other windows stay.
    CObject* target = gDesktopTargets->ModelessTargetWindow();
    CObject* other = target ? gDesktopTargets->WindowContextTarget(target) : nullptr;
    if (!CObject::IsA(other, kCContextTargetClassTag)) return;
    CSelection* current = static_cast<CContextTarget*>(other)->TopSelection();
    if (current && (current->SelFlags() & kSelInsideWindow) &&
        InsideWindow(current->OwnerObject(), this))
        current->Pop(mode);
}

// ---- Closing ----

void CWindow::CloseWindow(int32_t how) {
    // The teardown runs on the main thread whichever thread asks for the closing.
    RunOnMainThread([this, how] { RunClosing(how); });
}

void CWindow::RunClosing(int32_t how) {
    ++closes;
    optionFlags |= kWindowClosing;
    AddRef(); // the window lives through its closing
    TempRef<CWindow> hold(this);
    // Declared after the hold and before the semaphore, so on leaving, the semaphore is let go
    // first, then the collected update ends, and the window's reference goes last.
    TUpdateGroup group(this, 0);
    if (owner) {
        Sorvex::IWindowOwner* told = owner;
        // The member is cleared before the call, so an owner that reaches the window again from
        // WindowClosed is not told twice, and its reference is released once, here.
        owner = nullptr;
        told->WindowClosed(this);
        told->Release();
    }
    if (impl) impl->WillClose(this);
    if (titleTarget) titleTarget->RemoveObserver(this);
    titleTarget = nullptr;
    TSemaphoreHolder semaphore(CreateSemaphore(), 0);
    // Paired with EndStateChange on both ways out, the normal one and the one through the handler.
    if (gWindowDesktop) gWindowDesktop->StartStateChange();
    try {
        RemoveSelections(0x18);
        // Hidden while its views, its target and its implementation still exist; all three go
        // further down.
        DispatchSetVisible(false);
        CDocument* document = WindowDocument(this);
        // The state is saved for a window that was shown at some time, unless it has a document
        // and no dictionary of its own. A document window with a dictionary is saved, and so is a
        // window without a document.
        if (shown && !(!infoDict && document)) SavePersistentState(infoDict);
        if (document) document->SetWindow(this, false, nullptr);
        if (CView* super = SuperView()) super->RemoveSubView(this, kRemoveForDisposal);
        if (gWindowDesktop) gWindowDesktop->RemoveWindow(this);
        SetInvalidated(true);
        // Closed before it is emptied: emptying can wait, and a view that asks meanwhile must
        // make nothing in the closing window.
        if (contextTarget) {
            contextTarget->MarkClosed();
            contextTarget->MakeEmpty();
        }
        SetContextTarget(nullptr);
        // The views go before DisposeWindow, so they can still reach the platform side while they
        // are removed.
        RemoveAllSubViews(true);
        // Emptying the window tells nothing above it, and a window straight on the desktop has
        // no window above to ask: the window itself has the cursor cache let go of its views.
        InvalidateMousePos(false);
        panelTarget.Dispose();
        if (impl) impl->DisposeWindow(this);
        // Every behaviour still on the window goes; a close signal wakes its waiter.
        while (CBehavior* b = FirstBehavior())
            b->Remove();
        (void)how;
    } catch (...) {
        if (gWindowDesktop) gWindowDesktop->EndStateChange();
        throw;
    }
    if (gWindowDesktop) gWindowDesktop->EndStateChange();
}

// ---- The modal wait ----

void CWindow::ShowModal() {
    // Takes over the caller's reference: it is released when showing fails as well as before the
    // wait, so the caller must not use the window afterwards without another reference.
    CCloseWindowSignal* signal = nullptr;
    try {
        // Attached before the window shows, so a close that comes during the showing is not
        // missed.
        signal = new CCloseWindowSignal(this); // the wait's reference; the chain has its own
        DispatchSetVisible(true);
    } catch (...) {
        if (signal) signal->Release();
        Release();
        throw;
    }
    Release(); // the caller's reference: the desktop holds the shown window
    TempRef<CCloseWindowSignal> held(signal);
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    // The wait has to dispatch events, which takes a UI thread. On another thread the window that
    // was just shown is closed again and the call throws; the window is reached through the signal
    // because the reference to it is already gone.
    if (!thread || !thread->IsA(kCUIThreadClassTag)) {
        if (CWindow* window = signal->Window()) window->CloseWindow(0);
        ThrowError(kStatusModalNeedsUIThread);
    }
    CSignal* waited = signal->Signal();
    // The wait holds the signal itself as well as the behaviour that owns it.
    waited->AddRef();
    TempRef<CSignal> keep(waited);
    // A return from the wait is not proof of the close, so the flag decides whether to wait again.
    while (!signal->Closed())
        static_cast<CUIThread*>(thread)->WaitAndDispatch(waited, kNoTimeLimit, false);
    // The caller sees a normal return for a close and an exception for a cancel.
    if (signal->Cancelled()) throw new CCancelException;
}

// ---- Modal parent and owner ----

void CWindow::SetModalParent(CWindow* parent, bool contextModal) {
    // A zombie hold keeps the pointer testable but does not keep the parent open. The new parent
    // is held before the old one is let go, which also covers setting the same parent again.
    if (parent) parent->ZombieHold();
    CWindow* old = modalParent;
    modalParent = parent;
    if (old) ZombieFree(old);
    contextModalAllowed = contextModal && parent;
}

CWindow* CWindow::AcquireModalParent() {
    // The parent may have died since it was set, so it is tested before a reference is added; the
    // caller releases the one it gets.
    if (!modalParent || !TestZombie(modalParent)) return nullptr;
    modalParent->AddRef();
    return modalParent;
}

bool CWindow::IsContextModalAllowed() const {
    return modalParent && TestZombie(modalParent) && contextModalAllowed;
}

void CWindow::SetOwner(IVLUnknown* object) {
    Sorvex::IWindowOwner* given = nullptr;
    if (object) {
        given =
            static_cast<Sorvex::IWindowOwner*>(object->AcquireInterface(Sorvex::IID_IWindowOwner));
        // Thrown before the present owner is touched, so an object without the interface leaves
        // that owner in place.
        if (!given) ThrowMissingInterface(Sorvex::IID_IWindowOwner);
    }
    Sorvex::IWindowOwner* old = owner;
    // AcquireInterface already gave a reference, so none is added here; RunClosing or the next
    // SetOwner releases it.
    owner = given;
    if (old) old->Release();
}

IVLUnknown* CWindow::AcquireOwner(const TGUID& iid) {
    return owner ? owner->AcquireInterface(iid) : nullptr;
}

namespace {

// The action commands read a window's own dictionary for the commands it allows while modal.
const struct TWindowInfoDictInstaller {
    // Sets the hook during static initialization; an object that is not a window, or null, gives
    // no dictionary.
    TWindowInfoDictInstaller() {
        gWindowInfoDict = [](CObject* window) -> Sorvex::IDictionary* {
            return CObject::IsA(window, kCWindowClassTag)
                       ? static_cast<CWindow*>(window)->AcquireInfoDict(false)
                       : nullptr;
        };
    }
} sWindowInfoDictInstaller;

} // namespace
