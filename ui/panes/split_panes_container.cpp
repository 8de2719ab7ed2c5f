/*
 * Arranges panes in a grid of rows and columns with separator strips between them, and lets the
 * user split, resize and join them with the mouse. The list of edges for each axis drives
 * everything: splitting and joining change the panes and the edges together, and LayoutPanes then
 * turns the edges into pane rectangles. Panes are stored as subviews row by row, so a pane's place
 * follows from its index and the column count. Mouse presses arrive either on a strip, which moves
 * or joins, or through a split box inside a pane, which splits. The methods that add, remove or
 * move a separator do not place the panes themselves, so their callers follow them with
 * RequestLayout. The layout can also be saved as fractions of the container's size and restored
 * from them.
 */
#include "ui/panes/split_panes_container.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "core/kernel/value.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/panes/split_pane_interfaces.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "core/dictionaries/tagged_access.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_overlay_interfaces.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>

TClass CSplitPanesContainer::sClass(kCSplitPanesContainerClassTag, kCContainerClassTag, 0,
                                    &CSplitPanesContainer::RegisterClass);

namespace {

// The thickness counts as part of the edge after a pane: an edge at 208 with a thickness of 8
// means a strip from 200 to 208 and a next pane that starts at 208.
constexpr float kSep = kPaneSeparatorThickness;
// A split-box drag in the first pane starts splitting this far from its start.
constexpr float kFirstPaneSplitStart = 10.0f;
// The separators' lines: the grey inks and the style attributes of their two sides.
constexpr int kSeparatorLightInk = 2; // level 0xCCCC
constexpr int kSeparatorDarkInk = 5;  // level 0x9999
constexpr uint32_t kSeparatorFirstStyle = 4;
constexpr uint32_t kSeparatorSecondStyle = 8;

// Converts to 16.16 fixed point, rounding to the nearest step: 1.5 units becomes 98304.
Fixed UnitsToFixed(float v) {
    return static_cast<Fixed>(std::lround(static_cast<double>(v) * 65536.0));
}

float ToUnits(Fixed v) {
    return static_cast<float>(v / 65536.0);
}

// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
float Nearest(float v) {
    return std::floor(v + 0.5f);
}
constexpr uint32_t kFeatureContainsControls = 0x710B7;
// The split line of a split-box drag: 8 units wide in a 50 % checkerboard.
constexpr uint8_t kFeedbackPatternA = 0xAA;
constexpr uint8_t kFeedbackPatternB = 0x55;
constexpr int kFeedbackInk = 5; // level 0x9999

// The line a split-box drag shows across the panes where the new separator would go.
class XSplitPanesContainerFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // The length is taken once, when the drag starts. The count starts at 1 for the creator, which
    // must give that reference back with Release.
    XSplitPanesContainerFeedback(int32_t a, Fixed l) : axis(a), length(l) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == Sorvex::IID_IViewOverlayEvents) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (--refCount > 0) return refCount;
        delete this;
        return 0;
    }
    void DrawOverlay(IFocus* focus) override {
        if (!focus) return;
        // The line runs along the middle of the separator strip that would be made.
        const Fixed middle = position - UnitsToFixed(kSep / 2);
        // An axis of 0 makes new columns, so its line stands upright over the container's height;
        // an axis of 1 gives a level line over its width.
        TLine line =
            axis == 0 ? TLine{middle, 0, middle, length} : TLine{0, middle, length, middle};
        RShape shape(&line, kShapeCopy);
        shape.SetFill(kFillOpenFrame);
        RStyle style;
        style.SetLineWidth(UnitsToFixed(kSep));
        T8Pattern pattern;
        // The two bytes are each other's inverse, so swapping them on each row turns vertical
        // stripes into a checkerboard.
        for (int row = 0; row < 8; ++row)
            pattern.rows[row] = row % 2 ? kFeedbackPatternB : kFeedbackPatternA;
        style.Set8Pattern(&pattern);
        shape.SetStyle(style.Record());
        shape.SetInk(kGrayInks[kFeedbackInk].Record());
        focus->DrawShape(shape);
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }
    void MoveTo(float units) { position = UnitsToFixed(units); }

private:
    int32_t axis;
    Fixed length;
    Fixed position = 0;
    int32_t refCount = 1;
};

// The overlay that shows the feedback on the container while a split box is dragged; without
// the overlay service (no window) the drag splits all the same, unseen.
class TSplitFeedbackOverlay {
public:
    // The feedback must exist before the overlay that draws it. Members are initialised in the
    // order of their declaration, so feedback has to stay declared before overlay.
    TSplitFeedbackOverlay(CView* container, int32_t axis)
        : feedback(new XSplitPanesContainerFeedback(axis, axis == 0 ? container->Size().y
                                                                    : container->Size().x)),
          // A container without a drawing focus shows no line.
          overlay(Sorvex::ShowViewOverlay(container, feedback, true)) {}
    // The overlay is taken down first, while the feedback it draws is still held here. This also
    // runs when the tracking loop throws, so no line is left on the panes.
    ~TSplitFeedbackOverlay() {
        Sorvex::RemoveViewOverlay(overlay);
        feedback->Release();
    }
    // A copy would release the same feedback reference twice.
    TSplitFeedbackOverlay(const TSplitFeedbackOverlay&) = delete;
    TSplitFeedbackOverlay& operator=(const TSplitFeedbackOverlay&) = delete;

    // The line is moved before the overlay is shown or refreshed, so that it is drawn at the new
    // place. Without an overlay just the position is kept.
    void Show(float position) {
        feedback->MoveTo(position);
        if (!overlay) return;
        if (overlay->IsHidden())
            overlay->Show();
        else
            overlay->Refresh();
    }
    void Hide() {
        if (overlay && !overlay->IsHidden()) overlay->Hide();
    }

private:
    XSplitPanesContainerFeedback* feedback;
    TempRef<Sorvex::IViewOverlay> overlay;
};

