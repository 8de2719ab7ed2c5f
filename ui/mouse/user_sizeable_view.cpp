/*
 * Lets the user move or resize a view with the mouse and draws the eight handles for it.
 * HandleMouseDown turns the press into super-view coordinates, asks GetHandleHit which handle it
 * met, then loops on a mouse tracker and feeds each step through DragRect. Until the release only
 * an overlay frame moves; the view itself is changed once, through SetUserSizeableRect. Drawing,
 * invalidating and hit testing share HandleRect, HandlePoint and the lazily made mark, so the
 * marks seen and the areas hit stay together.
 */
#include "ui/mouse/user_sizeable_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/view_overlay_interfaces.h"

#include <algorithm>

TClass CUserSizeableView::sClass(kCUserSizeableViewClassTag, kCContainerClassTag, 0,
                                 &CUserSizeableView::RegisterClass);

namespace {

constexpr Fixed kOutset = 2 * kFixedOne;
// The least part of a dragged rectangle kept within the super-view, and also the handle size for
// hit testing when there is no mark.
constexpr Fixed kKeptInside = 4 * kFixedOne;
constexpr int32_t kHandleCount = 8;
// The handle mark's options (a two-state mark: hollow and filled).
constexpr int16_t kHandleMarkOptions = 1;

// The rectangle that follows the mouse while the view is dragged.
class XUsersizeableViewFeedback final : public Sorvex::IViewOverlayEvents {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != Sorvex::IID_IViewOverlayEvents && iid != IID_IVLUnknown) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        const int32_t n = --refs;
        if (n == 0) delete this;
        return n;
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    void DrawOverlay(IFocus* focus) override {
        if (focus && hasRect) focus->DrawShape(shape);
    }
    void SetRect(const TRect& r) {
        TRect copy = r;
        shape = RShape(kShapeRect, &copy, kShapeCopy);
        shape.SetFill(kFillClosedFrame);
        hasRect = true;
    }

private:
    ~XUsersizeableViewFeedback() = default;
    int32_t refs = 1;
    bool hasRect = false;
    RShape shape;
};

// An overlay of the super-view for the length of a drag; it goes when the drag ends, also on
// an exception.
class TSizeableOverlay {
public:
    TSizeableOverlay(CView* view, XUsersizeableViewFeedback* feedback) {
        TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
        if (!service) return;
        TempRef<IFocus> focus(view->Focus(kFocusEvenHidden));
        if (!focus) return;
        overlay = static_cast<Sorvex::IViewOverlay*>(
            service->CreateOverlay(focus.Get(), feedback, 0, false, Sorvex::IID_IViewOverlay));
    }
    ~TSizeableOverlay() {
        if (!overlay) return;
        try {
            overlay->Remove();
        } catch (CException* e) {
            // The exception stops here: one leaving a destructor would end the program, and the
            // reference below must still be given up.
            e->Release();
        }
        overlay->Release();
    }
    // A copy would remove and release the same overlay a second time.
    TSizeableOverlay(const TSizeableOverlay&) = delete;
    TSizeableOverlay& operator=(const TSizeableOverlay&) = delete;
    void Refresh() {
        if (overlay) overlay->Refresh();
    }

private:
    Sorvex::IViewOverlay* overlay = nullptr; // one reference
};

uint8_t TrackerButton(int32_t button) {
    return (button & 0x02) ? kTrackRightButton : kTrackLeftButton;
}

} // namespace

CUserSizeableView::CUserSizeableView(const CObject* owner, CView* superView, const TRect* frame,
                                     uint16_t flags)
    : CContainer(owner, superView, frame, flags) {
    DeclareHINeeds(2, 1);
}

CUserSizeableView::~CUserSizeableView() {
    if (handleDrawer) handleDrawer->Release();
}

void CUserSizeableView::SizeInfo(int16_t kind, TRect* out) {
    if (kind == kSizeOutsets) {
        if (out) *out = TRect(-kOutset, -kOutset, kOutset, kOutset);
        return;
    }
    CContainer::SizeInfo(kind, out);
}

void CUserSizeableView::Resize(const TRect& rect) {
    CView::Resize(rect.left, rect.top, rect.right, rect.bottom, 0);
}

void CUserSizeableView::SetUserSizeableRect(const TRect& rect, bool) {
    Resize(rect);
}

