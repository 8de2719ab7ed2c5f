/*
 * Builds and runs one scrollable pane: the content area, a scroll bar per axis, and the split
 * boxes and bar views that share the bars' lines. Index 0 is the horizontal axis and 1 the
 * vertical one throughout. A synchronizer per axis holds the scrolling, and panes made by a split
 * share one of them, so they scroll together along that axis. Splitting moves bars from pane to
 * pane and AbsorbPane brings them back; both reset the cached minimum lengths that the layout code
 * learns again. Synchronizers and factory are counted by the pane, while its views are plain
 * pointers to subviews.
 */
#include "ui/panes/mivo_scroll_container.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "ui/component_views/window_content.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/panes/pane_separator.h"
#include "ui/views/layout/layout_service_holder.h"
#include "ui/scrolling/scroll_pane_state.h"
#include "ui/scrolling/scroll_synchronizer.h"
#include "ui/scrolling/scroll_targeteer.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/scrolling/scroller_view.h"
#include "ui/views/view_hit_test.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"
#include "host/window/screens.h"
#include "host/window/window_types.h"

#include <algorithm>
#include <new>

TClass CMivoScrollContainer::sClass(kCMivoScrollContainerClassTag, kCContainerClassTag, 0, nullptr);

namespace {

constexpr uint16_t kScrollContainerViewFlags = 0x118;
constexpr uint16_t kPaneBarImplFlags = 1;
constexpr uint16_t kPaneBarViewFlags = 0x18;
// How far a drag's bounds may reach beyond the pane before its edge zones count.
constexpr Fixed kDragSlack = 4 * 65536;

// The step of one axis: `at` the mouse, `start` and `end` the visible content's edges, `length`
// the pane's.
int8_t ZoneStep(Fixed at, Fixed start, Fixed end, Fixed length) {
    // Inside the leading zone the step is negative and grows towards the edge. If the zone were 16
    // units and the most 4 steps, the mouse at 16 gives -1, at 8 gives -(4 * 8 / 16 + 1) = -3, and
    // at 0 or beyond the cap gives -4. The 64-bit type keeps the product of steps and a 16.16
    // length from overflowing.
    const int64_t zone = IntToFixed(kAutoScrollZoneUnits);
    const int64_t lead = std::max<int64_t>(start, zone);
    if (at <= lead) {
        const int64_t steps = kAutoScrollMostSteps * (lead - at) / lead + 1;
        return static_cast<int8_t>(-std::min<int64_t>(steps, kAutoScrollMostSteps));
    }
    // The trailing zone mirrors the leading one and is as wide as the margin behind the content,
    // if that is more than the standard zone. The leading zone was tested first, so it wins where
    // the two overlap in a small pane.
    const int64_t trail = std::max<int64_t>(int64_t{length} - end, zone);
    const int64_t e = int64_t{at} - (length - trail);
    if (e < 0) return 0;
    return static_cast<int8_t>(
        std::min<int64_t>(kAutoScrollMostSteps * e / trail + 1, kAutoScrollMostSteps));
}

} // namespace

// Makes the first pane of a window. Each axis for which the factory gives a synchronizer gets a
// bar; an axis without one stays null and does not scroll.
CMivoScrollContainer::CMivoScrollContainer(const CObject* owner, IVLUnknown* contentProvider,
                                           uint16_t options_)
    : CContainer(owner, nullptr, nullptr, kScrollContainerViewFlags), options(options_) {
    SetTag(kCMivoScrollContainerClassTag);
    SetStateA(kStateDoesLayout, true); // measured and laid out through its own layout part
    try {
        if (!contentProvider) ThrowError(kStatusMissing);
        TempRef<IVLWindowContentViewFactory> made(contentProvider, IID_IVLWindowContentViewFactory);
        // The field takes over the reference from the TempRef, and ReleaseParts gives it back.
        factory = made.Forget();
        for (int32_t axis = 0; axis < 2; ++axis)
            synchronizers[axis] = static_cast<IVLScrollSynchronizer*>(
                factory->AcquireScrollSynchronizer(this, axis, IID_IVLScrollSynchronizer));
        TempRef<CMivoScrollablesContainer> pane(
            new CMivoScrollablesContainer(this, contentProvider));
        AddSubView(pane.Get(), nullptr, 0);
        // The field adds no reference of its own, which is why ReleaseParts leaves it alone.
        scrollables = pane.Get();
        for (int32_t axis = 0; axis < 2; ++axis)
            if (synchronizers[axis]) MakeBar(axis, true);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the counted parts
        // are released here.
        ReleaseParts();
        throw;
    }
}