// Gives the pane side of a view with one reference, which the result releases. A null view or one
// without the interface throws, so callers use the result without a test.
TempRef<Sorvex::ISplitPane> SplitPaneOf(CView* view) {
    TempRef<Sorvex::ISplitPane> pane(
        view ? static_cast<Sorvex::ISplitPane*>(view->AcquireInterface(Sorvex::IID_ISplitPane))
             : nullptr);
    if (!pane) ThrowMissingInterface(Sorvex::IID_ISplitPane, "CSplitPanesContainer");
    return pane;
}

} // namespace

// The drawing state set here is what brings about the pass that Draw answers; in other passes Draw
// returns at once.
CSplitPanesContainer* CreateSplitPanesContainer(const CObject* owner, CView* superView,
                                                uint16_t options) {
    auto* made = new CSplitPanesContainer(owner, options);
    // It draws its separators in its own pass before the panes.
    made->SetStateA(CView::kStateDrawsBefore, true);
    if (superView) superView->AddSubView(made, nullptr, 0);
    return made;
}

CSplitPanesContainer::CSplitPanesContainer(const CObject* owner, uint16_t o)
    : CContainer(owner), options(o) {
    SetTag(kCSplitPanesContainerClassTag);
    SetStateA(kStateDoesLayout, true); // a new size places the panes again
    // Each axis starts as one pane of length zero. The first edge is 0, the last is the axis
    // length plus one thickness, and pane n runs from edge n-1 to edge n less the thickness. The
    // trailing thickness lets the last pane follow the same formula as the others, and keeps the
    // last edge above zero, which LayoutPanes divides by.
    edges[0] = {0.0f, kSep};
    edges[1] = {0.0f, kSep};
}

// The bar views are released here because SetBarView took a reference to each of them.
CSplitPanesContainer::~CSplitPanesContainer() {
    for (CView*& bar : barViews)
        if (bar) {
            bar->Release();
            bar = nullptr;
        }
}

// The container's own interfaces are looked up before the base class is asked. The reference
// handed out is counted on the container itself.
IVLUnknown* CSplitPanesContainer::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    IVLUnknown* own = nullptr;
    if (iid == Sorvex::IID_ISplitPanesContainer)
        own = static_cast<Sorvex::ISplitPanesContainer*>(this);
    else if (iid == IID_ISorvexPaneSeparatorEvents)
        own = static_cast<ISorvexPaneSeparatorEvents*>(this);
    else if (iid == IID_ISorvexScrollZoomController)
        own = static_cast<ISorvexScrollZoomController*>(this);
    if (!own) return CContainer::DoAcquireInterface(iid, ownCount);
    if (ownCount) *ownCount = false;
    AddRef();
    return own;
}

bool CSplitPanesContainer::HasFeature(uint32_t feature) {
    return feature == kFeatureContainsControls || CContainer::HasFeature(feature);
}

// Indexes other than 0 and 1 are ignored. The view is kept even when no pane shows it yet;
// PlaceBarViews hands out the one at index 0 during a layout.
void CSplitPanesContainer::SetBarView(CView* view, int32_t index) {
    if (index != 0 && index != 1) return;
    // The new view is counted before the old one is released, so setting the same view again
    // cannot destroy it in between.
    if (view) view->AddRef();
    if (barViews[index]) barViews[index]->Release();
    barViews[index] = view;
    if (CView* holder = barHolders[index]) SplitPaneOf(holder)->SetPaneBarView(view, index);
    // Forgetting the holder makes a later bar view count as not placed, so the next layout chooses
    // a pane for it afresh.
    if (!view) barHolders[index] = nullptr;
}

// Scroll and zoom requests go to the active pane, so callers outside can treat the whole grid as
// one scrolled view. The answer is null when there is no active pane or it does not offer the
// interface.
IVLUnknown* CSplitPanesContainer::AcquireControllerInterface(const TGUID& iid) {
    TempRef<ISorvexScrollZoomController> pane(
        activePane ? static_cast<ISorvexScrollZoomController*>(
                         activePane->AcquireInterface(IID_ISorvexScrollZoomController))
                   : nullptr);
    return pane ? pane->AcquireControllerInterface(iid) : nullptr;
}

// Forwards in the same way as the controller request, to whichever pane is active at the time of
// the call.
IVLUnknown* CSplitPanesContainer::AcquireContentInterface(const TGUID& iid) {
    TempRef<ISorvexScrollZoomController> pane(
        activePane ? static_cast<ISorvexScrollZoomController*>(
                         activePane->AcquireInterface(IID_ISorvexScrollZoomController))
                   : nullptr);
    return pane ? pane->AcquireContentInterface(iid) : nullptr;
}

// The first pane added becomes the active one; later panes leave the choice alone.
void CSplitPanesContainer::AddSubView(CView* view, CView* before, uint16_t flags) {
    if (!view) ThrowError(kStatusMissing);
    // Asked for before the view is entered, so a view that is no pane throws while the grid is
    // still unchanged.
    TempRef<Sorvex::ISplitPane> pane = SplitPaneOf(view);
    CContainer::AddSubView(view, before, flags);
    if (!activePane) {
        activePane = view;
        pane->SetPaneActive(true);
    }
}

// The active pane and the bar holders are plain pointers without a reference, so they must be
// cleared before the view leaves. No new active pane is chosen here; RemoveSeparator does that
// after a join.
void CSplitPanesContainer::RemoveSubView(CView* view, uint16_t flags) {
    if (view == activePane) activePane = nullptr;
    for (CView*& holder : barHolders)
        if (holder == view) holder = nullptr;
    CContainer::RemoveSubView(view, flags);
}

// Answers each request with a refusal, whatever property is asked for.
int32_t CSplitPanesContainer::GetProperty(uint32_t, TValue*, const TValue*, bool) {
    return kStatusPropertyRefused;
}

