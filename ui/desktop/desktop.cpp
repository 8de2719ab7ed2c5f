#include "ui/desktop/desktop.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/storage_item.h"
#include "host/input/cursor.h"
#include "host/messages/message_numbers.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/document.h"
#include "core/lists/object_list.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_desktop.h"
#include "ui/desktop/window_zorder.h"
#include "ui/scrolling/scroll_targeteer.h"

#include <atomic>
#include <utility>
#include <vector>

TClass CDesktop::sClass(kCDesktopClassTag, kCContainerClassTag, 0, &CDesktop::RegisterClass);

namespace {

constexpr int32_t kCursorSide = 32;
constexpr int32_t kCursorPlaneBytes = 128;

HCURSOR StandardCursor(uint16_t number) {
    return LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{number}));
}

// A cursor made from the 'CURS' resource: the XOR plane, the AND plane, then the hot spot's row
// and column; null when it is missing or unusable.
HCURSOR CursorFromResource(int16_t number, CDomain* domain) {
    RItem item(kResTypeCursor, number, domain);
    if (item.IsEmpty() || item.Size() < kCursorResourceSize) return nullptr;
    THandle h;
    item.Lock(&h, false);
    HCURSOR made = nullptr;
    if (h.handle) {
        const uint8_t* p = h.Lock();
        const uint8_t* at = p + 2 * kCursorPlaneBytes;
        const auto row = static_cast<int16_t>(at[0] | (at[1] << 8));
        const auto column = static_cast<int16_t>(at[2] | (at[3] << 8));
        made =
            CreateCursor(nullptr, column, row, kCursorSide, kCursorSide, p + kCursorPlaneBytes, p);
    }
    item.Unlock(&h, false);
    return made;
}

} // namespace

