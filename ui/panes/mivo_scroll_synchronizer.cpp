#include "ui/panes/mivo_scroll_synchronizer.h"

#include "core/kernel/exception.h"
#include "core/kernel/sorvex_zombie.h"
#include "core/kernel/temp_ref.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/rulers/ruler.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t kStatusNoBar = static_cast<int32_t>(0x80041018);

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
    : axis(static_cast<uint8_t>(axis_ ? 1 : 0)) {}

XMivoScrollSynchronizer::~XMivoScrollSynchronizer() {
    for (CMivoScroller* s : scrollers)
        s->SetSynchronizer(axis, nullptr);
    if (bar) bar->Release();
}

IVLUnknown* XMivoScrollSynchronizer::AcquireInterface(const TGUID& iid) {
    return AcquireSynchronizerPart(this, static_cast<ISorvexScrollEvents*>(this), iid);
}

IVLUnknown* AcquireSynchronizerPart(IVLScrollSynchronizer* synchronizer, IVLUnknown* events,
                                    const TGUID& iid) {
    IVLUnknown* part = nullptr;
    if (iid == IID_IVLScrollSynchronizer)
        part = synchronizer;
    else if (iid == IID_ISorvexScrollEvents || iid == Sorvex::IID_ISorvexZombie ||
             iid == IID_IVLUnknown)
        part = events;
    if (part) part->AddRef();
    return part;
}

void XMivoScrollSynchronizer::AddScroller(CView* view) {
    if (!CObject::IsA(view, kCMivoScrollerClassTag)) return;
    auto* scroller = static_cast<CMivoScroller*>(view);
    scrollers.push_back(scroller);
    scroller->SetSynchronizer(axis, this);
    scroller->SetScrollPosition(axis, position);
}

void XMivoScrollSynchronizer::SetRuler(CObject* object, bool attach) {
    if (attach) {
        if (CObject::IsA(object, kCRulerClassTag)) ruler = static_cast<CRuler*>(object);
    } else if (object && object == ruler) {
        ruler = nullptr;
    }
}

void XMivoScrollSynchronizer::AttachScrollbar(IVLUnknown* object) {
    if (!object) ThrowError(kStatusNoBar);
    TempRef<ISorvexScrollbar> next(object, IID_ISorvexScrollbar);
    if (bar) bar->Release();
    bar = next.Forget();
    bar->SetScrollTarget(static_cast<ISorvexScrollEvents*>(this));
}

bool XMivoScrollSynchronizer::CopyPosition(IVLScrollSynchronizer* other) {
    auto* same = dynamic_cast<XMivoScrollSynchronizer*>(other);
    if (!same) return false;
    SetPosition(same->position);
    return true;
}

double XMivoScrollSynchronizer::PositionInPoints() {
    const Fixed factor = axis ? gPointToPixel.y : gPointToPixel.x;
    if (factor == 0) return position;
    return position / (factor / 65536.0);
}

bool XMivoScrollSynchronizer::ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t to, int32_t) {
    return SetPosition(to);
}

bool XMivoScrollSynchronizer::ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) {
    return SetPosition(int64_t{position} + (forward ? kSyncLineStep : -kSyncLineStep));
}

bool XMivoScrollSynchronizer::ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) {
    const int32_t step = visible >= kSyncPagesByLineBelow ? visible - kSyncLineStep : kSyncLineStep;
    return SetPosition(int64_t{position} + (forward ? step : -step));
}

bool XMivoScrollSynchronizer::ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) {
    return SetPosition(int64_t{position} + int64_t{kSyncLineStep} * lines);
}

bool XMivoScrollSynchronizer::StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) {
    return SetPosition(int64_t{position} + int64_t{kSyncLineStep} * amount);
}

bool XMivoScrollSynchronizer::ScrollBy(IVLUnknown*, int32_t, int32_t distance) {
    return SetPosition(int64_t{position} + distance);
}

bool XMivoScrollSynchronizer::SetPosition(int64_t p) {
    // Nothing measured yet: kept for the first measurement.
    if (extent == 0 && visible == 0) {
        position = Clamp16(p);
        return false;
    }
    if (scrollers.empty()) return false;
    int64_t next;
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
    if (bar && !bar->IsZombie()) bar->SetState(0, 0, position, kSyncBarPosition);
    return true;
}

void XMivoScrollSynchronizer::UpdateExtent() {
    int16_t nextVisible = 0, nextExtent = 0;
    if (!scrollers.empty()) {
        CMivoScroller* first = scrollers.front();
        nextVisible = Clamp16(Units(axis ? first->Size().y : first->Size().x));
        const int64_t zoomed = static_cast<int64_t>(
            std::llround(static_cast<double>(first->ContentSize(axis)) * first->Zoom() / 65536.0));
        nextExtent = Clamp16(Units(zoomed));
    }
    if (nextVisible == visible && nextExtent == extent) return;
    const bool first = extent == 0 && visible == 0;
    visible = nextVisible;
    extent = nextExtent;
    if (bar && !bar->IsZombie()) bar->SetState(extent, visible, 0, kSyncBarRange);
    if (extent >= visible && position >= 0) {
        if (first) {
            const int16_t kept = position;
            position = 0;
            SetPosition(kept);
        }
        return;
    }
    SetPosition(0);
}

void XMivoScrollSynchronizer::RemoveScroller(CMivoScroller* scroller) {
    // The scroller no longer points here either: it would outlive the synchroniser otherwise.
    if (scroller && scroller->Synchronizer(axis) == this) scroller->SetSynchronizer(axis, nullptr);
    scrollers.erase(std::remove(scrollers.begin(), scrollers.end(), scroller), scrollers.end());
}