// The base class decides first whether the point counts at all. A point on a strip is then claimed
// for the container, while a point elsewhere keeps the base class's answer.
bool CSplitPanesContainer::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!CContainer::DoHitTest(test, hit, goOn)) return false;
    int32_t column = 0, row = 0;
    HitSeparator(ToUnits(test->point.x), ToUnits(test->point.y), &column, &row);
    // Zero on both axes means that no strip was hit, since strip numbers start at 2.
    if (column == 0 && row == 0) return true;
    if (goOn) *goOn = false;
    if (test->message == kHitTestEveryView) {
        if (hit) *hit = true;
        if (test->result)
            test->result->Set(kTypeInt32, row == 0 ? kCursorSplitColumns : kCursorSplitRows);
    } else if (test->message == kHitTestMouseDown) {
        if (hit) *hit = true;
    }
    return true;
}

// A press on a strip is handled to its end here: a double click joins two panes, any other press
// drags the strip until the button is released or the drag is cancelled. A result of 0 leaves
// presses outside the strips to others.
int32_t CSplitPanesContainer::HandleMouseDown(int32_t button, const TPoint& where,
                                              uint32_t modifiers, uint8_t clicks, int16_t, int32_t,
                                              CMouseCommand*, TEventData* event) {
    if (!(button & (1 | kTrackLeftButton))) return 0;
    int32_t column = 0, row = 0;
    HitSeparator(ToUnits(where.x), ToUnits(where.y), &column, &row);
    // At a crossing the column separator wins.
    const int32_t axis = column > 0 ? 0 : row > 0 ? 1 : -1;
    if (axis < 0) return 0;
    const int32_t k = axis == 0 ? column : row;
    if (clicks == 2) {
        JoinAtSeparator(axis, k);
        return 1;
    }
    TempRef<CMouseTracker> tracker(new CMouseTracker(this, kTrackLeftButton, where,
                                                     static_cast<uint8_t>(modifiers), 0, event));
    // The start is measured along the one axis that the strip can move on; movement across it is
    // ignored.
    BeginSeparatorDrag(axis, k, ToUnits(axis == 0 ? where.x : where.y));
    uint32_t shown = drag.cursor;
    LookupCursor(shown);
    bool cancelled = false;
    try {
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            // A move is handled before the end of the drag is tested, so when one change reports
            // both, the last position still counts.
            if (changes & kTrackMoved) {
                const TPoint& p = tracker->CurrentPoint();
                const uint32_t cursor = DragSeparatorTo(ToUnits(axis == 0 ? p.x : p.y));
                // The cursor changes only when the drag would now join (or no longer join).
                if (cursor && cursor != shown) LookupCursor(shown = cursor);
            }
            if (changes & kTrackCancelled) {
                cancelled = true;
                break;
            }
            if (changes & (kTrackReleased | kTrackReleasedForever)) break;
        }
    } catch (...) {
        // Ending as cancelled clears the drag state without joining panes.
        EndSeparatorDrag(true);
        throw;
    }
    // Cancelling prevents the join but does not put the separator back: the moves made so far have
    // already been laid out.
    EndSeparatorDrag(cancelled);
    return 1;
}

// Paints the strips and their two border lines. With a single pane there is no strip and nothing
// to paint.
void CSplitPanesContainer::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || !(pass & kPassBefore) || (Columns() < 2 && Rows() < 2)) return;
    const Fixed width = Size().x, height = Size().y, sep = UnitsToFixed(kSep);
    // The inner edges of an axis: the far side of each separator strip.
    auto inner = [this](int32_t axis) {
        std::vector<Fixed> out;
        const std::vector<float>& e = edges[axis];
        // The first and last edges are the container's own borders, so they are left out.
        for (size_t k = 1; k + 1 < e.size(); ++k)
            out.push_back(UnitsToFixed(e[k]));
        return out;
    };
    const std::vector<Fixed> columns = inner(0), rows = inner(1);
    auto strip = [&](TRect r) {
        RShape shape(kShapeRect, &r, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(kInkBtnFace.Record());
        focus->DrawShape(shape);
    };
    // Each strip is filled over the container's whole width or height, and the column strips,
    // painted last, cover the crossings.
    for (Fixed e : rows)
        strip(TRect(0, e - sep, width, e));
    for (Fixed e : columns)
        strip(TRect(e - sep, 0, e, height));
    auto line = [&](Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RInk& ink, uint32_t attributes) {
        TLine l{x0, y0, x1, y1};
        RShape shape(&l, kShapeCopy);
        shape.SetFill(kFillOpenFrame);
        RStyle style;
        style.SetAttributes(attributes);
        shape.SetStyle(style.Record());
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    };
    const RInk& light = kGrayInks[kSeparatorLightInk];
    const RInk& dark = kGrayInks[kSeparatorDarkInk];
    // Along a row separator, broken at each column separator c from c - 7 to c - 1.
    for (Fixed e : rows) {
        Fixed from = 0;
        // One round more than there are column separators: the extra one draws the piece from the
        // last separator to the right border.
        for (size_t i = 0; i <= columns.size(); ++i) {
            const bool last = i == columns.size();
            const Fixed to = last ? width : columns[i] - IntToFixed(7);
            line(from, e - sep, to, e - sep, light, kSeparatorFirstStyle);
            line(from, e, to, e, dark, kSeparatorSecondStyle);
            if (!last) from = columns[i] - IntToFixed(1);
        }
    }
    // Along a column separator, broken at each row separator r from r - 8 to r; the styles
    // swap.
    for (Fixed e : columns) {
        Fixed from = 0;
        for (size_t i = 0; i <= rows.size(); ++i) {
            const bool last = i == rows.size();
            const Fixed to = last ? height : rows[i] - sep;
            line(e - sep, from, e - sep, to, light, kSeparatorSecondStyle);
            line(e, from, e, to, dark, kSeparatorFirstStyle);
            if (!last) from = rows[i];
        }
    }
}