namespace {

// The sub-views from the front-most one, each with a reference the caller releases.
std::vector<CView*> SubViewsFrontFirst(CView* view) {
    std::vector<CView*> views;
    if (TViewIterator* it = view->SubViews(kSubViewsBackwards, nullptr)) {
        CView* v = nullptr;
        while (it->PlusPlus(&v)) {
            v->AddRef();
            views.push_back(v);
        }
        it->Release();
    }
    return views;
}

void ReleaseAll(const std::vector<CView*>& views) {
    for (CView* v : views)
        v->Release();
}

CDesktop* TheDesktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

// What the event loop asks of the desktop and its windows.
class XDesktopHooks final : public IDesktopHooks {
public:
    int32_t Modality() override {
        CDesktop* d = TheDesktop();
        return d ? d->Modality() : 0;
    }
    HWND FrontDialogWindow() override {
        CDesktop* d = TheDesktop();
        if (!d) return nullptr;
        // A modeless dialog standing beside the documents holds the keyboard while a document
        // window stays the front one: the window of the focus has the keys first.
        if (HWND focus = GetFocus())
            if (CWindow* keyed = d->WindowOfWinWindow(focus); keyed && keyed->TakesDialogKeys())
                return keyed->HostWindow();
        CWindow* front = d->FrontWindow();
        return front && front->TakesDialogKeys() ? front->WinWindow() : nullptr;
    }
    HWND ClientWindow() override {
        CDesktop* d = TheDesktop();
        return d ? d->ClientWindow() : nullptr;
    }
    CSelection* SelectionOfWindow(HWND window, bool* viewFound) override {
        CDesktop* d = TheDesktop();
        CWindow* w = d ? d->WindowOfWinWindow(window) : nullptr;
        *viewFound = w != nullptr;
        if (!w) return nullptr;
        if (CSelection* given = w->CurrentSelection()) return given;
        // Keys go to the top selection of the window's dispatch target, as the typed
        // characters do: a click into a text makes its selection that top.
        uint16_t flags = 0;
        CContextTarget* target = w->DispatchTargetObject(&flags);
        return target ? target->TopSelection() : nullptr;
    }
    bool TrackMouse(CObject* tracker, TEventData* event) override {
        if (!tracker || !tracker->IsA(kCMouseTrackerClassTag)) return false;
        auto* t = static_cast<CMouseTracker*>(tracker);
        return IsKeyboardMessage(event->message) ? t->KeyEvent(event) : t->MouseEvent(event);
    }
    void CloseAllWindows() override {
        if (CDesktop* d = TheDesktop()) d->CloseAllWindows();
    }
};

XDesktopHooks sDesktopHooks;

const struct TDesktopHooksInstaller {
    TDesktopHooksInstaller() { gDesktopHooks = &sDesktopHooks; }
} sDesktopHooksInstaller;

CWindow* AsWindow(CObject* object) {
    return CObject::IsA(object, kCWindowClassTag) ? static_cast<CWindow*>(object) : nullptr;
}

// What the windows tell and ask the desktop.
class XWindowDesktop final : public IWindowDesktop {
public:
    void FixUIWindows(CWindow* window, bool visible) override {
        if (CDesktop* d = TheDesktop()) d->FixUIWindows(window, visible);
    }
    void TitleChanged(CWindow* window) override {
        if (CDesktop* d = TheDesktop()) d->TitleChanged(window);
    }
    void StartStateChange() override {
        if (CDesktop* d = TheDesktop()) d->StartStateChange();
    }
    void EndStateChange() override {
        if (CDesktop* d = TheDesktop()) d->EndStateChange();
    }
    void RemoveWindow(CWindow* window) override {
        if (CDesktop* d = TheDesktop()) d->RemoveWindow(window);
    }
    void GetScreenBounds(TRect* out, int32_t screen, int32_t flags) override {
        CDesktop* d = TheDesktop();
        if (!d || !d->GetScreenBounds(out, screen, flags)) *out = TRect();
    }
    Fixed FindHStaggerPos(Fixed from, Fixed to, Fixed extent, int32_t flags,
                          CWindow* window) override {
        CDesktop* d = TheDesktop();
        return d ? d->FindHStaggerPos(from, to, extent, flags, window) : 0;
    }
    Fixed FindVStaggerPos(Fixed from, Fixed to, Fixed extent, int32_t flags,
                          CWindow* window) override {
        CDesktop* d = TheDesktop();
        return d ? d->FindVStaggerPos(from, to, extent, flags, window) : 0;
    }
};

XWindowDesktop sWindowDesktop;

const struct TWindowDesktopInstaller {
    TWindowDesktopInstaller() { gWindowDesktop = &sWindowDesktop; }
} sWindowDesktopInstaller;

// The windows that message delivery and the targets ask for.
class XDesktopTargets final : public IDesktopTargets {
public:
    CObject* FrontWindow() override { return Ask(&CDesktop::FrontWindow); }
    CObject* ModelessFrontWindow() override { return Ask(&CDesktop::ModelessFrontWindow); }
    CObject* ModelessTargetWindow() override { return Ask(&CDesktop::ModelessTargetWindow); }
    CObject* ModalWindow() override { return Ask(&CDesktop::ModalWindow); }
    CObject* FrontDocumentWindow() override { return Ask(&CDesktop::FrontDocumentWindow); }
    CObject* NextWindow(CObject* window, int32_t documentsOnly) override {
        CDesktop* d = TheDesktop();
        CWindow* w = AsWindow(window);
        return d && w ? d->NextWindow(w, documentsOnly) : nullptr;
    }
    CObject* WindowOf(CObject* actor) override {
        return CObject::IsA(actor, kCViewClassTag) ? static_cast<CView*>(actor)->GetWindow()
                                                   : nullptr;
    }
    bool IsDocumentWindow(CObject* window) override {
        CWindow* w = AsWindow(window);
        return w && w->IsDocumentWindow();
    }
    bool WindowMilieu(CObject* window, uint32_t* out) override {
        CWindow* w = AsWindow(window);
        return w && w->Milieu(out);
    }
    // What a selection that activates its window's target asks of the window.
    CObject* WindowContextTarget(CObject* window) override {
        CWindow* w = AsWindow(window);
        return w ? w->ContextTarget() : nullptr;
    }
    void WindowTargetChange(CObject* window, bool becomes) override {
        CWindow* w = AsWindow(window);
        if (CDocument* document = w ? w->Document() : nullptr)
            document->WndTargetChange(window, becomes);
    }
    void SetHighlightState(CObject* window, uint32_t state) override {
        if (CWindow* w = AsWindow(window)) w->HandleStateChange(static_cast<int32_t>(state));
    }
    int32_t WindowKind(CObject* window) override {
        CWindow* w = AsWindow(window);
        return w ? w->Kind() : 0;
    }
    CObject* ScrollTargeteer(int32_t axis) override {
        return axis == 0 ? &HorizontalScrollTargeteer() : &VerticalScrollTargeteer();
    }

private:
    // The desktop's answer, null without a desktop.
    static CObject* Ask(CWindow* (CDesktop::*which)()) {
        CDesktop* d = TheDesktop();
        return d ? (d->*which)() : nullptr;
    }
};

XDesktopTargets sDesktopTargets;

const struct TDesktopTargetsInstaller {
    TDesktopTargetsInstaller() { gDesktopTargets = &sDesktopTargets; }
} sDesktopTargetsInstaller;

// The desktop's windows from the front-most one, each with a reference the caller releases: the
// document windows inside the frame's client come first, then the desktop's own sub-views.
std::vector<CView*> WindowsFrontFirst(CDesktop* desktop) {
    std::vector<CView*> views;
    if (CView* client = desktop->ClientContainer()) views = SubViewsFrontFirst(client);
    for (CView* v : SubViewsFrontFirst(desktop))
        views.push_back(v);
    return views;
}

// The front-most shown window for which `wanted` holds, with a reference, or null.
template <class Wanted>
CWindow* AcquireFrontMost(CDesktop* desktop, Wanted wanted) {
    CWindow* found = nullptr;
    const std::vector<CView*> views = WindowsFrontFirst(desktop);
    for (CView* v : views) {
        CWindow* w = AsWindow(v);
        if (w && !w->IsHidden() && wanted(w)) {
            found = w;
            found->AddRef();
            break;
        }
    }
    ReleaseAll(views);
    return found;
}

CWindow* AcquireWindow(CObject* object) {
    CWindow* w = AsWindow(object);
    if (w) w->AddRef();
    return w;
}

// The desktop's own window order: the order of its sub-views.
class XDesktopWindowOrder final : public Sorvex::XBase<Sorvex::TInterfaceList<IWindowZOrder>> {
public:
    explicit XDesktopWindowOrder(CDesktop* desktop_) : desktop(desktop_) {}

