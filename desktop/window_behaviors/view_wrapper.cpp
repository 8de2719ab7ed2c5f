/*
 * Runs the child window that stands in for a view which has none of its own. CreateWinWindow picks
 * the window class and styles, and WindowProc then routes paint, erase, print and mouse messages
 * to the methods below or on to the base class. The coordinate conversions share four cached
 * insets, the whole pixels by which the window reaches beyond the view's frame; DeltaNotification
 * drops them and the next conversion works them out again. Painting goes through a display focus
 * made for the device context, which must be released before the paint is closed. Sub-views either
 * get wrappers of their own or have their mouse downs dispatched from here, depending on back
 * buffers and native windows.
 */
#include "desktop/window_behaviors/view_wrapper.h"

#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "desktop/services/module_file.h"
#include "desktop/window_behaviors/view_overlay_service.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/services/input_state.h"
#include "desktop/window_procedures/window_procedures.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <exception>
#include <memory>

using namespace Sorvex::Win;

TClass CWinViewWrapper::sClass(kCWinViewWrapperClassTag, kCWinWindowBehaviorClassTag, 0,
                               &CWinViewWrapper::RegisterClass);

namespace {

constexpr char16_t kWrapperClassName[] = u"WinViewWrapper";
constexpr char16_t kBufferedWrapperClassName[] = u"WinViewWrapperBuffered";
constexpr uint32_t kCWinIconViewTag = 0x321842;
// A wrapper whose view takes a selection of this level or more is a tab stop of its own.
constexpr int32_t kTabStopSelectionLevel = 40;
constexpr uint32_t kFeatureContainsControls = 0x710B7;
// Holds WS_CHILD already, because CreateWinWindow assigns it in place of the plain child style
// instead of adding it.
constexpr uint32_t kWrapperTabStopStyle = 0x40030000; // WS_CHILD | WS_GROUP | WS_TABSTOP
constexpr uint32_t kExControlParent = 0x10000;
constexpr uint32_t kClipSiblings = 0x04000000;
const HMENU kNoControlId = reinterpret_cast<HMENU>(static_cast<intptr_t>(-1));
// The view's shape that the window must hold, and the pass that draws a view's background.
constexpr int16_t kWrappedShapeKind = 1;
constexpr uint16_t kBackgroundPass = 2;
// A view that asks for the platform's hit handling.
constexpr uint32_t kHitNeedsPlatform = 0x100;

// WindowProc has a case for each of these messages, so keep the two in step; the assertion below
// catches a changed count.
constexpr uint32_t kWrapperMessages[] = {kWMClose,         kWMPaint,          kWMPrintClient,
                                         kWMEraseBkgnd,    kWMCtlColorStatic, kWMLButtonDown,
                                         kWMLButtonDblClk, kWMRButtonDown,    kWMRButtonDblClk,
                                         kWMMButtonDown,   kWMMButtonDblClk,  kWMWindowPosChanging};
static_assert(std::size(kWrapperMessages) == 12);

// Slot 0 belongs to the plain class and slot 1 to the buffered one; WrapperClass passes the
// address of the slot to the registration.
ATOM sWrapperAtoms[2] = {0, 0};

// A 16.16 difference as whole pixels, rounded up, never negative.
int16_t InsetPixels(Fixed difference) {
    if (difference <= 0) return 0;
    // The sum is made in 64 bits so that adding almost one pixel cannot overflow. For 1.25 pixels
    // it is (81920 + 65535) / 65536 = 2; the largest Fixed would give 32768 and is capped at
    // 32767.
    const int64_t pixels = (static_cast<int64_t>(difference) + kFixedOne - 1) / kFixedOne;
    return static_cast<int16_t>(std::min<int64_t>(pixels, INT16_MAX));
}

// Fills with a class background brush: a system colour index + 1 (the only brushes of the
// window layer).
void FillWithBrush(HDC context, const RECT& rect, uintptr_t brush) {
    // Brush 16 paints system colour 15. Zero, meaning no brush, and values above the largest index
    // + 1 paint nothing.
    if (brush >= 1 && brush <= static_cast<uintptr_t>(kLargestSystemColor) + 1)
        HostFillSystemColor(context, rect, static_cast<int32_t>(brush - 1));
}

// Fills the view's own rectangle with its background ink.
void FillViewBackground(CView* view, IFocus* focus) {
    const TPoint size = view->Size();
    TRect area(0, 0, size.x, size.y);
    RShape shape(kShapeRect, &area, kShapeCopy);
    shape.SetInk(view->BackgroundInk().Record());
    shape.SetFill(kFillPaint);
    focus->DrawShape(shape);
}

// Gives a display focus back however the drawing ends.
struct TWrapperFocusHold {
    // May be null: CreateDCFocus's result is stored unchecked, and the destructor then has nothing
    // to release.
    IFocus* focus;
    ~TWrapperFocusHold() {
        if (focus) focus->Release();
    }
};

} // namespace

