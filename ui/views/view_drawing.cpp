// CView: drawing and invalidation. Display paints a view and its sub-views through one focus in
// a fixed order of passes; changes become repaint requests on the focus's update interface:
// rectangles, a whole view, or only the strips by which an old and a new frame differ.
#include "ui/views/view.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/point_to_pixel.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/sub_views.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/view_iterator.h"

#include <algorithm>

namespace {

// Runs a drawing pass whose failure must not stop the paint; a kill still ends it.
template <class Pass>
void SparingFailures(Pass pass) {
    // The exception is thrown by pointer and counted, so the swallowed one is released here;
    // exceptions of other types pass through uncaught.
    try {
        pass();
    } catch (CException* e) {
        if (dynamic_cast<CKillThreadException*>(e)) throw;
        e->Release();
    }
}

// The focus's update interface, with a reference; CMissingInterface without one.
Sorvex::IDisplayFocus* UpdateInterface(IFocus* focus) {
    auto* update =
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    if (!update) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus, "CView::Invalidate");
    return update;
}

// Marks the rectangles that are not empty.
void MarkStrips(Sorvex::IDisplayFocus* update, const TRect* strips, int count) {
    for (int i = 0; i < count; ++i)
        if (!strips[i].Empty()) update->InvalidateRect(strips[i]);
}

// A focus that is released when the holder goes, unless it was the caller's.
class TOwnFocus {
public:
    TOwnFocus(IFocus* given, CView* view) : focus(given), own(!given) {
        if (own) focus = view->Focus(0);
    }
    ~TOwnFocus() {
        if (own && focus) focus->Release();
    }
    TOwnFocus(const TOwnFocus&) = delete;
    TOwnFocus& operator=(const TOwnFocus&) = delete;
    IFocus* Get() const { return focus; }

private:
    IFocus* focus;
    bool own;
};

} // namespace

void CView::DeclareHINeeds(uint16_t needs, uint8_t mouseMaskBits) {
    // Bits 0x2 and 0x4 land in stateA as 0x2000 and 0x4000, so needs of 0x7 set 0x6000 and
    // kStateDraws. Needs add up over calls: no stateA or mouse bit is cleared here, while 0x40 and
    // 0x80 take other flags away.
    stateA |= static_cast<uint16_t>((needs & 0x6) << 12);
    if (needs & 0x1) stateA |= kStateDraws;
    if (needs & 0x40) {
        stateB &= ~kStateBCustomErase;
        viewFlags &= ~kViewDoubleBuffered;
    }
    stateB |= needs & kStateBOtherNeeds;
    if (needs & 0x80) stateB &= ~kStateBTransparent;
    mouseMask |= mouseMaskBits;
}

// ---- foci for drawing ----

void CView::GrapFocus(IFocus* focus) {
    if (!focus || focus->GetView() == this) return;
    focus->SetView(this);
    // One less than the view's seed, so the two differ once the focus changes hands; Display sets
    // them equal when it paints.
    focus->SetFocusSeed(static_cast<int16_t>(focusSeed - 1));
}

bool CView::ClipFocusForSubView(IFocus* focus, CView* sub, uint16_t flags) {
    const bool forUpdate = flags & kClipForUpdate;
    // The two uses have separate switches: an update looks at whether some sub-view asked for
    // clipping, other callers at the view's own flag. With the switch off the walk is skipped.
    if (forUpdate ? !(stateA & kStateHasSiblingClipper) : !(viewFlags & kViewClipsLaterSiblings))
        return false;
    bool subtracted = false;
    bool after = false;
    ForEachSubView(this, 0, [&](CView* sibling) {
        if (sibling == sub) {
            after = true;
            return true;
        }
        // Only siblings after `sub` count, as Display paints in this same order and they end up on
        // top: of A, B and C, B loses C's area but not A's.
        if (!after || sibling->IsHidden() || !(sibling->viewFlags & kViewOpaqueToSiblings))
            return true;
        if (forUpdate && !(sibling->stateA & kStateClipsSiblingsForUpdate)) return true;
        sibling->SubtractOutside(focus);
        subtracted = true;
        return true;
    });
    return subtracted;
}

