/*
 * Keeps the open views of a drawing at the same scroll position along one axis and passes that
 * position to the scrollbar. UpdateRanges derives the range and the page from the first view, and
 * ScrollTo moves the views and the bar; CopyPosition and ShowPoint go through ScrollTo. A range
 * and page both 0 mean that nothing is laid out: ScrollTo then only stores the position, and the
 * first UpdateRanges with a real size applies it. Positions are in pixels, with zoom already
 * counted in.
 */
#include "draw/drawings/draw_scroll_synchronizer.h"

#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_view.h"
#include "ui/rulers/ruler.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <algorithm>
#include <cmath>

XDrawScrollSynchronizer::XDrawScrollSynchronizer(int32_t orientation)
    : XPixelScrollSynchronizer(orientation, kCRulerClassTag) {}

XDrawScrollSynchronizer::~XDrawScrollSynchronizer() {
    // Views that already point at another synchronizer are left as they are; the others must not
    // keep a pointer to this one.
    for (COpenDrawView* v : views)
        if (v->Synchronizer(axis) == this) v->SetSynchronizer(axis, nullptr);
    views.clear();
}

// The furthest position allowed, scaled by the first view's zoom (1.0 without views) and capped by
// kDrawScrollLimit.
int32_t XDrawScrollSynchronizer::Limit() const {
    const double z = views.empty() ? 1.0 : views.front()->Zoom() / 65536.0;
    return ClampToInt32(
        std::min<double>(kDrawScrollLimit, kDrawScrollPoints * PixelsPerPoint() * z));
}

// ---- the views ----

void XDrawScrollSynchronizer::AddScroller(CView* view) {
    // The class test makes the cast below valid; views of other classes are ignored, and so is a
    // view already listed.
    if (!CObject::IsA(view, kCOpenDrawViewClassTag)) return;
    auto* open = static_cast<COpenDrawView*>(view);
    if (std::find(views.begin(), views.end(), open) != views.end()) return;
    views.push_back(open);
    open->SetSynchronizer(axis, this);
    // A pane added to a laid-out window shows what the others show; before the first range the
    // kept position waits for it.
    if (range != 0 || page != 0) open->DoScrollTo(axis, position);
}

void XDrawScrollSynchronizer::RemoveView(COpenDrawView* view) {
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
    if (view && view->Synchronizer(axis) == this) view->SetSynchronizer(axis, nullptr);
}

bool XDrawScrollSynchronizer::CopyPosition(IVLScrollSynchronizer* other) {
    auto* same = dynamic_cast<XDrawScrollSynchronizer*>(other);
    if (!same) return false;
    // True says that the other synchronizer was of this kind, even when the position did not
    // change.
    ScrollTo(same->position);
    return true;
}

double XDrawScrollSynchronizer::PositionInPoints() {
    // Zoom is not divided out, so the answer is in points as shown, not in the drawing's own
    // points.
    return position / PixelsPerPoint();
}

// ---- moving ----

bool XDrawScrollSynchronizer::ScrollTo(int32_t to) {
    // Nothing laid out yet: the position waits for the first range.
    if (range == 0 && page == 0) {
        position = to;
        return false;
    }
    if (views.empty()) return false;
    // std::clamp needs an upper bound no lower than the lower one, hence the inner max.
    const int32_t next = std::clamp(to, 0, std::max(Limit(), 0));
    if (next == position) return false;
    position = next;
    // A view may leave while it scrolls: the list is walked on a copy.
    const std::vector<COpenDrawView*> told = views;
    for (COpenDrawView* v : told)
        v->DoScrollTo(axis, position);
    if (ISorvexScrollbar* bar = LiveBar()) {
        // The position may pass the range, so the bar's maximum stretches and shrinks back. With
        // range and maximum 1000 and page 300, moving to 900 shows up to 1200 and the maximum
        // becomes 1200; moving back to 500 shows up to 800 and it returns to 1000, never below the
        // range.
        const int64_t shown = int64_t{position} + page;
        bool grew = false;
        if (shown > maximum) {
            maximum = ClampToInt32(static_cast<double>(shown));
            grew = true;
        } else if (range < maximum) {
            const int32_t least =
                std::max<int32_t>(range, ClampToInt32(static_cast<double>(shown)));
            grew = least != maximum;
            maximum = least;
        }
        bar->SetState(maximum, 0, position, grew ? kScrollBarMaxAndPosition : kScrollBarPosition);
    }
    return true;
}

void XDrawScrollSynchronizer::UpdateRanges() {
    int32_t nextRange = 0, nextPage = 0;
    if (!views.empty()) {
        COpenDrawView* view = views.front();
        const double z = view->Zoom() / 65536.0;
        const double f = PixelsPerPoint();
        const double extent = (axis ? view->Size().y : view->Size().x) / 65536.0;
        nextPage = ClampToInt32(std::lround(extent * f));
        double drawing = 0;
        if (CDrawContents* contents = view->Contents()) {
            TPoint size;
            contents->GetComponentSize(&size);
            drawing = (axis ? size.y : size.x) / 65536.0;
        }
        // Zoom scales the drawing but not the visible extent: at f = 1, a 600 point drawing at
        // zoom 2 in a 400 point view gives 1200 + 400 - kDrawRangeLess.
        nextRange = ClampToInt32(std::min<double>(
            kDrawScrollLimit, std::max(0.0, drawing * f * z + nextPage - kDrawRangeLess)));
    }
    if (nextRange == range && nextPage == page) return;
    const bool wasEmpty = range == 0 && page == 0;
    range = nextRange;
    // The maximum only grows here; a later ScrollTo brings it down when the position allows.
    maximum = std::max(maximum, range);
    page = nextPage;
    if (ISorvexScrollbar* bar = LiveBar()) bar->SetState(maximum, page, 0, kScrollBarRange);
    if (wasEmpty) {
        // The position asked for before anything was laid out is applied now.
        const int32_t kept = position;
        // ScrollTo ignores a move to the current position, so starting from 0 makes any other kept
        // position reach the views and the bar.
        position = 0;
        ScrollTo(kept);
    }
}

// Scrolls so that the point lies `offset` from the near edge, unless the stretch of `half` on
// either side would be cut off. With page 300, point 1000 and half 50 in pixels, offset 280 would
// pass the far edge, so the position is 750; offset 20 would pass the near edge, so it is 950. The
// far edge is tested first and wins when both would be cut.
void XDrawScrollSynchronizer::ShowPoint(double at, double half, double offset) {
    const double f = PixelsPerPoint();
    const int32_t a = ClampToInt32(std::lround(at * f));
    const int32_t b = ClampToInt32(std::lround(half * f));
    const int32_t c = ClampToInt32(std::lround(offset * f));
    int32_t to = a - c;
    if (page < c + b)
        to = a - page + b;
    else if (c < b)
        to = a - b;
    ScrollTo(to);
}