// Rows and columns count from 1 and the panes lie row by row: with 3 columns, row 2 and column 1
// give subview 4. Places outside the grid give null.
CView* CSplitPanesContainer::PaneAt(int32_t row, int32_t column) const {
    if (row < 1 || column < 1 || row > Rows() || column > Columns()) return nullptr;
    return Index2SubView((row - 1) * Columns() + column);
}

// The reverse of PaneAt for one axis, with 0 for a view that is not in the grid. With 3 columns,
// subview 5 gives column 4 % 3 + 1 = 2 and row 4 / 3 + 1 = 2.
int32_t CSplitPanesContainer::PaneIndex(const CView* view, int32_t axis) const {
    const int32_t i = SubView2Index(view);
    if (i == 0) return 0;
    return axis == 0 ? (i - 1) % Columns() + 1 : (i - 1) / Columns() + 1;
}

// The old pane is switched off before the new one is switched on, so two panes are not active at
// the same time.
void CSplitPanesContainer::SetActivePane(CView* view) {
    if (!view || view == activePane || SubView2Index(view) == 0) return;
    if (activePane) SplitPaneOf(activePane)->SetPaneActive(false);
    activePane = view;
    SplitPaneOf(view)->SetPaneActive(true);
}

// A hit is reported as the number of the pane after the strip, so it runs from 2 to the pane
// count, and 0 means none. The drag and join methods expect this number. Both axes can hit at once
// where strips cross.
void CSplitPanesContainer::HitSeparator(float x, float y, int32_t* column, int32_t* row) const {
    const float at[2] = {x, y};
    int32_t hit[2] = {0, 0};
    for (int32_t axis = 0; axis < 2; ++axis) {
        const std::vector<float>& e = edges[axis];
        for (size_t n = 1; n + 1 < e.size(); ++n)
            if (e[n] >= at[axis]) {
                // The first edge at or beyond the point decides. With edges 0, 104 and 208 and a
                // thickness of 8, points from 96 to 104 give 2, both ends included, and 50 gives
                // 0.
                if (at[axis] >= e[n] - kSep) hit[axis] = static_cast<int32_t>(n) + 1;
                break;
            }
    }
    if (column) *column = hit[0];
    if (row) *row = hit[1];
}

// A width of 0 makes the next MinimumPaneSize ask a pane again and replace both values.
void CSplitPanesContainer::SetMinimumPaneSize(int16_t width, int16_t height) {
    minimum[0] = width;
    minimum[1] = height;
}

// The sizes for both axes are worked out on the first call and then kept, so a later change in
// what the panes need is not noticed until the width is set to 0.
int16_t CSplitPanesContainer::MinimumPaneSize(int32_t axis) {
    if (minimum[0] == 0) {
        Fixed least[2] = {0, 0};
        // The last pane is asked on behalf of the whole grid.
        if (CView* last = Index2SubView(SubViewCount())) {
            TLayoutPB pb;
            pb.query = 1;
            pb.minimumOnly = 1;
            last->DesiredSize(&pb);
            least[0] = pb.desired.x;
            least[1] = pb.desired.y;
        }
        for (int32_t a = 0; a < 2; ++a) {
            // Fractions round up, so 40.2 units gives 41. The result is capped at 32767 to fit its
            // 16 bits, and an answer of zero or less falls back to the default.
            const double units = std::ceil(least[a] / 65536.0);
            minimum[a] =
                units > 0 ? static_cast<int16_t>(std::min(units, 32767.0)) : kDefaultPaneMinimum;
        }
    }
    return minimum[axis];
}

// Requests that arrive while the panes are being placed are dropped; the running pass sets the
// sizes.
void CSplitPanesContainer::RequestLayout() {
    if (!inLayout) LayoutPanes();
}

// Changes the edge alone. The panes keep their old sizes until a layout follows.
void CSplitPanesContainer::MoveSeparator(int32_t axis, int32_t k, float position) {
    edges[axis][static_cast<size_t>(k - 1)] = position;
    InvalidateView(nullptr);
}

// Splits pane k along the whole grid: each row gets a new pane after column k, or each column a
// new one below row k. Each new pane is handed to the next SplitPane call. A k outside the grid is
// ignored.
void CSplitPanesContainer::AddSeparator(int32_t axis, int32_t k, float position) {
    const int32_t columns = Columns(), rows = Rows();
    if (k < 1 || k > (axis == 0 ? columns : rows)) return;
    const auto at = static_cast<int32_t>(position);
    CView* previous = nullptr;
    TempRef<CView> last;
    if (axis == 0) {
        for (int32_t r = 1; r <= rows; ++r) {
            // The rows above have already grown by one pane each, hence columns + 1. In a 2 by 2
            // grid with k = 1, the first row splits subview 1, and the second row, which now
            // starts at 4, splits subview 4.
            const int32_t index = (r - 1) * (columns + 1) + k;
            CView* pane = Index2SubView(index);
            TempRef<CView> made(SplitPaneOf(pane)->SplitPane(0, at, previous));
            if (!made) ThrowError(kStatusMissing);
            AddSubView(made.Get(), Index2SubView(index + 1), 0);
            previous = made.Get();
            last = made;
        }
    } else {
        const int32_t first = (k - 1) * columns + 1;
        if (!Index2SubView(first)) ThrowError(kStatusMissing);
        for (int32_t c = 0; c < columns; ++c) {
            CView* pane = Index2SubView(first + c);
            TempRef<CView> made(SplitPaneOf(pane)->SplitPane(1, at, previous));
            if (!made) ThrowError(kStatusMissing);
            // New panes go in front of the row below, so the indexes of row k stay valid during
            // the loop. Each insertion moves the next place on by one, which c follows.
            AddSubView(made.Get(), Index2SubView(k * columns + 1 + c), 0);
            previous = made.Get();
            last = made;
        }
    }
    // The edge goes in after the panes, because the loops above count with the old grid.
    std::vector<float>& e = edges[axis];
    const float from = e[static_cast<size_t>(k - 1)];
    e.insert(e.begin() + k, position);
    if (last) {
        TempRef<ISorvexScrollableView> scrollable(
            static_cast<ISorvexScrollableView*>(last->AcquireInterface(IID_ISorvexScrollableView)));
        if (scrollable) {
            // The new pane starts further along than the one it came from, so it is scrolled by
            // the difference to keep its content in place: a split at 204 of a pane that starts at
            // 104 scrolls by 100.
            TempRef<ISorvexScrollEvents> events(static_cast<ISorvexScrollEvents*>(
                scrollable->AcquireAxisInterface(axis, IID_ISorvexScrollEvents)));
            if (events) events->ScrollBy(nullptr, axis, static_cast<int32_t>(position - from));
        }
    }
    InvalidateView(nullptr);
}