// Needs a synchronizer on the axis; both constructors test for it before they call. The bar has to
// exist first, since the synchronizer is then attached to it.
void CMivoScrollContainer::MakeBar(int32_t axis, bool withSplitBox) {
    TempRef<CScrollbar> bar;
    try {
        bar.Attach(new CScrollbar(this, this, nullptr, kPaneScrollbarTag, nullptr, axis,
                                  kPaneBarImplFlags, kPaneBarViewFlags));
    } catch (CException* e) {
        // Without a native bar (no desktop, as in the headless tests) the pane keeps a bar of
        // its own that still holds the range and the position.
        auto* error = dynamic_cast<CErrorException*>(e);
        // Only the missing-part error leads to the substitute bar. Any other exception goes on
        // unreleased to the next handler, while the one swallowed here has to be released.
        if (!error || error->ErrorCode() != kStatusMissing) throw;
        e->Release();
        bar.Attach(new CScrollbar(this, axis));
        bar->SetTag(kPaneScrollbarTag);
        bar->SetViewFlags(kPaneBarViewFlags, true);
        // The short constructor gets only an owner and an axis, so tag, view flags and place among
        // the subviews are set by hand.
        AddSubView(bar.Get(), nullptr, 0);
    }
    bars[axis] = bar.Get();
    TempRef<IVLUnknown> unknown(bar->AcquireInterface(IID_IVLUnknown));
    synchronizers[axis]->AttachScrollbar(unknown.Get());
    if (withSplitBox && (options & (axis ? kPaneSplitBoxV : kPaneSplitBoxH))) {
        TempRef<CPaneSeperator> box(new CPaneSeperator(this, this, axis));
        splitBoxes[axis] = box.Get();
    }
    if (CView* view = factory->CreateBarView(this, axis)) {
        TempRef<CView> held;
        held.Attach(view);
        // The factory may already have put the view into this pane, in which case it must not be
        // added a second time.
        if (view->SuperView() != this) AddSubView(view, nullptr, 0);
        barViews[axis] = view;
        synchronizers[axis]->AttachBarView(view);
    }
}

