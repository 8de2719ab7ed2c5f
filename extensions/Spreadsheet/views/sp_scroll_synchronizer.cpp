/*
 * Keeps the panes that share one axis of a sheet at the same line and offset, and the ruler and
 * scroll bar in step with them. The bar's events are each worked out as a target line and offset,
 * and all end in MoveTo, which stores the position, scrolls the views, then tells the ruler and
 * last the bar. Sizes are measured on the first view alone, so without a view nothing scrolls.
 * UpdateScrollRange has to find a range first; a position given earlier is applied when the range
 * appears.
 */
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/open_sp_ruler.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kStatusNoBar = static_cast<int32_t>(0x80041018);
constexpr Fixed kOneLine = 0x10000;

} // namespace

XSpScrollSynchronizer::XSpScrollSynchronizer(int32_t axis)
    : XAxisScrollSynchronizer(axis, kCOpenSpRulerClassTag) {}

XSpScrollSynchronizer::~XSpScrollSynchronizer() {
    // Each view still listed holds a pointer back to this object, which must be cleared before the
    // object goes.
    for (COpenSpView* v : views)
        v->SetSynchronizer(axis, nullptr);
}

// ---- the views, the bar, the ruler ----

namespace {

// The view scrolls to the synchroniser's line on its axis and keeps the other.
void Follow(COpenSpView* view, int32_t axis, int16_t index, Fixed offset) {
    // Both are read before the scroll so that the other axis is handed back unchanged: with axis 1
    // the current first column and x offset go in beside the new row.
    const T2DRange shown = view->VisibleRange();
    const TPoint o = view->ScrollOffset();
    if (axis)
        view->ScrollTo(shown.colStart, index, o.x, offset);
    else
        view->ScrollTo(index, shown.rowStart, offset, o.y);
}

} // namespace

void XSpScrollSynchronizer::AddScroller(CView* view) {
    if (!CObject::IsA(view, kCOpenSpViewClassTag)) return;
    auto* open = static_cast<COpenSpView*>(view);
    views.push_back(open);
    open->SetSynchronizer(axis, this);
    Follow(open, axis, first, offset);
}