CWinViewWrapper::CWinViewWrapper(CView* view, CActor* actor, IVLUnknown* outer)
    : CWinWindowBehavior(view, 0, outer) {
    // It is the actor that is tested here, whereas CreateWinWindow tests the view for the same
    // tag.
    if (CObject::IsA(actor, kCWinIconViewTag)) level = kIconViewWrapperLevel;
    stateFlags |= kWinStateAcceptsDrops;
    AddTo(actor);
}

ATOM CWinViewWrapper::WrapperClass(bool buffered) {
    return RegisterFrameworkWindowClass(buffered ? kBufferedWrapperClassName : kWrapperClassName,
                                        &sWrapperAtoms[buffered ? 1 : 0]);
}

int32_t CWinViewWrapper::IsAppThemedCached() {
    // The host has no visual styles to ask about: the answer is the same for the whole run.
    static const int32_t kept = kAppNotThemed;
    return kept;
}

void CWinViewWrapper::CreateWinWindow(CView* parentWinView) {
    TempRef<IWinWindowAccess> parentAccess(
        parentWinView
            ? static_cast<IWinWindowAccess*>(parentWinView->AcquireInterface(IID_IWinWindowAccess))
            : nullptr);
    // Without a parent view, or with a parent that has no window yet, nothing is made and no error
    // is raised.
    if (!parentAccess || !parentAccess->WinWindow()) return;
    CView* view = View();
    const ATOM atom = WrapperClass(BackBuffer() != nullptr);
    if (!atom || !view) return;
    uint32_t style = kWSChild;
    uint32_t exStyle = 0;
    // A selection level of 40 makes the window a tab stop; at 39 the view is asked whether it
    // contains controls, and if so the control-parent style lets dialog navigation go into the
    // children. The tab stop comes first, so a window never gets both.
    if (view->DispatchAquireSel(0) >= kTabStopSelectionLevel)
        style = kWrapperTabStopStyle;
    else if (view->DispatchHasFeature(kFeatureContainsControls))
        exStyle = kExControlParent;
    // Added to whichever style was chosen above, so that the window does not draw over siblings
    // that overlap it.
    if (CObject::IsA(view, kCWinIconViewTag)) style |= kClipSiblings;
    HWND made = MakeWinWindowW(MakeIntAtom(atom), style, exStyle, nullptr, parentWinView,
                               kNoControlId, 0, &DefWindowProcW);
    // The back-buffer pass leaves the draw mask only once a window exists; after a failed creation
    // the mask stays as it was.
    if (made) SetDrawMask(static_cast<uint16_t>(DrawMask() & ~kPassBackBuffer));
}

void CWinViewWrapper::InstallMessages(IWindowProcRegistration* registration) {
    registration->AddMessages(OwnWindowProc(), kWrapperMessages,
                              static_cast<int32_t>(std::size(kWrapperMessages)));
}

// ---- insets and conversions ----

uint16_t CWinViewWrapper::DeltaNotification(CView* deltaView, uint16_t deltaFlags,
                                            TLayouter* layouter) {
    // Only the flag is cleared, and the next conversion pays for the new insets. Changes of other
    // views leave them alone, but the base class hears of every change.
    if (deltaView == View() && (deltaFlags & (CView::kDeltaResized | CView::kDeltaMoved)))
        wrapperFlags &= static_cast<uint16_t>(~kWrapperInsetsKnown);
    return CWinWindowBehavior::DeltaNotification(deltaView, deltaFlags, layouter);
}