// Makes the second pane of a split. With direction 0, shared is 1 and own is 0: the new pane uses
// the source's vertical synchronizer, takes over its vertical bar, and gets a horizontal
// synchronizer and bar of its own.
CMivoScrollContainer::CMivoScrollContainer(CMivoScrollContainer* source, int32_t direction,
                                           CMivoScrollContainer* neighbour)
    : CContainer(source, nullptr, nullptr, kScrollContainerViewFlags) {
    SetTag(kCMivoScrollContainerClassTag);
    SetStateA(kStateDoesLayout, true); // measured and laid out through its own layout part
    // Thrown outside the try block because no counted part is held yet.
    if (!source) ThrowError(kStatusMissing);
    factory = source->factory;
    factory->AddRef();
    options = source->options;
    try {
        // The split's axis is shared with the source; the other one is the neighbour's, or a
        // new one at the source's position.
        const int32_t shared = direction == 0 ? 1 : 0;
        const int32_t own = 1 - shared;
        synchronizers[shared] = source->synchronizers[shared];
        // Each pane that shares a synchronizer holds its own reference, since each gives one back
        // in ReleaseParts.
        if (synchronizers[shared]) synchronizers[shared]->AddRef();
        if (neighbour) {
            // A neighbour already scrolls along this axis, so the new pane joins its synchronizer
            // instead of starting one that would drift from it.
            synchronizers[own] = neighbour->synchronizers[own];
            if (synchronizers[own]) synchronizers[own]->AddRef();
        } else {
            synchronizers[own] = static_cast<IVLScrollSynchronizer*>(
                factory->AcquireScrollSynchronizer(this, own, IID_IVLScrollSynchronizer));
            // Without this the new pane would not start at the place the source shows.
            if (synchronizers[own] && source->synchronizers[own])
                synchronizers[own]->CopyPosition(source->synchronizers[own]);
        }
        TempRef<CMivoScrollablesContainer> pane(new CMivoScrollablesContainer(
            this, source->scrollables, direction, neighbour ? neighbour->scrollables : nullptr));
        AddSubView(pane.Get(), nullptr, 0);
        scrollables = pane.Get();
        // The bar along the split moves to the new pane with its split box and bar view; the
        // new pane gets a bar of its own across it, without a split box.
        if (source->bars[shared]) {
            bars[shared] = TakeView(source, source->bars[shared]);
            if (source->splitBoxes[shared])
                splitBoxes[shared] = TakeView(source, source->splitBoxes[shared]);
            if (source->barViews[shared])
                barViews[shared] = TakeView(source, source->barViews[shared]);
        }
        // The source keeps its own bar on this axis. The new pane gets one only where the source
        // has one, so an axis without a bar stays that way after a split.
        if (source->bars[own] && synchronizers[own]) MakeBar(own, false);
    } catch (...) {
        ReleaseParts();
        throw;
    }
    // The room for the grow box goes to the new pane, which copied the options above while the bit
    // was still set. The source's minimum lengths counted the views that just left, so they are
    // marked unknown and measured again by PaneCalcDesires.
    source->options = static_cast<uint16_t>(source->options & ~kPaneGrowBoxRoom);
    source->minimumRowWidth = source->minimumColumnHeight = -1.0f;
}

// Moves a subview from another pane into this one and clears the other pane's field, so that only
// one pane points to it. An empty field gives null and moves nothing.
template <class V>
V* CMivoScrollContainer::TakeView(CMivoScrollContainer* from, V*& field) {
    V* view = field;
    field = nullptr;
    if (!view) return nullptr;
    TempRef<V> hold(view);
    view->AddRef(); // the move must not end the view
    if (view->SuperView() == from) from->RemoveSubView(view, 0);
    AddSubView(view, nullptr, 0);
    return view;
}

// Each interface is a base or member with an address of its own, hence the separate casts. The
// layout interface is served by a member, but the reference is taken on the pane, which has to
// outlive its use.
IVLUnknown* CMivoScrollContainer::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_IComplexLayoutable) {
        AddRef();
        return &layoutPart;
    }
    if (iid == Sorvex::IID_ISplitPane) {
        AddRef();
        return static_cast<Sorvex::ISplitPane*>(this);
    }
    if (iid == IID_ISorvexScrollableView) {
        AddRef();
        return static_cast<ISorvexScrollableView*>(this);
    }
    if (iid == Sorvex::IID_ISetFocusView) {
        AddRef();
        return static_cast<Sorvex::ISetFocusView*>(this);
    }
    if (iid == IID_ISorvexScrollZoomController) {
        AddRef();
        return static_cast<ISorvexScrollZoomController*>(this);
    }
    return CContainer::DoAcquireInterface(iid, ownCount);
}

// The view passed in does not matter: focus anywhere in this pane makes the whole pane the active
// one. Without a super view, or with one that holds no split panes, nothing happens.
void CMivoScrollContainer::SetFocusView(CView*) {
    CView* super = SuperView();
    if (!super) return;
    TempRef<Sorvex::ISplitPanesContainer> panes(static_cast<Sorvex::ISplitPanesContainer*>(
        super->AcquireInterface(Sorvex::IID_ISplitPanesContainer)));
    if (panes) panes->SetActivePane(this);
}

IVLUnknown* CMivoScrollContainer::AcquireControllerInterface(const TGUID& iid) {
    return AcquireInterface(iid);
}