// In super-view coordinates. A view at (10, 10) sized 50 by 30 gives (10, 10, 60, 40); with the
// handles on outsets of 2 it gives (8, 8, 62, 42).
TRect CUserSizeableView::HandleRect() {
    TRect rect(Location().x, Location().y, Location().x + Size().x, Location().y + Size().y);
    if (options & kSizeableHandlesOnOutsets) {
        TRect outsets;
        SizeInfo(kSizeOutsets, &outsets);
        rect = TRect(rect.left + outsets.left, rect.top + outsets.top, rect.right + outsets.right,
                     rect.bottom + outsets.bottom);
    }
    return rect;
}

// Handles run 1 to 3 along the top, 4 to 6 along the bottom, then 7 at the left and 8 at the
// right. DragRect relies on the same numbers, so a change here must be made there too.
TPoint CUserSizeableView::HandlePoint(const TRect& r, int32_t n) {
    const Fixed midX = (r.left + r.right) / 2;
    const Fixed midY = (r.top + r.bottom) / 2;
    switch (n) {
    case 1:
        return TPoint(r.left, r.top);
    case 2:
        return TPoint(midX, r.top);
    case 3:
        return TPoint(r.right, r.top);
    case 4:
        return TPoint(r.left, r.bottom);
    case 5:
        return TPoint(midX, r.bottom);
    case 6:
        return TPoint(r.right, r.bottom);
    case 7:
        return TPoint(r.left, midY);
    case 8:
        return TPoint(r.right, midY);
    default:
        return TPoint(midX, midY);
    }
}

// Moves the sides that belong to the handle by one step, not by the whole distance since the
// press: HandleMouseDown passes the previous result back in as `start`.
TRect CUserSizeableView::DragRect(const TRect& start, int32_t handle, Fixed dx, Fixed dy,
                                  bool keepInside, Fixed width, Fixed height) {
    TRect r = start;
    switch (handle) {
    case 1:
        r.left += dx, r.top += dy;
        break;
    case 2:
        r.top += dy;
        break;
    case 3:
        r.right += dx, r.top += dy;
        break;
    case 4:
        r.left += dx, r.bottom += dy;
        break;
    case 5:
        r.bottom += dy;
        break;
    case 6:
        r.right += dx, r.bottom += dy;
        break;
    case 7:
        r.left += dx;
        break;
    case 8:
        r.right += dx;
        break;
    // Handle 0, a press away from the handles, moves the whole rectangle and keeps its size.
    default:
        r.left += dx, r.top += dy, r.right += dx, r.bottom += dy;
        break;
    }
    r.Validate();
    // These tests shift the rectangle and never resize it, even when a handle is dragged. In a
    // super-view 200 wide, a left side at 210 exceeds 196, so the rectangle moves by -14 and 4
    // stay inside.
    if (keepInside) {
        auto shift = [&](Fixed x, Fixed y) {
            r.left += x, r.right += x, r.top += y, r.bottom += y;
        };
        if (r.top > height - kKeptInside) shift(0, height - kKeptInside - r.top);
        if (r.left > width - kKeptInside) shift(width - kKeptInside - r.left, 0);
        // Tested last, so where a super-view less than 8 high makes this limit conflict with the
        // one for the top, this one wins.
        if (r.bottom < kKeptInside) shift(0, kKeptInside - r.bottom);
        if (r.right < kKeptInside) shift(kKeptInside - r.right, 0);
    }
    return r;
}

// The mark is made on first use and kept until the destructor. A failure is not remembered, so the
// next call tries again; callers must accept null.
Sorvex::ISorvexIconModel* CUserSizeableView::HandleDrawer() {
    if (handleDrawer) return handleDrawer;
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<Sorvex::ISorvexIconService> service(
        registry ? static_cast<Sorvex::ISorvexIconService*>(registry->AcquireService(
                       Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService))
                 : nullptr);
    if (!service) return nullptr;
    TResSpec spec;
    spec.id = kSizeableHandleMark;
    spec.domain = gOwnDomain;
    try {
        handleDrawer = static_cast<Sorvex::ISorvexIconModel*>(
            service->CreateIconModel(Sorvex::kMultiStateIconModel, &spec, nullptr,
                                     kHandleMarkOptions, Sorvex::IID_ISorvexIconModel));
    } catch (CException* e) {
        e->Release(); // without its mark the view shows no handles; its frame still drags
    }
    return handleDrawer;
}

