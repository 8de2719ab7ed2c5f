/*
 * Draws three controls stacked at the bottom of the view and turns clicks on them into page steps.
 * UpdatePageButtons stores the current page and the disabled flags, which drawing and mouse
 * handling then read. A click runs from HandleMouseDown through ControlAt and the press tracking
 * to Pressed, then StepPage and RevealPageAtTop, which scrolls the layout view found through the
 * synchroniser. The click itself leaves the page number alone: that changes only when
 * UpdatePageButtons is called again.
 */
#include "layout/views/layout_pane_sep_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/text_style_data.h"
#include "host/window/screens.h"
#include "host/window/window_types.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/views/layout_ruler.h"
#include "layout/views/layout_scroll_synchronizer.h"
#include "layout/views/layout_view.h"
#include "text/styles/ui_text_styles.h"
#include "ui/desktop/desktop.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/press_tracking.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

TClass CLayoutPaneSepView::sClass(kCLayoutPaneSepViewClassTag, kCViewClassTag, 0,
                                  &CLayoutPaneSepView::RegisterClass);

namespace {

// The user-interface text style of the page number, and the room it has above and below.
constexpr int32_t kPageNumberTextStyle = 12;
// The total for both sides together: it is added once to the line height, not once above and once
// below.
constexpr double kNumberBoxRoom = 5.0;
// Used while the user-interface styles are not filled yet (tests, early start-up).
constexpr double kFallbackNumberLine = 12.0;
constexpr double kFallbackArrowHeight = 16.0;

// Fixed holds 65536 units to the point, so 1.5 points become 98304; the result is rounded to the
// nearest unit, not cut off.
Fixed SepFixed(double points) {
    return static_cast<Fixed>(std::lround(points * 65536.0));
}
double SepPoints(Fixed value) {
    return value / 65536.0;
}

RShape RectShape(const TRect& r, const RInk& ink) {
    TRect box = r;
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(ink.Record());
    return shape;
}

// A filled triangle pointing up or down, centred in the rectangle.
RShape ArrowShape(const TRect& r, bool up, const RInk& ink) {
    const Fixed cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // In a box of 16 by 16 points at the origin the centre is (8, 8) and half is 4. An up arrow
    // then has its tip at y 6 and its base at y 10 from x 4 to 12, twice as wide as it is high.
    // Taking the shorter side keeps the arrow inside a narrow box.
    const Fixed half = std::min(r.right - r.left, r.bottom - r.top) / 4;
    const Fixed tip = up ? cy - half / 2 : cy + half / 2;
    const Fixed base = up ? cy + half / 2 : cy - half / 2;
    const TPoint corners[3] = {{cx, tip}, {cx - half, base}, {cx + half, base}};
    // One polygon of three points as a flat block: two 32-bit counts, 1 and 3, and the corners
    // from byte 8 on. The sizes and offsets here must change together if the number of corners
    // does.
    std::vector<uint8_t> block(sizeof(int32_t) * 2 + sizeof(TPoint) * 3);
    const int32_t one = 1, three = 3;
    std::memcpy(block.data(), &one, 4);
    std::memcpy(block.data() + 4, &three, 4);
    std::memcpy(block.data() + 8, corners, sizeof corners);
    RShape shape(reinterpret_cast<TPolygons*>(block.data()), kShapeCopy);
    shape.SetFill(kFillPaint);
    shape.SetInk(ink.Record());
    return shape;
}

// A raised edge one point wide (flat while pressed: only the dark frame).
void DrawEdge(IFocus* focus, const TRect& r, bool pressed) {
    const Fixed one = 0x10000;
    const auto line = [&](Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RInk& ink) {
        focus->DrawShape(RectShape(TRect(x0, y0, x1, y1), ink));
    };
    const RInk& light = pressed ? kInkBtnShadow : kInkBtnHilite;
    line(r.left, r.top, r.right, r.top + one, light);
    line(r.left, r.top, r.left + one, r.bottom, light);
    // The dark strips come after the light ones because they cross at the bottom-left and
    // top-right corners, where the later colour wins.
    line(r.left, r.bottom - one, r.right, r.bottom, kInkBtnShadow);
    line(r.right - one, r.top, r.right, r.bottom, kInkBtnShadow);
}

} // namespace

