/*
 * Holds one pixel position for an axis and carries it to the layout views that share the axis,
 * their scroll bar and the page buttons. Moves go through ScrollTo, which limits the position,
 * stores it, hands it to the views, sets the bar and lastly calls CheckTopPage. RefreshExtents
 * supplies the limits from the first view's edges and must run before ScrollTo moves anything. The
 * horizontal ruler follows a view whose vertical synchroniser is active, so the two axes look each
 * other up through the views' slots. Views, ruler and separator are held uncounted, hence the
 * explicit detaching on both sides.
 */
#include "layout/views/layout_scroll_synchronizer.h"

#include "layout/views/layout_pane_sep_view.h"
#include "layout/views/layout_ruler.h"
#include "layout/views/layout_view.h"
#include "layout/views/layout_view_controller.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <algorithm>
#include <cmath>

namespace {} // namespace

XLayoutScrollSynchronizer::XLayoutScrollSynchronizer(int32_t direction)
    : XPixelScrollSynchronizer(direction, kCLayoutRulerClassTag) {}

XLayoutScrollSynchronizer::~XLayoutScrollSynchronizer() {
    // An active synchroniser is first no longer its views' controller's current one.
    if (active)
        for (CLayoutView* v : views)
            if (XLayoutViewController* controller = v->Controller())
                controller->ForgetSynchronizer(this);
    // The slot is cleared only if it still names this object. A view's destructor calls RemoveView
    // through its slots, so a pointer left behind would be followed after this object is gone.
    for (CLayoutView* v : views)
        if (v->Synchronizer(axis) == this) v->SetSynchronizer(axis, nullptr);
    if (separator) separator->SetSynchronizer(nullptr);
    views.clear();
}

double XLayoutScrollSynchronizer::Factor() const {
    // Zoom has no part here, because the views' row and column edges already include it.
    return CLayoutView::PointToPixel(axis);
}

// ---- the views, the ruler, the page buttons, the bar ----

void XLayoutScrollSynchronizer::FollowHorizontalRuler(CLayoutView* view) {
    XLayoutScrollSynchronizer* across = view ? view->Synchronizer(0) : nullptr;
    if (across && across->ruler) across->ruler->SetClientView(view);
}

void XLayoutScrollSynchronizer::AddScroller(CView* view) {
    if (!CObject::IsA(view, kCLayoutViewClassTag)) return;
    auto* layout = static_cast<CLayoutView*>(view);
    views.push_back(layout);
    layout->SetSynchronizer(axis, this);
    if (axis) {
        if (ruler && views.size() == 1) ruler->SetClientView(layout);
        if (active) FollowHorizontalRuler(layout);
    } else if (ruler) {
        // The ruler finds its view whichever axis is attached second: here when the vertical one
        // came first, in the branch above when the horizontal one did.
        XLayoutScrollSynchronizer* down = layout->Synchronizer(1);
        if (down && down->active) ruler->SetClientView(layout);
    }
    layout->SetScrollOffset(axis, position);
}

void XLayoutScrollSynchronizer::RemoveView(CLayoutView* view) {
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
    // The view has already left the list, so front() can't hand the ruler the view that is going.
    if (ruler && ruler->ClientView() == view)
        ruler->SetClientView(views.empty() ? nullptr : views.front());
    if (view && view->Synchronizer(axis) == this) view->SetSynchronizer(axis, nullptr);
}

void XLayoutScrollSynchronizer::SetRuler(CObject* object, bool attach) {
    if (!attach) {
        // A late detach from a replaced ruler leaves the newer one in place.
        if (object && object == ruler) ruler = nullptr;
        return;
    }
    if (!CObject::IsA(object, kCLayoutRulerClassTag)) return;
    ruler = static_cast<CLayoutRuler*>(object);
    if (axis) {
        if (!views.empty()) ruler->SetClientView(views.front());
        return;
    }
    // The horizontal ruler shows the pages of the view whose pane is the current one.
    for (CLayoutView* v : views)
        if (XLayoutScrollSynchronizer* down = v->Synchronizer(1); down && down->active)
            ruler->SetClientView(v);
}

void XLayoutScrollSynchronizer::AttachBarView(CView* view) {
    if (!CObject::IsA(view, kCLayoutPaneSepViewClassTag)) return;
    auto* next = static_cast<CLayoutPaneSepView*>(view);
    if (separator && separator != next) separator->SetSynchronizer(nullptr);
    separator = next;
    separator->SetSynchronizer(this);
    // New buttons have no page yet; the next CheckTopPage tells them even if the page is
    // unchanged.
    pageCheckPending = true;
}

void XLayoutScrollSynchronizer::ForgetPaneSeparator(CLayoutPaneSepView* view) {
    if (view == separator) separator = nullptr;
}