// Null when there is no content view yet, as well as when the content does not know the interface.
IVLUnknown* CMivoScrollContainer::AcquireContentInterface(const TGUID& iid) {
    CView* content = scrollables ? scrollables->ContentView() : nullptr;
    return content ? content->AcquireInterface(iid) : nullptr;
}

// A null neighbour is allowed and means a fresh synchronizer across the split. A neighbour of
// another class is refused with null, since its synchronizers could not be shared.
CView* CMivoScrollContainer::SplitPane(int32_t direction, int32_t, CView* neighbour) {
    auto* next = dynamic_cast<CMivoScrollContainer*>(neighbour);
    if (neighbour && !next) return nullptr;
    return new CMivoScrollContainer(this, direction, next);
}

// Undoes a split: this pane takes over what the other pane, which is about to go, holds at their
// common outer edge. With direction 0, cross is 1, so the vertical bar comes back together with
// its bar view and split box. Another kind of view, or the pane itself, is ignored.
void CMivoScrollContainer::AbsorbPane(int32_t direction, CView* otherView) {
    auto* other = dynamic_cast<CMivoScrollContainer*>(otherView);
    if (!other || other == this) return;
    if (scrollables && other->scrollables) scrollables->AbsorbRulers(direction, other->scrollables);
    const int32_t cross = direction == 0 ? 1 : 0;
    // A bar this pane already has is kept; the bar view and split box are considered only when the
    // bar itself moves.
    if (other->bars[cross] && !bars[cross]) {
        bars[cross] = TakeView(other, other->bars[cross]);
        if (other->barViews[cross] && !barViews[cross])
            barViews[cross] = TakeView(other, other->barViews[cross]);
        if (other->splitBoxes[cross] && !splitBoxes[cross])
            splitBoxes[cross] = TakeView(other, other->splitBoxes[cross]);
    }
    const int32_t along = direction == 0 ? 0 : 1;
    // Along the merge the other pane's split box replaces this one's. The field is cleared before
    // the old box is removed, so it does not point to a view that has gone.
    if (other->splitBoxes[along]) {
        if (splitBoxes[along]) {
            CView* old = splitBoxes[along];
            splitBoxes[along] = nullptr;
            RemoveSubView(old, 0);
        }
        splitBoxes[along] = TakeView(other, other->splitBoxes[along]);
    }
    // The bit returns if either pane had it. The minimum lengths are forgotten because the set of
    // views on the bar lines has changed.
    options = static_cast<uint16_t>(options | (other->options & kPaneGrowBoxRoom));
    minimumRowWidth = minimumColumnHeight = -1.0f;
}

// Replaces the view at the start of a bar line; null just takes the old one away. Any axis other
// than 0 counts as the vertical one.
void CMivoScrollContainer::SetPaneBarView(CView* view, int32_t axis) {
    const int32_t a = axis ? 1 : 0;
    if (CView* old = paneBarViews[a]) {
        paneBarViews[a] = nullptr;
        RemoveSubView(old, 0);
    }
    paneBarViews[a] = view;
    if (view) AddSubView(view, nullptr, 0);
}

// Pointers are cleared as they are released, so a second call does nothing. Bars, split boxes and
// the content area are subviews and are not released here.
void CMivoScrollContainer::ReleaseParts() {
    for (IVLScrollSynchronizer*& s : synchronizers)
        if (s) s->Release(), s = nullptr;
    if (factory) factory->Release();
    factory = nullptr;
}

CMivoScrollContainer::~CMivoScrollContainer() {
    // The program's scroll targeteers let go of this pane's axes.
    for (int32_t axis = 0; axis < 2; ++axis) {
        // A synchronizer can be shared with a pane that stays, so only the pane that holds the bar
        // clears the target. This has to come before ReleaseParts, as the events interface is
        // asked of the synchronizer.
        if (!bars[axis] || !synchronizers[axis]) continue;
        TempRef<ISorvexScrollEvents> events(static_cast<ISorvexScrollEvents*>(
            synchronizers[axis]->AcquireInterface(IID_ISorvexScrollEvents)));
        if (!events.Get()) continue;
        CScrollTargeteer& targeteer =
            axis ? VerticalScrollTargeteer() : HorizontalScrollTargeteer();
        targeteer.ClearTargetIf(events.Get());
    }
    ReleaseParts();
}

