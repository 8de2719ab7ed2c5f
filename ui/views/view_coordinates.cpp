// CView: coordinates and frames. A view's rectangle lies in its superview's coordinates; points,
// foci and matrices are carried between a view and its ancestors one step at a time, scaled by
// the point-to-pixel factors where the coordinate units of view and superview differ.
#include "ui/views/view.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/layout/view_update_scheduler.h"
#include "core/numeric/fixed_point.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/views/sub_views.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <vector>

namespace {

// 16.16 sums wrap as the integer arithmetic they stand for.
Fixed Add(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
Fixed Sub(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The rectangle spanned by two corners.
TRect Spanned(const TPoint& a, const TPoint& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

CView* DesktopView() {
    return dynamic_cast<CView*>(gDesktop);
}

// The pieces of one step up from the view to its superview, appended to `out`: the scale
// where the units differ, the location (or the view's own mapping), then the superview's
// mapping into its sub-views.
void AppendStepUp(CView* view, TSMatrix* out) {
    // In SetProduct the mapping that acts later stands first. A local x of 10 with a factor of 1.5
    // and a location of 20 becomes 10 * 1.5 + 20 = 35, the same order TransformCoordSystem uses
    // for points.
    TSMatrix step;
    if (view->ScaledAgainstSuperView()) step.Scale(gPointToPixel.x, gPointToPixel.y);
    // The hook stands in for the move and is not added to it, so an override has to include the
    // location itself, as the base CatenateViewMapping does.
    if (view->ViewFlags() & kViewOwnTransform) {
        view->CatenateViewMapping(&step);
    } else {
        TSMatrix move;
        move.MoveTo(view->Location().x, view->Location().y);
        step.SetProduct(move, step);
    }
    CView* super = view->SuperView();
    if (super && (super->ViewFlags() & kViewTransformsSubViews))
        super->CatenateMappingForSubViews(&step);
    out->SetProduct(step, *out);
}

// The mapping from the view's coordinates up to its ancestor's.
TSMatrix MappingUpTo(CView* view, CView* ancestor) {
    TSMatrix out;
    for (CView* v = view; v && v != ancestor; v = v->SuperView())
        AppendStepUp(v, &out);
    return out;
}

// The inverse of a step up, appended to `out`: the superview's mapping into its sub-views
// undone, the location taken off (or the view's own mapping undone), then the scale divided
// out by the rounded reciprocals of the factors.
void AppendStepDown(CView* view, TSMatrix* out) {
    // Undoes AppendStepUp piece by piece in reverse order: 35 - 20 = 15, then 15 / 1.5 = 10. Since
    // 1 / 1.5 is rounded to 16.16 before it multiplies, a result may differ in its last bits from
    // the direct division in TransformCoordSystem.
    TSMatrix step;
    CView* super = view->SuperView();
    if (super && (super->ViewFlags() & kViewTransformsSubViews)) {
        TSMatrix forSubViews;
        super->CatenateMappingForSubViews(&forSubViews);
        step.SetProduct(forSubViews.Invert(), step);
    }
    TSMatrix own;
    if (view->ViewFlags() & kViewOwnTransform)
        view->CatenateViewMapping(&own);
    else
        own.MoveTo(view->Location().x, view->Location().y);
    step.SetProduct(own.Invert(), step);
    if (view->ScaledAgainstSuperView())
        step.Scale(FxDiv(kFixedOne, gPointToPixel.x), FxDiv(kFixedOne, gPointToPixel.y));
    out->SetProduct(step, *out);
}

} // namespace

uint8_t CView::CoordUnit() const {
    for (const CView* v = this; v; v = v->superView)
        if (v->coordUnit != kUnitInherit) return v->coordUnit;
    return kUnitInherit;
}

bool CView::RoundsToPixels() const {
    // A location is stored in the superview's coordinates and a size in the view's own, so pixel
    // units on either side call for rounding.
    return CoordUnit() == kUnitPixels || (superView && superView->CoordUnit() == kUnitPixels);
}

bool CView::ScaledAgainstSuperView() const {
    // A view that inherits its unit has its superview's.
    return superView && coordUnit != kUnitInherit && coordUnit != superView->CoordUnit();
}

// ---- rectangles of the view ----

void CView::SizeInfo(int16_t kind, TRect* out) {
    switch (kind) {
    case kSizeFrame:
    case kSizeFrame4: {
        // The view's own corners are carried one step up, so the answer lies in the superview's
        // coordinates: size 100 by 50 at location (10, 20), unscaled, gives {10, 20, 110, 70}.
        TPoint corners[2] = {{0, 0}, size};
        TransformCoordSystem(corners, false, 2);
        *out = Spanned(corners[0], corners[1]);
        return;
    }
    case kSizeOuterFrame:
    case kSizeOuterFrame2:
        DispatchSizeInfo(kSizeFrame, out);
        DispatchConvertFrame(out, true);
        return;
    case kSizeExtent:
    case kSizeBounds: {
        // A sub-view's extent already lies in this view's coordinates, so it is merged without
        // conversion: a view 100 wide with a sub-view reaching to 130 gets a right edge of 130. A
        // view that clips to its bounds shows nothing outside them, so its sub-views are not
        // asked.
        TRect bounds{0, 0, size.x, size.y};
        if (!(viewFlags & kViewClipsToBounds))
            ForEachSubView(this, 0, [&bounds](CView* sub) {
                TRect extent;
                sub->DispatchSizeInfo(kSizeExtent, &extent);
                bounds |= extent;
                return true;
            });
        if (kind == kSizeExtent) {
            TPoint corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
            TransformCoordSystem(corners, false, 2);
            bounds = Spanned(corners[0], corners[1]);
        }
        *out = bounds;
        return;
    }
    default:
        *out = TRect{};
    }
}

RShape CView::GetViewShape(int16_t kind) {
    TRect rect;
    if (kind == 1)
        DispatchSizeInfo(kSizeExtent, &rect);
    else if (kind == 3)
        DispatchSizeInfo(kSizeFrame, &rect);
    else
        return RShape(kShapeEmpty);
    return RShape(kShapeRect, &rect, kShapeCopy);
}

// Inner and outer frame are the same here. An override has to make the two directions undo each
// other, because SizeInfo converts outward and ResizeSelf converts back inward.
void CView::ConvertFrame(TRect*, bool) {}

TRect CView::Bounds() {
    TRect bounds;
    DispatchSizeInfo(kSizeBounds, &bounds);
    return bounds;
}

// ---- points ----

void CView::TransformCoordSystem(TPoint* points, bool toLocal, int32_t count) {
    const bool scaled = ScaledAgainstSuperView();
    // Locations are in the superview's units, so going up the scale comes before the move, and
    // going down it comes after. With a factor of 1.5 and a location of 20, 10 goes up to 35, and
    // 35 comes down to (35 - 20) / 1.5 = 10.
    if (!toLocal && scaled)
        for (int32_t i = 0; i < count; ++i)
            points[i] = {FixMul(points[i].x, gPointToPixel.x),
                         FixMul(points[i].y, gPointToPixel.y)};
    if (viewFlags & kViewOwnTransform) {
        TransformContAndView(points, toLocal, count);
    } else {
        for (int32_t i = 0; i < count; ++i)
            points[i] = toLocal
                            ? TPoint{Sub(points[i].x, location.x), Sub(points[i].y, location.y)}
                            : TPoint{Add(points[i].x, location.x), Add(points[i].y, location.y)};
    }
    if (toLocal && scaled)
        for (int32_t i = 0; i < count; ++i)
            points[i] = {FxDiv(points[i].x, gPointToPixel.x), FxDiv(points[i].y, gPointToPixel.y)};
}

void CView::TransformContAndView(TPoint* points, bool toLocal, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        points[i] = toLocal ? TPoint{Sub(points[i].x, location.x), Sub(points[i].y, location.y)}
                            : TPoint{Add(points[i].x, location.x), Add(points[i].y, location.y)};
}

void CView::TransformViewAndSubViews(TPoint*, bool, int32_t) {}

void CView::LocalToGlobal(TPoint* points, CView* toView, int32_t count) {
    // The walk stops before a root's own step, so a root's location is never added, and a null
    // `toView` means the root's coordinates.
    for (CView* v = this; v != toView && v->superView; v = v->superView) {
        v->TransformCoordSystem(points, false, count);
        CView* super = v->superView;
        if (super->viewFlags & kViewTransformsSubViews)
            super->TransformViewAndSubViews(points, false, count);
    }
}

void CView::GlobalToLocal(TPoint* points, CView* fromView, int32_t count) {
    if (this == fromView || !superView) return;
    // Recursing first takes the outermost step off first; on the way back each level undoes the
    // superview's sub-view mapping before its own step, the mirror image of LocalToGlobal.
    superView->GlobalToLocal(points, fromView, count);
    if (superView->viewFlags & kViewTransformsSubViews)
        superView->TransformViewAndSubViews(points, true, count);
    TransformCoordSystem(points, true, count);
}

void CView::TransformPoints(TPoint* points, CView* toView, int32_t count) {
    if (!toView) toView = DesktopView();
    if (toView == this) return;
    if (!toView || InSuperViewChain(toView)) {
        LocalToGlobal(points, toView, count);
        return;
    }
    CView* shared = CommonAncestor(this, toView);
    if (!shared) return; // different roots: nothing to convert
    LocalToGlobal(points, shared, count);
    toView->GlobalToLocal(points, shared, count);
}

void CView::GetDevicePointSize(TPoint* out) {
    // Measures how long one desktop unit is in this view. Taking off the converted origin removes
    // the locations, and the length of each step holds even if a mapping turns it. Under a single
    // scale of 1.5 a step of 1 comes out near 0.667.
    TPoint steps[3] = {{0, 0}, {kFixedOne, 0}, {0, kFixedOne}};
    CView* desktop = DesktopView();
    if (desktop && desktop != this)
        desktop->TransformPoints(steps, this, 3);
    else if (!desktop)
        GlobalToLocal(steps, nullptr, 3);
    out->x = FxLen(Sub(steps[1].x, steps[0].x), Sub(steps[1].y, steps[0].y));
    out->y = FxLen(Sub(steps[2].x, steps[0].x), Sub(steps[2].y, steps[0].y));
}

// ---- foci ----

void CView::TransformCoordSystem(IFocus* focus) {
    // A focus is adapted from the outside in, so the move, given in superview units, comes before
    // the scale, the reverse of the order used when points go up.
    if (viewFlags & kViewOwnTransform)
        TransformForView(focus);
    else
        focus->Translate(location.x, location.y);
    if (ScaledAgainstSuperView()) {
        TSMatrix scale;
        scale.Scale(gPointToPixel.x, gPointToPixel.y);
        focus->ConcatMatrix(scale);
    }
}

void CView::TransformForView(IFocus* focus) {
    focus->Translate(location.x, location.y);
}

void CView::TransformForSubViews(IFocus*) {}

void CView::AdaptFocusForSubview(IFocus* focus, CView* descendant) {
    if (!focus) ThrowError(kStatusMissing);
    if (!descendant || !descendant->InSuperViewChain(this)) ThrowError(kStatusBadParameter);
    std::vector<CView*> path; // from the descendant up to this view's child
    for (CView* v = descendant; v != this; v = v->superView)
        path.push_back(v);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        CView* child = *it;
        CView* parent = child->superView;
        if (parent->viewFlags & kViewTransformsSubViews) parent->TransformForSubViews(focus);
        // Later siblings are cut out while the focus is still in the parent's coordinates, where
        // their outer frames lie; ClipInside needs the child's coordinates and so follows the
        // child's step. The state is not saved here, so the changes stay on the focus after the
        // return.
        parent->ClipFocusForSubView(focus, child, 0);
        child->TransformCoordSystem(focus);
        if (child->viewFlags & kViewClipsToBounds) child->ClipInside(focus);
    }
}

// ---- matrices ----

void CView::CatenateViewMapping(TSMatrix* matrix) {
    TSMatrix move;
    move.MoveTo(location.x, location.y);
    matrix->SetProduct(move, *matrix);
}

void CView::CatenateMappingForSubViews(TSMatrix*) {}

void CView::GetMappingBetween(CView* from, CView* to, TSMatrix* out) {
    // Set first so that each early return leaves a usable mapping: the same view twice, no
    // desktop, or views in separate trees.
    out->SetIdentity();
    if (!from) from = DesktopView();
    if (!to) to = DesktopView();
    if (!from || !to || from == to) return;
    CView* shared = CommonAncestor(from, to);
    if (!shared) return;
    *out = MappingUpTo(from, shared);
    std::vector<CView*> path; // from `to` up to the shared ancestor's child
    for (CView* v = to; v != shared; v = v->SuperView())
        path.push_back(v);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        AppendStepDown(*it, out);
}

// ---- moving and sizing ----

void CView::MoveTo(const TPoint& where, uint16_t flags) {
    TPoint to = where;
    if (RoundsToPixels()) to = {FxRoundToUnit(to.x), FxRoundToUnit(to.y)};
    MoveToSelf(to, flags);
    InValidateWndZoomState();
    InvalidateMousePos(true);
}

void CView::MoveTo(Fixed x, Fixed y, uint16_t flags) {
    MoveTo(TPoint{x, y}, flags);
}

void CView::MoveToSelf(const TPoint& where, uint16_t flags) {
    if (where == location) return;
    // The delta carries kDeltaNoRedraw, which makes DeltaNotification return before it asks for a
    // repaint; the views are still told and their focus seeds renewed.
    if (flags & kMoveNoRedraw) {
        location = where;
        HandleDeltaNoti(kDeltaMoved | kDeltaNoRedraw, nullptr);
        return;
    }
    ChangeFrame(kDeltaMoved, [&] { location = where; });
}

void CView::Resize(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    if (RoundsToPixels()) {
        left = FxRoundToUnit(left), top = FxRoundToUnit(top);
        right = FxRoundToUnit(right), bottom = FxRoundToUnit(bottom);
    }
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    if (stateA & kStateDoesLayout) {
        // The sub-views are laid out once the outermost group on the view closes.
        TLayoutGroup group(this);
        TRect before, after;
        DispatchSizeInfo(kSizeOuterFrame, &before);
        ResizeSelf(left, top, right, bottom, flags);
        DispatchSizeInfo(kSizeOuterFrame, &after);
        // Outer frames are compared, not the request, because rounding or a behaviour may leave
        // the view as it was; only a real change makes it dirty.
        if (!(before == after)) {
            InvalidateMousePos(true);
            group.AddDirtyView(this);
            InValidateWndZoomState();
        }
        return;
    }
    TRect before, after;
    DispatchSizeInfo(kSizeOuterFrame, &before);
    ResizeSelf(left, top, right, bottom, flags);
    InvalidateMousePos(true);
    DispatchSizeInfo(kSizeOuterFrame, &after);
    if (!(before == after)) InValidateWndZoomState();
}

void CView::InValidateWndZoomState() {
    if (!(viewFlags & kViewInvalidatesZoom)) return;
    CView* window = GetWindow();
    if (window && window->IsA(kCWindowClassTag))
        static_cast<CWindow*>(window)->InvalidateZoomState();
}

void CView::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t) {
    TRect frame{left, top, right, bottom};
    DispatchConvertFrame(&frame, false);
    TPoint newLocation, newSize;
    // A trial run of what SetSize will store, after rounding and scaling. Because stored values
    // are compared, a request that rounds to the present frame causes neither a notice nor a
    // repaint.
    StoredFrame(frame, &newLocation, &newSize);
    uint16_t delta = 0;
    if (!(newLocation == location)) delta |= kDeltaMoved;
    if (!(newSize == size)) delta |= kDeltaResized;
    if (!delta) return;
    ChangeFrame(delta, [&] { SetSize(frame.left, frame.top, frame.right, frame.bottom); });
}

// The store step runs between two repaint requests because InvalidateView reads the live location
// and size: before the store it marks the old area, after it the new one.
template <class Store>
void CView::ChangeFrame(uint16_t delta, Store store) {
    if (!superView) {
        store();
        HandleDeltaNoti(delta, nullptr);
        return;
    }
    const bool superInvalidated = superView->Invalidated();
    // An invalidated superview that clips already covers both the old and the new area.
    if (superInvalidated && (superView->viewFlags & kViewClipsToBounds)) {
        store();
        HandleDeltaNoti(delta, nullptr);
        return;
    }
    if (!superInvalidated) InvalidateView(nullptr); // the old area
    store();
    // An invalidated superview makes DeltaNotification skip its repaint requests, so the flag is
    // off during the notice and is put back below if it was set.
    superView->SetThisInvalidated(false);
    HandleDeltaNoti(delta, nullptr);
    InvalidateView(nullptr); // the new area
    if (superInvalidated && !(stateB & kStateBNoDisplay)) superView->SetThisInvalidated(true);
}

void CView::StoredFrame(const TRect& frame, TPoint* newLocation, TPoint* newSize) const {
    TRect r = frame;
    // A view whose location is kNotPlaced keeps that mark and takes only the size.
    if (RoundsToPixels()) {
        r.left = FxRoundToUnit(r.left), r.top = FxRoundToUnit(r.top);
        r.right = FxRoundToUnit(r.right), r.bottom = FxRoundToUnit(r.bottom);
    }
    *newLocation = location.x == kNotPlaced ? location : TPoint{r.left, r.top};
    *newSize = {Sub(r.right, r.left), Sub(r.bottom, r.top)};
    // The rectangle is in superview units but the size is kept in the view's own, so a width of
    // 150 with a factor of 1.5 is stored as 100; the location stays undivided.
    if (ScaledAgainstSuperView())
        *newSize = {FxDiv(newSize->x, gPointToPixel.x), FxDiv(newSize->y, gPointToPixel.y)};
}

void CView::SetSize(Fixed left, Fixed top, Fixed right, Fixed bottom) {
    StoredFrame(TRect{left, top, right, bottom}, &location, &size);
}

void CView::InvalidateMousePos(bool on) {
    if (superView) superView->InvalidateMousePos(on);
}
