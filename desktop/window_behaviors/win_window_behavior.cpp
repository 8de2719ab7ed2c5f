/*
 * Joins a view to a native window and keeps the two in step in both directions. Changes of the
 * view come in through DeltaNotification and end in PositionWindow, while messages of the window
 * come in through WindowProc and change the view's location or size. The don't-move mark in
 * moveFlags keeps one direction from setting off the other. A window handle enters through
 * SetWinWindow, and winWindow is null before that and after destruction, so methods test it before
 * use. A back buffer, held by this behaviour or by one further up, changes how the window is
 * drawn, moved and hidden.
 */
#include "desktop/window_behaviors/win_window_behavior.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/domain_services.h"
#include "core/services/tool_tip_service.h"
#include "core/strings/str.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/point_to_pixel.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/drag_drop/drop_target.h"
#include "desktop/window_behaviors/view_wrapper.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"
#include "ui/views/view_template.h"

#include "host/window/dialogs/dialog_box.h"

#include <algorithm>

using namespace Sorvex;
using namespace Sorvex::Win;

TClass CWinWindowBehavior::sClass(kCWinWindowBehaviorClassTag, kCViewBehaviorClassTag, 0,
                                  &CWinWindowBehavior::RegisterClass);

// A window inside a buffered one prints itself in the view's contents pass, the one that comes
// before the sub-views.
static_assert(kPassBackBuffer == CView::kPassBefore);

namespace {

// CreateWindowProcRegistry hands this array and its length to the registry, together with the
// windowProc part. WindowProc treats destroy, move and size itself and gives the rest to
// HandleInputMessage.
constexpr uint32_t kBehaviorMessages[] = {
    0x0F,   0x104, 0x100, 0x105, 0x101, 0x84,  0x02,  0x46,  0x47,  0x03,  0x05,
    0x14,   0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207, 0x208, 0x209,
    0x20A,  0x20B, 0x20C, 0x20D, 0x113, 0x2A3, 0x7B,  0x07,  0x112, 0x20,  0x53,
    0x8001, 0x4E,  0x111, 0x114, 0x115, 0x2B,  0x2C,  0x138};
// A changed list does not compile until this number is changed with it.
static_assert(std::size(kBehaviorMessages) == 41);

// The flags of a move that keeps size and z-order, for scrolling sub-windows.
constexpr uint32_t kScrollMoveFlags =
    kSWPNoOwnerZOrder | kSWPNoActivate | kSWPNoZOrder | kSWPNoSize;
// Placing a new window among its siblings.
constexpr uint32_t kZOrderFlags = kSWPNoActivate | kSWPNoMove | kSWPNoSize;
constexpr HWND kHWNDTopPlace = nullptr; // HWND_TOP
// Printing a window into a device context: its client area after the background.
constexpr uint32_t kPrintWindowMessage = 0x0317; // WM_PRINT
constexpr LPARAM kPrintClientAndErase = 0x0C;
// Differs from the value above by 0x10, which makes child windows print as well. SmoothPaint needs
// that, because it marks the children as painted afterwards.
constexpr LPARAM kPrintClientEraseChildren = 0x1C;

// The moves and resizes of the view or of an ancestor move the window.
constexpr uint16_t kDeltaMovesWindow = CView::kDeltaResized | CView::kDeltaMoved |
                                       CView::kDeltaAncestorResized | CView::kDeltaAncestorMoved;

// A view's window access (one reference), or null.
IWinWindowAccess* AccessOf(CView* view) {
    // Null is let through so that callers can pass the result of GetParentWinWindow without a test
    // of their own.
    if (!view) return nullptr;
    return static_cast<IWinWindowAccess*>(view->AcquireInterface(IID_IWinWindowAccess));
}

// The reference taken to find out is given back before the return.
bool HasAccess(CView* view) {
    TempRef<IWinWindowAccess> access(AccessOf(view));
    return access.Get() != nullptr;
}

// The window behaviour attached to the view, or null.
CWinWindowBehavior* WinBehaviorOf(CView* view) {
    if (!view) return nullptr;
    // The first match in the behaviour chain wins. Offering window access and having this
    // behaviour are separate questions, so callers such as SetWinWindow test both.
    for (CViewBehavior* b = view->NextViewBehavior(nullptr); b; b = view->NextViewBehavior(b))
        if (CObject::IsA(b, kCWinWindowBehaviorClassTag))
            return static_cast<CWinWindowBehavior*>(b);
    return nullptr;
}

// The window access of a framework window's registry (one reference), or null. Only windows
// that the framework's registry procedure serves keep a registry in their user data.
IWinWindowAccess* AccessOfWindow(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    // The procedure is compared before the user data is read: in a window of another kind that
    // slot can hold anything, and treating it as a registry pointer would call through garbage.
    const LONG_PTR procedure = GetWindowLongPtrW(window, kGWLWndProc);
    if (procedure != reinterpret_cast<LONG_PTR>(&WinWindowProc) &&
        procedure != reinterpret_cast<LONG_PTR>(&WinMDIChildWindowProc))
        return nullptr;
    auto* registry =
        reinterpret_cast<IWindowProcRegistry*>(GetWindowLongPtrW(window, kGWLUserData));
    if (!registry) return nullptr;
    return static_cast<IWinWindowAccess*>(registry->AcquireInterface(IID_IWinWindowAccess));
}

// A sub-view needs a window when it draws itself or asks for platform hit handling.
bool NeedsPlatformSupport(CView* view) {
    return view->IsDrawing() || (view->OtherHINeeds() & 0x100);
}

// Adds half a pixel to the 16.16 value and shifts with the sign, so halves go up: 2.5 (0x00028000)
// gives 3 and -2.5 gives -2.
int16_t RoundToPixel(Fixed v) {
    return static_cast<int16_t>((static_cast<int32_t>(v) + 0x8000) >> 16);
}

// Turns edges into a corner with an extent: the edges 10, 20, 50, 80 become the corner 10, 20 with
// a width of 40 and a height of 60.
HostGraphics::TRect HostRect(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A flags change that must not leave the move mark set when the handling throws.
class TMoveMark {
public:
    explicit TMoveMark(uint8_t* f) : flags(f), before(*f) { *flags |= kMoveFlagDontMoveWindow; }
    // Puts back the whole byte and not just the one bit. A mark set inside another one therefore
    // leaves the outer mark standing, and other bits of the byte changed in between go back to
    // their earlier state.
    ~TMoveMark() { *flags = before; }
    TMoveMark(const TMoveMark&) = delete;
    TMoveMark& operator=(const TMoveMark&) = delete;

private:
    uint8_t* flags;
    uint8_t before;
};

// Calls `each` for every view below `root` that has a window behaviour of its own, without
// going into that view's sub-views (its behaviour looks after them).
template <typename F>
void EachWindowedViewBelow(CView* root, uint16_t walkFlags, F&& each) {
    TViewHierIter walk(root, kHierIterAllLevels, walkFlags);
    CView* v = nullptr;
    while (walk.PlusPlus(&v)) {
        TempRef<IWinWindowAccess> sub(AccessOf(v));
        // A view without window access stays in the walk, so windows nested inside plain views are
        // still found.
        if (!sub) continue;
        walk.SkipSubViews();
        // The access is lent for the call only. Its reference ends with this pass of the loop, so
        // the callback must not keep the pointer.
        each(v, sub.Get());
    }
}

} // namespace

// ---- life ----

CWinWindowBehavior::CWinWindowBehavior(const CObject* owner) : CViewBehavior(owner) {}

CWinWindowBehavior::CWinWindowBehavior(const CObject* view, int32_t, IVLUnknown* outer)
    : CViewBehavior(view) {
    // Without an outer object the behaviour stays on its own and counts its own references.
    if (!outer) return;
    TempRef<IAggregate> joined(static_cast<IAggregate*>(outer->AcquireInterface(IID_IAggregate)));
    if (!joined) ThrowMissingInterface(IID_IAggregate, "CWinWindowBehavior");
    joined->AddMember(&aggregateeUnknown);
    // Set only after AddMember has returned; from here on AddRef, Release and AcquireInterface go
    // to the outer object. The pointer is kept without a reference, as a counted one would tie the
    // two together in a cycle.
    aggregate = outer;
    joinedAggregate = true;
    SetAggregated(true);
}

CWinWindowBehavior::~CWinWindowBehavior() {
    // Detached first but released last: destroying the window below can still bring a destroy
    // message to WindowProc, and that case uses backBuffer.
    if (backBuffer) backBuffer->Detach();
    watcher = nullptr;
    CViewBehavior::Remove();
    if (HWND window = winWindow) {
        // The handle leaves the field before the window is destroyed, so code entered during the
        // destruction finds no window here.
        winWindow = nullptr;
        RevokeDrops();
        VHDestroyWindow(window);
    }
    dropTarget.reset();
    if (backBuffer) backBuffer->Release();
}

IVLUnknown* CWinWindowBehavior::AcquireInterface(const TGUID& iid) {
    // Asks whether this behaviour has joined an aggregate itself. The Part methods below ask only
    // whether there is an outer object, which is the looser condition.
    if (joinedAggregate) return aggregate->AcquireInterface(iid);
    return DoAcquireInterface(iid, nullptr);
}

int32_t CWinWindowBehavior::AddRef() {
    return joinedAggregate ? aggregate->AddRef() : CObject::AddRef();
}

int32_t CWinWindowBehavior::Release() {
    return joinedAggregate ? aggregate->Release() : CObject::Release();
}

// Counts for the parts that DoAcquireInterface hands out. With an outer object the count goes
// there, so holding one part keeps the whole aggregate alive.
int32_t CWinWindowBehavior::PartAddRef() {
    return aggregate ? aggregate->AddRef() : CObject::AddRef();
}

int32_t CWinWindowBehavior::PartRelease() {
    return aggregate ? aggregate->Release() : CObject::Release();
}

IVLUnknown* CWinWindowBehavior::PartAcquireInterface(const TGUID& iid) {
    if (aggregate) return aggregate->AcquireInterface(iid);
    return DoAcquireInterface(iid, nullptr);
}

// Looks in three places in turn: the parts of this behaviour, the back buffer, the base class.
// ownCount, if given, comes back false for a part, whose reference PartAddRef has put on the
// aggregate, and true once the buffer has answered or the base class is asked. ICObject is refused
// before either of those two gets a say.
IVLUnknown* CWinWindowBehavior::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (ownCount) *ownCount = false;
    IVLUnknown* part = nullptr;
    if (iid == IID_IViewManagement)
        part = &management;
    else if (iid == IID_ISorvexViewFocus)
        part = &viewFocus;
    else if (iid == IID_ISorvexDisplayTitle)
        part = &title;
    else if (iid == IID_IWatchMouseInRegionImpl)
        part = &watcherMaker;
    else if (iid == IID_IWinWindowAccess)
        part = &access;
    else if (iid == IID_IWindowProc)
        part = &windowProc;
    else if (iid == IID_ICObject)
        return nullptr;
    if (part) {
        PartAddRef();
        return part;
    }
    // The back buffer answers its own interfaces, with a count of its own.
    if (backBuffer && !(iid == IID_IVLUnknown))
        if (IVLUnknown* buffered = backBuffer->AcquireInterface(iid)) {
            if (ownCount) *ownCount = true;
            return buffered;
        }
    // A request for IID_IVLUnknown always ends up here and never at the buffer, whose answer would
    // present the buffer's identity as that of this object.
    if (ownCount) *ownCount = true;
    return CObject::AcquireInterface(iid);
}

