/*
 * Extends the chart container with page arithmetic, a size request and dotted page break lines.
 * CalcPageCounts is the shared source of the numbers: it reads the overlap, component size and
 * page size from the chart and turns each axis into a count with OgvPagesAlong. Display lets the
 * base class draw first, asks DrawsPageBreaks whether breaks apply, then rebuilds the page
 * positions from those counts. Nothing is cached, so a changed chart or page size takes effect at
 * the next call.
 */
#include "extensions/Chartwork/views/open_graph_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "runtime/application/application.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>

TClass CGOpenGraphView::sClass(kCGOpenGraphViewClassTag, kCGContainerClassTag, 0,
                               &CGOpenGraphView::RegisterClass);

namespace {

// The view flags an open chart view adds: its own mapping, free in both directions, clipped to
// its bounds; its state: the superview draws its border.
constexpr uint16_t kOgvViewFlags = 0x0119;
// The program's setting that shows page borders.
constexpr uint32_t kOgvPropShowPageBorders = 0x145007A;
// One 16.16 unit, the width of a page break line.
constexpr Fixed kOgvOneUnit = 1;
// This is 1.0 in 16.16. A break line arrives with equal coordinates on one axis, and this value
// gives its rectangle a thickness there.
constexpr Fixed kOgvLineWidth = 0x10000;

// Without an application, on a failed query or for an answer that is not a boolean, the borders
// count as hidden.
bool OgvPageBordersShown() {
    if (!gApplication) return false;
    TValue shown;
    if (gApplication->GetProperty(kOgvPropShowPageBorders, &shown, nullptr, false) < 0)
        return false;
    return shown.Type() == kTypeBoolean && shown.payload != 0;
}

// The pattern of the page breaks: every other pixel.
const RStyle& OgvBreakStyle() {
    // Built at the first call and then shared by all break lines.
    static const RStyle style = [] {
        RStyle made;
        const T8Pattern dots = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
        made.Set8Pattern(&dots);
        return made;
    }();
    return style;
}

void OgvDrawLine(IFocus* focus, Fixed left, Fixed top, Fixed right, Fixed bottom) {
    TRect r(left, top, std::max(right, left + kOgvLineWidth),
            std::max(bottom, top + kOgvLineWidth));
    RShape line(kShapeRect, &r, kShapeCopy);
    line.SetStyle(OgvBreakStyle().Record());
    line.SetInk(kBlackInk.Record());
    line.SetFill(kFillPaint);
    focus->DrawShape(line);
}

// The pages along one axis: one while the chart is no more than a unit larger than a page.
int OgvPagesAlong(Fixed size, Fixed page, Fixed overlap) {
    // The test is in whole 16.16 units: a chart exactly as long as the page gives 1, while one
    // unit more goes on to the count below.
    if (int64_t{size} - page < kOgvOneUnit) return 1;
    const int64_t step = int64_t{page} - overlap;
    // An overlap that is not smaller than the page leaves no step: one page.
    if (step <= 0) return 1;
    // The first page covers a full page, each further one only a step. With a page of 700, an
    // overlap of 100 and a chart of 1500, the step is 600 and the result 3. The -1 keeps an exact
    // fit from taking another page: 1300 gives 2, not 3.
    const int64_t n = (int64_t{size} - overlap - 1) / step + 1;
    return static_cast<int>(std::clamp<int64_t>(n, 1, 32767));
}

} // namespace

void CGOpenGraphView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGOpenGraphView), nullptr);
}

CGOpenGraphView::CGOpenGraphView(const CObject* owner, CGContents* contents, int16_t index,
                                 CView* superView, const TRect* frame, uint32_t containerFlags)
    : CGContainer(owner, contents, index, superView, frame, containerFlags) {
    SetViewFlags(kOgvViewFlags, true);
    SetStateA(kStateDrawsBorder, true);
    SetCoordUnit(1);
}

