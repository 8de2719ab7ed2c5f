// The layout view's points of pages: bringing points of a page (or of the view) into sight, and
// converting points of a page into the view's coordinates for what a page holds.
#include "layout/views/layout_view.h"

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/values/point_to_pixel.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/views/page_view.h"
#include "ui/component_views/mivo_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The reveal's flags: 1 always scrolls; 0x20 leaves a tracking scroll alone.
constexpr uint32_t kElemRevealScrolled = 0x014B6827;
// The conversion's parameters: whether arrangement coordinates are asked for (not moved by
// the scroll offsets), the count, the points and the answers (pairs of doubles).
constexpr uint32_t kElemTenantArrangement = 0x01451AB7;
constexpr uint32_t kElemTenantPointCount = 0x01451A77;
constexpr uint32_t kElemTenantPoints = 0x01451A97;
constexpr uint32_t kElemTenantPointsDone = 0x01451A87;
constexpr uint32_t kTypeTenantPointsDone = 0x00045850;
// A page that cannot be found or shown, and a token of another object (passed on).
constexpr int32_t kStatusNoPage = static_cast<int32_t>(0x8003C058);
constexpr int32_t kStatusOtherObject = static_cast<int32_t>(0x8003B018);
// The room left beside what is revealed: 16 points left, 1.5 tabs above.
constexpr double kRevealLeftMargin = 16.0;
// Conversions ask for no more points than this.
constexpr int32_t kMostTenantPoints = 0x10000;

double PointsOf(Fixed f) {
    return f / 65536.0;
}

// The page whose contents view holds the view (or is it), and that contents view; or null.
CPage* PageShowing(CLayoutView* self, CView* inner, CView** contents) {
    for (CView* v = inner; v && v != self; v = v->SuperView()) {
        if (v->SuperView() != self || !CObject::IsA(v, kCPageViewClassTag)) continue;
        auto* row = static_cast<CPageView*>(v);
        for (CPage* side : {row->LeftPage(), row->RightPage()}) {
            CView* shown = side ? row->PageForView(side) : nullptr;
            for (CView* w = inner; shown && w && w != row; w = w->SuperView())
                if (w == shown) {
                    *contents = shown;
                    return side;
                }
        }
    }
    return nullptr;
}

// The page of this view's layout whose contents the object belongs to, or null.
CPage* PageOfContents(CLayoutView* self, CObject* object) {
    CObject* head = object ? object->ClusterHead() : nullptr;
    CPages* pages = self->Pages();
    if (!head || !pages) return nullptr;
    const int16_t count = pages->VisiblePageCount();
    for (int16_t i = 1; i <= count; ++i)
        if (CPage* page = pages->GetVisiblePage(i); page && page->Contents() == head) return page;
    return nullptr;
}

uintptr_t RevealPointsHandler(CLayoutView* self, TMessage* message, const TPolygon* points,
                              uint16_t flags, TValue* token, bool* scrolled) {
    // A token naming a page must name one of this view's; the points of any other place that
    // is no container on a page are taken as the view's own.
    CPage* page = nullptr;
    const TValue* part = token && token->typeId == kPageTokenType
                             ? static_cast<const TToken*>(token)->PartCode()
                             : nullptr;
    if (part && part->typeId == kPageRefValueType) {
        page = self->PageOfToken(token);
        if (!page) ThrowError(kStatusNoPage);
    }
    const int32_t count = points ? std::clamp(points->count, 0, kMostTenantPoints) : 0;
    // A container of a page's contents (a frame on a page that may be out of sight) gives the
    // points in its own coordinates: the contents place them on the page.
    if (!page && count > 0 && TToken::IsToken(token)) {
        const auto* container = static_cast<TToken*>(token);
        if ((page = PageOfContents(self, **container))) {
            std::vector<TPoint> inContents(points->points, points->points + count);
            page->Contents()->TransformForTenant(container->PartCode(), inContents.data(), count,
                                                 true, nullptr);
            const bool moved = self->RevealPoints(inContents.data(), count, flags, page);
            if (scrolled) *scrolled = moved;
            return 0;
        }
    }
    // A selection's shape comes in its view's coordinates (the view passes it up unchanged):
    // they become this view's.
    std::vector<TPoint> converted;
    CView* from = page || count == 0 ? nullptr : SelectionViewWithin(message, self);
    if (from) {
        converted.assign(points->points, points->points + count);
        // Within a page the points become the page contents' (the page's place in the
        // arrangement counts, wherever its page view stands now); elsewhere this view's.
        CView* contents = nullptr;
        page = PageShowing(self, from, &contents);
        from->LocalToGlobal(converted.data(), page ? contents : static_cast<CView*>(self), count);
    }
    const TPoint* given = points ? points->points : nullptr;
    const bool moved = self->RevealPoints(from ? converted.data() : given, count, flags, page);
    if (scrolled) *scrolled = moved;
    return 0;
}

uintptr_t TransformForTenantHandler(CLayoutView* self, TMessage*, TValue* token, bool arrangement,
                                    int32_t count, const TPoint* points, double* out) {
    CPages* pages = self->Pages();
    const auto* asToken =
        token && token->typeId != kTypeEmpty ? static_cast<const TToken*>(token) : nullptr;
    if (!asToken || **asToken != static_cast<CObject*>(pages)) ThrowError(kStatusOtherObject);
    CPage* page = self->PageOfToken(token);
    if (!page) ThrowError(kStatusNoPage);
    if (count < 0 || count > kMostTenantPoints || (count > 0 && (!points || !out)))
        ThrowError(kStatusBadParameter);
    self->TransformPagePoints(page, arrangement, points, count, out);
    return 0;
}

} // namespace

