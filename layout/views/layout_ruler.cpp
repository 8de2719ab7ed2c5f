/*
 * Draws a ruler whose scale starts anew at each page of a layout view, and handles presses on it.
 * PageBands turns the pages into stretches along the ruler, and Draw, RulerStartOffset and
 * HandleMouseDown each ask for a fresh list, so there is no stored copy to keep in step with
 * scrolling or zooming. A vertical ruler gets a band for each row that is not hidden, a horizontal
 * one the pages of the central row. Without a layout view as client, drawing falls back to the
 * base class.
 */
#include "layout/views/layout_ruler.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/kernel/class_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "layout/views/layout_view.h"
#include "layout/views/page_view.h"
#include "ui/rulers/ruler_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TClass CLayoutRuler::sClass(kCLayoutRulerClassTag, kCRulerClassTag, 0,
                            &CLayoutRuler::RegisterClass);

namespace {

// Rounds to the nearest unit and clamps, since converting an out-of-range double to an integer is
// undefined: 32768 points or more give INT32_MAX. The lower limit is one above INT32_MIN, so any
// result can be negated without overflow.
Fixed RulerFixed(double v) {
    const double r = std::floor(v * 65536.0 + 0.5);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN + 1;
    return static_cast<Fixed>(r);
}

double RulerPoints(Fixed f) {
    return f / 65536.0;
}

CPage* SideOf(const CPageView* row, int16_t side) {
    return side == kPageTabLeft ? row->LeftPage() : row->RightPage();
}

RShape Line(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    RStyle plain;
    plain.SetAttributes(4);
    shape.SetStyle(plain.Record());
    return shape;
}

} // namespace

void CLayoutRuler::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CLayoutRuler), nullptr);
}

CLayoutRuler::CLayoutRuler(const CObject* owner, IVLUnknown* controller, int orientation)
    : CRuler(owner, controller, orientation, 1) {}

CLayoutView* CLayoutRuler::LayoutClient() const {
    CView* client = ClientView();
    return CObject::IsA(client, kCLayoutViewClassTag) ? static_cast<CLayoutView*>(client) : nullptr;
}

Fixed CLayoutRuler::ToRuler(CView* from, Fixed along) const {
    // The view's positions are zoomed and scrolled already: only the places of the two views
    // differ (a ruler in another view tree measures the view's own coordinates).
    TPoint p = Vertical() ? TPoint(0, along) : TPoint(along, 0);
    // The point is converted in place. The cast is there because this method is const while the
    // call takes a plain view pointer.
    from->TransformPoints(&p, const_cast<CLayoutRuler*>(this), 1);
    return Vertical() ? p.y : p.x;
}

std::vector<TRulerPageBand> CLayoutRuler::PageBands() const {
    std::vector<TRulerPageBand> bands;
    CLayoutView* view = LayoutClient();
    if (!view) return bands;
    const auto add = [&](CPageView* row, int16_t side) {
        // Covers both a missing central row and a row with no page on this side: neither adds a
        // band.
        if (!row || !SideOf(row, side)) return;
        const TRect r = row->PageRect(side);
        // PageRect is relative to its row, so the row's own place is added: a row at 100 with a
        // page from 10 to 802 gives 110 to 902 in the view, which ToRuler then converts.
        const Fixed at = Vertical() ? row->Location().y : row->Location().x;
        const Fixed from = at + (Vertical() ? r.top : r.left);
        const Fixed to = at + (Vertical() ? r.bottom : r.right);
        bands.push_back({ToRuler(view, from), ToRuler(view, to)});
    };
    if (Vertical()) {
        // One band a row, the row's highest page giving its length.
        for (int32_t i = 1; i <= view->SubViewCount(); ++i) {
            // Indexes run from 1, and the unchecked cast relies on the layout view having page
            // views as its subviews.
            auto* row = static_cast<CPageView*>(view->Index2SubView(i));
            if (row->IsHidden()) continue;
            // Heights of 800 left and 600 right choose the left page, as do equal heights; a row
            // with only a right page chooses that. A row with neither ends up on the right side,
            // where add drops it.
            const int16_t side =
                SideOf(row, kPageTabLeft) &&
                        (!SideOf(row, kPageTabRight) || row->LeftHeight() >= row->RightHeight())
                    ? kPageTabLeft
                    : kPageTabRight;
            add(row, side);
        }
        // The order matters: Draw stops at the first band past the update area, and OriginAt keeps
        // the last start it finds at or before the point.
        std::sort(bands.begin(), bands.end(), [](const TRulerPageBand& a, const TRulerPageBand& b) {
            return a.start < b.start;
        });
        return bands;
    }
    // The pages of the row in the middle of what the window shows.
    CPageView* central = view->CentralPageView();
    // Left before right, so these bands are in rising order without a sort.
    add(central, kPageTabLeft);
    add(central, kPageTabRight);
    return bands;
}

Fixed CLayoutRuler::OriginAt(const std::vector<TRulerPageBand>& bands, Fixed along) {
    if (bands.empty()) return 0;
    // With bands starting at 100 and 900, a point at 500 is measured from 100 and one at 950 from
    // 900. A point at 50, before the first page, is measured from 100 as well, and one in a gap
    // from the page before it.
    Fixed origin = bands.front().start;
    for (const TRulerPageBand& band : bands)
        if (band.start <= along) origin = band.start;
    return origin;
}

