// Hit testing: finding the view under a point.
#include "ui/view_hit_test.h"

#include "core/kernel/exception.h"
#include "ui/container.h"
#include "ui/sub_views.h"
#include "ui/view.h"
#include "ui/view_behavior.h"
#include "ui/view_interfaces.h"

namespace {

// Only the presence of the interface matters, so the reference gained by asking is given back at
// once.
bool OwnsPlatformWindow(CView* view) {
    IVLUnknown* access = view->AcquireInterface(IID_IWinWindowAccess);
    if (!access) return false;
    access->Release();
    return true;
}

} // namespace

// The view tests itself before its sub-views: depth 0 tests this view alone, depth 1 its direct
// sub-views too. A sub-view that is found replaces this view as the answer, even when this view
// itself was not hit.
CView* CView::FindViewAt(TViewHitTest* test, int32_t depth, uint16_t flags) {
    CView* answer = nullptr;
    try {
        bool hit = flags & kHitStartsHit;
        bool goOn = true;
        const TPoint entry = test->point;
        if (HandleHitTest(test, &hit, &goOn)) {
            answer = hit ? this : nullptr;
            if (goOn && depth > 0) {
                if (CView* sub = FindSubViewAt(test, depth - 1, flags))
                    answer = sub;
                else
                    test->point = entry;
            }
        }
    } catch (...) {
        answer = nullptr; // a failing view hides nothing behind it, but is not hit either
    }
    // The changed mark is kept only when the answer is the same view as in the previous test.
    if (answer != test->foundView) test->changed = 0;
    test->foundView = answer;
    return answer;
}

CView* CView::FindSubViewAt(TViewHitTest* test, int32_t depth, uint16_t flags) {
    const TPoint entry = test->point;
    TPoint point = entry;
    if (ViewFlags() & kViewTransformsSubViews) TransformViewAndSubViews(&point, true, 1);
    // During the walk test->rect may point at the local subRect, so the caller's pointer has to be
    // put back on every way out, the exception included.
    TRect* callerRect = test->rect;
    TRect subRect;
    CView* found = nullptr;
    try {
        ForEachSubView(this, kSubViewsBackwards, [&](CView* sub) {
            if (sub->IsHidden()) return true;
            if ((flags & kHitSkipPlatformWindows) && !sub->NeverIgnoredByHitTest() &&
                OwnsPlatformWindow(sub))
                return true;
            TPoint local = point;
            sub->TransformCoordSystem(&local, true, 1);
            test->point = local;
            if (callerRect) test->rect = &subRect;
            bool hit = flags & kHitStartsHit;
            bool goOn = true;
            if (sub->HandleHitTest(test, &hit, &goOn)) {
                if (goOn && depth > 0) {
                    found = sub->FindSubViewAt(test, depth - 1, flags);
                    if (!found && hit) found = sub;
                } else if (hit) {
                    found = sub;
                }
                if (callerRect) {
                    // The sub-view's rectangle is in its own coordinates. Its corners go back
                    // through the transforms in the reverse order of the way in before the
                    // caller's rectangle is narrowed to it.
                    TPoint corners[2] = {{subRect.left, subRect.top},
                                         {subRect.right, subRect.bottom}};
                    sub->TransformCoordSystem(corners, false, 2);
                    if (ViewFlags() & kViewTransformsSubViews)
                        TransformViewAndSubViews(corners, false, 2);
                    TRect carried;
                    carried.Set(corners[0], corners[1]);
                    carried.Validate();
                    *callerRect &= carried;
                }
                // A sub-view that takes the point ends the walk even when nothing in it was hit,
                // so it still covers the views behind it.
                return false;
            }
            // A sub-view in front that did not take the point still has its extent cut out of the
            // caller's rectangle when the two overlap.
            if (callerRect) {
                TRect extent;
                sub->DispatchSizeInfo(kSizeExtent, &extent);
                if (extent.Intersects(*callerRect)) callerRect->Subtract(extent, point);
            }
            return true;
        });
    } catch (...) {
        test->rect = callerRect;
        throw;
    }
    test->rect = callerRect;
    if (!found) test->point = entry;
    return found;
}

bool CView::HandleHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    // The left edge serves as a marker: if it is unchanged after the tests, nobody supplied a
    // rectangle and the point alone is used.
    if (test->rect) test->rect->left = kHitRectUnset;
    bool inside = false;
    bool decided = false;
    // The first behaviour that answers true decides, and the view's own test is then skipped. The
    // inside value of one that declines is dropped, but what it wrote to hit and goOn stays.
    for (CViewBehavior* b = NextViewBehavior(nullptr); b && !decided; b = NextViewBehavior(b)) {
        bool in = false;
        if (b->DoHitTest(test, hit, goOn, &in)) {
            decided = true;
            inside = in;
        }
    }
    if (!decided) inside = DoHitTest(test, hit, goOn);
    if (test->rect && test->rect->left == kHitRectUnset)
        *test->rect = TRect(test->point.x, test->point.y, test->point.x, test->point.y);
    return inside;
}

bool CView::DoHitTest(TViewHitTest* test, bool* hit, bool*) {
    TRect bounds;
    SizeInfo(kSizeBounds, &bounds);
    if (!bounds.Contains(test->point)) return false;
    if (test->rect && SubViewCount() == 0) *test->rect = bounds;
    // For a mouse press the mask must share a bit with the buttons: mask 1 with buttons 1 is a
    // hit, mask 0 never is. The answer is true either way, since it tells only that the point is
    // inside. Other messages leave hit as the caller set it.
    if (test->message == kHitTestMouseDown)
        *hit = (MouseMask() & test->buttons) != 0;
    else if (test->message == kHitTestEveryView)
        *hit = true;
    if (StateB() & kStateBAutoHelp) test->autoHelp = 1;
    return true;
}