void CWinViewWrapper::UpdateInsets() {
    if (wrapperFlags & kWrapperInsetsKnown) return;
    // Zeroed before the early returns, so a view without a size has no insets. The known flag
    // stays clear in that case, and the next call tries again.
    insetLeft = insetTop = insetRight = insetBottom = 0;
    CView* view = View();
    if (!view || view->Size().x <= 0 || view->Size().y <= 0) return;
    // Set before the view is asked for its shape: if answering leads back to a conversion, that
    // call returns at once with zero insets instead of recursing.
    wrapperFlags |= kWrapperInsetsKnown;
    const RShape shape = view->DispatchGetViewShape(kWrappedShapeKind);
    if (shape.Type() == kShapeEmpty) return;
    TRect bounds;
    shape.LocalBounds(&bounds);
    TRect frame;
    view->DispatchSizeInfo(CView::kSizeOuterFrame, &frame);
    // Each difference is positive where the shape sticks out of the frame, and a shape inside the
    // frame gives 0. With a frame from 0 to 100 and shape bounds from -2.5 to 103, left and right
    // both become 3 and the window is 106 pixels wide.
    insetLeft = InsetPixels(frame.left - bounds.left);
    insetTop = InsetPixels(frame.top - bounds.top);
    insetRight = InsetPixels(bounds.right - frame.right);
    insetBottom = InsetPixels(bounds.bottom - frame.bottom);
}

void CWinViewWrapper::Insets(int16_t out[4]) {
    UpdateInsets();
    out[0] = insetLeft;
    out[1] = insetTop;
    out[2] = insetRight;
    out[3] = insetBottom;
}

TPoint CWinViewWrapper::WinPosToViewPos(POINT point) {
    UpdateInsets();
    TPoint p = CWinWindowBehavior::WinPosToViewPos(point);
    // The window begins before the frame, so with a left inset of 3 the view's x is 3 less than
    // the base class answers. ViewPosToWinPos adds the same amount back; change both together.
    p.x -= IntToFixed(insetLeft);
    p.y -= IntToFixed(insetTop);
    return p;
}

TIntPoint CWinViewWrapper::ViewPosToWinPos(TPoint point) {
    UpdateInsets();
    TIntPoint p = CWinWindowBehavior::ViewPosToWinPos(point);
    p.x = static_cast<int16_t>(p.x + insetLeft);
    p.y = static_cast<int16_t>(p.y + insetTop);
    return p;
}

void CWinViewWrapper::WinWindowPosToViewPos(const POINT* pos, const POINT* size, TPoint* outPos,
                                            TPoint* outSize) {
    UpdateInsets();
    POINT movedPos{}, shrunkSize{};
    // Works on copies, so the caller's points stay untouched. A window at 10 and 106 wide, with
    // insets of 3 on both sides, gives a frame at 13 that is 100 wide. Position and size may each
    // be null, and a null is passed on as null.
    if (pos) movedPos = {pos->x + insetLeft, pos->y + insetTop};
    if (size) shrunkSize = {size->x - (insetLeft + insetRight), size->y - (insetTop + insetBottom)};
    CWinWindowBehavior::WinWindowPosToViewPos(pos ? &movedPos : nullptr,
                                              size ? &shrunkSize : nullptr, outPos, outSize);
}

void CWinViewWrapper::CalcWinWindowBounds(TRect* rect) {
    UpdateInsets();
    CWinWindowBehavior::CalcWinWindowBounds(rect);
    // The inverse of WinWindowPosToViewPos: the frame grows outwards on all four sides by the
    // insets, converted back to fixed point.
    rect->left -= IntToFixed(insetLeft);
    rect->top -= IntToFixed(insetTop);
    rect->right += IntToFixed(insetRight);
    rect->bottom += IntToFixed(insetBottom);
}

// ---- wrappers below ----