    CWindow* FrontWindow() override {
        return AcquireFrontMost(desktop, [](CWindow*) { return true; });
    }
    CWindow* TargetWindow() override { return FrontWindow(); }
    CWindow* ModalWindow() override {
        return AcquireFrontMost(desktop, [](CWindow* w) { return w->IsModal(); });
    }
    CWindow* ModelessFrontWindow() override {
        return AcquireFrontMost(desktop, [](CWindow* w) { return !w->IsModal(); });
    }
    CWindow* FrontDocumentWindow() override {
        return AcquireFrontMost(desktop, [](CWindow* w) { return w->IsDocumentWindow(); });
    }
    CWindow* ModelessWindow() override { return ModelessFrontWindow(); }
    CWindow* TargetOfTarget() override {
        CContextTarget* target = gTargetWndTargeteer.ContextTarget();
        return AcquireWindow(target ? target->GetWindow() : nullptr);
    }
    uint16_t Modality() override {
        TempRef<CWindow> modal(ModalWindow());
        return modal ? static_cast<uint16_t>(modal->Modality()) : 0;
    }
    void MakeFrontDocuWindow(CWindow* window) override {
        if (!window || !window->IsDocumentWindow()) return;
        // A window on no screen has nothing to be brought in front of (and, on a desktop
        // without a client container, would pass the check below as a null holder).
        CView* holder = window->SuperView();
        if (!holder || (holder != desktop && holder != desktop->ClientContainer())) return;
        if (holder == desktop)
            desktop->MoveSubViewToFront(window);
        else if (holder->IsA(kCContainerClassTag))
            static_cast<CContainer*>(holder)->MoveSubViewToFront(window);
        window->Select();
    }
    void WindowOrderChanged(CWindow*) override {}
    bool InStateChange() override { return false; }

private:
    CDesktop* desktop; // not counted: the desktop holds the order
};

std::atomic<TDesktopPlatformPart> sPlatformPart{nullptr};
std::atomic<bool> sOwnOrderAllowed{true};

// The window order that the constructor list makes for the desktop (class 0x66842, the desktop
// the sender), with a reference; null when it makes none or the object has no order.
IWindowZOrder* ConstructedWindowOrder(CDesktop* desktop) {
    TGenericFunction fn = nullptr;
    if (!gConstructorList || gConstructorList->FindConstructor(kCDesktopClassTag, &fn) == 0 || !fn)
        return nullptr;
    TMessage message(kCDesktopClassTag, desktop);
    TempRef<CObject> made(gConstructorList->Construct(&message));
    return made ? static_cast<IWindowZOrder*>(made->AcquireInterface(IID_IWindowZOrder)) : nullptr;
}

} // namespace