void CLayoutPaneSepView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CLayoutPaneSepView), nullptr);
}

CLayoutPaneSepView::CLayoutPaneSepView(const CObject* owner, CPages* pages_)
    : CView(owner, nullptr, nullptr, kViewFlexibleWidth | kViewFlexibleHeight), pages(pages_) {
    SetStateA(kStateDrawsAfter, true);
    SetMouseMask(kLayoutMouseMask);
    double line = 0;
    if (TStyleData* data = UITextStyle(kPageNumberTextStyle)) {
        RStyle style(data);
        TCharStyleMetric metric;
        style.CharStyleMetric(&metric);
        line = SepPoints(metric.values[kMetricAscent]) + SepPoints(metric.values[kMetricDescent]);
    }
    // Zero is left over when there is no style or its metrics are empty; the box would otherwise
    // be only the 5 points of room high.
    if (!(line > 0)) line = kFallbackNumberLine;
    boxHeight = SepFixed(line + kNumberBoxRoom);
    const int32_t bar = GetSystemMetrics(kSMCyHScroll);
    // GetSystemMetrics answers 0 when it fails, which would leave the arrow buttons without any
    // height.
    arrowHeight = SepFixed(bar > 0 ? bar : kFallbackArrowHeight);
    // With both fallbacks the box is 12 + 5 = 17 points and each arrow 16, so the total is 49. The
    // three heights are set only here; ControlRect, the desired size and the mouse test all rest
    // on them.
    totalHeight = boxHeight + 2 * arrowHeight;
}

bool CLayoutPaneSepView::StateChange(int32_t state) {
    InvalidateView(nullptr);
    return CView::StateChange(state);
}

void CLayoutPaneSepView::DesiredSizeSelf(TLayoutPB* request) {
    // As wide as it is given (the bar's breadth), as high as the three controls.
    if (request) request->desired.y = totalHeight;
}

uint16_t CLayoutPaneSepView::ControlState(EControl control) const {
    switch (control) {
    case EControl::kPrevious:
        return previousState;
    case EControl::kNext:
        return nextState;
    case EControl::kNumber:
        return numberState;
    default:
        // kNone counts as disabled, so a place outside the controls can never act as a button.
        return kPageButtonDisabled;
    }
}

void CLayoutPaneSepView::UpdatePageButtons(int16_t pageNumber) {
    if (!pages) return;
    // Page numbers here include the list's offset. With an offset of 10 and 3 visible pages they
    // run from 11 to 13: page 11 disables the previous button, page 13 the next one, and page 12
    // neither.
    const int32_t first = pages->NumberOffset() + 1;
    const int32_t last = pages->NumberOffset() + pages->VisiblePageCount();
    // Disabling replaces the whole state and so drops a pressed flag; enabling clears just the
    // disabled bit and leaves the others as they are.
    const auto keep = [](uint16_t state, bool disabled) {
        return static_cast<uint16_t>(disabled ? kPageButtonDisabled
                                              : (state & ~kPageButtonDisabled));
    };
    const uint16_t previous = keep(previousState, pageNumber <= first);
    const uint16_t next = keep(nextState, pageNumber >= last);
    const uint16_t number = keep(numberState, pages->VisiblePageCount() < 2);
    // The page number is compared too, since the box shows it: going from page 2 to 3 of 5 changes
    // no button state but still needs a redraw. A repeated call with the same page costs no
    // drawing.
    const bool changed = previous != previousState || next != nextState || number != numberState ||
                         pageNumber != current;
    previousState = previous;
    nextState = next;
    numberState = number;
    current = pageNumber;
    if (changed) InvalidateView(nullptr);
}

CLayoutPaneSepView::~CLayoutPaneSepView() {
    // The two objects point at each other without counting, so the synchroniser has to drop its
    // pointer before this view is gone.
    if (synchronizer) synchronizer->ForgetPaneSeparator(this);
}