IVLUnknown* CMivoScrollContainer::AcquireSynchronizerInterface(int32_t axis, const TGUID& iid) {
    // The axis indexes an array of two, so any other value is turned away with null.
    if (axis != 0 && axis != 1) return nullptr;
    return synchronizers[axis] ? synchronizers[axis]->AcquireInterface(iid) : nullptr;
}

IVLUnknown* CMivoScrollContainer::AcquireAxisInterface(int32_t axis, const TGUID& iid) {
    return AcquireSynchronizerInterface(axis, iid);
}

uint32_t CMivoScrollContainer::ScrollAxes() {
    return (synchronizers[0] ? kScrollAxisBitH : 0u) | (synchronizers[1] ? kScrollAxisBitV : 0u);
}

// Either output may be null when the caller wants one axis only. An axis without a synchronizer
// gets step 0.
bool CMivoScrollContainer::AutoScrollSteps(const TPoint* where, int8_t* dx, int8_t* dy) {
    TRect r;
    CView* content = nullptr;
    if (scrollables) content = scrollables->ContentView();
    if (content) {
        content->DispatchSizeInfo(kSizeOuterFrame, &r);
        TPoint corners[2] = {TPoint(r.left, r.top), TPoint(r.right, r.bottom)};
        // The corners go from the content's coordinates to the pane's, so they can be compared
        // with the mouse and with the pane's own size.
        content->LocalToGlobal(corners, this, 2);
        r = TRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    const TPoint at = where ? *where : TPoint();
    if (dx) {
        *dx = 0;
        if (synchronizers[0]) *dx = ZoneStep(at.x, r.left, r.right, Size().x);
    }
    if (dy) {
        *dy = 0;
        if (synchronizers[1]) *dy = ZoneStep(at.y, r.top, r.bottom, Size().y);
    }
    return true;
}

// Gives the part of the pane in which a drag scrolls nothing: the visible content less the edge
// zones that count.
bool CMivoScrollContainer::AutoScrollFreeRect(const TRect* drag, TRect* out) {
    if (!out) return true;
    TRect r;
    if (CView* content = scrollables ? scrollables->ContentView() : nullptr) {
        content->DispatchSizeInfo(kSizeOuterFrame, &r);
        TPoint corners[2] = {TPoint(r.left, r.top), TPoint(r.right, r.bottom)};
        content->LocalToGlobal(corners, this, 2);
        r = TRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    const Fixed zone = IntToFixed(kAutoScrollZoneUnits);
    const Fixed w = Size().x, h = Size().y;
    if (synchronizers[0]) {
        // An edge zone counts only if the drag's bounds reach more than 4 units past that edge.
        // Bounds starting at -3 leave the content's edge as it is, while -5 moves it in to at
        // least the zone's width. Without bounds both zones count.
        if (!drag || drag->left < -kDragSlack) r.left = std::max(r.left, zone);
        if (!drag || w + kDragSlack < drag->right) r.right = std::min(r.right, w - zone);
    } else {
        // An axis that cannot scroll has no edge zones, so the free part spans the pane's whole
        // width.
        r.left = 0;
        r.right = w;
    }
    if (synchronizers[1]) {
        if (!drag || drag->top < -kDragSlack) r.top = std::max(r.top, zone);
        if (!drag || h + kDragSlack < drag->bottom) r.bottom = std::min(r.bottom, h - zone);
    } else {
        r.top = 0;
        r.bottom = h;
    }
    *out = r;
    return true;
}

void CMivoScrollContainer::SetPaneActive(bool on) {
    if (on == active) return;
    // Set before the state change is announced, because HiliteLimit reads it.
    active = on;
    HandleStateChange(0);
}

namespace {

using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

// The breadth of a bar of an axis (the height of the row, the width of the column), for a bar
// whose item answers none.
float SystemBarBreadth(int32_t axis) {
    // The floor of 1 keeps a bar from losing its breadth when the system answers 0.
    return static_cast<float>(std::max(GetSystemMetrics(axis ? kSMCxVScroll : kSMCyHScroll), 1));
}

// The least size of a pane's scroll bar: what its item answers, with the system's breadth
// across where it answers none; (0, 0) without the bar.
TLayoutPoint BarSize(Sorvex::ILayoutSession* session, CView* bar, int32_t axis) {
    // The bar's length is at least twice its breadth. A vertical bar whose item answers (0, 0)
    // under a system breadth of 17 becomes 17 by 34.
    if (!bar) return {0, 0};
    TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, bar));
    TLayoutPoint size = PaneItemSize(item.Get(), true);
    if (axis) {
        if (size.x <= 0) size.x = SystemBarBreadth(1);
        size.y = std::max(size.y, 2 * size.x);
    } else {
        if (size.y <= 0) size.y = SystemBarBreadth(0);
        size.x = std::max(size.x, 2 * size.y);
    }
    return size;
}

// The length along a bar line (axis 0: the row, across; 1: the column, down) of one of its
// views, asked at the bar's breadth; a view that answers nothing is a square of the breadth.
float LineLength(TLayoutPoint answered, int32_t axis, float breadth) {
    const float length = axis ? answered.y : answered.x;
    return length > 0 ? length : breadth;
}

} // namespace