std::span<const uint32_t> CWinWindowBehavior::RegistryMessages() {
    return kBehaviorMessages;
}

void CWinWindowBehavior::AddTo(CActor* actor) {
    if (CObject::IsA(actor, kCViewClassTag) && static_cast<CView*>(actor)->WantsDoubleBuffering()) {
        // Made before the old buffer is let go, so if the creation throws, the behaviour still has
        // the buffer it had.
        XWinBackBuffer* made = XWinBackBuffer::Create(this);
        if (backBuffer) {
            backBuffer->Detach();
            backBuffer->Release();
        }
        backBuffer = made;
    }
    CViewBehavior::AddTo(actor);
    CView* view = View();
    for (CView* up = view ? view->SuperView() : nullptr; up; up = up->SuperView()) {
        // The mark is kept without gaps: a marked view has marked ancestors, so the climb can stop
        // at the first one. HierachyChange relies on the same rule, and clearing the mark in the
        // middle of a chain would break both.
        if (up->PlatformFlags() & kPlatformHasWinChildren) break;
        up->SetPlatformFlags(kPlatformHasWinChildren, true);
    }
}

void CWinWindowBehavior::DoCreateWinWindow(CView* parentWinView) {
    // The lambda captures by reference, so this depends on RunOnMainThread not returning before
    // the lambda has run.
    RunOnMainThread([&] { CreateWinWindow(parentWinView); });
}

// Makes nothing at this level: winWindow then stays null and CreateWinWindows simply goes on to
// the sub-views.
void CWinWindowBehavior::CreateWinWindow(CView*) {}

// ---- the registry and the native window ----

IWindowProcRegistry* CWinWindowBehavior::CreateWindowProcRegistry(WNDPROC defaultProc, bool multi) {
    // The registry becomes a further member of the aggregate, next to this behaviour, so a
    // behaviour without an outer object cannot have one and the call throws.
    IVLUnknown* outer = aggregate;
    if (!outer) ThrowError(kStatusMissing);
    IVLUnknown* found = outer->AcquireInterface(IID_IAggregate);
    if (!found) ThrowMissingInterface(IID_IAggregate);
    auto* joined = static_cast<IAggregate*>(found);
    const auto count = static_cast<int32_t>(std::size(kBehaviorMessages));
    IAggregateeUnknown* inner = nullptr;
    try {
        // Both kinds get the same messages and the same windowProc part; multi only selects the
        // registry class.
        IVLUnknown* carried =
            multi ? CreateAggregatable<XStdMultiProcRegistry>(outer, IID_IWindowProcRegistry,
                                                              &windowProc, true, kBehaviorMessages,
                                                              count, defaultProc)
                  : CreateAggregatable<XSingleProcRegistry>(outer, IID_IWindowProcRegistry,
                                                            &windowProc, true, kBehaviorMessages,
                                                            count, defaultProc);
        inner = InnerFromCarried(carried);
        joined->AddMember(inner);
    } catch (...) {
        joined->Release();
        throw;
    }
    // The creation reference counts on the aggregate once the registry is its member.
    joined->Release();
    // This one gives back the reference that came with IID_IAggregate above.
    joined->Release();
    // The answers count on the aggregate.
    IVLUnknown* registration = inner->AcquireInterface(IID_IWindowProcRegistration, nullptr);
    // A registry without this interface is still usable; InstallMessages is then just not called.
    if (registration) {
        try {
            InstallMessages(static_cast<IWindowProcRegistration*>(registration));
        } catch (...) {
            registration->Release();
            throw;
        }
        registration->Release();
    }
    // The caller owns this reference and has to release it, also after the window has taken up the
    // registry.
    return static_cast<IWindowProcRegistry*>(
        inner->AcquireInterface(IID_IWindowProcRegistry, nullptr));
}