// Without a chart the page size and the overlap are zero, so both counts come out as 1.
void CGOpenGraphView::CalcPageCounts(int* across, int* down, Fixed* overlap, const TPoint* size) {
    CGContents* chart = Contents();
    Fixed lap = 0;
    if (chart) {
        TValue answer;
        // An answer other than status 0 leaves the overlap at zero, and the pages then lie edge to
        // edge.
        if (chart->HandleGetProp(kPropCgPageOverlap, &answer, nullptr, false) == 0)
            lap = answer.GetFixed();
    }
    const TPoint shown = size ? *size : (chart ? chart->GetComponentSize() : TPoint());
    const TPoint page = chart ? chart->PageSize() : TPoint();
    if (across) *across = OgvPagesAlong(shown.x, page.x, lap);
    if (down) *down = OgvPagesAlong(shown.y, page.y, lap);
    if (overlap) *overlap = lap;
}

void CGOpenGraphView::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    if (request->kindX == kLayoutPBFixed && request->kindY == kLayoutPBFixed) return;
    CGContents* chart = Contents();
    const TPoint size = chart ? chart->GetComponentSize() : TPoint();
    // A fixed axis keeps the value the request came with. A chart 400 points wide asks for 420;
    // without a chart the margin alone remains.
    if (request->kindX != kLayoutPBFixed) request->desired.x = size.x + kCgOpenViewMargin;
    if (request->kindY != kLayoutPBFixed) request->desired.y = size.y + kCgOpenViewMargin;
}

bool CGOpenGraphView::DrawsPageBreaks(IFocus* focus) {
    CGContents* chart = Contents();
    if (!focus || !chart || focus->IsPrinting()) return false;
    if (ContainerFlags() & kCGContainerNoPageBreaks) return false;
    if (!(chart->DisplayFlags() & kDisplayFreePlacement)) return false;
    const TPoint page = chart->PageSize();
    // A page without width or height has no edges to draw.
    if (page.x == 0 || page.y == 0) return false;
    // Only a view that something besides itself holds: one in a window.
    if (RefCount() <= 1) return false;
    return OgvPageBordersShown();
}

void CGOpenGraphView::Display(IFocus* focus, uint16_t flags) {
    CGContainer::Display(focus, flags);
    if (!DrawsPageBreaks(focus)) return;
    int across = 1, down = 1;
    Fixed overlap = 0;
    CalcPageCounts(&across, &down, &overlap);
    // Contents() needs no null test here, because DrawsPageBreaks has already returned false for a
    // view without a chart.
    const TPoint page = Contents()->PageSize();
    const int64_t bottom = int64_t{page.y} * down - int64_t{overlap} * (down - 1);
    const int64_t right = int64_t{page.x} * across - int64_t{overlap} * (across - 1);
    const auto clamp = [](int64_t v) {
        return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    int64_t x = 0;
    // Each round draws the end of page i and, when pages overlap, the start of the next one. With
    // a page of 700, an overlap of 100 and three pages, the lines fall at 700, 600, 1300, 1200 and
    // 1900, the last matching `right`. Stepping x back by the overlap makes the next addition
    // start from that page's own left edge.
    for (int i = 1; i <= across; ++i) {
        x += page.x;
        OgvDrawLine(focus, clamp(x), 0, clamp(x), clamp(bottom));
        if (overlap > 0 && i < across) {
            OgvDrawLine(focus, clamp(x - overlap), 0, clamp(x - overlap), clamp(bottom));
            x -= overlap;
        }
    }
    int64_t y = 0;
    for (int i = 1; i <= down; ++i) {
        y += page.y;
        OgvDrawLine(focus, 0, clamp(y), clamp(right), clamp(y));
        if (overlap > 0 && i < down) {
            OgvDrawLine(focus, 0, clamp(y - overlap), clamp(right), clamp(y - overlap));
            y -= overlap;
        }
    }
}