void CLayoutView::RegisterPointMessages() {
    int32_t at = RegisterMessageMethod(&sClass, kMsgScrollIntoView, &RevealPointsHandler);
    AddParameter(&sClass, at, kElemScrollPolygon, kTypeScrollPolygon, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemRevealFlags, kTypeRevealFlags, kParamOptional, 2, 0);
    AddParameter(&sClass, at, kElemScrollContainer, kElementItself, kParamOptional, sizeof(void*),
                 0);
    AddParameter(&sClass, at, kElemRevealScrolled, kTypeContFlagOut, kParamOptional, sizeof(void*),
                 0);
    at = RegisterMessageMethod(&sClass, kMsgTransformForTenant, &TransformForTenantHandler);
    AddParameter(&sClass, at, kElemContTarget, kElementItself, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemTenantArrangement, kTypeBoolean, kParamOptional, 1, 0);
    AddParameter(&sClass, at, kElemTenantPointCount, kTypeInt32, 0, 4, 0);
    AddParameter(&sClass, at, kElemTenantPoints, kTypeContPoint, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemTenantPointsDone, kTypeTenantPointsDone, 0, sizeof(void*), 0);
}

CPage* CLayoutView::PageOfToken(const TValue* token) {
    if (!token || !pages || token->typeId != kPageTokenType) return nullptr;
    const auto* asToken = static_cast<const TToken*>(token);
    if (**asToken != static_cast<CObject*>(pages)) return nullptr;
    const TValue* part = asToken->PartCode();
    if (!part || part->typeId != kPageRefValueType) return nullptr;
    return pages->ResolvePageRef(static_cast<int16_t>(part->payload));
}

bool CLayoutView::RevealPoints(const TPoint* points, int32_t count, uint16_t flags, CPage* page) {
    if (!points || count <= 0) return false;
    const double toPixelX = PointToPixel(0), toPixelY = PointToPixel(1);
    // The points in arrangement coordinates (not moved by the scroll offsets).
    std::vector<TPoint> at(points, points + count);
    const double scrolledX = horizontal / toPixelX, scrolledY = vertical / toPixelY;
    double dx = scrolledX, dy = scrolledY;
    if (page) {
        // Through the page's contents view into its row, and from the row into the view.
        bool made = false;
        CView* contents = nullptr;
        CPageView* view = FindPageView(page, &contents, &made);
        if (!view || !contents) ThrowError(kStatusNoPage);
        contents->LocalToGlobal(at.data(), view, count);
        // The row's place unrounded: far down a long layout it lies beyond a fixed-point
        // number's reach.
        double originX = 0, originY = 0;
        view->LayoutOriginExact(&originX, &originY);
        dx += originX;
        dy += originY;
    }
    // The box in the view's points, in doubles: a point far down a long layout plus the
    // scroll offset lies beyond what a fixed-point number holds.
    double left = PointsOf(at[0].x) + dx, right = left, top = PointsOf(at[0].y) + dy, bottom = top;
    for (const TPoint& p : at) {
        left = std::min(left, PointsOf(p.x) + dx);
        right = std::max(right, PointsOf(p.x) + dx);
        top = std::min(top, PointsOf(p.y) + dy);
        bottom = std::max(bottom, PointsOf(p.y) + dy);
    }
    bool moved = false;
    // Along each direction: nothing while the box is in sight (unless asked always); else the
    // box comes in with room before it.
    const auto bring = [&](int direction, double from, double to, double margin) {
        const double scale = direction ? toPixelY : toPixelX;
        const double start = (direction ? vertical : horizontal) / scale;
        const double extent = PointsOf(direction ? Size().y : Size().x);
        const bool inside = from >= start && to <= start + extent;
        if (inside && flags != kRevealAlways) return;
        const bool outside = to < start || from > start + extent;
        if (to - from < extent || outside || flags == kRevealAlways) {
            const double target = std::max(0.0, from - margin);
            moved |= ScrollToOffset(direction, static_cast<int32_t>(std::lround(target * scale)));
        }
    };
    bring(0, left, right, kRevealLeftMargin);
    bring(1, top, bottom, 1.5 * PointsOf(LabelHeight()));
    return moved;
}

void CLayoutView::TransformPagePoints(CPage* page, bool arrangement, const TPoint* points,
                                      int32_t count, double* out) {
    bool made = false;
    CPageView* view = FindPageView(page, nullptr, &made);
    if (!view) ThrowError(kStatusNoPage);
    // The page's top-left corner: its row's place (far out of sight in a long layout beyond
    // a fixed-point number's reach), and within the row its side's.
    double originX = 0, originY = 0;
    view->LayoutOriginExact(&originX, &originY);
    if (page == view->RightPage()) originX += PointsOf(view->PageRect(kPageTabRight).left);
    if (arrangement) {
        originX += horizontal / PointToPixel(0);
        originY += vertical / PointToPixel(1);
    }
    for (int32_t i = 0; i < count; ++i) {
        Fixed x = points[i].x, y = points[i].y;
        if (zoom != kLayoutFullZoom) {
            x = static_cast<Fixed>((int64_t{x} * zoom + 0x8000) >> 16);
            y = static_cast<Fixed>((int64_t{y} * zoom + 0x8000) >> 16);
        }
        out[2 * i] = originX + PointsOf(x);
        out[2 * i + 1] = originY + PointsOf(y);
    }
    // A page view made for the conversion alone goes again.
    if (made) ReleasePageView(view);
}