HWND CWinWindowBehavior::MakeWinWindowW(const char16_t* windowClass, uint32_t style,
                                        uint32_t exStyle, const CStr* windowTitle,
                                        CView* parentView, HMENU menuOrId, uint16_t flags,
                                        WNDPROC defaultProc) {
    CView* view = View();
    // Settled before anything else, because CalcFinalWinWindowBounds reads this bit to choose
    // between screen coordinates and the client coordinates of the parent.
    if (style & kWSPopup)
        stateFlags |= kWinStatePopUp;
    else
        stateFlags &= static_cast<uint8_t>(~kWinStatePopUp);
    // Bit 1 of flags holds back the visible style altogether, and the caller then shows the window
    // itself.
    if (!(flags & 1) && view) {
        bool visible = view->VisibleOnScreen();
        // A window whose view is shown once its parent is becomes visible with the parent.
        if (!visible && !view->IsHidden() && parentView && !parentView->VisibleOnScreen()) {
            CView* up = view->SuperView();
            // A hidden view on the way ends the climb short of parentView, and the window is made
            // without the visible style. With a view inside a hidden panel inside parentView, the
            // climb stops at the panel.
            while (up && up != parentView && !up->IsHidden())
                up = up->SuperView();
            visible = up == parentView;
        }
        if (visible) style |= kWSVisible;
    }
    POINT pos, size;
    CalcFinalWinWindowBounds(parentView, &pos, &size);
    // A child has already failed in the call above without a parent, but a pop-up gets through it,
    // and the creation below needs the parent's handle for both.
    if (!parentView) ThrowError(kStatusMissing);
    TempRef<IWinWindowAccess> parentAccess(AccessOf(parentView));
    if (!parentAccess) ThrowMissingInterface(IID_IWinWindowAccess, "MakeWinWindowW");
    TempRef<IWindowProcRegistry> registry;
    // With a default procedure the registry exists before the window and travels along as the
    // creation parameter. Without one the window is made first and subclassed afterwards.
    if (defaultProc) registry.Attach(CreateWindowProcRegistry(defaultProc, false));
    const std::u16string text = windowTitle ? windowTitle->ToUTF16() : std::u16string();
    HWND window =
        CreateWindowExW(exStyle, windowClass, text.c_str(), style, pos.x, pos.y, size.x, size.y,
                        parentAccess->WinWindow(), menuOrId, nullptr, registry.Get());
    // Creating a window runs window procedures before the call returns. An exception left pending
    // by them comes out here, ahead of the handle being recorded.
    if (gLoom) gLoom->RaisePendingException();
    if (window) {
        if (registry)
            SetWinWindow(window, false);
        else
            SubClassWinWindow(window, 0);
    }
    // Null when the system made no window; nothing has been recorded then and no exception is
    // thrown for it.
    return window;
}

void CWinWindowBehavior::SubClassWinWindow(HWND window, uint16_t flags) {
    if (!window) return;
    IWindowProcRegistry* registry = CreateWindowProcRegistry(nullptr, false);
    try {
        // If this throws, the behaviour has not taken the window: SetWinWindow is reached only
        // after the subclassing has worked.
        registry->Subclass(window);
    } catch (...) {
        registry->Release();
        throw;
    }
    registry->Release();
    // Bit 1 means here that the window keeps its z-order. The same bit in MakeWinWindowW has
    // another meaning, so the two flag words must not be mixed.
    SetWinWindow(window, flags & 1);
}

// Takes over a window in a fixed order: the handle first, then the place among the siblings, then
// buffered drawing and drops. RegisterForDrops reads winWindow and would do nothing if it ran
// earlier. A null window means giving up the present one.
void CWinWindowBehavior::SetWinWindow(HWND window, bool keepZOrder) {
    if (!window) {
        ClearWinWindow();
        return;
    }
    winWindow = window;
    CView* view = View();
    if (!view) return;
    view->SetNoDisplay();
    if (!keepZOrder) {
        CView* parentView = GetParentWinWindow();
        HWND insertAfter = nullptr;
        if (parentView) {
            TempRef<IWinWindowAccess> parentAccess(AccessOf(parentView));
            HWND parentWindow = parentAccess ? parentAccess->WinWindow() : nullptr;
            int32_t bound = kLevelBoundStart;
            TViewHierIter walk(parentView, kHierIterAllLevels, 0);
            CView* v = nullptr;
            // The walk ends at this view, so only views that come before it in the hierarchy order
            // can push its window down.
            while (walk.PlusPlus(&v) && v != view) {
                if (!HasAccess(v)) continue;
                walk.SkipSubViews();
                CWinWindowBehavior* sibling = WinBehaviorOf(v);
                if (!sibling || !sibling->winWindow) continue;
                // Levels below this window's own are passed over, and so are levels above the last
                // one accepted. For a window of level 1 after siblings of levels 2, 0, 1 and 2,
                // given a starting bound of at least 2, the first and third are accepted, and the
                // window goes directly behind the third.
                if (sibling->level < level || sibling->level > bound) continue;
                // The bound falls even when the native parent checked next is a different one;
                // such a sibling narrows the search but cannot be the window to insert after.
                bound = sibling->level;
                if (VHGetParent(sibling->winWindow) == parentWindow)
                    insertAfter = sibling->winWindow;
            }
        }
        SetWindowPos(window, insertAfter ? insertAfter : kHWNDTopPlace, 0, 0, 0, 0, kZOrderFlags);
    }
    if (IsUnderBackBuffer()) SetBufferedDraw(true);
    if (stateFlags & kWinStateAcceptsDrops) RegisterForDrops();
}

void CWinWindowBehavior::ClearWinWindow() {
    if (winWindow && View() && IsUnderBackBuffer()) SetBufferedDraw(false);
    RevokeDrops();
    // Cleared last, because RevokeDrops needs the handle to end the registration.
    winWindow = nullptr;
}

void CWinWindowBehavior::DestroyWinWindow(bool now) {
    HWND window = winWindow;
    if (!window) return;
    // Without now the window is merely hidden, and the handle, the drop registration and the draw
    // mask stay as they are for a later showing.
    if (!now) {
        VHShowWindow(window, kSWHide);
        return;
    }
    if (View() && IsUnderBackBuffer()) SetBufferedDraw(false);
    RevokeDrops();
    // The destroy message sent from here makes WindowProc do the same clean-up for this window.
    // Repeating it has no effect: without a drop target RevokeDrops returns at once, and the
    // fields are simply null again.
    VHDestroyWindow(window);
    winWindow = nullptr;
    watcher = nullptr;
}

// Switches just the pass in which Draw prints the window into a buffer; the bits of the other
// passes stay as they were.
void CWinWindowBehavior::SetBufferedDraw(bool on) {
    const auto mask =
        static_cast<uint16_t>(on ? DrawMask() | kPassBackBuffer : DrawMask() & ~kPassBackBuffer);
    SetDrawMask(mask);
}

void CWinWindowBehavior::RegisterForDrops() {
    if (!winWindow) return;
    // The system accepts one drop target for a window and refuses a second, so an earlier
    // registration has to end first.
    RevokeDrops();
    dropTarget = std::make_unique<TSorvexDropTarget>(View());
    // A refused registration drops the object again, so a set dropTarget means that there is a
    // registration to revoke.
    if (RegisterDragDrop(winWindow, dropTarget.get()) != kDragDropOk) dropTarget.reset();
}

void CWinWindowBehavior::RevokeDrops() {
    if (!dropTarget) return;
    // The system holds a pointer to the target until it is revoked, so this comes before the
    // reset. If the window is already gone there is nothing to revoke and only the object is
    // freed.
    if (winWindow && IsWindow(winWindow)) RevokeDragDrop(winWindow);
    dropTarget.reset();
}

// Finds the nearest ancestor that offers window access. That ancestor need not have a window yet,
// so users of its handle must expect null.
CView* CWinWindowBehavior::GetParentWinWindow() {
    CView* view = View();
    for (CView* up = view ? view->SuperView() : nullptr; up; up = up->SuperView())
        if (HasAccess(up)) return up;
    return nullptr;
}

void CWinWindowBehavior::InstallMessages(IWindowProcRegistration*) {}

// ---- where the drawing goes ----

void CWinWindowBehavior::ComputeBufferPlacement() {
    // Starts with the view itself, so a window with a buffer of its own counts as buffered too.
    for (CView* v = View(); v; v = v->SuperView()) {
        v->ForceImplementation();
        if (!HasAccess(v)) continue;
        CWinWindowBehavior* b = WinBehaviorOf(v);
        if (b && b->backBuffer) {
            stateFlags |= kWinStateBuffered;
            return;
        }
    }
    stateFlags |= kWinStateNotBuffered;
}