// The bars' breadths are taken off the size offered to the content and added again to its answer.
// With both breadths 17, content of 300 by 200 and smaller line minimums, the pane answers 317 by
// 217. The same sum serves for the minimal and the maximal size.
void CMivoScrollContainer::PaneCalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                                           uint32_t flags, Sorvex::IAxisConstraints*, bool minimum,
                                           Sorvex::ILayoutSession* session,
                                           Sorvex::ILayoutResults* results) {
    const TLayoutPoint hbar = BarSize(session, bars[0], 0), vbar = BarSize(session, bars[1], 1);
    // The least the row and the column need, learnt once per split state.
    auto least = [&](int32_t axis, float start) {
        // The sum starts at the bar's own least length. The pane-bar view is left out, because
        // PaneLayout hides it when room is short.
        float sum = start;
        for (CView* v : {static_cast<CView*>(splitBoxes[axis]), barViews[axis]}) {
            if (!v) continue;
            TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, v));
            const TLayoutPoint size = PaneItemSize(item.Get(), true);
            sum += axis ? size.y : size.x;
        }
        return sum;
    };
    // A negative value means not yet learnt; splitting and absorbing set -1, so the next measuring
    // asks the views again.
    if (minimumRowWidth < 0) minimumRowWidth = least(0, hbar.x);
    if (minimumColumnHeight < 0) minimumColumnHeight = least(1, vbar.y);
    TLayoutPoint inner{0, 0};
    if (scrollables) {
        TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, scrollables));
        inner =
            PaneItemSize(item.Get(), kindH, sizeH - vbar.x, kindV, sizeV - hbar.y, flags, minimum);
    }
    // The content may be narrower than the row of bar, split box and bar view, so the larger of
    // the two decides in each direction.
    const TLayoutPoint answer{vbar.x + std::max(inner.x, minimumRowWidth),
                              hbar.y + std::max(inner.y, minimumColumnHeight)};
    if (minimum)
        results->SetMinimalSize(answer);
    else
        results->SetMaximalSize(answer);
}