// Joins two neighbouring rows or columns across the whole grid. Numbers that are not neighbours or
// lie outside the grid are ignored.
void CSplitPanesContainer::RemoveSeparator(int32_t axis, int32_t stays, int32_t goes) {
    const int32_t columns = Columns(), rows = Rows();
    const int32_t count = axis == 0 ? columns : rows;
    if (std::abs(stays - goes) != 1 || std::min(stays, goes) < 1 || std::max(stays, goes) > count)
        return;
    // The pairs first, then the changes: the indices move as panes go.
    std::vector<std::pair<CView*, CView*>> pairs;
    const int32_t across = axis == 0 ? rows : columns;
    for (int32_t n = 1; n <= across; ++n)
        pairs.emplace_back(axis == 0 ? PaneAt(n, stays) : PaneAt(stays, n),
                           axis == 0 ? PaneAt(n, goes) : PaneAt(goes, n));
    bool activeGone = false;
    for (auto& [stay, go] : pairs) {
        // The pane that stays takes over before the other is removed, while both are still in the
        // grid.
        SplitPaneOf(stay)->AbsorbPane(axis, go);
        // Noted before the removal, because RemoveSubView clears the active pane.
        if (go == activePane) activeGone = true;
        // The temporary takes over the reference added on the next line, so the pane survives its
        // own removal and is released at the end of the round.
        TempRef<CView> hold(go);
        go->AddRef();
        RemoveSubView(go, kRemoveForDisposal);
    }
    std::vector<float>& e = edges[axis];
    // The edge between the two goes, whichever pane stays. With edges 0, 104, 208 and 312, joining
    // panes 2 and 3 erases 208, and the joined pane runs on from 104.
    e.erase(e.begin() + (std::max(stays, goes) - 1));
    InvalidateView(nullptr);
    if (activeGone)
        if (CView* first = Index2SubView(1)) {
            activePane = first;
            SplitPaneOf(first)->SetPaneActive(true);
        }
}

// Brings the edges into line with the container's size, joins panes that became too small, chooses
// the pane for the bar view and then sizes each pane. A layout pass hands in its size, to be used
// instead of the view's current one.
void CSplitPanesContainer::LayoutPanes(const TPoint* passSize, TLayouter* layouter) {
    if (inLayout) return;
    inLayout = true;
    const TPoint own = passSize ? *passSize : Size();
    const float size[2] = {static_cast<float>(own.x / 65536.0),
                           static_cast<float>(own.y / 65536.0)};
    // After RestoreState the inner edges hold fractions of the total. They are turned into units
    // once: 0.5 of a total of 208 gives 104. Setting the last edge as well makes the scaling below
    // skip them.
    if (fractions) {
        fractions = false;
        for (int32_t axis = 0; axis < 2; ++axis) {
            std::vector<float>& e = edges[axis];
            const float total = size[axis] + kSep;
            for (size_t n = 1; n + 1 < e.size(); ++n)
                e[n] = std::floor(e[n] * total + 0.5f);
            e.back() = total;
        }
    }
    bool changed = false;
    for (int32_t axis = 0; axis < 2; ++axis) {
        std::vector<float>& e = edges[axis];
        const float total = size[axis] + kSep;
        // An axis whose length did not change keeps its edges exactly, so repeated layouts add no
        // rounding drift.
        if (e.back() == total) continue;
        changed = true;
        // The strips keep their thickness and the panes share the change. Edges 0, 104 and 208
        // scaled to a total of 416 double the first width from 96 to 192, which puts the middle
        // edge at 200.
        const float factor = e.back() > 0 ? total / e.back() : 1.0f;
        float sum = 0;
        float previousOld = e[0];
        for (size_t n = 1; n < e.size(); ++n) {
            const float width = e[n] - previousOld - kSep;
            previousOld = e[n];
            sum += std::floor(width * factor + 0.5f) + kSep;
            e[n] = sum;
        }
        // The last pane takes up what rounding and the fixed strips leave over: in that example
        // the sum reaches 400, and the last edge is set to 416.
        e.back() = total;
    }
    // Small panes are joined after a change of size, not on every layout. Restored edges therefore
    // stay as they were saved until the container is resized.
    if (changed) {
        for (int32_t axis = 0; axis < 2; ++axis) {
            const float least = MinimumPaneSize(axis);
            for (bool again = true; again;) {
                // Each join renumbers the panes and widens one, so the search starts again from
                // the first. It ends when nothing is too small or one pane is left.
                again = false;
                const std::vector<float>& e = edges[axis];
                const auto count = static_cast<int32_t>(e.size()) - 1;
                if (count < 2) break;
                for (int32_t k = 1; k <= count; ++k)
                    if (e[static_cast<size_t>(k)] - e[static_cast<size_t>(k - 1)] - kSep < least) {
                        // A pane that is too small is absorbed by the one after it; the last one
                        // has none after it and goes to the one before.
                        if (k < count)
                            RemoveSeparator(axis, k + 1, k);
                        else
                            RemoveSeparator(axis, k - 1, k);
                        again = true;
                        break;
                    }
            }
        }
    }
    // Comes after the joins, which may have removed the pane that held the bar, and before the
    // panes get their sizes.
    PlaceBarViews();
    for (int32_t r = 1; r <= Rows(); ++r)
        for (int32_t c = 1; c <= Columns(); ++c) {
            CView* pane = PaneAt(r, c);
            if (!pane) continue;
            const auto cu = static_cast<size_t>(c), ru = static_cast<size_t>(r);
            const Fixed left = UnitsToFixed(edges[0][cu - 1]), top = UnitsToFixed(edges[1][ru - 1]);
            const Fixed right = UnitsToFixed(edges[0][cu] - kSep);
            const Fixed bottom = UnitsToFixed(edges[1][ru] - kSep);
            if (layouter)
                layouter->Resize(pane, left, top, right, bottom, 0);
            else
                pane->Resize(left, top, right, bottom, 0);
        }
    inLayout = false;
}