bool CWinWindowBehavior::IsUnderBackBuffer() {
    // Neither bit set means that the question has not been settled yet. The answer is then kept,
    // and MakeWindowsUnder clears both bits to have it worked out again in a new place.
    if (!(stateFlags & (kWinStateBuffered | kWinStateNotBuffered))) ComputeBufferPlacement();
    return stateFlags & kWinStateBuffered;
}

// Returns the nearest buffered behaviour, which can be this one. Callers that mean a window inside
// somebody else's buffer also test that backBuffer is null, as PositionWindow does.
CWinWindowBehavior* CWinWindowBehavior::BackBufferOwner() {
    if (!IsUnderBackBuffer()) return nullptr;
    for (CView* v = View(); v; v = v->SuperView()) {
        CWinWindowBehavior* b = WinBehaviorOf(v);
        if (b && b->backBuffer) return b;
    }
    return nullptr;
}

void CWinWindowBehavior::InvalidateInBackBuffer(const RECT* rect) {
    CWinWindowBehavior* owner = BackBufferOwner();
    if (!owner || !owner->backBuffer || !owner->winWindow) return;
    RECT area{};
    if (rect)
        area = *rect;
    else if (!winWindow || !GetWindowRect(winWindow, &area))
        return;
    // The rectangle is in screen coordinates in both cases, whether the caller gave it or
    // GetWindowRect did, hence the null source window. Counting it as two points converts both of
    // its corners.
    MapWindowPoints(nullptr, owner->winWindow, reinterpret_cast<POINT*>(&area), 2);
    owner->backBuffer->InvalidateRect(&area, false);
}

IVLUnknown* CWinWindowBehavior::AcquireBackBuffer(const TGUID& iid) {
    CView* view = View();
    // The request goes to the view and not straight to the buffer, so it is answered by whatever
    // the view's aggregate offers under that interface.
    return view ? view->AcquireInterface(iid) : nullptr;
}

bool CWinWindowBehavior::IsFocusRoot() {
    // False for one case only: a window painted into the buffer of another behaviour. A window
    // with its own buffer, or with none above it, is a root.
    return !(IsUnderBackBuffer() && !backBuffer);
}

void CWinWindowBehavior::Draw(IFocus* focus, uint16_t pass) {
    // SetBufferedDraw asks for this pass alone, and in the others the window's own painting is
    // left to do the work.
    if (!(pass & kPassBackBuffer)) return;
    if (!focus) ThrowError(kStatusMissing);
    TempRef<IFocusDCDrawing> drawing(
        static_cast<IFocusDCDrawing*>(focus->AcquireInterface(kIID_IFocusDCDrawing)));
    if (!drawing) ThrowMissingInterface(kIID_IFocusDCDrawing, "CWinWindowBehavior::Draw");
    if (!winWindow) return;
    CWinWindowBehavior* owner = BackBufferOwner();
    HDC context = drawing->AcquireDC(false);
    try {
        POINT origin{0, 0};
        // Gives the owner's client origin as seen from this window. For a window 30 to the right
        // and 20 down in the owner that is (-30, -20), so the subtraction below moves the drawing
        // by +30 and +20.
        if (owner && owner->winWindow) MapWindowPoints(owner->winWindow, winWindow, &origin, 1);
        const int32_t oldX = context->originX, oldY = context->originY;
        // The window prints at its own place in the owner's picture.
        context->originX -= origin.x;
        context->originY -= origin.y;
        SendMessageW(winWindow, kPrintWindowMessage, reinterpret_cast<WPARAM>(context),
                     kPrintClientAndErase);
        // The context belongs to the focus and is used again after this window, so the shift must
        // not stay in it.
        context->originX = oldX;
        context->originY = oldY;
    } catch (...) {
        drawing->ReleaseDC();
        throw;
    }
    drawing->ReleaseDC();
}

// ---- window access ----

TPoint CWinWindowBehavior::WinPosToViewPos(POINT point) {
    // Fixed has 16 bits before the point, so the pixel values are cut to signed 16-bit numbers
    // before the conversion.
    TPoint p(IntToFixed(static_cast<int16_t>(point.x)), IntToFixed(static_cast<int16_t>(point.y)));
    CView* view = View();
    if (!view) return p;
    p.x += view->Location().x;
    p.y += view->Location().y;
    view->TransformCoordSystem(&p, true, 1);
    return p;
}

TIntPoint CWinWindowBehavior::ViewPosToWinPos(TPoint point) {
    CView* view = View();
    if (view) {
        point.x -= view->Location().x;
        point.y -= view->Location().y;
        view->TransformCoordSystem(&point, false, 1);
    }
    return static_cast<TIntPoint>(point);
}

void CWinWindowBehavior::WinWindowPosToViewPos(const POINT* pos, const POINT* size, TPoint* outPos,
                                               TPoint* outSize) {
    // A pair is converted only if both of its pointers are given, so a caller can ask for the
    // position alone, as LocationFromWindowPos does.
    if (pos && outPos) *outPos = TPoint(IntToFixed(pos->x), IntToFixed(pos->y));
    if (size && outSize) {
        *outSize = TPoint(IntToFixed(size->x), IntToFixed(size->y));
        CView* view = View();
        if (view && view->CoordUnit() == 1)
            *outSize =
                TPoint(FixMul(outSize->x, gPointToPixel.x), FixMul(outSize->y, gPointToPixel.y));
    }
}

void CWinWindowBehavior::CalcWinWindowBounds(TRect* rect) {
    if (CView* view = View())
        view->DispatchSizeInfo(CView::kSizeOuterFrame, rect);
    else
        *rect = TRect();
}

// Works out where the native window belongs from the view's outer frame. Both corners are
// converted first and the size is taken from the results, so neighbours that share an edge also
// share a pixel column: edges at 10.4 and 20.6 give position 10 and width 11, although the width
// of 10.2 alone would round to 10. Crossed corners give a size of 0, never a negative one.
void CWinWindowBehavior::CalcFinalWinWindowBounds(CView* parentWinView, POINT* pos, POINT* size) {
    TRect frame;
    CalcWinWindowBounds(&frame);
    TPoint corners[2] = {TPoint(frame.left, frame.top), TPoint(frame.right, frame.bottom)};
    CView* view = View();
    CView* super = view ? view->SuperView() : nullptr;
    // A pop-up is placed on the screen and needs no parent view; a child is measured in the client
    // pixels of parentWinView.
    if (stateFlags & kWinStatePopUp) {
        if (super) super->LocalToGlobal(corners, nullptr, 2);
        *pos = POINT{RoundToPixel(corners[0].x), RoundToPixel(corners[0].y)};
        *size = POINT{std::max(0, RoundToPixel(corners[1].x) - pos->x),
                      std::max(0, RoundToPixel(corners[1].y) - pos->y)};
        return;
    }
    if (!parentWinView) ThrowError(kStatusMissing);
    TempRef<IWinWindowAccess> parentAccess(AccessOf(parentWinView));
    if (!parentAccess) ThrowMissingInterface(IID_IWinWindowAccess, "CalcFinalWinWindowBounds");
    // Brings the corners into the coordinates of the parent view, which is what ViewPosToWinPos of
    // that parent expects.
    if (super) super->LocalToGlobal(corners, parentWinView, 2);
    const TIntPoint a = parentAccess->ViewPosToWinPos(corners[0]);
    const TIntPoint b = parentAccess->ViewPosToWinPos(corners[1]);
    *pos = POINT{a.x, a.y};
    *size = POINT{std::max(0, b.x - a.x), std::max(0, b.y - a.y)};
}

// False tells the caller that the window has not been queued and that it has to do the move
// itself.
bool CWinWindowBehavior::DeferChildWindowPos(HWND child, HWND insertAfter, int32_t x, int32_t y,
                                             int32_t cx, int32_t cy, uint32_t flags) {
    if (!deferral) return false;
    // The system may move the batch to a new handle, so the old one must not be used again. On
    // failure the result is null, which ends the batch, and EndDeferChildWindowPos then has
    // nothing to close.
    deferral = DeferWindowPos(deferral, child, insertAfter, x, y, cx, cy, flags);
    return deferral != nullptr;
}

