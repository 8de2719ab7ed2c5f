// Hit testing (finding the view under a point) and how a mouse-down reaches a view.
#include "ui/views/view_hit_test.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "ui/views/container.h"
#include "ui/views/sub_views.h"
#include "ui/views/view.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_interfaces.h"

namespace {

// The mouse-down message and its elements.
constexpr uint32_t kMsgMouseDown = 0x65034;
constexpr uint32_t kElemMouseView = 0x65127;
constexpr uint32_t kElemMousePoint = 0x65047;
constexpr uint32_t kElemMouseModifiers = 0x65057;
constexpr uint32_t kElemMouseClicks = 0x65067;
constexpr uint32_t kElemMousePart = 0x65077;
constexpr uint32_t kElemMouseExtra = 0xA1017;
constexpr uint32_t kElemMouseEvent = 0x65087;
constexpr uint32_t kTypeModifiers = 0x35000;
constexpr uint32_t kTypeExtra = 0x3E800;
// The event record travels at its in-memory size.
constexpr uint32_t kTypeEventRecord = 0x325840;

bool OwnsPlatformWindow(CView* view) {
    IVLUnknown* access = view->AcquireInterface(IID_IWinWindowAccess);
    if (!access) return false;
    access->Release();
    return true;
}

} // namespace

// Tests this view first, then the views below it when its test lets the search go on; a sub-view
// found wins even if this view is not hit itself. Depth counts the levels below: 0 tests this view
// alone, 1 adds its direct sub-views, because FindSubViewAt then gets 0 and enters none of them.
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
    // Nothing here sets `changed`, so a caller that wants to learn of a new view sets it before
    // the call.
    if (answer != test->foundView) test->changed = 0;
    test->foundView = answer;
    return answer;
}

// Walks the sub-views until one claims the point; the callback returns true to go on and false to
// stop. A sub-view whose test answers true ends the walk even when neither it nor a view inside it
// is hit: it hides the siblings still to come, and the result is null.
CView* CView::FindSubViewAt(TViewHitTest* test, int32_t depth, uint16_t flags) {
    const TPoint entry = test->point;
    TPoint point = entry;
    // `point` stays the common start for all sub-views, since test->point is overwritten in each
    // round.
    if (ViewFlags() & kViewTransformsSubViews) TransformViewAndSubViews(&point, true, 1);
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
                    // The failed search inside has put test->point back into the sub-view's
                    // coordinates, as this answer needs.
                    if (!found && hit) found = sub;
                } else if (hit) {
                    found = sub;
                }
                if (callerRect) {
                    // Undoes the way in, in reverse order: out of the sub-view first, then out of
                    // this view's own transform. The intersection needs both rectangles in this
                    // view's coordinates.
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
                return false;
            }
            // This sub-view was missed, but a point moved into its extent might hit it, so that
            // area is cut out of the rectangle around the point.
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
    // subRect ends with this call, so test->rect must not keep pointing at it; the exception path
    // restores it for the same reason.
    test->rect = callerRect;
    if (!found) test->point = entry;
    return found;
}

// The first behavior that returns true settles the answer through `in`; DoHitTest runs only when
// none does.
bool CView::HandleHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    // The marker shows afterwards whether anybody set the rectangle. If not, it shrinks to the
    // point itself and promises nothing about the surroundings.
    if (test->rect) test->rect->left = kHitRectUnset;
    bool inside = false;
    bool decided = false;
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

// The return value says whether the point is inside; `hit` says whether the view counts as found.
// Other messages leave `hit` as the search started it, from kHitStartsHit.
bool CView::DoHitTest(TViewHitTest* test, bool* hit, bool*) {
    TRect bounds;
    SizeInfo(kSizeBounds, &bounds);
    if (!bounds.Contains(test->point)) return false;
    // With sub-views the bounds would promise too much, as another point in them could hit a
    // sub-view.
    if (test->rect && SubViewCount() == 0) *test->rect = bounds;
    // One shared bit is enough: mask 0x3 with buttons 0x2 gives 0x2, a hit, while mask 0x1 gives
    // 0.
    if (test->message == kHitTestMouseDown)
        *hit = (MouseMask() & test->buttons) != 0;
    else if (test->message == kHitTestEveryView)
        *hit = true;
    if (StateB() & kStateBAutoHelp) test->autoHelp = 1;
    return true;
}

// ---- mouse-down ----

int32_t CView::DispatchMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                 uint8_t clicks, int16_t part, int32_t extra,
                                 CMouseCommand* command, TEventData* event) {
    AddRef(); // the view lives through the click, whatever its handlers do
    TempRef<CView> hold(this);
    for (CViewBehavior* b = NextViewBehavior(nullptr); b; b = NextViewBehavior(b))
        if (b->HandleMouseDown(button, where, modifiers, clicks, part, extra, command, event) == 1)
            return 1;
    return HandleMouseDown(button, where, modifiers, clicks, part, extra, command, event);
}

// Sends the click to this view as a message of seven elements; the button and the command are not
// among them.
int32_t CView::HandleMouseDown(int32_t, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                               int16_t part, int32_t extra, CMouseCommand*, TEventData* event) {
    // Stands in for a null event, so that the event element has a full record to point at.
    TEventData none{};
    TPoint point = where;
    TMessage message(
        kMsgMouseDown, nullptr, 0, 7, kElemMouseView, kEncodeObject, static_cast<CObject*>(this),
        0u, kElemMousePoint, kEncodeDoSet, kTypePoint, static_cast<void*>(&point),
        static_cast<int32_t>(sizeof point), 0, kElemMouseModifiers, kEncode32, kTypeModifiers,
        modifiers, kElemMouseClicks, kEncode32, kTypeUInt8, static_cast<uint32_t>(clicks),
        kElemMousePart, kEncode32, kTypeInt16, static_cast<int32_t>(part), kElemMouseExtra,
        kEncode32, kTypeExtra, extra, kElemMouseEvent, kEncodeDoSet, kTypeEventRecord,
        static_cast<void*>(event ? event : &none), static_cast<int32_t>(sizeof(TEventData)), 0);
    message.SetReceiver(this);
    const int32_t status = Message(&message);
    // Comes before the sign test, so that an unhandled message answers 0 and does not throw.
    if (status == kStatusNotHandled) return 0;
    if (status < 0) ThrowError(status);
    return 1;
}
