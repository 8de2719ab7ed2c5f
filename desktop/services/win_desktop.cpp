#include "desktop/services/win_desktop.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/temp_ref.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

namespace Sorvex::Win {

namespace {

// The empty cache: no point lies inside it.
constexpr Fixed kEmptyLow = 0x7FFFFFFF;
constexpr Fixed kEmptyHigh = static_cast<Fixed>(0x80000000);

} // namespace

XWinDesktop* XWinDesktop::sCurrent = nullptr;

XWinDesktop::XWinDesktop(IVLUnknown* outer, CDesktop* desktop_)
    : XAggregatable(outer), cursorRect(kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh),
      desktop(desktop_), previous(sCurrent) {
    sCurrent = this;
}

XWinDesktop::~XWinDesktop() {
    if (sCurrent == this) sCurrent = previous;
    // As in SetCursorRegion: the field is empty before the view's going may ask it again.
    CView* old = cursorView;
    cursorView = nullptr;
    if (old) old->Release();
}

bool XWinDesktop::CursorStillValid(const ::TPoint& screen, uint8_t modifiers, CView* view, bool) {
    if (!cursorView || view != cursorView) return false;
    if (dependsOnModifiers && modifiers != cursorModifiers) return false;
    // A single point caches just that point.
    if (cursorRect.left == cursorRect.right && cursorRect.top == cursorRect.bottom)
        return screen.x == cursorRect.left && screen.y == cursorRect.top;
    return screen.x >= cursorRect.left && screen.x < cursorRect.right &&
           screen.y >= cursorRect.top && screen.y < cursorRect.bottom;
}

void XWinDesktop::SetCursorRegion(const ::TRect* rect, CView* view) {
    if (view) view->AddRef();
    // The old view is let go last: its going may remove views, which clears the cache again.
    CView* old = cursorView;
    cursorView = view;
    if (rect)
        cursorRect = *rect;
    else
        cursorRect = ::TRect(kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh);
    if (old) old->Release();
}

void XWinDesktop::ClearCursorRegion() {
    SetCursorRegion(nullptr, nullptr);
}

void XWinDesktop::SetCursorModifierDependence(bool depends, uint8_t modifiers) {
    dependsOnModifiers = depends;
    cursorModifiers = modifiers;
}

void XWinDesktop::EnterModal(const void* entry, CWindow* window) {
    if (entry) modalStack.push_back({entry, window});
}

void XWinDesktop::LeaveModal(const void* entry) {
    for (auto it = modalStack.end(); it != modalStack.begin();) {
        --it;
        if (it->entry == entry) {
            modalStack.erase(it);
            return;
        }
    }
}

// ---- the window order ----

namespace {

CWindow* Acquired(CWindow* window) {
    if (window) window->AddRef();
    return window;
}

// Sends the message; a program thread other than the main one, which answers it, gives up the
// run permission meanwhile. The main thread raises what another thread left for it after.
LRESULT SendGivingUpRunPermission(HWND window, uint32_t message) {
    CThread* running = gLoom ? gLoom->ThisThread() : nullptr;
    CThread* suspended =
        running && running != gLoom->MainThread() ? gLoom->SuspendRunPermission() : nullptr;
    LRESULT result = 0;
    try {
        result = SendMessageW(window, message, 0, 0);
    } catch (...) {
        if (suspended) gLoom->ResumeRunPermission(suspended);
        throw;
    }
    if (suspended)
        gLoom->ResumeRunPermission(suspended);
    else if (gLoom)
        gLoom->RaisePendingException();
    return result;
}

// The document window of the frame's client whose native window is `native`, or null.
CWindow* ClientWindowOf(CDesktop* desktop, HWND native) {
    CView* client = desktop->ClientContainer();
    TViewIterator* it = client ? client->SubViews(0, nullptr) : nullptr;
    if (!it) return nullptr;
    CWindow* found = nullptr;
    CView* v = nullptr;
    while (!found && it->PlusPlus(&v))
        if (v->IsA(kCWindowClassTag) && static_cast<CWindow*>(v)->WinWindow() == native)
            found = static_cast<CWindow*>(v);
    it->Release();
    return found;
}

} // namespace

IWindowZOrder* XWinDesktop::OwnOrder() const {
    return desktop ? desktop->OwnWindowOrder() : nullptr;
}

CWindow* XWinDesktop::ModalWindow() {
    for (auto it = modalStack.rbegin(); it != modalStack.rend(); ++it)
        if (it->window) return Acquired(it->window);
    IWindowZOrder* own = OwnOrder();
    return own ? own->ModalWindow() : nullptr;
}

CWindow* XWinDesktop::FrontWindow() {
    if (CWindow* modal = ModalWindow()) return modal;
    return ModelessFrontWindow();
}

CWindow* XWinDesktop::TargetWindow() {
    IWindowZOrder* own = OwnOrder();
    return own ? own->TargetWindow() : nullptr;
}

CWindow* XWinDesktop::ModelessFrontWindow() {
    IWindowZOrder* own = OwnOrder();
    return own ? own->ModelessFrontWindow() : nullptr;
}

CWindow* XWinDesktop::ModelessWindow() {
    return ModelessFrontWindow();
}

CWindow* XWinDesktop::FrontDocumentWindow() {
    // The frame client's active child, as the window manager keeps it. The send gives up the
    // run permission on a program thread other than the main one: the main thread answers it.
    if (HWND client = desktop ? desktop->ClientWindow() : nullptr) {
        auto active = reinterpret_cast<HWND>(SendGivingUpRunPermission(client, kWMMDIGetActive));
        if (CWindow* window = active ? ClientWindowOf(desktop, active) : nullptr)
            return Acquired(window);
    }
    IWindowZOrder* own = OwnOrder();
    return own ? own->FrontDocumentWindow() : nullptr;
}

CWindow* XWinDesktop::TargetOfTarget() {
    IWindowZOrder* own = OwnOrder();
    return own ? own->TargetOfTarget() : nullptr;
}

uint16_t XWinDesktop::Modality() {
    TempRef<CWindow> modal(ModalWindow());
    return modal ? static_cast<uint16_t>(modal->Modality()) : 0;
}

void XWinDesktop::MakeFrontDocuWindow(CWindow* window) {
    IWindowZOrder* own = OwnOrder();
    if (own)
        own->MakeFrontDocuWindow(window);
    else if (window)
        window->Select();
}

namespace {

// The desktop's platform part: an XWinDesktop joins the desktop's aggregate.
void MakeWinDesktopPart(CDesktop* desktop) {
    auto* aggregate = static_cast<IAggregate*>(desktop->AcquireAggregation(IID_IAggregate));
    if (!aggregate) return;
    try {
        IVLUnknown* carried =
            CreateAggregatable<XWinDesktop>(aggregate, IID_IWindowZOrder, desktop);
        aggregate->AddMember(InnerFromCarried(carried));
    } catch (...) {
        aggregate->Release();
        throw;
    }
    // The creation reference counts on the aggregate once the part is its member.
    aggregate->Release();
    aggregate->Release();
}

} // namespace

void InstallWinDesktopPart() {
    SetDesktopPlatformPart(&MakeWinDesktopPart);
}

} // namespace Sorvex::Win