void CWinWindowBehavior::BeginDeferChildWindowPos(int32_t count) {
    // There is no nesting count: a second call joins the batch already open, and the first
    // EndDeferChildWindowPos closes it for both.
    if (!deferral) deferral = BeginDeferWindowPos(count);
}

void CWinWindowBehavior::EndDeferChildWindowPos() {
    HDWP batch = deferral;
    if (!batch) return;
    // Cleared before the batch runs. Moving the windows sends messages, and a move requested while
    // they are handled must not be queued in a batch that is already closing.
    deferral = nullptr;
    EndDeferWindowPos(batch);
}

// ---- from the view to the window ----

uint16_t CWinWindowBehavior::DeltaNotification(CView* deltaView, uint16_t deltaFlags, TLayouter*) {
    constexpr uint16_t kAnswer = CView::kDeltaHandled;
    CView* view = View();
    // The window is left alone when the change came from the window in the first place, as the
    // mark shows, or when the delta contains no move or resize at all.
    if (!winWindow || !view || (moveFlags & kMoveFlagDontMoveWindow) ||
        (deltaFlags & kDeltaNotForWindow) || !(deltaFlags & kDeltaMovesWindow))
        return kAnswer;
    // A native parent between the view and the changed view moves its children itself.
    if (deltaView && deltaView != view)
        for (CView* up = view->SuperView(); up; up = up->SuperView()) {
            TempRef<IWinWindowAccess> upAccess(AccessOf(up));
            if (upAccess && upAccess->WinWindow()) return kAnswer;
            // Tested after the window check, so deltaView itself is included: if it has a window
            // of its own, that window carries this one along.
            if (up == deltaView) break;
        }
    POINT pos, size;
    CalcFinalWinWindowBounds(GetParentWinWindow(), &pos, &size);
    {
        // SetWindowPos sends its move and size messages before it returns. With the mark set,
        // WindowProc ignores them and does not write the rounded pixel position back into the
        // view.
        TMoveMark mark(&moveFlags);
        PositionWindow(pos, size, deltaView, deltaFlags, false);
    }
    // Left for ScrollUpdateRgn, which then skips one shift of the update region, as everything is
    // going to be repainted.
    if (deltaFlags & kDeltaWholeRepaint) stateFlags |= kWinStateRepaintPending;
    return kAnswer;
}

void CWinWindowBehavior::PositionWindow(POINT pos, POINT size, CView*, uint16_t deltaFlags,
                                        bool noRedraw) {
    HWND window = winWindow;
    if (!window) return;
    bool redraw = !noRedraw && !(deltaFlags & kDeltaWholeRepaint);
    CWinWindowBehavior* owner = BackBufferOwner();
    const bool under = owner && !backBuffer;
    // With a buffer in play the system may redraw only for a child window that has the buffer
    // itself. A window inside another's buffer is repainted through the requests at the end of
    // this method.
    if (owner) redraw = redraw && backBuffer && (GetWindowLongW(window, kGWLStyle) & kWSChild);
    uint32_t flags = kPositionWindowFlags | (redraw ? 0 : kSWPNoRedraw);
    RECT oldRect{};
    if (under) {
        // Has to be read before the move, because afterwards the area that the window uncovered
        // can no longer be found.
        GetWindowRect(window, &oldRect);
        flags |= kSWPNoCopyBits;
    } else if (!owner) {
        // Without a buffer the parent may be collecting moves. A queued move finishes the work
        // here; if no batch is open, the window is moved directly below.
        TempRef<IWinWindowAccess> parentAccess(AccessOfWindow(GetAncestor(window, kGAParent)));
        if (parentAccess &&
            parentAccess->DeferChildWindowPos(window, nullptr, pos.x, pos.y, size.x, size.y, flags))
            return;
    }
    // Windows have no panel flag that keeps their bits yet: none keeps them.
    flags |= kSWPNoCopyBits;
    {
        TPreemptiveSectionWithUI section;
        SetWindowPos(window, nullptr, pos.x, pos.y, size.x, size.y, flags);
    }
    // The owner's picture is out of date in two places, where the window was and where it is now,
    // so both are requested. A whole repaint covers them anyway and makes the requests needless.
    if (under && !(deltaFlags & (kDeltaWholeRepaint | CView::kDeltaNoRedraw)) && owner->winWindow) {
        RECT newRect{};
        GetWindowRect(window, &newRect);
        MapWindowPoints(nullptr, owner->winWindow, reinterpret_cast<POINT*>(&oldRect), 2);
        MapWindowPoints(nullptr, owner->winWindow, reinterpret_cast<POINT*>(&newRect), 2);
        TempRef<IRequestRedraw> redraws(
            static_cast<IRequestRedraw*>(owner->AcquireBackBuffer(IID_IRequestRedraw)));
        // The buffer takes rectangles in the client pixels of its own window, which is why both
        // were mapped from the screen before this.
        if (redraws) {
            redraws->RequestRedraw(&oldRect);
            redraws->RequestRedraw(&newRect);
        }
    }
}

// ---- from the window to the view ----

void CWinWindowBehavior::SetDontCallWinMoveWindow(bool on) {
    if (on)
        moveFlags |= kMoveFlagDontMoveWindow;
    else
        moveFlags &= static_cast<uint8_t>(~kMoveFlagDontMoveWindow);
}

// Tells the message handling to leave the view alone, either because this behaviour is moving the
// window itself or because the parent is collecting moves for its children.
bool CWinWindowBehavior::DontCallWinMoveWindow() {
    if (moveFlags & kMoveFlagDontMoveWindow) return true;
    if (!winWindow) return false;
    TempRef<IWinWindowAccess> parentAccess(AccessOfWindow(GetAncestor(winWindow, kGAParent)));
    return parentAccess && parentAccess->IsDeferringChildWindowPos();
}

// The client position in the parent's client pixels (a pop-up: on the screen) as a location in
// the superview's coordinates.
TPoint CWinWindowBehavior::LocationFromWindowPos(POINT windowPos) {
    // There must be a view; HandleMove and WindowProc test for one before they call.
    CView* view = View();
    TPoint where;
    WinWindowPosToViewPos(&windowPos, nullptr, &where, nullptr);
    CView* super = view->SuperView();
    if (super) {
        CView* enclosing = super->EnclosingWinWindowView();
        // If the superview is itself the enclosing window view, the position is already in its
        // coordinates and a conversion would shift it twice.
        if (enclosing != super) super->GlobalToLocal(&where, enclosing, 1);
    }
    return where;
}

// Does the work of the move message on request: it asks the window for its position, and it
// returns the delta instead of passing it on, so telling the view is up to the caller. 0 means
// that nothing changed.
uint16_t CWinWindowBehavior::HandleMove(HWND window) {
    CView* view = View();
    if (!view || !window || DontCallWinMoveWindow()) return 0;
    POINT client{0, 0};
    // GetParent answers with the owner for a pop-up, so the child style is tested first. With a
    // null parent the position comes out in screen pixels.
    HWND parent = (GetWindowLongW(window, kGWLStyle) & kWSChild) ? GetParent(window) : nullptr;
    MapWindowPoints(window, parent, &client, 1);
    const TPoint where = LocationFromWindowPos(client);
    if (where == view->Location()) return 0;
    view->SetLocation(where);
    view->InValidateWndZoomState();
    view->InvalidateMousePos(false);
    return CView::kDeltaMoved;
}