void XSpScrollSynchronizer::RemoveView(COpenSpView* view) {
    // Takes out all entries for the view and keeps the order of the others, which matters because
    // the front view is the one measured.
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

void XSpScrollSynchronizer::AttachScrollbar(IVLUnknown* object) {
    if (!object) ThrowError(kStatusNoBar);
    auto* next = static_cast<ISorvexScrollbar*>(object->AcquireInterface(IID_ISorvexScrollbar));
    if (!next) ThrowError(kStatusNoBar);
    KeepScrollbar(next);
}

bool XSpScrollSynchronizer::CopyPosition(IVLScrollSynchronizer* other) {
    auto* same = dynamic_cast<XSpScrollSynchronizer*>(other);
    if (!same) return false;
    MoveTo(same->first, same->offset);
    // True says only that the other synchroniser was of this class, not that the position changed.
    return true;
}

// Gives 0 when there is no view or no sheet. Callers must expect that: TellBar divides by the size
// and ScrollBy walks by it.
Fixed XSpScrollSynchronizer::LineSize(int16_t index) const {
    CSpContents* sheet = views.empty() ? nullptr : views.front()->Sheet();
    return sheet ? sheet->GetWidth(index, Rows()) : 0;
}

Fixed XSpScrollSynchronizer::Extent() const {
    if (views.empty()) return 0;
    const TPoint extent = views.front()->SheetExtent();
    return Rows() ? extent.y : extent.x;
}

double XSpScrollSynchronizer::PositionInPoints() {
    if (views.empty()) return 0;
    COpenSpView* view = views.front();
    CSpContents* sheet = view->Sheet();
    if (!sheet) return 0;
    // From the line cached before when it is nearer than the sheet's start.
    if (cachedIndex > first || first - cachedIndex > first - 1) {
        cachedIndex = 1;
        cachedDistance = 0;
    }
    cachedDistance +=
        static_cast<double>(sheet->CellDistance(cachedIndex, first, Rows())) / 65536.0;
    cachedIndex = first;
    cachedOffset = offset;
    return view->Zoom() / 65536.0 * (cachedDistance + offset / 65536.0);
}

// ---- moving ----

bool XSpScrollSynchronizer::MoveTo(int16_t index, Fixed newOffset) {
    // Before the range is set up the position waits for it.
    if (rangeMax == 0 && page == 0) {
        // Kept as given, without the clamp below, which it meets when UpdateScrollRange passes it
        // in again.
        first = index;
        offset = newOffset;
        return false;
    }
    if (views.empty()) return false;
    // Clamped before the comparison, so a request past the end counts as no move when the last
    // line is already first at the same offset.
    index = std::clamp<int16_t>(index, 1, kSpLastIndex);
    if (index == first && newOffset == offset) return false;
    // Stored before anyone is told, so that whoever asks for the position during the calls gets
    // the new one.
    first = index;
    offset = newOffset;
    // A view may leave while it moves: the list is walked on a copy.
    const std::vector<COpenSpView*> told = views;
    for (COpenSpView* v : told)
        Follow(v, axis, first, offset);
    if (CObject::IsA(Ruler(), kCOpenSpRulerClassTag))
        static_cast<COpenSpRuler*>(Ruler())->SheetScrolled();
    TellBar();
    return true;
}

void XSpScrollSynchronizer::TellBar() {
    ISorvexScrollbar* bar = LiveBar();
    if (!bar) return;
    int64_t position = int64_t{first - 1} * kOneLine;
    if (offset != 0) {
        const Fixed size = LineSize(first);
        if (size > 0) position += (int64_t{offset} * kOneLine + size / 2) / size;
    }
    const auto at = static_cast<Fixed>(std::min<int64_t>(position, INT32_MAX));
    uint32_t code = kScrollBarPosition;
    // The maximum stretches when the page would reach past it and shrinks again on the way back,
    // but not below rangeMax. With a range of 100 lines and a page of 20, position 90 makes it
    // 110, position 85 makes it 105 and position 10 brings it to 100.
    if (int64_t{page} + at > currentMax) {
        currentMax = static_cast<Fixed>(std::min<int64_t>(int64_t{page} + at, INT32_MAX));
        code = kScrollBarMaxAndPosition;
    } else if (currentMax > rangeMax) {
        currentMax = static_cast<Fixed>(
            std::max<int64_t>(rangeMax, std::min<int64_t>(int64_t{page} + at, INT32_MAX)));
        code = kScrollBarMaxAndPosition;
    }
    bar->SetState(currentMax, 0, at, code);
}

bool XSpScrollSynchronizer::ScrollTo(IVLUnknown*, int32_t, int32_t, int32_t thumb, int32_t) {
    const auto index =
        static_cast<int16_t>(std::clamp<int32_t>((thumb >> 16) + 1, 1, kSpLastIndex));
    Fixed to = 0;
    const Fixed size = LineSize(index);
    const Fixed extent = Extent();
    if (extent > 0 && size > extent)
        to = static_cast<Fixed>((int64_t{thumb & 0xFFFF} * size + 0x8000) >> 16);
    return MoveTo(index, to);
}

bool XSpScrollSynchronizer::ScrollLine(IVLUnknown*, int32_t, bool forward, int32_t) {
    return Step(forward ? 1 : -1);
}

// Works out the target for all steps first and moves once at the end. At most one of the two loops
// runs, by the sign of count.
bool XSpScrollSynchronizer::Step(int32_t count) {
    if (views.empty()) return false;
    const Fixed extent = Extent();
    // Two thirds of the pane, the third in whole units, at least ten points.
    const Fixed step = std::max<Fixed>(2 * ((extent / 3) & ~0xFFFF), kSpLeastStep);
    int16_t index = first;
    Fixed at = offset;
    for (int32_t i = 0; i < count; ++i) {
        const Fixed size = LineSize(index);
        // A line that fits the pane is passed whole, a larger one in parts. In a pane of 100
        // points the step is 66, so a line of 150 is shown at 0, 66 and 132 before the next line
        // comes.
        if (extent >= size) {
            if (index >= kSpLastIndex) break;
            ++index;
            at = 0;
        } else {
            at += step;
            if (at >= size) {
                if (index >= kSpLastIndex) {
                    at = size;
                    break;
                }
                ++index;
                at = 0;
            }
        }
    }
    for (int32_t i = 0; i > count; --i) {
        if (at <= 0) {
            if (index <= 1) break;
            --index;
            const Fixed size = LineSize(index);
            // Going back into a large line enters it one step before its end: 150 - 66 = 84, then
            // 18, then 0.
            at = size > extent ? std::max<Fixed>(size - step, 0) : 0;
        } else if (LineSize(index) > extent) {
            at = std::max<Fixed>(at - step, 0);
        } else {
            at = 0;
        }
    }
    return MoveTo(index, at);
}

bool XSpScrollSynchronizer::ScrollPage(IVLUnknown*, int32_t, bool forward, int32_t) {
    if (views.empty()) return false;
    const int64_t extent = Extent();
    int16_t n = first;
    if (forward) {
        int64_t seen = int64_t{LineSize(n)} - offset;
        while (seen < extent && n < kSpLastIndex) {
            ++n;
            seen += LineSize(n);
        }
        const auto next =
            static_cast<int16_t>(std::min<int32_t>(std::max<int32_t>(n, first + 1), kSpLastIndex));
        return MoveTo(next, 0);
    }
    int64_t sum = offset;
    while (sum < extent && n > 1) {
        --n;
        sum += LineSize(n);
    }
    int16_t next = n;
    if (sum > extent)
        next = static_cast<int16_t>(std::max<int32_t>(std::min<int32_t>(n + 1, first - 1), 1));
    return MoveTo(next, 0);
}

bool XSpScrollSynchronizer::ScrollBy(IVLUnknown*, int32_t, int32_t pixels) {
    if (views.empty() || pixels == 0) return false;
    const double scale = (Rows() ? gPointToPixel.y : gPointToPixel.x) / 65536.0;
    const double zoom = views.front()->Zoom() / 65536.0;
    // Both are divisors below. At 2 pixels a point and zoom 1.5, 30 pixels are 10 points of the
    // sheet.
    if (scale <= 0 || zoom <= 0) return false;
    // The line that lies the distance away from the current line and offset.
    int64_t rest = offset + static_cast<int64_t>(std::llround(pixels / zoom / scale * 65536.0));
    int16_t index = first;
    // Without the test for a size above 0, a sheet that can't be measured would send the walk to
    // the last line.
    while (rest >= LineSize(index) && index < kSpLastIndex && LineSize(index) > 0) {
        rest -= LineSize(index);
        ++index;
    }
    while (rest < 0 && index > 1) {
        --index;
        rest += LineSize(index);
    }
    return MoveTo(index, 0);
}

void XSpScrollSynchronizer::UpdateScrollRange() {
    Fixed nextMax = 0, nextPage = 0;
    if (!views.empty()) {
        COpenSpView* view = views.front();
        const int16_t count = view->ScrollLimit(axis);
        nextMax = count * kOneLine;
        // Both lengths are rounded to whole points, and the page is the visible share of the
        // lines: 500 of 4000 used points with 200 lines make a page of 25 lines.
        const int64_t used = (view->UsedEndPosition(axis) + 0x8000) >> 16;
        const int64_t seen = (int64_t{Extent()} + 0x8000) >> 16;
        if (used > 0)
            nextPage = static_cast<Fixed>(std::min<int64_t>(seen * count / used, count)) * kOneLine;
    }
    if (nextMax == rangeMax && nextPage == page) return;
    const bool wasSetUp = rangeMax != 0 || page != 0;
    rangeMax = nextMax;
    page = nextPage;
    // Only raised here; TellBar lowers it again to suit the position.
    currentMax = std::max(currentMax, rangeMax);
    if (ISorvexScrollbar* bar = LiveBar()) bar->SetState(currentMax, page, 0, kScrollBarRange);
    if (!wasSetUp) {
        // The position kept before the range existed is applied now.
        const int16_t index = first;
        const Fixed at = offset;
        // Reset to the start so that MoveTo sees a difference from the kept position. If that
        // position is the start itself, MoveTo answers false and the bar has to be told
        // separately.
        first = 1;
        offset = 0;
        if (!MoveTo(index, at)) TellBar();
    } else {
        TellBar();
    }
}
