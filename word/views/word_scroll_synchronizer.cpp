/*
 * Keeps a group of word views and a scrollbar at one scroll state, held as a pair: value counts
 * line steps for the bar, position is the text offset given to the views. Scroll requests are
 * converted to such a pair by measuring the first view in the list, and go through SetPosition,
 * which limits the pair, scrolls the views and tells the bar. A pair set before a range is known
 * is kept until the first SetRange applies it.
 */
#include "word/views/word_scroll_synchronizer.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "word/views/open_word_view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kStatusNoBar = static_cast<int32_t>(0x80041018);
// What the bar is told: range and page; the value alone.
constexpr uint32_t kBarRange = 3;
constexpr uint32_t kBarValue = 4;

} // namespace

XWordScrollSynchronizer::XWordScrollSynchronizer(int32_t axis_)
    : axis(static_cast<uint8_t>(axis_ ? 1 : 0)) {}

XWordScrollSynchronizer::~XWordScrollSynchronizer() {
    // The views are held by plain pointers and point back here, so each must forget this object
    // before it goes.
    for (COpenWordView* view : views)
        view->SetSynchronizer(nullptr);
    if (bar) bar->Release();
}

void XWordScrollSynchronizer::AddScroller(CView* view) {
    if (!CObject::IsA(view, kCOpenWordViewClassTag)) return;
    auto* open = static_cast<COpenWordView*>(view);
    if (std::find(views.begin(), views.end(), open) != views.end()) return;
    views.push_back(open);
    open->SetSynchronizer(this);
    // The metrics are refreshed before SetRange reads them. SetRange may apply a kept position,
    // and the final ScrollTo brings the new view to the shared position even when nothing changed
    // for the others.
    open->UpdateScrollMetrics();
    SetRange(open->ScrollRange(), open->VisibleLines());
    open->ScrollTo(position);
}

void XWordScrollSynchronizer::SetRuler(CObject* object, bool attach) {
    if (attach) {
        if (CObject::IsA(object, kCOpenWordRulerClassTag)) ruler = object;
    } else if (object && object == ruler) {
        ruler = nullptr;
    }
}

void XWordScrollSynchronizer::AttachScrollbar(IVLUnknown* object) {
    if (!object) ThrowError(kStatusNoBar);
    // The new reference is taken before the old bar is released, so attaching the same bar again
    // can't destroy it.
    TempRef<ISorvexScrollbar> next(object, IID_ISorvexScrollbar);
    if (bar) bar->Release();
    bar = next.Forget();
    bar->SetScrollTarget(static_cast<ISorvexScrollEvents*>(this));
    // A bar that arrives after the range is told at once; otherwise the first SetRange tells it.
    if (range > 0 || visible > 0) TellBar(kBarRange);
}

bool XWordScrollSynchronizer::CopyPosition(IVLScrollSynchronizer* other) {
    auto* same = dynamic_cast<XWordScrollSynchronizer*>(other);
    if (!same) return false;
    // Going through SetPosition applies this object's own limits; the result is true even when
    // nothing moved.
    SetPosition(same->value, same->position);
    return true;
}

double XWordScrollSynchronizer::PositionInPoints() {
    const Fixed factor = axis ? gPointToPixel.y : gPointToPixel.x;
    if (factor == 0) return position;
    // The factor is 16.16: position 144 with factor 0x20000 (2.0) gives 72. A zero factor returns
    // the position unscaled.
    return position / (factor / 65536.0);
}

bool XWordScrollSynchronizer::ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t to, int32_t) {
    if (views.empty()) return false;
    const COpenWordView* front = views.front();
    // Past the text's own range the value counts the steps into the notes below its end.
    if (to > front->TextScrollRange() && front->NotesSteps() > 0)
        return SetPosition(to, front->TextLength() + (to - front->TextScrollRange()));
    const double average = front->AverageLineLength();
    // At an average of 42.5 per line, value 10 gives position 425. Clamping before the cast
    // matters because converting an out-of-range double to an integer is undefined.
    const auto at = static_cast<int32_t>(std::clamp(std::floor(to * average), 0.0, 2147483647.0));
    return SetPosition(to, at);
}