// The content fills the pane up to the bars. In a pane of 300 by 200 with bars 17 broad it gets
// 283 by 183, the vertical line runs down x 283 to 300, and the 17 by 17 corner stays free. A
// missing bar has size 0 and leaves its strip to the content.
void CMivoScrollContainer::PaneLayout(const TLayoutPoint& size, uint32_t, Sorvex::IAxisConstraints*,
                                      Sorvex::ILayoutSession* session) {
    const TLayoutPoint hbar = BarSize(session, bars[0], 0), vbar = BarSize(session, bars[1], 1);
    const float right = size.x - vbar.x, bottom = size.y - hbar.y;
    // Right and bottom are held at or beyond left and top, so a pane smaller than its bars gets
    // empty frames instead of inverted ones.
    auto place = [&](CView* view, float l, float t, float r, float b) {
        TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, view));
        item->SetNewFrame(TLayoutFrame{l, t, std::max(r, l), std::max(b, t)});
    };
    if (scrollables) place(scrollables, 0, 0, right, bottom);
    // One bar line: from its start the pane-bar view (shown only when everything fits) and the
    // split box, each at its preferred length, then the bar in what is left and the bar view
    // at its end.
    for (int32_t axis = 0; axis < 2; ++axis) {
        if (!bars[axis]) continue;
        const float breadth = axis ? vbar.x : hbar.y;
        CView* line[3] = {paneBarViews[axis], splitBoxes[axis], barViews[axis]};
        float lengths[3] = {0, 0, 0};
        // Starts at the bar's least length, so the pane-bar view shows only if the bar keeps that
        // much. With a bar of 34, a split box of 8 and a pane-bar view of 100, the line needs 142:
        // it fits in 283 but not in 120.
        float needed = axis ? vbar.y : hbar.x;
        for (int32_t i = 0; i < 3; ++i) {
            if (!line[i]) continue;
            TempRef<Sorvex::ILayoutInfo> item(AcquirePaneItem(session, line[i]));
            const TLayoutPoint answered =
                axis ? PaneItemSize(item.Get(), Sorvex::kLayoutExactly, breadth,
                                    Sorvex::kLayoutFree, 0, 0, false)
                     : PaneItemSize(item.Get(), Sorvex::kLayoutFree, 0, Sorvex::kLayoutExactly,
                                    breadth, 0, false);
            lengths[i] = LineLength(answered, axis, breadth);
            needed += lengths[i];
        }
        const float end = axis ? bottom : right;
        // The running position on the line; each view laid out moves it on, so the order of the
        // lay calls is the order on screen.
        float at = 0;
        auto lay = [&](CView* v, float length) {
            if (axis)
                place(v, right, at, right + breadth, at + length);
            else
                place(v, at, bottom, at + length, bottom + breadth);
            at += length;
        };
        if (CView* pb = line[0]) {
            // When it does not fit, the view is hidden and takes no length, and its room falls to
            // the bar.
            const bool fits = needed <= end;
            pb->DispatchSetVisible(fits);
            if (fits) lay(pb, lengths[0]);
        }
        // The bar then takes what is left, less the bar view's length. On a line of 283 with a
        // split box of 8 and a bar view of 20, it gets 255.
        if (line[1]) lay(line[1], lengths[1]);
        // The bar view stands at the bar's far end (a layout's page buttons below the bar).
        lay(bars[axis], std::max(end - at - lengths[2], 0.0f));
        if (line[2]) lay(line[2], lengths[2]);
    }
}

TPoint CMivoScrollContainer::MeasureDesires(const TPoint& available, bool minimum) {
    const TLayoutPoint size = GetLayoutService()->CalcSize(
        &layoutPart, Sorvex::kLayoutFree, LayoutFixedToFloat(available.x), Sorvex::kLayoutFree,
        LayoutFixedToFloat(available.y), 0, nullptr, !minimum);
    return TPoint(LayoutFloatToFixed(size.x), LayoutFloatToFixed(size.y));
}

// The size is set before the new layout runs, which works from the pane's own size. An unchanged
// size is not set again, but the layout still runs.
void CMivoScrollContainer::LayoutViews(const TPoint& size) {
    if (!(Size() == size)) SetSizeDirect(size);
    GetLayoutService()->Relayout(&layoutPart);
}

// The base class has to run first, since it decides whether there was a hit. On a hit both axes
// are handed on, with null for one that does not scroll, so the test knows which synchronizers
// belong to the pane under the mouse.
bool CMivoScrollContainer::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool answer = CContainer::DoHitTest(test, hit, goOn);
    if (test && test->scrollables && hit && *hit)
        for (int32_t axis = 0; axis < 2; ++axis) {
            TempRef<IVLUnknown> unknown(AcquireSynchronizerInterface(axis, IID_IVLUnknown));
            test->scrollables->SetAxis(axis, unknown.Get());
        }
    return answer;
}