CLayoutView* CLayoutPaneSepView::WindowLayoutView() const {
    if (!synchronizer) return nullptr;
    // The view the rulers follow, else the synchroniser's first.
    CLayoutRuler* ruler = synchronizer->Ruler();
    CView* client = ruler ? ruler->ClientView() : nullptr;
    // The class test is what permits the cast. A client of another class is passed over in favour
    // of the first view in the synchroniser's list, and an empty list gives null.
    if (CObject::IsA(client, kCLayoutViewClassTag)) return static_cast<CLayoutView*>(client);
    return synchronizer->Views().empty() ? nullptr : synchronizer->Views().front();
}

bool CLayoutPaneSepView::RevealPageAtTop(CPage* page) {
    CLayoutView* view = WindowLayoutView();
    if (!view || !page) return false;
    // The page's first point, brought in with its tab above it even when it is in sight.
    const TPoint origin(1, 0);
    try {
        return view->RevealPoints(&origin, 1, kRevealAlways, page);
    } catch (CException* e) {
        // The exception is released here because it goes no further. A failed reveal is reported
        // as one that did not scroll, so StepPage goes on to the next page in its direction.
        e->Release();
        return false;
    }
}

bool CLayoutPaneSepView::StepPage(bool next, const std::function<bool(CPage*)>& reveal) {
    if (!pages) return false;
    const int32_t count = pages->VisiblePageCount();
    // Takes the offset off again: with an offset of 10, current page 12 is place 2. Next then
    // tries places 3, 4 and so on, while previous tries only place 1.
    const int32_t at = current - pages->NumberOffset(); // 1-based place of the current page
    // The range is tested before the first reveal, so stepping on from the last page or back from
    // the first calls nothing and answers false.
    for (int32_t n = next ? at + 1 : at - 1; n >= 1 && n <= count; n += next ? 1 : -1) {
        CPage* page = pages->GetVisiblePage(static_cast<int16_t>(n));
        if (page && reveal(page)) return true;
    }
    return false;
}

TRect CLayoutPaneSepView::ControlRect(EControl control) const {
    const Fixed bottom = Size().y, width = Size().x;
    // Measured up from the bottom edge: in a view 200 points high, with arrows of 16 and a box of
    // 17, the previous button spans 151 to 167, the number 167 to 184 and the next button 184 to
    // 200. The space above start belongs to none of them.
    const Fixed start = bottom - totalHeight;
    switch (control) {
    case EControl::kPrevious:
        return TRect(0, start, width, start + arrowHeight);
    case EControl::kNumber:
        return TRect(0, start + arrowHeight, width, start + arrowHeight + boxHeight);
    case EControl::kNext:
        return TRect(0, bottom - arrowHeight, width, bottom);
    default:
        return TRect();
    }
}

CLayoutPaneSepView::EControl CLayoutPaneSepView::ControlAt(const TPoint& where) const {
    for (EControl c : {EControl::kPrevious, EControl::kNumber, EControl::kNext}) {
        const TRect r = ControlRect(c);
        // Left and top edges count as inside, right and bottom edges do not, so a point on the
        // border between two controls belongs to the lower one alone.
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom)
            return c;
    }
    return EControl::kNone;
}