// The bar view at index 0 goes to the widest column of the bottom row. On equal widths the
// leftmost wins, since a later column must be strictly wider.
void CSplitPanesContainer::PlaceBarViews() {
    if (!barViews[0]) return;
    const std::vector<float>& e = edges[0];
    int32_t widest = 1;
    for (int32_t c = 2; c <= Columns(); ++c) {
        const auto cu = static_cast<size_t>(c);
        const auto wu = static_cast<size_t>(widest);
        if (e[cu] - e[cu - 1] > e[wu] - e[wu - 1]) widest = c;
    }
    CView* holder = PaneAt(Rows(), widest);
    if (!holder || holder == barHolders[0]) return;
    // The old pane gives the view up before the new one receives it, so two panes do not hold it
    // at once.
    if (barHolders[0]) SplitPaneOf(barHolders[0])->SetPaneBarView(nullptr, 0);
    barHolders[0] = holder;
    SplitPaneOf(holder)->SetPaneBarView(barViews[0], 0);
}

// Numbers below 2 or beyond the last pane name no separator and start no drag; DragSeparatorTo
// then answers 0 as long as no other drag is running.
void CSplitPanesContainer::BeginSeparatorDrag(int32_t axis, int32_t k, float coordinate) {
    const std::vector<float>& e = edges[axis];
    if (k < 2 || k >= static_cast<int32_t>(e.size())) return;
    drag = {};
    drag.axis = axis;
    drag.k = k;
    drag.start = coordinate;
    drag.cursor = axis == 0 ? kCursorSplitColumns : kCursorSplitRows;
}

// Moves the separator to follow the pointer as far as the minimum allows and decides whether
// letting go here would join the panes. It returns the cursor for that state, or 0 without a drag.
uint32_t CSplitPanesContainer::DragSeparatorTo(float coordinate) {
    if (drag.axis < 0) return 0;
    const int32_t axis = drag.axis, k = drag.k;
    std::vector<float>& e = edges[axis];
    const auto ku = static_cast<size_t>(k);
    // Both distances run from edge to edge, so each includes the thickness of one strip.
    const float before = e[ku - 1] - e[ku - 2], after = e[ku] - e[ku - 1];
    const float d = coordinate - drag.start;
    if (d == 0) return drag.cursor;
    const float limit = MinimumPaneSize(axis);
    // The separator stops at the minimum, but the join waits until the pointer has pushed on to
    // two thirds of it. With a minimum of 60 the separator stops at 60 and the join begins below
    // 40.
    const float merge = limit - limit / 3;
    float c = d;
    if (d + before < limit) c = limit - before;
    if (after - d < limit) c = after - limit;
    const float s = Nearest(c);
    if (s != 0) {
        MoveSeparator(axis, k, e[ku - 1] + s);
        // The start moves with the separator and not with the pointer. With a distance before of
        // 100 and a minimum of 60, a pull of -50 moves the separator by -40 and leaves -10, so
        // pushing further still adds up towards the join.
        drag.start += s;
        RequestLayout();
    }
    // Tested with the pointer's full distance, not the limited one, which would never fall below
    // the join limit.
    drag.beforeVanishes = d + before < merge;
    drag.removal = drag.beforeVanishes || after - d < merge;
    drag.cursor =
        drag.removal ? kCursorJoinPanes : (axis == 0 ? kCursorSplitColumns : kCursorSplitRows);
    return drag.cursor;
}

void CSplitPanesContainer::EndSeparatorDrag(bool cancelled) {
    // The state is copied and cleared first, so no drag is active while panes are removed and laid
    // out.
    const TSeparatorDrag ended = drag;
    drag = {};
    if (ended.axis < 0 || cancelled || !ended.removal) return;
    // The pane that was squeezed goes and its neighbour across the separator stays.
    if (ended.beforeVanishes)
        RemoveSeparator(ended.axis, ended.k, ended.k - 1);
    else
        RemoveSeparator(ended.axis, ended.k - 1, ended.k);
    RequestLayout();
}

// Joins the panes on either side of separator k after a double click. Nothing happens when the
// active pane has no place in the grid.
void CSplitPanesContainer::JoinAtSeparator(int32_t axis, int32_t k) {
    const std::vector<float>& e = edges[axis];
    if (k < 2 || k >= static_cast<int32_t>(e.size())) return;
    const int32_t a = PaneIndex(activePane, axis);
    if (a <= 0) return;
    const auto ku = static_cast<size_t>(k);
    const float before = e[ku - 1] - e[ku - 2], after = e[ku] - e[ku - 1];
    int32_t stays = k - 1, goes = k;
    // The active pane stays if it borders the separator. Otherwise the larger of the two stays,
    // and on equal sizes the one before. With k = 3 and pane 1 active, pane 3 stays only if it is
    // larger than pane 2.
    if (a == k || (a != k - 1 && after > before)) std::swap(stays, goes);
    RemoveSeparator(axis, stays, goes);
    RequestLayout();
}