IWindowZOrder* NewDesktopWindowOrder(CDesktop* desktop) {
    return new XDesktopWindowOrder(desktop);
}

TDesktopPlatformPart SetDesktopPlatformPart(TDesktopPlatformPart part) {
    return sPlatformPart.exchange(part);
}

bool CDesktop::AllowOwnWindowOrder(bool allowed) {
    return sOwnOrderAllowed.exchange(allowed);
}

void CDesktop::FindWindowZOrder() {
    ownOrder = NewDesktopWindowOrder(this);
    if (const TDesktopPlatformPart part = sPlatformPart.load()) part(this);
    zOrder = ConstructedWindowOrder(this);
    if (zOrder) {
        zOrderCounted = true;
        return;
    }
    // The desktop's own aggregate (its platform part) holds what it answers: kept uncounted, or
    // the desktop would hold itself.
    if (Aggregate()) {
        zOrder = static_cast<IWindowZOrder*>(AcquireInterface(IID_IWindowZOrder));
        if (zOrder) {
            zOrder->Release();
            return;
        }
    }
    if (sOwnOrderAllowed.load()) {
        zOrder = ownOrder;
        return;
    }
    DropWindowZOrder();
    ThrowError(kStatusNoWindowZOrder);
}

void CDesktop::DropWindowZOrder() {
    IWindowZOrder* counted = zOrderCounted ? zOrder : nullptr;
    zOrder = nullptr;
    zOrderCounted = false;
    if (counted) counted->Release();
    if (IWindowZOrder* own = std::exchange(ownOrder, nullptr)) own->Release();
}

CDesktop::CDesktop(const CObject* owner) : CContainer(owner) {
    FindWindowZOrder();
    if (!gDesktop) gDesktop = this;
    // The first actor of the chain: what the windows and the desktop leave goes on to the
    // application.
    if (gApplication) SetNextActor(gApplication);
    SetSystemInks();
}

CDesktop::~CDesktop() {
    if (gDesktop == this) gDesktop = nullptr;
    DropWindowZOrder();
    if (windowObjects) windowObjects->Release();
    ReleaseFrame();
    DestroyAppWindow();
    if (madeCursor) {
        if (GetCursor() == madeCursor) ::SetCursor(StandardCursor(kIDCArrow));
        DestroyCursor(madeCursor);
    }
}

// The service's answer as a borrowed window: the desktop or the frame's client holds it.
CWindow* CDesktop::Borrowed(CWindow* (IWindowZOrder::*which)()) {
    if (!zOrder) return nullptr;
    CWindow* w = (zOrder->*which)();
    if (w) w->Release();
    return w;
}

CWindow* CDesktop::FrontWindow() {
    return Borrowed(&IWindowZOrder::FrontWindow);
}

int32_t CDesktop::Modality() {
    return zOrder ? zOrder->Modality() : 0;
}

CWindow* CDesktop::WindowOfWinWindow(HWND window) {
    // The document windows inside the frame's client are found before the frame.
    const std::vector<CView*> views = WindowsFrontFirst(this);
    CWindow* found = nullptr;
    for (HWND w = window; w && !found; w = GetParent(w))
        for (CView* v : views)
            if (v->IsA(kCWindowClassTag) && static_cast<CWindow*>(v)->HostWindow() == w) {
                found = static_cast<CWindow*>(v);
                break;
            }
    ReleaseAll(views);
    return found;
}