int32_t CWinWindowBehavior::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                       LRESULT* result, TWindowProcContext* context) {
    CView* view = View();
    switch (message) {
    case kWMDestroy:
        // Also reached when the window goes without DestroyWinWindow, for instance along with its
        // native parent, so the whole clean-up is done here as well.
        if (view && IsUnderBackBuffer()) SetBufferedDraw(false);
        // The next window starts from a new bitmap, wholly invalid.
        if (backBuffer) backBuffer->ReleaseBitmap(true);
        RevokeDrops();
        watcher = nullptr;
        winWindow = nullptr;
        return kWindowProcPass;
    case kWMMove: {
        if (!view || DontCallWinMoveWindow()) return kWindowProcPass;
        // The two halves of lParam are signed, which matters to the left of or above the origin:
        // 0x0014FFF6 means x = -10 and y = 20, while unsigned reading would give x = 65526.
        const POINT moved{static_cast<int16_t>(lParam & 0xFFFF),
                          static_cast<int16_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF)};
        const TPoint where = LocationFromWindowPos(moved);
        if (where == view->Location()) return kWindowProcPass;
        // HandleDeltaNoti leads back to DeltaNotification, which would place the window once more;
        // the mark stops it there.
        TMoveMark mark(&moveFlags);
        view->SetLocation(where);
        view->InValidateWndZoomState();
        view->InvalidateMousePos(false);
        view->HandleDeltaNoti(CView::kDeltaMoved, nullptr);
        return kWindowProcPass;
    }
    case kWMSize: {
        constexpr WPARAM kSizeMinimized = 1;
        // A minimized window reports a size that has nothing to do with the view, so the view
        // keeps its own.
        if (!view || !winWindow || wParam == kSizeMinimized) return kWindowProcPass;
        // An empty window on an empty view is no change.
        if (lParam == 0 && view->Size() == TPoint()) return kWindowProcPass;
        if (DontCallWinMoveWindow()) return kWindowProcPass;
        const POINT sized{static_cast<int16_t>(lParam & 0xFFFF),
                          static_cast<int16_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF)};
        uint16_t delta = 0;
        TakeWindowSize(sized, false, &delta);
        return kWindowProcPass;
    }
    default:
        break;
    }
    return HandleInputMessage(window, message, wParam, lParam, result, context);
}

// ---- visibility, title ----

CStr* CWinWindowBehavior::AcquireToolTipText(CView* view) {
    // Returns a reference that the caller owns, or null when there is no view, the property is
    // missing or empty, or reading it fails.
    if (!view) return nullptr;
    try {
        TValue value;
        if (view->HandleGetProp(kPropStatusHelp, &value, nullptr, false) < 0 || value.IsEmpty())
            return nullptr;
        TempRef<CStr> text(value.AcquireStr());
        if (!text || text->IsEmpty()) return nullptr;
        return text.Forget();
    } catch (CException* e) {
        e->Release(); // a tip that cannot be read is not shown
        return nullptr;
    }
}

void CWinWindowBehavior::FixVisibility() {
    HWND window = winWindow;
    CView* view = View();
    if (!window || !view) return;
    const bool under = IsUnderBackBuffer() && !backBuffer;
    // Inside another's buffer the system must not paint on its own account. The view is
    // invalidated instead, and the change appears with the buffer's next picture.
    const uint32_t noRedraw = under ? kSWPNoRedraw : 0;
    if (view->VisibleOnScreen()) {
        // The window's own style bit is read and not IsWindowVisible, which also says no when
        // merely a parent is hidden.
        if (!(GetWindowLongW(window, kGWLStyle) & kWSVisible)) {
            TSetWindowPosPB show;
            show.window = window;
            show.flags = kShowWindowFlags | noRedraw;
            VHSetWindowPos(&show);
            if (under) view->Invalidate(nullptr, nullptr, 0);
        }
        // The first part of the view's help text is the text its window's tip shows.
        if (!toolTipRegistered) {
            try {
                TempRef<CStr> text(AcquireToolTipText(view));
                if (text) {
                    TempRef<IToolTipService> tips(static_cast<IToolTipService*>(
                        AcquireSorvexServiceIfRegistry(kToolTipServiceId, IID_IToolTipService)));
                    if (tips) {
                        tips->AddToolTip(view, 0, 0);
                        // Set only after the tip has been added. Without a text or a service the
                        // flag stays clear, and the next call tries again.
                        toolTipRegistered = true;
                    }
                }
            } catch (CException* e) {
                e->Release(); // a tool tip that cannot be registered is not shown
            }
        }
        return;
    }
    if (toolTipRegistered) {
        // Cleared before the service is asked for, so the view counts as unregistered even when
        // the service is no longer available.
        toolTipRegistered = false;
        TempRef<IToolTipService> tips(static_cast<IToolTipService*>(
            AcquireSorvexServiceIfRegistry(kToolTipServiceId, IID_IToolTipService)));
        if (tips) tips->RemoveToolTip(view, 0);
    }
    HWND parent = GetAncestor(window, kGAParent);
    // A hidden parent already keeps this window off the screen. Its own visible bit is left alone,
    // so it comes back together with the parent. The desktop is excepted, since it is the parent
    // of top-level windows.
    if (parent && parent != GetDesktopWindow() && !IsWindowVisible(parent)) return;
    TSetWindowPosPB hide;
    hide.window = window;
    hide.flags = kHideWindowFlags | noRedraw;
    VHSetWindowPos(&hide);
    if (under) view->Invalidate(nullptr, nullptr, 0);
}

void CWinWindowBehavior::SetDisplayTitle(const CStr& text) {
    if (!winWindow) return;
    const std::u16string units = text.ToUTF16();
    {
        TPreemptiveSectionWithUI section;
        SetWindowTextW(winWindow, units.c_str());
    }
    if (CView* view = View()) view->MarkLayoutDirty();
}

CStr* CWinWindowBehavior::GetDisplayTitle(CStr* text) {
    if (!winWindow) return nullptr;
    return VHGetWindowText(winWindow, text);
}

void CWinWindowBehavior::SetInvalidated(bool on) {
    // Switching it off does nothing here.
    if (on && winWindow) VHInvalidateDeep(winWindow, nullptr, nullptr, false);
}

// ---- scrolling ----

void CWinWindowBehavior::ScrollUpdateRgn(int16_t dx, int16_t dy, const RECT& scrolled) {
    // Lets the part of the window still waiting for paint travel with the scrolled pixels. With an
    // area of 0 to 100 and dy = 20, a pending strip at 10 to 20 moves to 30 to 40, while one at 90
    // to 100 leaves the area and is dropped.
    HWND window = winWindow;
    if (!window) return;
    if (stateFlags & kWinStateRepaintPending) {
        ClearRepaintPending();
        return;
    }
    const HostGraphics::TRegion area(HostRect(scrolled));
    HostGraphics::TRegion pending;
    GetUpdateRgn(window, &pending, false);
    // Only what lies in the scrolled area moves; pending parts outside it stay where they are.
    pending.Combine(area, HostGraphics::TCombineMode::kIntersect);
    if (!pending.IsEmpty()) {
        // The old place is validated before the shifted region is invalidated. In the other order
        // an overlap of the two would be lost.
        ValidateRgn(window, &pending);
        pending.Translate(dx, dy);
        pending.Combine(area, HostGraphics::TCombineMode::kIntersect);
        InvalidateRgn(window, &pending, true);
    }
    CView* view = View();
    if (!view) return;
    EachWindowedViewBelow(view, 2, [&](CView*, IWinWindowAccess* sub) {
        HWND child = sub->WinWindow();
        if (!child) return;
        RECT inChild = scrolled;
        // The child gets the area in its own client pixels and passes it on to the windows below
        // it in the same way.
        MapWindowPoints(window, child, reinterpret_cast<POINT*>(&inChild), 2);
        sub->ScrollUpdateRgn(dx, dy, inChild);
    });
}

bool CWinWindowBehavior::MoveForScrolling(CView* subView, int32_t dx, int32_t dy) {
    bool moved = false;
    RunOnMainThread([&] { moved = MoveSubWindow(subView, dx, dy); });
    return moved;
}

bool CWinWindowBehavior::MoveSubWindow(CView* subView, int32_t dx, int32_t dy) {
    CWinWindowBehavior* sub = WinBehaviorOf(subView);
    if (!sub || !sub->winWindow) return false;
    TPoint at = subView->Location();
    at.x += IntToFixed(dx);
    at.y += IntToFixed(dy);
    // The new location has to be in the view before the bounds are worked out, as these are
    // computed from the view and not from dx and dy.
    subView->SetLocation(at);
    POINT pos, size;
    sub->CalcFinalWinWindowBounds(View(), &pos, &size);
    // The zeros for the size are ignored because the flags keep the size.
    SetWindowPos(sub->winWindow, nullptr, pos.x, pos.y, 0, 0, kScrollMoveFlags);
    // A transparent window shows what lies behind it, and its moved pixels would carry the old
    // background along, so it is painted again in full.
    if (GetWindowLongW(sub->winWindow, kGWLExStyle) & kWSExTransparent)
        VHInvalidateDeep(sub->winWindow, nullptr, nullptr, true);
    if (CView* view = View()) view->InvalidateMousePos(false);
    return true;
}