void CLayoutPaneSepView::DrawButton(IFocus* focus, EControl control) {
    const TRect r = ControlRect(control);
    const uint16_t state = ControlState(control);
    const bool pressed = (state & kPageButtonPressed) != 0;
    const bool disabled = (state & kPageButtonDisabled) != 0;
    focus->DrawShape(RectShape(r, kInkBtnFace));
    DrawEdge(focus, r, pressed);
    // A pressed control has its contents moved one point right and down, while its face and edge
    // stay in place.
    const Fixed shift = pressed ? 0x10000 : 0;
    if (control != EControl::kNumber) {
        TRect inner = r;
        inner.left += shift;
        inner.right += shift;
        inner.top += shift;
        inner.bottom += shift;
        focus->DrawShape(ArrowShape(inner, control == EControl::kPrevious,
                                    disabled ? kInkBtnShadow : kInkBtnText));
        return;
    }
    const std::string digits = std::to_string(current);
    const CStr text(digits.c_str());
    RStyle style(UITextStyle(kPageNumberTextStyle));
    TCharStyleMetric metric;
    style.CharStyleMetric(&metric);
    const Fixed ascent = metric.values[kMetricAscent], descent = metric.values[kMetricDescent];
    // Centred across by its digits' average width, and 1 point below the line's centre.
    const Fixed digit =
        metric.values[kMetricAverageWidth] > 0 ? metric.values[kMetricAverageWidth] : SepFixed(6.0);
    // An estimate from the average width, not a measured text width: two digits of 6 points give
    // 12, which leaves 2.5 points on either side in a box 17 points wide.
    const Fixed width = static_cast<Fixed>(digit * static_cast<int32_t>(digits.size()));
    // The y is that of the baseline. For a box from 167 to 184, ascent 9 and descent 3 it is (351
    // + 6) / 2 + 1 = 179.5, so the line of text reaches from 170.5 to 182.5.
    TPoint anchor((r.left + r.right - width) / 2 + shift,
                  (r.top + r.bottom + ascent - descent) / 2 + 0x10000 + shift);
    const auto drawText = [&](const TPoint& at, const RInk& ink) {
        TPoint p = at;
        RShape shape(&text, &p);
        shape.SetStyle(style.Record());
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    };
    if (disabled) {
        // The light copy, one point right and down, must come first: the dark digits then cover it
        // except along their edges, which gives the engraved look of disabled text.
        drawText(TPoint(anchor.x + 0x10000, anchor.y + 0x10000), kInkBtnHilite);
        drawText(anchor, kInkBtnShadow);
    } else {
        drawText(anchor, kInkBtnText);
    }
}

void CLayoutPaneSepView::Draw(IFocus* focus, uint16_t pass) {
    if (focus && (pass & kPassAfter)) {
        focus->SaveState();
        try {
            for (EControl c : {EControl::kPrevious, EControl::kNumber, EControl::kNext})
                DrawButton(focus, c);
        } catch (...) {
            // Save and restore must stay paired even when a button's drawing throws, or the caller
            // would go on with a changed focus. The base class draws only after the state is back.
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
    }
    CView::Draw(focus, pass);
}

void CLayoutPaneSepView::Pressed(EControl control) {
    if (control == EControl::kNumber) return; // no window for going to a page yet
    StepPage(control == EControl::kNext, [this](CPage* page) { return RevealPageAtTop(page); });
}

int32_t CLayoutPaneSepView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                            uint8_t clicks, int16_t part, int32_t extra,
                                            CMouseCommand* command, TEventData* event) {
    if (where.y < Size().y - totalHeight)
        return CView::HandleMouseDown(button, where, modifiers, clicks, part, extra, command,
                                      event);
    const EControl control = ControlAt(where);
    // Answers 1, as a handled press does, so a click on a disabled button is used up without
    // effect.
    if (control == EControl::kNone || (ControlState(control) & kPageButtonDisabled)) return 1;
    // A reference to the member itself, because DrawButton reads the state through ControlState
    // and would not see a change made to a copy.
    uint16_t& state = control == EControl::kPrevious ? previousState
                      : control == EControl::kNext   ? nextState
                                                     : numberState;
    bool inside = false;
    try {
        TempRef<CMouseTracker> tracker(new CMouseTracker(
            this, static_cast<uint8_t>(button), where, static_cast<uint8_t>(modifiers), 0, event));
        tracker->PinAutoScrolling();
        TTrackerPressInput input(tracker.Get());
        const TRect hit = ControlRect(control);
        inside = TrackPressWithLook(this, hit, where, &input, [&](IFocus* focus) {
            // The pressed flag is set only while this one drawing runs. Between calls the member
            // holds the plain state, so a repaint through Draw shows the button raised and no flag
            // is left behind when tracking ends.
            state = static_cast<uint16_t>(state | kPageButtonPressed);
            DrawButton(focus, control);
            state = static_cast<uint16_t>(state & ~kPageButtonPressed);
        });
    } catch (CException* e) {
        // Without a window to follow the mouse in, the click counts where it was pressed.
        e->Release();
        inside = true;
    }
    // Done outside the try block, when the tracker has gone out of scope, so the view scrolls only
    // after tracking is over.
    if (inside) Pressed(control);
    return 1;
}
