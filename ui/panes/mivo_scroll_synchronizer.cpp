/*
 * Clamps each requested scroll position against the extent and visible size last measured, then
 * passes the result to the attached scrollers and to the axis's bar. UpdateExtent takes those
 * measures from the first scroller in the list and sends its corrections through SetPosition. A
 * position that arrives before the first measurement waits in the same field until UpdateExtent
 * applies it.
 */
#include "ui/panes/mivo_scroll_synchronizer.h"

#include "ui/rulers/ruler.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// look like a centred position.
int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// Whole units of a 16.16 length, half up.
int64_t Units(int64_t fixed) {
    return static_cast<int64_t>(std::floor(static_cast<double>(fixed) / 65536.0 + 0.5));
}

} // namespace

XMivoScrollSynchronizer::XMivoScrollSynchronizer(int32_t axis_)
    : XPixelScrollSynchronizer(axis_, kCRulerClassTag) {}

XMivoScrollSynchronizer::~XMivoScrollSynchronizer() {
    for (CMivoScroller* s : scrollers)
        s->SetSynchronizer(axis, nullptr);
}

CRuler* XMivoScrollSynchronizer::Ruler() const {
    return static_cast<CRuler*>(XAxisScrollSynchronizer::Ruler());
}

void XMivoScrollSynchronizer::AddScroller(CView* view) {
    if (!CObject::IsA(view, kCMivoScrollerClassTag)) return;
    auto* scroller = static_cast<CMivoScroller*>(view);
    scrollers.push_back(scroller);
    scroller->SetSynchronizer(axis, this);
    scroller->SetScrollPosition(axis, position);
}

// The copy goes through SetPosition, so it is clamped to this axis's own extent. True means the
// other was of this kind, even when nothing moved.
bool XMivoScrollSynchronizer::CopyPosition(IVLScrollSynchronizer* other) {
    auto* same = dynamic_cast<XMivoScrollSynchronizer*>(other);
    if (!same) return false;
    SetPosition(same->position);
    return true;
}

double XMivoScrollSynchronizer::PositionInPoints() {
    return position / PixelsPerPoint();
}

bool XMivoScrollSynchronizer::SetPosition(int64_t p) {
    // Nothing measured yet: kept for the first measurement.
    if (extent == 0 && visible == 0) {
        position = Clamp16(p);
        return false;
    }
    if (scrollers.empty()) return false;
    int64_t next;
    // With extent 500 and visible 200, a request for 400 becomes 300 and one for -5 becomes 0.
    // With extent 200 and visible 500 the request is ignored and the result is -150, the margin
    // before the centred content.
    if (visible > extent && centre)
        next = (int64_t{extent} - visible) / 2;
    else
        next = std::max<int64_t>(std::min<int64_t>(p, int64_t{extent} - visible), 0);
    const int16_t moved = Clamp16(next);
    if (moved == position) return false;
    position = moved;
    // A scroller may leave while it moves: the list is walked on a copy.
    const std::vector<CMivoScroller*> told = scrollers;
    for (CMivoScroller* s : told)
        s->SetScrollPosition(axis, position);
    if (ISorvexScrollbar* bar = LiveBar()) bar->SetState(0, 0, position, kScrollBarPosition);
    return true;
}

void XMivoScrollSynchronizer::UpdateExtent() {
    int16_t nextVisible = 0, nextExtent = 0;
    if (!scrollers.empty()) {
        CMivoScroller* first = scrollers.front();
        nextVisible = Clamp16(Units(axis ? first->Size().y : first->Size().x));
        // Size and zoom are both 16.16, so one division by 65536 keeps the product 16.16: 100
        // units at zoom 1.5 give 150.
        const int64_t zoomed = static_cast<int64_t>(
            std::llround(static_cast<double>(first->ContentSize(axis)) * first->Zoom() / 65536.0));
        nextExtent = Clamp16(Units(zoomed));
    }
    if (nextVisible == visible && nextExtent == extent) return;
    const bool first = extent == 0 && visible == 0;
    visible = nextVisible;
    extent = nextExtent;
    if (ISorvexScrollbar* bar = LiveBar()) bar->SetState(extent, visible, 0, kScrollBarRange);
    if (extent >= visible && position >= 0) {
        if (first) {
            // SetPosition returns early when the position is unchanged. Clearing the field first
            // makes a kept 120 count as a move, so the scrollers and the bar are told.
            const int16_t kept = position;
            position = 0;
            SetPosition(kept);
        }
        return;
    }
    // Reached when the content is smaller than the view, or when a negative position is left from
    // earlier centring. SetPosition centres the first and brings the second back to 0.
    SetPosition(0);
}

// A scroller already attached to another synchroniser keeps that pointer, and one that is not in
// the list leaves the list unchanged.
void XMivoScrollSynchronizer::RemoveScroller(CMivoScroller* scroller) {
    // The scroller no longer points here either: it would outlive the synchroniser otherwise.
    if (scroller && scroller->Synchronizer(axis) == this) scroller->SetSynchronizer(axis, nullptr);
    scrollers.erase(std::remove(scrollers.begin(), scrollers.end(), scroller), scrollers.end());
}