// ---- native windows and wrappers below the view ----

void CWinWindowBehavior::CreateWinWindows(CView* parentWinView) {
    // The window comes before those of the sub-views, which need its handle as their native
    // parent.
    if (!winWindow) CreateWinWindow(parentWinView);
    CView* view = View();
    if (!view) return;
    EachWindowedViewBelow(view, 0,
                          [&](CView*, IWinWindowAccess* sub) { sub->CreateWinWindows(view); });
}

CWinWindowBehavior* CWinWindowBehavior::MakeViewWrapper(CView* subView) {
    TempRef<IVLUnknown> outer(subView->AcquireAggregation(IID_IVLUnknown));
    // The wrapper is both owned by and attached to the sub-view and joins the sub-view's
    // aggregate.
    auto* wrapper = new CWinViewWrapper(subView, subView, outer.Get());
    // The aggregate keeps the wrapper.
    wrapper->Release();
    // The pointer is not counted for the caller and is good for as long as the aggregate holds the
    // wrapper.
    return wrapper;
}

// Wraps views that need platform support at the nearest level where windows already exist, and
// returns true if one was found that could not be wrapped here, so that the caller wraps a view
// higher up. Say A has window children, its child B has none, and C inside B needs support: the
// call for B returns true, and the call for A then wraps B.
bool CWinWindowBehavior::CreateViewWrappersBelow(CView* view, bool underBackBuffer) {
    bool passUp = false;
    TempRef<TViewIterator> subs(view->SubViews(0, nullptr));
    CView* s = nullptr;
    while (subs && subs->PlusPlus(&s)) {
        if (TempRef<IWinWindowAccess> sub(AccessOf(s)); sub) {
            sub->CreateViewWrappers(underBackBuffer);
            continue;
        }
        // A view that needs support itself is not searched any further, since whatever is done for
        // it covers the views inside it.
        if (!NeedsPlatformSupport(s) && !CreateViewWrappersBelow(s, underBackBuffer)) continue;
        if ((view->PlatformFlags() & kPlatformHasWinChildren) && !underBackBuffer)
            MakeViewWrapper(s);
        else
            passUp = true;
    }
    return passUp;
}

void CWinWindowBehavior::CreateViewWrappers(bool underBackBuffer) {
    CView* view = View();
    if (!view) return;
    TempRef<TViewIterator> subs(view->SubViews(0, nullptr));
    CView* s = nullptr;
    while (subs && subs->PlusPlus(&s)) {
        if (TempRef<IWinWindowAccess> sub(AccessOf(s)); sub) {
            sub->CreateViewWrappers(underBackBuffer);
            continue;
        }
        if (!NeedsPlatformSupport(s) && !CreateViewWrappersBelow(s, underBackBuffer)) continue;
        // What the levels below passed up ends here. Under a buffer no wrappers are made and the
        // behaviour only notes that it has to hand out mouse presses; otherwise the direct
        // sub-view is wrapped without asking for window children first.
        if (underBackBuffer)
            stateFlags |= kWinStateDispatchesMouseDowns;
        else
            MakeViewWrapper(s);
    }
}

void CWinWindowBehavior::SubViewNeedsUISupport(CView* subView) {
    if (!winWindow || !subView) return;
    if (IsUnderBackBuffer()) {
        stateFlags |= kWinStateDispatchesMouseDowns;
        return;
    }
    // A view with window access has no use for a wrapper, and neither has one that needs no
    // platform support.
    if (HasAccess(subView) || !NeedsPlatformSupport(subView)) return;
    CView* view = View();
    CView* below = subView;
    // Climbs until it meets this behaviour's view, a view marked as a wrapper place, or one with a
    // window somewhere below it. The variable below trails one step behind and names the child
    // through which the climb came.
    for (CView* v = subView; v; below = v, v = v->SuperView()) {
        bool decides = v == view || (v->PlatformFlags() & kPlatformWrapperPlace);
        if (!decides) {
            TViewHierIter walk(v, kHierIterAllLevels, 0);
            CView* w = nullptr;
            while (!decides && walk.PlusPlus(&w)) {
                w->ForceImplementation();
                decides = HasAccess(w);
            }
        }
        if (!decides) continue;
        // With S inside Q inside this view, a windowed sibling of S stops the climb at Q and S is
        // wrapped; without one it goes on to this view and Q is wrapped. If subView itself stops
        // the climb, it is the one to wrap.
        CView* place = v == subView ? subView : below;
        CWinWindowBehavior* wrapper = MakeViewWrapper(place);
        // This window exists already, so no later CreateWinWindows is waited for and the wrapper
        // gets its window at once.
        wrapper->DoCreateWinWindow(wrapper->GetParentWinWindow());
        return;
    }
}

// ---- hierarchy changes ----

bool CWinWindowBehavior::CollectHierachyInfo(uint16_t, THierachyInfo** info) {
    CView* view = View();
    *info = THierachyInfo::Append(*info, kHierachyRecordPlatformWindow, &view, sizeof view);
    // The record above is added even without a window, since HierachyChange looks for it to learn
    // of other window views.
    if (!winWindow) return false;
    uint16_t cursor = 0;
    uint32_t tag = 0;
    CView* ignored = nullptr;
    // One window record is enough for the list: whoever reports first is kept, and later windows
    // add nothing.
    while ((*info)->Next(&cursor, &tag, &ignored, sizeof ignored))
        if (tag == kHierInfoWindowTag) return false;
    const struct {
        CView* view;
        HWND window;
    } record{view, winWindow};
    *info = THierachyInfo::Append(*info, kHierInfoWindowTag, &record, sizeof record);
    return false;
}

void CWinWindowBehavior::MakeWindowsUnder(CView* parentView) {
    CView* view = View();
    TViewHierIter walk(view, kHierIterAllLevels, kHierIterWithRoot);
    CView* v = nullptr;
    // Brings the whole branch, this view included, into its final form, because the steps below
    // ask the views for window access and depend on the answers.
    while (walk.PlusPlus(&v))
        v->ForceImplementation();
    // Placed anew: the window may now lie under another buffer.
    stateFlags &= static_cast<uint8_t>(~(kWinStateBuffered | kWinStateNotBuffered));
    ComputeBufferPlacement();
    // Wrappers have to exist before the windows are made, or the walk in CreateWinWindows would
    // pass their views by.
    CreateViewWrappers(IsUnderBackBuffer());
    CreateWinWindows(parentView);
}

bool CWinWindowBehavior::HierachyChange(THierachyInfo* info, int32_t mode) {
    CView* view = View();
    uint16_t cursor = 0;
    uint32_t tag = 0;
    CView* payload[2] = {nullptr, nullptr};
    bool underWindow = false;
    while (info->Next(&cursor, &tag, payload, sizeof payload)) {
        if (tag == kHierachyRecordSuperView) {
            // Keeps the rule from AddTo: the chain is marked upwards until it meets a view that is
            // marked already.
            for (CView* v = payload[0]; v && !(v->PlatformFlags() & kPlatformHasWinChildren);
                 v = v->SuperView())
                v->SetPlatformFlags(kPlatformHasWinChildren, true);
        } else if (tag == kHierachyRecordPlatformWindow && payload[0] != view) {
            underWindow = true;
            break;
        }
        // Emptied for each record, so that one with a shorter payload does not leave a pointer
        // from the record before it.
        payload[0] = payload[1] = nullptr;
    }
    if (underWindow && mode == kHierachyAdded && view) {
        CView* parentView = GetParentWinWindow();
        TempRef<IWinWindowAccess> parentAccess(AccessOf(parentView));
        HWND parentWindow = parentAccess ? parentAccess->WinWindow() : nullptr;
        if (parentWindow) {
            // Without a window the whole branch is built under the new parent. An existing child
            // window is only given the new native parent, and a pop-up stays as it is.
            if (!winWindow) {
                RunOnMainThread([&] { MakeWindowsUnder(parentView); });
            } else if ((GetWindowLongW(winWindow, kGWLStyle) & kWSChild) &&
                       VHGetParent(winWindow) != parentWindow) {
                VHSetParent(winWindow, parentWindow);
            }
        }
    }
    // Any mode beyond the added one takes the window off the screen, but only disposal destroys
    // it; otherwise it is hidden and can be used again.
    if (winWindow && mode > kHierachyAdded) DestroyWinWindow(mode == kHierachyDisposed);
    return false;
}