// Finds the pane under v and tells whether it can be split there. The outputs are written just
// when the answer is true, so after a refusal they keep their old values.
bool CSplitPanesContainer::SplitBoxPosition(int32_t axis, float v, int32_t* q, float* position) {
    const std::vector<float>& e = edges[axis];
    const float m = MinimumPaneSize(axis);
    // The first edge beyond v ends the pane that v lies in, so its index is also the pane's
    // number. A v before the first edge or at or past the last one is refused.
    const auto found = std::upper_bound(e.begin(), e.end(), v);
    if (found == e.end() || found == e.begin()) return false;
    const auto index = static_cast<int32_t>(found - e.begin());
    const float start = e[static_cast<size_t>(index - 1)], end = *found - kSep;
    const float from = index == 1 ? kFirstPaneSplitStart : m / 2;
    // With a minimum of 60, a thickness of 8 and a first pane from 0 to 300, v = 20 is accepted as
    // it is past 10, while v = 280 is refused because just 20 remain and more than 30 are needed.
    if (!(kSep + m <= end - start && v - start > from && m / 2 < end - v)) return false;
    if (q) *q = index;
    // An accepted v is pulled inwards: in that example 20 becomes 60 and 260 becomes 240. In a
    // pane shorter than twice the minimum the two limits cross, and the one counted from the end
    // wins.
    if (position) *position = Nearest(std::min(std::max(v, start + m), end - m));
    return true;
}

void CSplitPanesContainer::BeginSplitBoxDrag(int32_t axis) {
    box = {};
    box.axis = axis;
}

// Each move replaces the last result, so a split is made just when the final position allows one.
// The grid itself is not touched during the drag.
bool CSplitPanesContainer::MoveSplitBox(float v) {
    if (box.axis < 0) return false;
    box.possible = SplitBoxPosition(box.axis, v, &box.q, &box.position);
    if (box.possible) InvalidateView(nullptr);
    return box.possible;
}

void CSplitPanesContainer::EndSplitBoxDrag() {
    // Copied and cleared before the split, so no split-box drag is active while the panes change.
    const TSplitBoxDrag ended = box;
    box = {};
    if (ended.axis < 0 || !ended.possible) return;
    AddSeparator(ended.axis, ended.q, ended.position);
    RequestLayout();
}

// Splits pane p in its middle. A p that names no pane is ignored.
void CSplitPanesContainer::SplitBoxDoubleClick(int32_t axis, int32_t p) {
    const std::vector<float>& e = edges[axis];
    if (p < 1 || p >= static_cast<int32_t>(e.size())) return;
    const auto pu = static_cast<size_t>(p);
    // The middle between the edges, not between the pane's visible sides, gives equal halves:
    // edges 0 and 208 give 104, so with a strip from 96 to 104 both panes are 96 long.
    const float mid = Nearest((e[pu] + e[pu - 1]) / 2);
    if (mid < MinimumPaneSize(axis)) ThrowError(kStatusPaneTooSmall);
    AddSeparator(axis, p, mid);
    RequestLayout();
}

// Stores the inner edges as fractions of the last edge, the same total that LayoutPanes multiplies
// by, so the proportions hold at another container size.
TScrlPaneState CSplitPanesContainer::SaveState() const {
    TScrlPaneState state(Columns() - 1, Rows() - 1);
    for (int32_t axis = 0; axis < 2; ++axis) {
        const std::vector<float>& e = edges[axis];
        for (size_t n = 1; n + 1 < e.size(); ++n) {
            const auto fraction = static_cast<int32_t>(std::lround(e[n] / e.back() * 65536.0));
            // Dropping two bits fits the fraction into 16 signed bits, where a whole is 16384. An
            // edge at 104 of 208 gives 32768 and is stored as 8192.
            state.SetSeparator(axis, static_cast<int32_t>(n), static_cast<int16_t>(fraction >> 2));
        }
    }
    // A neutral zoom; FlattenExtra puts the one already stored in its place when it saves.
    state.SetZoom(kPaneZoomOne);
    return state;
}

// The splits are added to those already there, so the number of separators matches the state when
// the container still has a single pane.
void CSplitPanesContainer::RestoreState(const TScrlPaneState& state) {
    // The position does not matter yet: each split is made in the first pane at 0 to get the right
    // number of panes, and the edges are overwritten below. At 0 the new pane is also scrolled by
    // nothing.
    for (int32_t n = 0; n < state.Columns(); ++n)
        AddSeparator(0, 1, 0.0f);
    for (int32_t n = 0; n < state.Rows(); ++n)
        AddSeparator(1, 1, 0.0f);
    for (int32_t axis = 0; axis < 2; ++axis) {
        std::vector<float>& e = edges[axis];
        for (size_t n = 1; n + 1 < e.size(); ++n)
            e[n] = static_cast<float>(state.SeparatorFraction(axis, static_cast<int32_t>(n)));
    }
    // Must be set before the layout, which would otherwise take the fractions for units.
    fractions = true;
    RequestLayout();
}

// Handles a press on a split box from start to end. A double click splits the box's own pane in
// the middle; a drag splits the pane under the pointer, which may be another one.
void CSplitPanesContainer::TrackSplitBox(CView* splitBox, int32_t axis, int32_t buttons,
                                         const TPoint* point, uint32_t, uint32_t modifiers,
                                         int32_t clickCount) {
    if (!splitBox || (axis != 0 && axis != 1)) return;
    // The pane that holds the box.
    CView* pane = splitBox;
    // Climbs to the direct subview of this container that the box sits in. A box from elsewhere
    // ends at null and is ignored.
    while (pane && pane->SuperView() != this)
        pane = pane->SuperView();
    if (!pane) return;
    const int32_t p = PaneIndex(pane, axis);
    if (p <= 0) return;
    if (clickCount == 2) {
        SplitBoxDoubleClick(axis, p);
        return;
    }
    TPoint start = point ? *point : TPoint();
    // The point arrives in the box's coordinates, while the tracker and the edges work in the
    // container's.
    splitBox->LocalToGlobal(&start, this, 1);
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, static_cast<uint8_t>(buttons ? buttons : kTrackLeftButton), start,
                          static_cast<uint8_t>(modifiers), 0, nullptr));
    TSplitFeedbackOverlay overlay(this, axis);
    BeginSplitBoxDrag(axis);
    try {
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            if (changes & kTrackMoved) {
                const TPoint& at = tracker->CurrentPoint();
                if (MoveSplitBox(ToUnits(axis == 0 ? at.x : at.y)))
                    overlay.Show(box.position);
                else
                    overlay.Hide();
            }
            // Released or cancelled alike: the split is made where the last move allowed it.
            if (changes & (kTrackCancelled | kTrackReleased | kTrackReleasedForever)) break;
        }
    } catch (...) {
        // An exception drops the drag without a split, and the overlay removes itself as it goes
        // out of scope.
        box = {};
        throw;
    }
    // The line disappears before the split changes the panes beneath it.
    overlay.Hide();
    EndSplitBoxDrag();
}