void CWinViewWrapper::CreateViewWrappers(bool underBackBuffer) {
    CView* view = View();
    if (!view) return;
    const bool ownWrappers = (view->PlatformFlags() & kPlatformHasWinChildren) && !underBackBuffer;
    TempRef<TViewIterator> subs(view->SubViews(0, nullptr));
    CView* s = nullptr;
    while (subs && subs->PlusPlus(&s)) {
        // A sub-view with window access looks after its own sub-views, so the call is handed down
        // and nothing is made for it here.
        if (TempRef<IWinWindowAccess> sub(
                static_cast<IWinWindowAccess*>(s->AcquireInterface(IID_IWinWindowAccess)));
            sub) {
            sub->CreateViewWrappers(underBackBuffer);
            continue;
        }
        const bool needs = s->IsDrawing() || (s->OtherHINeeds() & kHitNeedsPlatform);
        // A sub-view that needs nothing itself still counts when the search below it answers true.
        // One that does need support is handled as a whole, without that search.
        if (!needs && !CreateViewWrappersBelow(s, underBackBuffer)) continue;
        if (ownWrappers)
            MakeViewWrapper(s);
        else
            stateFlags |= kWinStateDispatchesMouseDowns;
    }
}

void CWinViewWrapper::SubViewNeedsUISupport(CView* subView) {
    if (!WinWindow()) return;
    // Under a back buffer no further windows are placed; the flag makes this window dispatch the
    // mouse downs for its sub-views.
    if (IsUnderBackBuffer()) {
        stateFlags |= kWinStateDispatchesMouseDowns;
        return;
    }
    CView* view = View();
    if (!view) return;
    // Only a wrapper that holds native windows below its view places further wrappers: the
    // others' sub-views draw in the wrapper's own window.
    bool holdsWindows = false;
    TViewHierIter walk(view, kHierIterAllLevels, 0);
    CView* w = nullptr;
    while (!holdsWindows && walk.PlusPlus(&w)) {
        // The walk also yields the wrapper's own view, whose window must not count as one below
        // it.
        if (w == view) continue;
        // Done before the view is asked for window access, so that the answer comes from a view
        // with its implementation in place.
        w->ForceImplementation();
        TempRef<IWinWindowAccess> access(
            static_cast<IWinWindowAccess*>(w->AcquireInterface(IID_IWinWindowAccess)));
        holdsWindows = access.Get() != nullptr;
    }
    if (holdsWindows) CWinWindowBehavior::SubViewNeedsUISupport(subView);
}

// ---- messages ----