void CDesktop::CloseAllWindows() {
    const std::vector<CView*> views = SubViewsFrontFirst(this);
    // The windows store their state now, once: their closing then stores nothing more.
    for (CView* v : views)
        if (v != frameView && v->SuperView() == this && v->IsA(kCWindowClassTag))
            static_cast<CWindow*>(v)->SavePersistentStateDuringQuit();
    for (CView* v : views) {
        if (v == frameView || v->SuperView() != this) continue;
        if (v->IsA(kCWindowClassTag))
            static_cast<CWindow*>(v)->CloseWindow(0);
        else
            RemoveSubView(v, kRemoveForDisposal);
    }
    ReleaseAll(views);
}

// ---- the mouse cursor ----

void CDesktop::SetCursor(int16_t number, CDomain* domain, uint16_t options) {
    HCURSOR cursor = nullptr;
    HCURSOR retired = nullptr; // goes once it is no longer shown
    if (options & kCursorStandard)
        cursor = StandardCursor(static_cast<uint16_t>(number));
    else if (number == 0)
        cursor = StandardCursor(kIDCArrow);
    else if (number == 1)
        cursor = StandardCursor(kIDCIBeam);
    else if (madeCursor && madeNumber == number && madeDomain == domain)
        cursor = madeCursor;
    else if (HCURSOR made = CursorFromResource(number, domain)) {
        retired = madeCursor;
        madeCursor = cursor = made;
        madeNumber = number;
        madeDomain = domain;
    }
    if (!cursor) cursor = StandardCursor(kIDCArrow);
    cursorNumber = number;
    cursorDomain = domain;
    cursorOptions = options;
    ::SetCursor(cursor);
    if (retired) DestroyCursor(retired);
}

void CDesktop::SetStdCursor() {
    ::SetCursor(StandardCursor(kIDCArrow));
    cursorNumber = 0;
    cursorDomain = nullptr;
    cursorOptions = 0;
}

CWindow* CDesktop::ModalWindow() {
    return Borrowed(&IWindowZOrder::ModalWindow);
}

CWindow* CDesktop::ModelessFrontWindow() {
    return Borrowed(&IWindowZOrder::ModelessFrontWindow);
}

CWindow* CDesktop::FrontDocumentWindow() {
    return Borrowed(&IWindowZOrder::FrontDocumentWindow);
}

CWindow* CDesktop::TargetOfTarget() {
    return Borrowed(&IWindowZOrder::TargetOfTarget);
}

CWindow* CDesktop::ModelessTargetWindow() {
    return AsWindow(gTargetWndTargeteer.TargetObject());
}

void CDesktop::MakeFrontDocuWindow(CWindow* window) {
    if (zOrder && window) zOrder->MakeFrontDocuWindow(window);
}

CWindow* CDesktop::NextWindow(CWindow* window, int32_t documentsOnly) {
    CWindow* found = nullptr;
    bool passed = false;
    const std::vector<CView*> views = WindowsFrontFirst(this);
    for (CView* v : views) {
        CWindow* w = AsWindow(v);
        if (!w) continue;
        if (!passed) {
            passed = w == window;
            continue;
        }
        if (!w->IsHidden() && (!documentsOnly || w->IsDocumentWindow())) {
            found = w;
            break;
        }
    }
    ReleaseAll(views);
    return found;
}

// ---- what the windows tell and ask the desktop ----

void CDesktop::StartStateChange() {
    TSemaphoreHolder wait(CreateSemaphore(), 0);
}

void CDesktop::EndStateChange() {
    TSemaphoreHolder hold(CreateSemaphore(), 0);
    Changed(kNoticeWindowsState, true);
}

void CDesktop::RemoveWindow(CWindow* window) {
    if (!window) return;
    RemoveListed(window);
    // A document window that leaves the screen is no longer where the document commands go.
    if (gDocuWndTargeteer.TargetObject() == window) {
        gDocuWndTargeteer.ClearTargetPiece(false);
        if (CContextTarget* target = window->ContextTarget())
            target->RemoveTargeteer(&gDocuSelTargeteer);
    }
    if (window->SuperView() != this) return;
    StartStateChange();
    RemoveSubView(window, kRemoveForDisposal);
    EndStateChange();
}

void CDesktop::ObscureCursor(bool) {
    HostObscureCursor();
}