// Plays two parts: outside a query it places the panes when both sizes are fixed, and in a query
// it answers with the size the grid would like. Without panes a query leaves the request
// unchanged.
void CSplitPanesContainer::DesiredSizeSelf(TLayoutPB* pb) {
    if (!pb->query) {
        // A pass with the container's new size: the panes follow it.
        if (pb->kindX == kLayoutPBFixed && pb->kindY == kLayoutPBFixed)
            LayoutPanes(&pb->desired, pb->layouter);
        return;
    }
    const int32_t count = SubViewCount();
    CView* last = Index2SubView(count);
    if (!last) return;
    // Asks one pane through the layouter of the current pass if there is one, and directly
    // otherwise.
    auto ask = [pb](CView* pane, uint8_t kindX, Fixed x, uint8_t kindY, Fixed y, bool minimum) {
        TLayoutPB sub;
        sub.query = 1;
        sub.kindX = kindX;
        sub.kindY = kindY;
        sub.desired = TPoint(x, y);
        sub.minimumOnly = minimum ? 1 : 0;
        if (pb->layouter)
            pb->layouter->DesiredSize(pane, &sub);
        else
            pane->DesiredSize(&sub);
        return sub.desired;
    };
    // The last pane's minimum answers for the whole grid, in line with MinimumPaneSize, which asks
    // the same pane.
    if (pb->minimumOnly) {
        pb->desired = ask(last, pb->kindX, pb->desired.x, pb->kindY, pb->desired.y, true);
        return;
    }
    const Fixed sep = UnitsToFixed(kSep);
    // Starting from the request keeps a fixed axis at its given value.
    TPoint answer = pb->desired;
    bool heightAsked = false;
    // A preferred width that is not zero is a proposal, which the last pane judges alone. Its
    // height is taken from the same answer if a height was proposed too, which saves a second
    // question.
    if (pb->kindX == kLayoutPBPreferred && pb->desired.x != 0) {
        const TPoint got =
            ask(last, kLayoutPBPreferred, pb->desired.x, kLayoutPBPreferred, pb->desired.y, false);
        answer.x = got.x;
        if (pb->kindY == kLayoutPBPreferred && pb->desired.y != 0) {
            answer.y = got.y;
            heightAsked = true;
        }
    } else if (pb->kindX != kLayoutPBFixed) {
        // With no width proposed, the panes of the first row are added up with the strips between
        // them: 100 and 150 with a thickness of 8 give 258.
        Fixed sum = (Columns() - 1) * sep;
        for (int32_t c = 1; c <= Columns(); ++c)
            if (CView* pane = PaneAt(1, c))
                sum += ask(pane, kLayoutPBPreferred, 0, kLayoutPBPreferred, 0, false).x;
        answer.x = sum;
    }
    if (heightAsked || pb->kindY == kLayoutPBFixed) {
        // Kept, or answered with the width.
    } else if (pb->kindY == kLayoutPBPreferred && pb->desired.y != 0) {
        answer.y =
            ask(last, kLayoutPBPreferred, pb->desired.x, kLayoutPBPreferred, pb->desired.y, false)
                .y;
    } else {
        // The heights are added up in the same way over the first column.
        Fixed sum = (Rows() - 1) * sep;
        for (int32_t r = 1; r <= Rows(); ++r)
            if (CView* pane = PaneAt(r, 1))
                sum += ask(pane, kLayoutPBPreferred, 0, kLayoutPBPreferred, 0, false).y;
        answer.y = sum;
    }
    pb->desired = answer;
}

// Saves the separators into the view's stored state or brings them back from it, depending on the
// code. Without a place to store them the base class's work is all that happens.
void CSplitPanesContainer::FlattenExtra(int16_t code, void* data) {
    CContainer::FlattenExtra(code, data);
    auto* pb = static_cast<TPersStatePB*>(data);
    if (!pb || !pb->access) return;
    Sorvex::ITaggedAccess* access = pb->access;
    // The record stored under the key, when it makes one; a corrupt one counts as none.
    auto stored = [access](TScrlPaneState* out) {
        int32_t size = 0;
        const auto* bytes = static_cast<const uint8_t*>(
            access->FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
        if (!bytes || size <= 0) return false;
        try {
            *out = TScrlPaneState::FromStored(bytes, static_cast<size_t>(size));
        } catch (CException* e) {
            // The exception is caught by pointer, so it has to be released here.
            e->Release();
            return false;
        }
        return true;
    };
    if (code == kFlattenSavePersState) {
        TScrlPaneState before;
        // Saving must not lose a zoom that is already in the record, so it is read before the
        // record is replaced. Without a usable record the neutral zoom is written.
        const int32_t zoom = stored(&before) ? before.GetZoom(1, 1) : kPaneZoomOne;
        TScrlPaneState state = SaveState();
        state.SetZoom(zoom);
        access->SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, state.Bytes().data(),
                             state.DataSize());
    } else if (code == kFlattenRestorePersState) {
        TScrlPaneState state;
        // With no usable record the panes stay as they are.
        if (stored(&state)) RestoreState(state);
    }
}