void CView::SubtractOutside(IFocus* focus) {
    // The focus must still be in the superview's coordinates, where this outer frame lies.
    TRect outer;
    DispatchSizeInfo(kSizeOuterFrame, &outer);
    focus->ClipShape(kClipSubtract, RShape(kShapeRect, &outer, kShapeCopy), 0);
}

void CView::ClipInside(IFocus* focus) {
    TRect inside{0, 0, size.x, size.y};
    RShape shape(kShapeRect, &inside, kShapeCopy);
    if (viewFlags & kViewHasBorder) {
        shape.SetFill(kFillClosedFrame);
        focus->ClipShape(kClipIntersect, shape, kFillPaint);
    } else {
        focus->ClipShape(kClipIntersect, shape, 0);
    }
}

// ---- painting ----

void CView::Display(IFocus* given, uint16_t flags) {
    // The paint flag keeps a nested call on the same view from painting again; a caller who brings
    // a focus is not held to VisibleOnScreen.
    if (PaintMessageHandling() || IsHidden()) return;
    if (!given && !VisibleOnScreen()) return;
    TOwnFocus held(given, this);
    IFocus* focus = held.Get();
    if (!focus) return;

    SetPaintMessageHandling(true);
    // Keeps the view alive while passes run that may drop it. With this reference counted, a
    // HolderCount below 2 means nobody else holds the view.
    AddRef();
    Sorvex::IDisplayFocus* update = nullptr;
    bool locked = false;
    // Closes the paint, clears the guard and lets the view go (the last thing it touches).
    auto closePaint = [&] {
        if (update) {
            if (locked) update->Unlock();
            update->Release();
        }
        SetPaintMessageHandling(false);
        Release();
    };
    int saved = 0; // focus states pushed here and not yet popped
    try {
        update = static_cast<Sorvex::IDisplayFocus*>(
            focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
        if (update) {
            update->Refresh();
            update->Lock();
            locked = true;
        }
        focus->SetFocusSeed(focusSeed);
        if (focus->HasVisibleClip()) {
            BehaviorDraw(focus, kPassFirst);
            if (stateA & kStateDrawsBefore) SparingFailures([&] { Draw(focus, kPassBefore); });
            BehaviorDraw(focus, kPassBefore);
            YieldIfTimeSliceOver();
        }
        // Saved so that the passes after the sub-views draw in the view's own coordinates again,
        // without the sub-view mapping.
        focus->SaveState(), ++saved;
        if (viewFlags & kViewTransformsSubViews) TransformForSubViews(focus);
        ForEachSubView(this, 0, [&](CView* sub) {
            if (HolderCount() < 2) return false; // nobody else wants the view any more
            if (sub->IsHidden()) return true;
            if ((sub->stateB & kStateBNoDisplay) && !(flags & kDisplayNoDisplayToo)) return true;
            // The extent is in this view's coordinates, as the focus is now, so a sub-view outside
            // the clip is skipped together with its border and the behaviour passes around it.
            TRect extent;
            sub->DispatchSizeInfo(kSizeExtent, &extent);
            if (!focus->IsRectVisible(extent)) return true;
            BehaviorDraw(focus, kPassBeforeSubViewBorder);
            // The border lies in this view's coordinates, so it is drawn before the focus moves
            // into the sub-view. The call is not wrapped in SparingFailures: an exception ends
            // this paint through the catch below.
            if (sub->stateA & kStateDrawsBorder) sub->Draw(focus, kPassBorder);
            BehaviorDraw(focus, kPassBorder);
            focus->SaveState(), ++saved;
            // Cuts later siblings out while the focus is still in this view's coordinates. If
            // nothing remains visible, the sub-view's step, clip and display are skipped.
            ClipFocusForSubView(focus, sub, kClipForUpdate);
            if (focus->HasVisibleClip()) {
                sub->TransformCoordSystem(focus);
                if (sub->viewFlags & kViewClipsToBounds) sub->ClipInside(focus);
                sub->DispatchDisplay(focus, flags);
            }
            // Undoes the sibling clip, the step and the inner clip together, so what is drawn over
            // the sub-view lands in this view's coordinates.
            focus->RestoreState(), --saved;
            BehaviorDraw(focus, kPassAfterSubViewContent);
            if (sub->stateA & kStateDrawsOverSubView) sub->Draw(focus, kPassOverSubView);
            BehaviorDraw(focus, kPassOverSubView);
            YieldIfTimeSliceOver();
            return true;
        });
        focus->RestoreState(), --saved;
        if (HolderCount() >= 2) {
            BehaviorDraw(focus, kPassAfterSubViews);
            if (stateA & kStateDrawsAfter) SparingFailures([&] { Draw(focus, kPassAfter); });
            BehaviorDraw(focus, kPassAfter);
        }
        YieldIfTimeSliceOver();
    } catch (...) {
        // A failure inside a sub-view's display leaves two states pushed, one from the loop and
        // one from before it, so two pops bring the focus back to where the caller had it.
        // closePaint may free the view, and nothing after it touches a member.
        for (; saved > 0; --saved)
            focus->RestoreState();
        closePaint();
        throw;
    }
    closePaint();
}

void CView::Draw(IFocus* focus, uint16_t pass) {
    if (pass == kPassErase) {
        TRect frame{0, 0, size.x, size.y};
        RShape shape(kShapeRect, &frame, kShapeCopy);
        shape.SetInk(kWhiteInk.Record());
        shape.SetFill(kFillPaint);
        focus->DrawShape(shape);
    } else if (pass == kPassBorder && (viewFlags & kViewHasBorder)) {
        // The border frame is drawn in the superview's coordinates, so the size is scaled up:
        // width 100 at location 20 with a factor of 1.5 runs from 20 to 170. The erase pass above
        // uses local coordinates instead.
        TPoint extent = size;
        if (ScaledAgainstSuperView())
            extent = {FixMul(extent.x, gPointToPixel.x), FixMul(extent.y, gPointToPixel.y)};
        TRect frame{location.x, location.y, location.x + extent.x, location.y + extent.y};
        RShape shape(kShapeRect, &frame, kShapeCopy);
        shape.SetFill(kFillClosedFrame);
        focus->DrawShape(shape);
    }
}

void CView::BehaviorDraw(IFocus* focus, uint16_t pass) {
    // One behaviour that fails to draw keeps neither the others nor the view from drawing.
    for (CViewBehavior* b = NextViewBehavior(nullptr); b; b = NextViewBehavior(b))
        SparingFailures([&] { b->BehaviorDraw(focus, pass); });
}

bool CView::IsDrawing() const {
    if (stateA & kStateDrawNeeds) return true;
    for (CViewBehavior* b = NextViewBehavior(nullptr); b; b = NextViewBehavior(b))
        if (b->DrawMask()) return true;
    return false;
}

// ---- repaint requests ----

void CView::Invalidate(IFocus* given, const TRect* rects, int32_t count) {
    TOwnFocus held(given, this);
    if (!held.Get()) return;
    Sorvex::IDisplayFocus* update = UpdateInterface(held.Get());
    try {
        // Rectangles are in this view's coordinates and leave the invalidated flag alone. A null
        // `rects` stands for the whole bounds, ignores `count` and also sets the flag on the view
        // and its shown sub-views, where SetInvalidated allows it.
        if (rects) {
            for (int32_t i = 0; i < count; ++i)
                update->InvalidateRect(rects[i]);
        } else {
            update->InvalidateRect(Bounds());
            SetInvalidated(true);
        }
    } catch (...) {
        update->Release();
        throw;
    }
    update->Release();
}

void CView::InvalidateFoci() {
    RenewFocusSeed();
    if (IsHidden()) return; // the views inside a hidden one keep theirs
    TViewHierIter walk(this, kHierIterAllLevels, kHierIterSkipHidden);
    CView* view = nullptr;
    while (walk.PlusPlus(&view))
        view->RenewFocusSeed();
}

ISorvexViewFocus* CView::AcquireViewFocus() const {
    IVLUnknown* answer = const_cast<CView*>(this)->AcquireInterface(IID_ISorvexViewFocus);
    return static_cast<ISorvexViewFocus*>(answer);
}

bool CView::Invalidated() const {
    // A view with a focus provider of its own keeps this state there, so the kStateInvalidated
    // flag counts only without one.
    if (TempRef<ISorvexViewFocus> provider(AcquireViewFocus()); provider)
        return provider->Invalidated();
    return stateA & kStateInvalidated;
}

void CView::InvalidateView(IFocus* focus) {
    if (!VisibleOnScreen()) return;
    if (TempRef<ISorvexViewFocus> provider(AcquireViewFocus()); provider) {
        provider->SetInvalidated(true); // the whole surface
        return;
    }
    if (!superView || superView == dynamic_cast<CView*>(gDesktop)) return;
    SetInvalidated(true);
    TRect extent;
    DispatchSizeInfo(kSizeExtent, &extent);
    superView->Invalidate(focus, &extent, 1);
}

void CView::InvalidateDiff(const TRect& was, const TRect& now, Fixed border) {
    TOwnFocus held(nullptr, this);
    if (!held.Get()) return;
    // Each edge that moved gives one strip, from its outer position to its inner one plus
    // `border`, across the full joint height or width. A right edge going from 100 to 130 with a
    // border of 2 marks 98 to 130, which also covers the border left at the old place.
    const Fixed top = std::min(was.top, now.top), bottom = std::max(was.bottom, now.bottom);
    const Fixed left = std::min(was.left, now.left), right = std::max(was.right, now.right);
    TRect strips[4];
    int n = 0;
    if (was.left != now.left)
        strips[n++] = TRect{left, top, std::max(was.left, now.left) + border, bottom};
    if (was.right != now.right)
        strips[n++] = TRect{std::min(was.right, now.right) - border, top, right, bottom};
    if (was.top != now.top)
        strips[n++] = TRect{left, top, right, std::max(was.top, now.top) + border};
    if (was.bottom != now.bottom)
        strips[n++] = TRect{left, std::min(was.bottom, now.bottom) - border, right, bottom};
    Sorvex::IDisplayFocus* update = UpdateInterface(held.Get());
    MarkStrips(update, strips, n);
    update->Release();
}

void CView::InvalidateDiff(const TRect& oldFrame, const TRect& oldExtent, const TRect& newFrame,
                           const TRect& newExtent) {
    TOwnFocus held(nullptr, this);
    if (!held.Get()) return;
    const Fixed top = std::min(oldExtent.top, newExtent.top);
    const Fixed bottom = std::max(oldExtent.bottom, newExtent.bottom);
    const Fixed left = std::min(oldExtent.left, newExtent.left);
    const Fixed right = std::max(oldExtent.right, newExtent.right);
    // Each strip runs from the frame edge further inside to the other state's extent edge.
    TRect strips[4];
    int n = 0;
    if (oldFrame.left != newFrame.left) {
        const bool grew = newFrame.left < oldFrame.left;
        strips[n++] = TRect{grew ? newExtent.left : oldExtent.left, top,
                            std::max(oldFrame.left, newFrame.left), bottom};
    }
    if (oldFrame.right != newFrame.right) {
        // An edge that moves out reaches to the new extent, one that moves in to the old. A right
        // frame edge going from 100 to 130 with extents 105 and 135 marks 100 to 135; going back
        // from 100 to 80 with an old extent of 105 it marks 80 to 105.
        const bool grew = newFrame.right > oldFrame.right;
        strips[n++] = TRect{std::min(oldFrame.right, newFrame.right), top,
                            grew ? newExtent.right : oldExtent.right, bottom};
    }
    if (oldFrame.top != newFrame.top) {
        const bool grew = newFrame.top < oldFrame.top;
        strips[n++] = TRect{left, grew ? newExtent.top : oldExtent.top, right,
                            std::max(oldFrame.top, newFrame.top)};
    }
    if (oldFrame.bottom != newFrame.bottom) {
        const bool grew = newFrame.bottom > oldFrame.bottom;
        strips[n++] = TRect{left, std::min(oldFrame.bottom, newFrame.bottom), right,
                            grew ? newExtent.bottom : oldExtent.bottom};
    }
    Sorvex::IDisplayFocus* update = UpdateInterface(held.Get());
    MarkStrips(update, strips, n);
    update->Release();
}

bool CView::SuperViewInvalidated() const {
    return !superView || superView->Invalidated();
}

void CView::SetInvalidated(bool on) {
    // A view that is not displayed or draws nothing refuses the flag before its sub-views are
    // reached, so they are not marked either. Clearing has no such gate.
    if (on && ((stateB & kStateBNoDisplay) || !IsDrawing())) return;
    SetStateA(kStateInvalidated, on);
    ForEachSubView(this, 0, [on](CView* sub) {
        if (!sub->IsHidden()) sub->SetInvalidated(on);
        return true;
    });
}

// Touches this one view, so ChangeFrame can take the superview's flag off and put it back without
// disturbing the flags of the sub-views.
void CView::SetThisInvalidated(bool on) {
    if (on && (stateB & kStateBNoDisplay)) return;
    SetStateA(kStateInvalidated, on);
}

void CView::SetInvalidateMode(bool width, bool height) {
    SetStateB(kStateBRedrawOnWidth, width);
    SetStateB(kStateBRedrawOnHeight, height);
}

void CView::GetInvalidateMode(bool* width, bool* height) const {
    *width = stateB & kStateBRedrawOnWidth;
    *height = stateB & kStateBRedrawOnHeight;
}

void CView::SetClipSiblingsForUpdate(bool on) {
    // The superview's bit sums up its sub-views' bits so that ClipFocusForSubView can skip its
    // walk. Turning on settles it at once; turning off has to look for another sub-view that still
    // asks.
    SetStateA(kStateClipsSiblingsForUpdate, on);
    if (!superView) return;
    if (on) {
        superView->SetStateA(kStateHasSiblingClipper, true);
        return;
    }
    bool another = false;
    ForEachSubView(superView, 0, [&](CView* sub) {
        another = sub->stateA & kStateClipsSiblingsForUpdate;
        return !another;
    });
    superView->SetStateA(kStateHasSiblingClipper, another);
    superView->InvalidateFoci();
}

RInk CView::BackgroundInk() {
    return superView ? superView->BackgroundInk() : RInk();
}

void CView::FillBackground(IFocus* focus, const RInk& ink) {
    TRect area;
    focus->GetClipBounds(&area);
    area.Inset(-3 * kFixedOne);
    area &= Bounds();
    RShape shape(kShapeRect, &area, kShapeCopy);
    shape.SetInk(ink.Record());
    shape.SetFill(kFillPaint);
    focus->DrawShape(shape);
}

void CView::RedrawBackground(const TRect& rect, IFocus* focus, RTransform* transform) {
    focus->SaveState();
    try {
        RedrawBackgroundSelf(this, rect, focus, transform, false);
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

void CView::RedrawBackgroundSelf(CView* view, const TRect& rect, IFocus* focus,
                                 RTransform* transform, bool adapt) {
    if (!superView) return;
    // Climbs to the root first. With `adapt` set, each level then carries the focus one step
    // inward as the calls return, the superview's mapping before the own step; with false, as
    // RedrawBackground passes it, the focus is left as given. Nothing is drawn at this level.
    superView->RedrawBackgroundSelf(view, rect, focus, transform, adapt);
    if (!adapt) return;
    if (superView->viewFlags & kViewTransformsSubViews) superView->TransformForSubViews(focus);
    TransformCoordSystem(focus);
}

// ---- moves and resizes ----

void CView::HandleDeltaNoti(uint16_t delta, TLayouter* layouter) {
    uint16_t d = delta;
    uint16_t answer = 0;
    // kDeltaOwn in the incoming delta limits the notice to this view; its sub-views hear nothing.
    if (delta & kDeltaOwn) {
        DeltaNotification(this, delta, layouter);
    } else {
        if (!(delta & kDeltaSkipOwn)) answer = DeltaNotification(this, delta | kDeltaOwn, layouter);
        d = static_cast<uint16_t>((delta & ~kDeltaSkipOwn) | kDeltaOwn);
        if (!(answer & kDeltaKeepSubViews)) {
            // Direct sub-views get kDeltaAncestorResized in place of kDeltaResized, and deeper
            // ones get neither. A delta of moved and resized reaches the view with both, its
            // children as moved plus kDeltaAncestorResized, and their descendants as moved alone,
            // each time with kDeltaOwn added.
            uint16_t forSubs = d;
            if (forSubs & kDeltaResized)
                forSubs = static_cast<uint16_t>((forSubs & ~kDeltaResized) | kDeltaAncestorResized);
            const auto deeper = static_cast<uint16_t>(forSubs & ~kDeltaAncestorResized);
            ForEachSubView(this, 2, [&](CView* sub) {
                const uint16_t own = sub->DeltaNotification(this, forSubs, layouter);
                if ((own & kDeltaKeepSubViews) || sub->SubViewCount() == 0) return true;
                TViewHierIter below(sub, kHierIterAllLevels, 0);
                CView* v = nullptr;
                while (below.PlusPlus(&v))
                    if (v->DeltaNotification(this, deeper, layouter) & kDeltaKeepSubViews)
                        below.SkipSubViews();
                return true;
            });
        }
    }
    if (superView && (superView->stateA & kStateCatchesSubViewDeltas))
        superView->DeltaNotification(this, static_cast<uint16_t>(d | kDeltaSubView), layouter);
}

uint16_t CView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    RenewFocusSeed();
    uint16_t result = 0; // what the view behaviours answer
    for (CViewBehavior* b = NextViewBehavior(nullptr); b; b = NextViewBehavior(b))
        result |= b->DeltaNotification(changed, delta, layouter);
    // ChangeFrame passes no layouter and asks for its own repaints, so requests arise here only
    // when a layouter is given, which can tell the old sizes. An invalidated superview needs no
    // further request.
    if ((result & kDeltaHandled) || (delta & kDeltaNoRedraw) || !IsDrawing() || !superView ||
        superView->Invalidated() || !layouter)
        return result;
    TRect oldExtent, newExtent;
    const bool moved = (delta & kDeltaMoved) && !(delta & kDeltaNotPlainMove);
    if (!moved && !(delta & kDeltaResized)) return result;
    // The view's location and size already hold the new values, so the old ones must come from the
    // layouter.
    layouter->OldSizeInfo(this, kSizeExtent, &oldExtent);
    DispatchSizeInfo(kSizeExtent, &newExtent);
    if (!moved) {
        TRect oldFrame, newFrame;
        layouter->OldSizeInfo(this, kSizeFrame, &oldFrame);
        DispatchSizeInfo(kSizeFrame, &newFrame);
        // Strips will do when each dimension that changed lacks its redraw bit. A width going from
        // 100 to 130 with kStateBRedrawOnWidth set falls through to the full repaint below.
        const bool widthSame = oldFrame.right - oldFrame.left == newFrame.right - newFrame.left;
        const bool heightSame = oldFrame.bottom - oldFrame.top == newFrame.bottom - newFrame.top;
        if ((widthSame || !(stateB & kStateBRedrawOnWidth)) &&
            (heightSame || !(stateB & kStateBRedrawOnHeight))) {
            superView->InvalidateDiff(oldFrame, oldExtent, newFrame, newExtent);
            return result;
        }
    }
    // Set before the sub-views get their notice, so a sub-view that then finds its superview
    // invalidated asks for nothing more.
    SetInvalidated(true);
    const TRect both[2] = {oldExtent, newExtent};
    superView->Invalidate(nullptr, both, 2);
    return result;
}