bool XWordScrollSynchronizer::Step(int32_t direction, bool page) {
    if (views.empty()) return false;
    int32_t lines = 0;
    const int32_t next = views.front()->ScrollStep(direction, page, &lines);
    // Zero lines means the front view could not move, so neither the pair nor the bar changes.
    if (lines == 0) return false;
    return SetPosition(value + lines, next);
}

bool XWordScrollSynchronizer::ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) {
    return Step(forward ? 1 : -1, false);
}

bool XWordScrollSynchronizer::ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) {
    return Step(forward ? 1 : -1, true);
}

bool XWordScrollSynchronizer::ScrollLines(IVLUnknown*, int32_t, int32_t lines, int32_t) {
    return lines == 0 ? false : Step(lines > 0 ? 1 : -1, false);
}

bool XWordScrollSynchronizer::ScrollBy(IVLUnknown* sender, int32_t, int32_t distance) {
    return ScrollTo(sender, 0, axis, value + distance, 0);
}

bool XWordScrollSynchronizer::SetPosition(int32_t newValue, int32_t newPosition) {
    // Without a range there is nothing to limit against, so the pair is only stored, for SetRange
    // to apply.
    if (range == 0 && visible == 0) {
        value = newValue;
        position = newPosition;
        return false;
    }
    if (views.empty()) return false;
    // Either half reaching the start pulls the other with it, so the bar and the text arrive at
    // the top together.
    if (newValue <= 0 || newPosition <= 0) {
        newValue = 0;
        newPosition = 0;
    }
    const COpenWordView* front = views.front();
    const int32_t length = front->TextLength();
    if (newPosition >= length) {
        // At the text's end, or the steps on into the notes below its last line.
        newPosition = length + std::min(newPosition - length, front->NotesSteps());
        // The value is recomputed from the limited position: length 5000, range 100, 4 note steps
        // and position 5010 give position 5004 and value 104.
        newValue = front->TextScrollRange() + (newPosition - length);
    }
    if (newValue == value && newPosition == position) return false;
    value = newValue;
    position = newPosition;
    // A view may leave the list while it scrolls.
    const std::vector<COpenWordView*> scrolled = views;
    for (COpenWordView* view : scrolled)
        if (std::find(views.begin(), views.end(), view) != views.end()) view->ScrollTo(position);
    TellBar(kBarValue);
    return true;
}

void XWordScrollSynchronizer::SetRange(int32_t newRange, int32_t newVisible) {
    if (newRange == range && newVisible == visible) return;
    const bool first = range == 0 && visible == 0;
    range = newRange;
    visible = newVisible;
    TellBar(kBarRange);
    if (first) {
        // The position kept before the first range applies now, once.
        const int32_t keptValue = value;
        const int32_t keptPosition = position;
        // Cleared first, or SetPosition would find the pair unchanged and return without
        // scrolling.
        value = 0;
        position = 0;
        if (keptValue != 0 || keptPosition != 0) SetPosition(keptValue, keptPosition);
    }
}

// Moves the bar without scrolling the views; when the value is unchanged, the new position is not
// taken over either.
void XWordScrollSynchronizer::SetValueOnly(int32_t newValue, int32_t newPosition) {
    if (newValue == value) return;
    value = newValue;
    position = newPosition;
    TellBar(kBarValue);
}

// Only the list entry goes; if it was the first, the next view becomes the one measured.
void XWordScrollSynchronizer::RemoveView(COpenWordView* view) {
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

void XWordScrollSynchronizer::TellBar(uint32_t mode) {
    if (!bar || bar->IsZombie()) return;
    bar->SetState(range, visible, value, mode);
}