// An inactive pane lowers the limit of the view above it but does not raise it. Without a super
// view the limit is 0.
int32_t CMivoScrollContainer::HiliteLimit() {
    const int32_t limit = SuperView() ? SuperView()->DispatchHiliteLimit() : 0;
    return active ? limit : std::min(limit, kInactivePaneHiliteLimit);
}

// Saves and restores this pane's scroll positions within a state shared by all panes of the
// window. Saving updates a state that is already stored; where there is none, or it cannot be
// read, nothing is written.
void CMivoScrollContainer::FlattenExtra(int16_t phase, void* data) {
    auto* pb = static_cast<TPersStatePB*>(data);
    if ((phase == kFlattenSavePersState || phase == kFlattenRestorePersState) && pb && pb->access &&
        (bars[0] || bars[1])) {
        int32_t size = 0;
        const auto* bytes = static_cast<const uint8_t*>(
            pb->access->FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
        TScrlPaneState state;
        bool have = false;
        if (bytes && size > 0) {
            try {
                state = TScrlPaneState::FromStored(bytes, static_cast<size_t>(size));
                have = true;
            } catch (CException* e) {
                e->Release(); // a damaged pane state counts as none
            }
        }
        // The pane's place among its siblings, counted from 1 and row by row, gives its column and
        // row. With c = 3, the fifth pane is in column 4 % 3 + 1 = 2 and row 4 / 3 + 1 = 2. A pane
        // outside a container counts as the first.
        auto* box = dynamic_cast<CContainer*>(SuperView());
        const int32_t i = box ? std::max(box->SubView2Index(this), 1) : 1;
        const int32_t c = state.Columns() + 1;
        const int32_t column = (i - 1) % c + 1, row = (i - 1) / c + 1;
        if (have && phase == kFlattenSavePersState) {
            for (int32_t axis = 0; axis < 2; ++axis) {
                // After a split the bar of a shared axis is in one pane only, so that pane alone
                // stores the position.
                if (!bars[axis]) continue;
                TempRef<ISorvexScrollbar> bar(static_cast<ISorvexScrollbar*>(
                    bars[axis]->AcquireInterface(IID_ISorvexScrollbar)));
                if (!bar.Get()) continue;
                int32_t position = 0;
                if (bars[axis]->Implementation())
                    bar->GetState(nullptr, nullptr, &position);
                else if (auto* own = dynamic_cast<XMivoScrollSynchronizer*>(synchronizers[axis]))
                    position = own->Position(); // a bar without its native part shows nothing

                // Panes in one row share their vertical scrolling and panes in one column their
                // horizontal scrolling, so the vertical position is kept by row and the horizontal
                // one by column.
                state.SetScrollPosition(position, axis ? row : column, axis);
            }
            pb->access->SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, state.Bytes().data(),
                                     state.DataSize());
        } else if (have) {
            for (int32_t axis = 0; axis < 2; ++axis) {
                if (!bars[axis] || !synchronizers[axis]) continue;
                // The same row and column rule as in saving, so each axis finds the value stored
                // for it.
                const int32_t position = state.GetScrollPosition(axis ? row : column, axis);
                TempRef<ISorvexScrollEvents> events(synchronizers[axis], IID_ISorvexScrollEvents);
                events->ScrollTo(nullptr, kScrollToCommandReason, axis, position, 0);
            }
        }
    }
    // The base class gets its turn in every phase, also when this pane had nothing to save or
    // restore.
    CContainer::FlattenExtra(phase, data);
}

// Only a lack of memory turns into null. Other failures, such as a missing content provider, reach
// the caller as exceptions.
CMivoScrollContainer* CreateMivoScrollContainer(const CObject* owner, IVLUnknown* contentProvider,
                                                uint16_t options) {
    try {
        return new CMivoScrollContainer(owner, contentProvider, options);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
