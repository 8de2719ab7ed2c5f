#include "draw/drawings/draw_scroll_synchronizer.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_view.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/rulers/ruler.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <algorithm>
#include <cmath>

namespace {

// What the bar is told: its range and page; the maximum and the position; the position.
constexpr uint32_t kBarRange = 3;
constexpr uint32_t kBarMaxAndPosition = 5;
constexpr uint32_t kBarPosition = 4;

int32_t Clamp32(double v) {
    return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}

} // namespace

XDrawScrollSynchronizer::XDrawScrollSynchronizer(int32_t orientation_)
    : orientation(static_cast<uint8_t>(orientation_ ? 1 : 0)) {}

XDrawScrollSynchronizer::~XDrawScrollSynchronizer() {
    for (COpenDrawView* v : views)
        if (v->Synchronizer(orientation) == this) v->SetSynchronizer(orientation, nullptr);
    views.clear();
    if (bar) bar->Release();
}

IVLUnknown* XDrawScrollSynchronizer::AcquireInterface(const TGUID& iid) {
    return AcquireSynchronizerPart(this, static_cast<ISorvexScrollEvents*>(this), iid);
}

double XDrawScrollSynchronizer::Factor() const {
    const Fixed f = orientation ? gPointToPixel.y : gPointToPixel.x;
    return f > 0 ? f / 65536.0 : 1.0;
}

int32_t XDrawScrollSynchronizer::Limit() const {
    const double z = views.empty() ? 1.0 : views.front()->Zoom() / 65536.0;
    return Clamp32(std::min<double>(kDrawScrollLimit, kDrawScrollPoints * Factor() * z));
}

// ---- the views, the ruler, the bar ----

void XDrawScrollSynchronizer::AddScroller(CView* view) {
    if (!CObject::IsA(view, kCOpenDrawViewClassTag)) return;
    auto* open = static_cast<COpenDrawView*>(view);
    if (std::find(views.begin(), views.end(), open) != views.end()) return;
    views.push_back(open);
    open->SetSynchronizer(orientation, this);
    // A pane added to a laid-out window shows what the others show; before the first range the
    // kept position waits for it.
    if (range != 0 || page != 0) open->DoScrollTo(orientation, position);
}

void XDrawScrollSynchronizer::RemoveView(COpenDrawView* view) {
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
    if (view && view->Synchronizer(orientation) == this)
        view->SetSynchronizer(orientation, nullptr);
}

void XDrawScrollSynchronizer::SetRuler(CObject* object, bool attach) {
    if (attach) {
        if (CObject::IsA(object, kCRulerClassTag)) ruler = object;
    } else if (object && object == ruler) {
        ruler = nullptr;
    }
}

void XDrawScrollSynchronizer::AttachScrollbar(IVLUnknown* object) {
    if (!object) ThrowError(kStatusMissing);
    TempRef<ISorvexScrollbar> next(object, IID_ISorvexScrollbar);
    if (bar) bar->Release();
    bar = next.Forget();
    bar->SetScrollTarget(static_cast<ISorvexScrollEvents*>(this));
}

bool XDrawScrollSynchronizer::CopyPosition(IVLScrollSynchronizer* other) {
    auto* same = dynamic_cast<XDrawScrollSynchronizer*>(other);
    if (!same) return false;
    ScrollTo(same->position);
    return true;
}

double XDrawScrollSynchronizer::PositionInPoints() {
    return position / Factor();
}

// ---- the bar's events ----

bool XDrawScrollSynchronizer::ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t to, int32_t) {
    return ScrollTo(to);
}

bool XDrawScrollSynchronizer::ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) {
    return ScrollTo(
        Clamp32(static_cast<double>(position) + (forward ? kDrawLineStep : -kDrawLineStep)));
}

bool XDrawScrollSynchronizer::ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) {
    const int32_t step = page < kDrawPageByLineBelow ? kDrawLineStep : page - kDrawLineStep;
    return ScrollTo(Clamp32(static_cast<double>(position) + (forward ? step : -step)));
}

bool XDrawScrollSynchronizer::ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) {
    return ScrollTo(
        Clamp32(static_cast<double>(position) + static_cast<double>(kDrawLineStep) * lines));
}

bool XDrawScrollSynchronizer::StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) {
    return ScrollTo(
        Clamp32(static_cast<double>(position) + static_cast<double>(kDrawLineStep) * amount));
}

bool XDrawScrollSynchronizer::ScrollBy(IVLUnknown*, int32_t, int32_t pixels) {
    return ScrollTo(Clamp32(static_cast<double>(position) + pixels));
}

// ---- moving ----

bool XDrawScrollSynchronizer::ScrollTo(int32_t to) {
    // Nothing laid out yet: the position waits for the first range.
    if (range == 0 && page == 0) {
        position = to;
        return false;
    }
    if (views.empty()) return false;
    const int32_t next = std::clamp(to, 0, std::max(Limit(), 0));
    if (next == position) return false;
    position = next;
    // A view may leave while it scrolls: the list is walked on a copy.
    const std::vector<COpenDrawView*> told = views;
    for (COpenDrawView* v : told)
        v->DoScrollTo(orientation, position);
    if (bar && !bar->IsZombie()) {
        const int64_t shown = int64_t{position} + page;
        bool grew = false;
        if (shown > maximum) {
            maximum = Clamp32(static_cast<double>(shown));
            grew = true;
        } else if (range < maximum) {
            const int32_t least = std::max<int32_t>(range, Clamp32(static_cast<double>(shown)));
            grew = least != maximum;
            maximum = least;
        }
        bar->SetState(maximum, 0, position, grew ? kBarMaxAndPosition : kBarPosition);
    }
    return true;
}

void XDrawScrollSynchronizer::UpdateRanges() {
    int32_t nextRange = 0, nextPage = 0;
    if (!views.empty()) {
        COpenDrawView* view = views.front();
        const double z = view->Zoom() / 65536.0;
        const double f = Factor();
        const double extent = (orientation ? view->Size().y : view->Size().x) / 65536.0;
        nextPage = Clamp32(std::lround(extent * f));
        double drawing = 0;
        if (CDrawContents* contents = view->Contents()) {
            TPoint size;
            contents->GetComponentSize(&size);
            drawing = (orientation ? size.y : size.x) / 65536.0;
        }
        nextRange = Clamp32(std::min<double>(
            kDrawScrollLimit, std::max(0.0, drawing * f * z + nextPage - kDrawRangeLess)));
    }
    if (nextRange == range && nextPage == page) return;
    const bool wasEmpty = range == 0 && page == 0;
    range = nextRange;
    maximum = std::max(maximum, range);
    page = nextPage;
    if (bar && !bar->IsZombie()) bar->SetState(maximum, page, 0, kBarRange);
    if (wasEmpty) {
        // The position asked for before anything was laid out is applied now.
        const int32_t kept = position;
        position = 0;
        ScrollTo(kept);
    }
}

void XDrawScrollSynchronizer::ShowPoint(double at, double half, double offset) {
    const double f = Factor();
    const int32_t a = Clamp32(std::lround(at * f));
    const int32_t b = Clamp32(std::lround(half * f));
    const int32_t c = Clamp32(std::lround(offset * f));
    int32_t to = a - c;
    if (page < c + b)
        to = a - page + b;
    else if (c < b)
        to = a - b;
    ScrollTo(to);
}