bool XLayoutScrollSynchronizer::CopyPosition(IVLScrollSynchronizer* other) {
    auto* same = dynamic_cast<XLayoutScrollSynchronizer*>(other);
    if (!same) return false;
    ScrollTo(same->position);
    return true;
}

double XLayoutScrollSynchronizer::PositionInPoints() {
    return position / Factor();
}

// ---- moving ----

bool XLayoutScrollSynchronizer::ScrollTo(int32_t to) {
    // Nothing laid out yet: the position waits for the first measurement.
    if (extent == 0 && visible == 0) {
        position = to;
        return false;
    }
    int32_t next;
    // With extent 2000 and visible 600 the range is 0 to 1400. With extent 400 a vertical position
    // is held at 0, while a horizontal one becomes (400 - 600) / 2 = -100 whatever was asked.
    if (extent >= visible || axis) {
        next = std::clamp(to, 0, std::max(extent - visible, 0));
    } else {
        // A narrow arrangement stands in the middle of the view.
        next = (extent - visible) / 2;
    }
    if (next == position) return false;
    position = next;
    if (axis) pageCheckPending = true;
    // A view may leave while it scrolls: the list is walked on a copy.
    const std::vector<CLayoutView*> told = views;
    for (CLayoutView* v : told)
        v->SetScrollOffset(axis, position);
    if (ISorvexScrollbar* bar = LiveBar(); bar && position >= 0)
        bar->SetState(0, 0, position, kScrollBarPosition);
    // This comes after the views have moved, since CentralPage reads the rows they now show.
    CheckTopPage();
    return true;
}

void XLayoutScrollSynchronizer::RefreshExtents() {
    int32_t nextExtent = 0, nextVisible = 0;
    if (!views.empty()) {
        CLayoutView* view = views.front();
        const double f = Factor();
        if (axis) {
            const std::vector<double>& rows = view->RowEdges();
            nextExtent = ClampToInt32((rows.empty() ? 0.0 : rows.back()) * f);
            nextVisible = ClampToInt32(std::lround(view->Size().y / 65536.0 * f));
        } else {
            const std::vector<double>& columns = view->ColumnEdges();
            nextExtent = ClampToInt32(((columns.empty() ? 0.0 : columns.back()) + 16.0) * f);
            nextVisible = ClampToInt32(std::lround(view->Size().x / 65536.0 * f));
        }
    }
    if (nextExtent == extent && nextVisible == visible) return;
    const bool wasMeasured = extent != 0 || visible != 0;
    extent = nextExtent;
    visible = nextVisible;
    if (ISorvexScrollbar* bar = LiveBar()) bar->SetState(extent, visible, 0, kScrollBarRange);
    // Going through ScrollTo(0) centres a narrow horizontal arrangement, and brings a formerly
    // centred one back to its start once it fills the view.
    if (extent < visible || position < 0) {
        ScrollTo(0);
    } else if (!wasMeasured) {
        // The position kept before anything was measured is applied now.
        const int32_t kept = position;
        // Without this reset a kept 300 would equal the new target, and ScrollTo would return
        // before telling the views or the bar.
        position = 0;
        if (!ScrollTo(kept))
            if (ISorvexScrollbar* bar = LiveBar())
                bar->SetState(0, 0, position, kScrollBarPosition);
    } else {
        // A shorter arrangement may leave the position beyond its end.
        ScrollTo(position);
    }
    // Set after the ScrollTo calls, which may have used the flag up: RecalcArrangement lays out
    // the rows after this and then checks the page again.
    if (axis) pageCheckPending = true;
}

void XLayoutScrollSynchronizer::ScrollToKeep(double x, double half, double offset) {
    const double f = Factor();
    const double o = offset * f, h = half * f;
    // `c` shifts the offset so that `h` pixels fit on both sides of the point. With visible 600
    // and h 100, an offset of 50 gives c = 50 and the point lands at 100; an offset of 550 gives c
    // = -50 and it lands at 500.
    double c = h - o > 0 ? h - o : 0;
    if (o + h > visible) c = visible - o - h;
    ScrollTo(ClampToInt32(std::trunc(x * f - (o + c))));
}

void XLayoutScrollSynchronizer::CheckTopPage() {
    if (!pageCheckPending || views.empty()) return;
    pageCheckPending = false;
    const int16_t page = views.front()->CentralPage();
    if (page != topPage) {
        topPage = page;
        if (active)
            for (CLayoutView* v : views)
                if (XLayoutScrollSynchronizer* across = v->Synchronizer(0); across && across->ruler)
                    across->ruler->InvalidateView(nullptr);
    }
    if (separator) separator->UpdatePageButtons(page);
}

void XLayoutScrollSynchronizer::SetActive(bool flag) {
    if (flag == active) return;
    active = flag;
    // Switching off leaves the horizontal rulers on their present view until another synchroniser
    // or view takes them over.
    if (!active) return;
    for (CLayoutView* v : views)
        FollowHorizontalRuler(v);
}