CObject* CLayoutRuler::Clone(TClonePB* pb) {
    if (pb && pb->kind == 0 && !pb->result) {
        TempRef<IVLUnknown> controller;
        if (Controller()) controller = TempRef<IVLUnknown>(Controller(), IID_IVLUnknown);
        // Filled in before the base class is called, so that CRuler::Clone works on a
        // CLayoutRuler. A result that is already there, from a class derived further, is left
        // alone.
        pb->result = new CLayoutRuler(this, controller.Get(), (pb->flags & 1) ? 1 : 0);
    }
    return CRuler::Clone(pb);
}

void CLayoutRuler::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || !(pass & kPassAfter) || Breadth() <= 0 || !LayoutClient()) {
        CRuler::Draw(focus, pass);
        return;
    }
    const std::vector<TRulerPageBand> bands = PageBands();
    // The zero point in the ruler's points, counted from each page's start: with a page at 110 and
    // a zero of 20, that page's ticks count from 130.
    const double zero = ClientToRuler() * ZeroPointValue();
    const Fixed near = RulerFixed(TickBase()), far = RulerFixed(TickBase() + Breadth());
    TRect update;
    focus->GetClipBounds(&update);
    const Fixed from = Vertical() ? update.top : update.left;
    const Fixed to = Vertical() ? update.bottom : update.right;
    const Fixed length = Vertical() ? Size().y : Size().x;
    // The desk between and beside the pages.
    {
        TRect desk = Vertical() ? TRect(near, 0, far, length) : TRect(0, near, length, far);
        RShape shape(kShapeRect, &desk, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(kGrayInks[1].Record());
        focus->DrawShape(shape);
    }
    for (const TRulerPageBand& band : bands) {
        if (band.end < from) continue; // above or left of what is drawn
        // No later band can be in the update area either, because the bands are sorted by start.
        if (band.start > to) break;
        TRect r = Vertical() ? TRect(near, band.start, far, band.end)
                             : TRect(band.start, near, band.end, far);
        RShape paper(kShapeRect, &r, kShapeCopy);
        paper.SetFill(kFillPaint);
        paper.SetInk(kGrayInks[0].Record());
        focus->DrawShape(paper);
        focus->SaveState();
        try {
            // Keeps one page's ticks from running over the desk or into the next page; the saved
            // state takes the clip away again, also when DrawTicks throws.
            focus->ClipShape(kClipIntersect, RShape(kShapeRect, &r, kShapeCopy), 0);
            DrawTicks(focus, RulerPoints(band.start) + zero);
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
        // The end lines lie right on the band's edges, so they are drawn after the clip is gone
        // and on top of paper and ticks.
        const RShape start = Vertical() ? Line(near, band.start, far, band.start)
                                        : Line(band.start, near, band.start, far);
        const RShape end =
            Vertical() ? Line(near, band.end, far, band.end) : Line(band.end, near, band.end, far);
        focus->DrawShape(start);
        focus->DrawShape(end);
    }
}

Fixed CLayoutRuler::RulerStartOffset(const TPoint& where) {
    if (!LayoutClient()) return 0;
    return OriginAt(PageBands(), Vertical() ? where.y : where.x);
}

int32_t CLayoutRuler::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                      uint8_t clicks, int16_t part, int32_t extra,
                                      CMouseCommand* command, TEventData* event) {
    if (Breadth() <= 0) return 1;
    if (!LayoutClient()) return 0;
    const std::vector<TRulerPageBand> bands = PageBands();
    const Fixed along = Vertical() ? where.y : where.x;
    const double zero = ClientToRuler() * ZeroPointValue();
    bool onZero = false;
    // Each page has its own zero mark, and a press within half the breadth of one takes hold of
    // it: with a breadth of 16, a page at 110 and a zero of 20, that is from 122 to 138.
    for (const TRulerPageBand& band : bands)
        if (std::fabs(RulerPoints(along) - (RulerPoints(band.start) + zero)) <= Breadth() / 2.0)
            onZero = true;
    if (!onZero) {
        if (clicks >= 2) {
            OpenEditor();
        } else if (Controller()) {
            Controller()->TrackGuide(nullptr, this, where, 0, 0, Vertical());
        }
        return 1;
    }
    if (clicks >= 2) {
        if (CCommandList* commands = ApplicationCommandList())
            if (CCommand* zeroMark = commands->LookupCommandObject(kCmdRulerZeroMark, this)) {
                zeroMark->Perform(this, nullptr, 0, 0);
                zeroMark->Release();
            }
        return 1;
    }
    // Just one of the two flags is true, the one for this ruler's own direction: a horizontal
    // ruler passes true and false, a vertical one false and true.
    if (Controller()) Controller()->TrackZeros(this, where, !Vertical(), Vertical());
    (void)button, (void)modifiers, (void)part, (void)extra, (void)command, (void)event;
    return 1;
}

// A vertical ruler needs no extra redraw here, as its bands already cover the rows out of sight.
void CLayoutRuler::Scrolled(IFocus* focus, int orientation, int32_t delta) {
    CRuler::Scrolled(focus, orientation, delta);
    // The horizontal ruler shows the pages of the row in sight, which scrolling down changes.
    if (orientation == 1 && !Vertical()) InvalidateView(nullptr);
}