// ---- foci over the window ----

IFocus* CWinWindowBehavior::CreateFocus(uint16_t) {
    CView* view = View();
    if (!winWindow || !view) return nullptr;
    // A buffered window's invalidations and scrolls go to its buffer.
    auto* focus = new XGDIPlusInteractiveFocus(view, winWindow, nullptr,
                                               backBuffer ? backBuffer->UpdateHandler() : nullptr);
    IFocus* answer = focus;
    try {
        // The caller receives the creation reference, so a failure in the set-up has to give it
        // back here.
        SetUpFocus(answer);
    } catch (...) {
        answer->Release();
        throw;
    }
    return answer;
}

void CWinWindowBehavior::ResetFocus(IFocus* focus) {
    if (!focus) ThrowError(kStatusMissing);
    if (!winWindow || !View()) return;
    // Other kinds of focus have no state to reset and are only set up again.
    if (auto* interactive = dynamic_cast<XGDIPlusInteractiveFocus*>(focus))
        interactive->ResetState();
    SetUpFocus(focus);
}

IFocus* CWinWindowBehavior::CreateDCFocus(HDC context, HRGN clip, int32_t dx, int32_t dy) {
    CView* view = View();
    // Only a view is required here. winWindow is passed on as it is, even when null.
    if (!view) ThrowError(kStatusMissing);
    auto* focus = new XGDIPlusDisplayFocus(winWindow, context, clip, nullptr);
    try {
        focus->Setup();
        focus->SetView(view);
        // Shifts the picture so that window pixel (dx, dy) lands on the context's origin: with dx
        // = 10, what stood at 10 is drawn at 0. Apart from this shift the steps are those of
        // SetUpFocus, and the two have to stay alike.
        if (dx || dy) focus->Translate(IntToFixed(-dx), IntToFixed(-dy));
        const TPoint origin = WinPosToViewPos(POINT{0, 0});
        focus->Translate(-origin.x, -origin.y);
        focus->Translate(-view->Location().x, -view->Location().y);
        view->TransformCoordSystem(focus);
    } catch (...) {
        focus->Release();
        throw;
    }
    return focus;
}

// Expects a view; CreateFocus and ResetFocus test for one first.
void CWinWindowBehavior::SetUpFocus(IFocus* focus) {
    CView* view = View();
    focus->Setup();
    focus->SetView(view);
    const TPoint origin = WinPosToViewPos(POINT{0, 0});
    focus->Translate(-origin.x, -origin.y);
    focus->Translate(-view->Location().x, -view->Location().y);
    view->TransformCoordSystem(focus);
}

// ---- flicker-free painting without a buffer ----

namespace {

BOOL ValidateChildWindow(HWND child, LPARAM) {
    ValidateRect(child, nullptr);
    // Anything but zero keeps the enumeration going.
    return 1;
}

} // namespace

// Lets the window print itself into a bitmap and copies the finished picture in one step, so that
// half-painted stages do not show on the screen.
void CWinWindowBehavior::SmoothPaint() {
    HWND window = winWindow;
    if (!window) return;
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    if (target) {
        WINDOWINFO info;
        GetWindowInfo(window, &info);
        const int32_t width = info.rcClient.right - info.rcClient.left;
        const int32_t height = info.rcClient.bottom - info.rcClient.top;
        HDC memory = CreateCompatibleDC(target);
        // Made to match the target and not the memory context, which starts out with a monochrome
        // bitmap of one pixel and would yield a monochrome one.
        HBITMAP bitmap = memory ? CreateCompatibleBitmap(target, width, height) : nullptr;
        if (bitmap) {
            HBITMAP previous = SelectObject(memory, bitmap);
            // The printed client area lands at (0, 0) of the bitmap.
            const int32_t oldX = memory->originX, oldY = memory->originY;
            // Printing starts at the corner of the whole window, frame included. With the window
            // at 100 and its client area at 108, the origin moves by -8, and the client area lands
            // at 0.
            memory->originX += info.rcWindow.left - info.rcClient.left;
            memory->originY += info.rcWindow.top - info.rcClient.top;
            SendMessageW(window, kPrintWindowMessage, reinterpret_cast<WPARAM>(memory),
                         kPrintClientEraseChildren);
            memory->originX = oldX;
            memory->originY = oldY;
            BitBlt(target, 0, 0, width, height, memory, 0, 0, kSrcCopy);
            // A bitmap cannot be deleted while it is selected, so the earlier one goes back in
            // first.
            SelectObject(memory, previous);
            DeleteObject(bitmap);
        }
        if (memory) DeleteDC(memory);
    }
    // Belongs to BeginPaint and runs even without a context, since the two calls must come in
    // pairs.
    EndPaint(window, &paint);
    // The children are already in the printed picture. Marking them as valid keeps them from
    // painting a second time over it.
    EnumChildWindows(window, &ValidateChildWindow, 0);
}

namespace {

void DialogPushWord(std::vector<uint16_t>* out, uint32_t value) {
    out->push_back(static_cast<uint16_t>(value & 0xFFFF));
}

// The low half goes first, as the system reads the template: 0x12345678 becomes 0x5678 and then
// 0x1234.
void DialogPushLong(std::vector<uint16_t>* out, uint32_t value) {
    DialogPushWord(out, value);
    DialogPushWord(out, value >> 16);
}

} // namespace

std::vector<uint16_t> MakePopupDialogTemplate(uint32_t style, uint32_t exStyle, const RECT& frame,
                                              const std::u16string& title, int32_t baseUnits) {
    const auto units = static_cast<uint32_t>(baseUnits);
    // The horizontal unit is in the low word and the vertical one in the high word. At least 1 is
    // used, so that a zero unit does not lead to a division by zero.
    const int32_t baseX = std::max<int32_t>(1, static_cast<int32_t>(units & 0xFFFF));
    const int32_t baseY = std::max<int32_t>(1, static_cast<int32_t>(units >> 16 & 0xFFFF));
    std::vector<uint16_t> out;
    // Eleven words come before the title and one zero after it, so this much room spares the
    // vector from growing.
    out.reserve(13 + title.size());
    // With the font bit set the system would expect a point size and a font name after the title,
    // and none are written.
    DialogPushLong(&out, style & ~kDSSetFont);
    DialogPushLong(&out, exStyle);
    DialogPushWord(&out, 0); // no items
    // Pixels become dialog units, a quarter of the horizontal and an eighth of the vertical base
    // unit. With base units of 8 and 16, a frame of 200 by 160 pixels gives 100 by 80. A negative
    // position survives the cut to 16 bits: -8 pixels give -4, stored as 0xFFFC.
    DialogPushWord(&out, static_cast<uint32_t>(frame.left * 4 / baseX));
    DialogPushWord(&out, static_cast<uint32_t>(frame.top * 8 / baseY));
    DialogPushWord(&out, static_cast<uint32_t>((frame.right - frame.left) * 4 / baseX));
    DialogPushWord(&out, static_cast<uint32_t>((frame.bottom - frame.top) * 8 / baseY));
    DialogPushWord(&out, 0); // no menu
    DialogPushWord(&out, 0); // the system's dialog class
    for (char16_t c : title)
        out.push_back(c);
    // Needed for an empty title too, which then consists of this one word.
    out.push_back(0);
    return out;
}