void CUserSizeableView::DrawHilite(uint8_t state, IFocus* focus) {
    if (!focus || state == kSizeableHiliteNone) return;
    Sorvex::ISorvexIconModel* drawer = HandleDrawer();
    if (!drawer) return;
    const TRect rect = HandleRect();
    const int32_t look = state == kSizeableHiliteActive ? 1 : 0;
    for (int32_t n = 1; n <= kHandleCount; ++n) {
        const TPoint at = HandlePoint(rect, n);
        drawer->DrawAt(&at, focus, look);
    }
}

// Works from the present frame, so marks at an old place are covered only if this runs before the
// frame changes.
void CUserSizeableView::InvalidateHilite() {
    Sorvex::ISorvexIconModel* drawer = HandleDrawer();
    CView* super = SuperView();
    if (!drawer || !super) return;
    TempRef<IFocus> focus(super->Focus(0));
    if (!focus) return;
    const TRect rect = HandleRect();
    for (int32_t n = 1; n <= kHandleCount; ++n) {
        const TPoint at = HandlePoint(rect, n);
        drawer->InvalidateAt(&at, focus.Get());
    }
}

int32_t CUserSizeableView::GetHandleHit(const TPoint& point, IFocus*) {
    // A handle covers the handle mark's square around its point (4 points without the mark).
    TPoint size(kKeptInside, kKeptInside);
    if (Sorvex::ISorvexIconModel* drawer = HandleDrawer()) drawer->GetSize(&size);
    const TRect rect = HandleRect();
    // The edges count, and the lowest number wins where handles overlap. With a size of 4, a
    // handle at (10, 10) takes x and y from 8 to 12.
    for (int32_t n = 1; n <= kHandleCount; ++n) {
        const TPoint at = HandlePoint(rect, n);
        if (point.x >= at.x - size.x / 2 && point.x <= at.x + size.x / 2 &&
            point.y >= at.y - size.y / 2 && point.y <= at.y + size.y / 2)
            return n;
    }
    return 0;
}

// Answers 1 only for a drag that set a new rectangle; a missing super-view or focus, a
// multi-click, a cancellation or a press without movement answers 0.
int32_t CUserSizeableView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                           uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                           TEventData* event) {
    CView* super = SuperView();
    if (!super || clicks > 1) return 0;
    {
        TempRef<IFocus> superFocus(super->Focus(0));
        if (!superFocus) return 0;
    }
    TPoint at = where;
    // HandleRect and the tracker below work in the super-view's coordinates, so the press must be
    // in them too.
    TransformPoints(&at, super, 1);
    const int32_t handle = GetHandleHit(at, nullptr);
    LookupCursor(handle ? kCursorOnSizeHandle : kCursorInsideSizeable);
    const TRect start = HandleRect();
    TRect rect = start;
    auto* feedback = new XUsersizeableViewFeedback;
    // Takes over the first reference. Declared before the overlay, it is destroyed after it, so
    // the feedback outlives the overlay's removal.
    TempRef<XUsersizeableViewFeedback> held(feedback);
    feedback->SetRect(rect);
    TSizeableOverlay overlay(super, feedback);
    TempRef<CMouseTracker> tracker(new CMouseTracker(super, TrackerButton(button), at,
                                                     static_cast<uint8_t>(modifiers), 0, event));
    TPoint last = at;
    bool moved = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change & kTrackCancelled) {
            feedback->SetRect(start);
            overlay.Refresh();
            return 0;
        }
        if (change & kTrackMoved) {
            const TPoint now = tracker->CurrentPoint();
            // Each step builds on the rectangle as last kept inside, so `last` must advance with
            // it or the same distance would be added twice.
            rect = DragRect(rect, handle, now.x - last.x, now.y - last.y,
                            (options & kSizeableKeepInside) != 0, super->Size().x, super->Size().y);
            last = now;
            moved = true;
            feedback->SetRect(rect);
            overlay.Refresh();
        }
        // Tested after the move, so a last movement that arrives together with the release still
        // counts.
        if (change & kTrackReleased) break;
    }
    // A plain click leaves the view alone; once there was a move, the rectangle is set even if the
    // pointer came back.
    if (!moved) return 0;
    feedback->SetRect(rect);
    overlay.Refresh();
    SetUserSizeableRect(rect, true);
    return 1;
}
