/*
 * Turns scroll bar events into new pixel positions for one axis of a window. The base part keeps
 * the axis's bar and ruler and registers itself with the bar as the target of its events. The
 * pixel part reduces an event to an absolute 64-bit position and passes it to MovePixels, which
 * derived classes supply together with the current position and visible length. Thumb, line and
 * page events report their tracking state before the move.
 */
#include "ui/scrolling/axis_scroll_synchronizer.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/sorvex_zombie.h"
#include "core/kernel/temp_ref.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <algorithm>

namespace {

// The thumb's part code when it is let go.
constexpr int32_t kThumbReleased = 4;

} // namespace

// The returned part carries a reference for the caller; an unknown interface gives null.
// IVLUnknown is answered with the events part, so repeated questions for it give the same pointer.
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

// ---- one axis ----

XAxisScrollSynchronizer::XAxisScrollSynchronizer(int32_t axis_, uint32_t rulerClass_)
    : axis(static_cast<uint8_t>(axis_ ? 1 : 0)), rulerClass(rulerClass_) {}

XAxisScrollSynchronizer::~XAxisScrollSynchronizer() {
    if (bar) bar->Release();
}

IVLUnknown* XAxisScrollSynchronizer::AcquireInterface(const TGUID& iid) {
    return AcquireSynchronizerPart(this, static_cast<ISorvexScrollEvents*>(this), iid);
}

void XAxisScrollSynchronizer::SetRuler(CObject* object, bool attach) {
    if (attach) {
        // An object of another class is ignored and the ruler kept so far stays.
        if (CObject::IsA(object, rulerClass)) ruler = object;
    } else if (object && object == ruler) {
        // Only the ruler in use can clear the field, so a late detach from an earlier ruler does
        // not drop its successor.
        ruler = nullptr;
    }
}

void XAxisScrollSynchronizer::AttachScrollbar(IVLUnknown* object) {
    if (!object) ThrowError(kStatusMissing);
    // The interface is obtained before the old bar is touched, so a failure here leaves the old
    // bar attached.
    TempRef<ISorvexScrollbar> next(object, IID_ISorvexScrollbar);
    KeepScrollbar(next.Forget());
}

// Takes over the caller's reference without adding one; next must not be null. Attaching the same
// bar again works because next brings its own reference, which outlasts the release.
void XAxisScrollSynchronizer::KeepScrollbar(ISorvexScrollbar* next) {
    if (bar) bar->Release();
    bar = next;
    bar->SetScrollTarget(static_cast<ISorvexScrollEvents*>(this));
}

// The pointer is lent without a new reference, so callers must not release it.
ISorvexScrollbar* XAxisScrollSynchronizer::LiveBar() const {
    return bar && !bar->IsZombie() ? bar : nullptr;
}

double XAxisScrollSynchronizer::PixelsPerPoint() const {
    const Fixed f = axis ? gPointToPixel.y : gPointToPixel.x;
    // The fallback of 1.0 keeps the result positive, so it can be divided by.
    return f > 0 ? f / 65536.0 : 1.0;
}

int32_t XAxisScrollSynchronizer::ClampToInt32(double v) {
    // The clamp comes first because casting a double outside the int32_t range is undefined.
    return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
}

// ---- in pixels ----

bool XPixelScrollSynchronizer::ScrollTo(IVLUnknown*, int32_t part, int32_t, int32_t to, int32_t) {
    // Tracking is noted before the move, so MovePixels already runs under the new state.
    NoteTracking(part != kThumbReleased);
    return MovePixels(to);
}

bool XPixelScrollSynchronizer::ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) {
    NoteTracking(true);
    return MovePixels(int64_t{PixelPosition()} + (forward ? kScrollLineStep : -kScrollLineStep));
}

bool XPixelScrollSynchronizer::ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) {
    NoteTracking(true);
    const int32_t visible = VisiblePixels();
    // A visible length of 100 steps by 88 and one of 24 by 12; below that the step stays at 12 and
    // cannot reach zero or turn negative.
    const int32_t step =
        visible >= kScrollPageByLineBelow ? visible - kScrollLineStep : kScrollLineStep;
    return MovePixels(int64_t{PixelPosition()} + (forward ? step : -step));
}

bool XPixelScrollSynchronizer::ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) {
    NoteTracking(true);
    // Widening before the multiplication keeps large line counts from overflowing; a negative
    // count scrolls back.
    return MovePixels(int64_t{PixelPosition()} + int64_t{kScrollLineStep} * lines);
}

bool XPixelScrollSynchronizer::StepScroll(IVLUnknown*, int32_t, int32_t amount, int32_t, int32_t) {
    // The tracking state is left as it is here, as in ScrollBy.
    return MovePixels(int64_t{PixelPosition()} + int64_t{kScrollLineStep} * amount);
}

bool XPixelScrollSynchronizer::ScrollBy(IVLUnknown*, int32_t, int32_t pixels) {
    return MovePixels(int64_t{PixelPosition()} + pixels);
}