int32_t CWinViewWrapper::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result, TWindowProcContext* context) {
    // A case that breaks goes on to the base class at the end; one that returns keeps the message
    // from it.
    switch (message) {
    case kWMClose:
        *result = 0;
        // Default handling of a close message destroys the window, so the message must end here.
        return kWindowProcHandled;
    case kWMPaint:
        if (IsUnderBackBuffer()) break;
        Paint(window);
        return kWindowProcHandled;
    case kWMEraseBkgnd:
        if (BackBuffer()) break;
        if (EraseBackground(window, reinterpret_cast<HDC>(wParam), result))
            return kWindowProcHandled;
        break;
    case kWMWindowPosChanging: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        constexpr uint32_t kPureZOrder = kSWPNoSize | kSWPNoMove;
        // A transparent window's pixels include what lies behind it, and copying them along on a
        // move or resize would carry the old background with them. A change with both the no-size
        // and no-move bits is a pure z-order change and is left alone.
        if (pos && (GetWindowLongW(window, kGWLExStyle) & kWSExTransparent) &&
            (pos->flags & kPureZOrder) != kPureZOrder)
            pos->flags |= kSWPNoCopyBits;
        break;
    }
    case kWMCtlColorStatic:
        *result = SendMessageW(GetParent(window), message, wParam, lParam);
        // The parent picks the colours and brush for static controls, as if they were its direct
        // children.
        return kWindowProcHandled;
    case kWMPrintClient:
        PrintClient(reinterpret_cast<HDC>(wParam), lParam);
        return kWindowProcHandled;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
    case kWMRButtonDown:
    case kWMRButtonDblClk:
    case kWMMButtonDown:
    case kWMMButtonDblClk:
        // The click goes to the mouse hooks and the global mouse command, whatever the flags.
        return DispatchMouseDown(message, wParam, lParam, false);
    default:
        break;
    }
    return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinViewWrapper::Paint(HWND window) {
    if (wrapperFlags & kWrapperPainting) return;
    CView* view = View();
    if (!view) return;
    // Must come before any pixel changes, because the overlays hold a copy of the screen under
    // them.
    NotifyViewOverlays(view);
    wrapperFlags |= kWrapperPainting;
    ClearRepaintPending();
    std::unique_ptr<HostGraphics::TRegion> update(new HostGraphics::TRegion());
    PAINTSTRUCT paint;
    bool painting = false;
    // What the view throws while it draws is kept until the paint is closed and the flag
    // cleared, and thrown again then.
    std::exception_ptr thrown;
    try {
        // The region has to be read before BeginPaint, which validates the window and leaves no
        // update region to ask for.
        GetUpdateRgn(window, update.get(), 0);
        // Cleared before drawing, so that an invalidation raised while the view draws is not lost.
        view->SetInvalidated(false);
        HDC context = BeginPaint(window, &paint);
        painting = true;
        if (context) {
            // The hold's scope ends inside the try block, so the focus is released before EndPaint
            // takes the device context back and before the update region is freed.
            TWrapperFocusHold hold{CreateDCFocus(context, update.get())};
            if (paint.fErase) FillViewBackground(view, hold.focus);
            view->DispatchDisplay(hold.focus, 0, nullptr);
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    // BeginPaint must be matched by EndPaint even when drawing threw, but not when the exception
    // came before it.
    if (painting) EndPaint(window, &paint);
    wrapperFlags &= static_cast<uint16_t>(~kWrapperPainting);
    update.reset();
    if (thrown) std::rethrow_exception(thrown);
}

bool CWinViewWrapper::EraseBackground(HWND window, HDC context, LRESULT* result) {
    CView* view = View();
    // An opaque view covers the window when it paints, so the erase ends here. A view with custom
    // erasing draws its background pass first, then that of its behaviours.
    if (view && view->IsOpaque()) {
        if (view->DoesCustomErase() && context) {
            TWrapperFocusHold hold{CreateDCFocus(context, nullptr)};
            view->Draw(hold.focus, kBackgroundPass);
            view->BehaviorDraw(hold.focus, kBackgroundPass);
            *result = 1;
        }
        return true;
    }
    // Reports the background as erased without drawing, so that what lies behind the window stays
    // visible.
    if (GetWindowLongW(window, kGWLExStyle) & kWSExTransparent) {
        *result = 1;
        return true;
    }
    // The host draws no visual styles (IsAppThemedCached never answers themed): the ancestors'
    // class brushes give the background.
    RECT client;
    GetClientRect(window, &client);
    for (HWND up = GetParent(window); up; up = GetParent(up)) {
        // The nearest ancestor with a class brush wins. The brush is tested before the popup
        // style, so a popup with a brush uses it and one without falls back to the button face
        // colour, which also ends the walk.
        if (const uintptr_t brush = GetClassLongPtrW(up, kGCLHbrBackground)) {
            FillWithBrush(context, client, brush);
            *result = 1;
            return true;
        }
        if (static_cast<uint32_t>(GetWindowLongW(up, kGWLStyle)) & kWSPopup) {
            HostFillSystemColor(context, client, kColorBtnFace);
            *result = 1;
            return true;
        }
    }
    // No ancestor gave a background, so the base class erases.
    return false;
}

void CWinViewWrapper::PrintClient(HDC context, LPARAM flags) {
    CView* view = View();
    if (!view || !context) return;
    // The caller owns this device context, so there is no BeginPaint and no update region; the
    // whole view is drawn.
    TWrapperFocusHold hold{CreateDCFocus(context, nullptr)};
    if (static_cast<uintptr_t>(flags) & kPRFEraseBkgnd) FillViewBackground(view, hold.focus);
    view->DispatchDisplay(hold.focus, 0, nullptr);
}
