/*
 * Shows one content view through a frame and scrolls it by moving it inside that frame. Requests
 * from scroll events and from the position properties meet in ScrollTo, which limits the position,
 * tells the bar and has MoveContent shift the content the opposite way. In the other direction,
 * layout and changes of the content set the extent, and SyncScrollbars sends the range to the
 * connected bars. Position and extent are kept for each axis, 0 horizontal and 1 vertical. The
 * view counts its bars, but the events object has a life of its own and must be buried when the
 * view dies.
 */
#include "ui/scrolling/scroller_view.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/layout/layout_interfaces.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/semaphore.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/controls.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_interfaces.h"

#include <algorithm>

#include <cmath>
#include <limits>

TClass CScrollerView::sClass(kCScrollerViewClassTag, kCContainerClassTag, 0,
                             &CScrollerView::RegisterClass);

namespace {

// The view's scroll positions as properties.
constexpr uint32_t kPropScrollPositionH = 0xFD83A;
constexpr uint32_t kPropScrollPositionV = 0xFD84A;
constexpr int32_t kStatusScrollerChanged = 0x3C028;

// Whole units of a 16.16 size, half up.
int32_t RoundedUnits(Fixed size) {
    // The floor, rather than a plain cast, keeps the rounding right below zero: -1.7 units become
    // -1.2 after the half is added and then -2, where a cast would give -1.
    return static_cast<int32_t>(std::floor(size / 65536.0 + 0.5));
}

// Holds the semaphore of the view's window while a scroller changes, so that another program
// thread never sees it half updated. A view outside any window has nothing to hold.
class TWindowSemaphoreHold {
public:
    explicit TWindowSemaphoreHold(CView* view) {
        if (CView* window = view->GetWindow()) holder.SetOwner(window, 0);
    }

private:
    TOwnerSemaphoreHolder holder;
};

// The registered constructor's parameters: owner, superview, frame, view tag, layout class,
// layout resource, view flags, scroller flags.
struct TScrollerParameter {
    uint32_t tag, type;
    uint16_t flags;
    int16_t size;
};
// The rows stand in the order of MakeScrollerView's arguments, which arrive as plain machine
// words. A row added, dropped or moved needs the same change there. The last two are two bytes
// wide, like the uint16_t flags they feed.
constexpr TScrollerParameter kScrollerParameters[] = {
    {0x3C037, 0x3C052, 0, 4}, {0x65027, 0x65052, 2, 4},
    {0x6501A, 0x74850, 2, 4}, {0x6506A, 0x3E800, 2, 4},
    {0x6503A, 0x3E800, 2, 4}, {0x6D81A, 0x1F7050, 2, 4},
    {0x65037, 0x34080, 2, 2}, {kParamScrollerFlags, 0x34080, 2, 2},
};

CObject* MakeScrollerView(uintptr_t owner, uintptr_t superView, uintptr_t frame, uintptr_t tag,
                          uintptr_t layoutClass, uintptr_t layoutSpec, uintptr_t viewFlags,
                          uintptr_t scrollerFlags) {
    return new CScrollerView(
        reinterpret_cast<CObject*>(owner), reinterpret_cast<CView*>(superView),
        reinterpret_cast<const TRect*>(frame), static_cast<uint32_t>(tag),
        static_cast<uint32_t>(layoutClass), reinterpret_cast<const TResSpec*>(layoutSpec),
        static_cast<uint16_t>(viewFlags), static_cast<uint16_t>(scrollerFlags));
}

uintptr_t ScrollIntoViewHandler(CScrollerView* self, TMessage* message) {
    return StatusAnswer(self->ScrollIntoView(message));
}

// The view flags every scroller has: it clips to its bounds and places its content.
constexpr uint16_t kScrollerViewFlags = kViewTransformsSubViews | kViewClipsToBounds;

int32_t ClampedSum(int32_t a, int64_t b) {
    // The sum is made in 64 bits because signed 32-bit overflow is undefined: 2147483600 plus 100
    // gives 2147483647 here, not a negative position.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

} // namespace

// The scroll events of a scroller view, handed to the bars and the targeteers: a separate
// counted object, since they may hold it longer than the view lives. Once the view is gone it
// is a zombie and every scroll does nothing.
class TScrollerViewScrollEvents final : public ISorvexScrollEvents {
public:
    explicit TScrollerViewScrollEvents(CScrollerView* v) : view(v) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (view) return view->AcquireInterface(iid);
        if (iid == IID_IVLUnknown || iid == IID_ISorvexScrollEvents) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (--refCount > 0) return refCount;
        // The view's pointer is not counted, so it is cleared before the delete; AcquireEvents
        // then makes a new object at the next request.
        if (view) view->events = nullptr;
        delete this;
        return 0;
    }
    bool IsZombie() override { return !view; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t axis, int32_t position, int32_t) override {
        return Live(axis) && view->ScrollTo(axis, position);
    }
    bool ScrollLine(IVLUnknown*, int32_t axis, bool forward, int32_t) override {
        return Live(axis) && view->ScrollBy(axis, forward ? kScrollLineStep : -kScrollLineStep);
    }
    bool ScrollPage(IVLUnknown*, int32_t axis, bool forward, int32_t) override {
        if (!Live(axis)) return false;
        const int32_t step = view->PageStep(axis);
        return view->ScrollBy(axis, forward ? step : -step);
    }
    // The product is widened before it is formed: 200000000 lines of 12 units are 2400000000, more
    // than an int32_t holds, and ClampedSum cuts that to 2147483647.
    bool ScrollLines(IVLUnknown*, int32_t axis, int32_t lines, int32_t) override {
        return Live(axis) &&
               view->ScrollBy(axis, ClampedSum(0, static_cast<int64_t>(lines) * kScrollLineStep));
    }
    // Only the sign of the amount counts: 1 and 5 both move one line of 12 units forward, and -5
    // moves one line back.
    bool StepScroll(IVLUnknown*, int32_t axis, int32_t amount, int32_t, int32_t) override {
        return Live(axis) && view->ScrollBy(axis, amount > 0 ? kScrollLineStep : -kScrollLineStep);
    }
    bool ScrollBy(IVLUnknown*, int32_t axis, int32_t distance) override {
        return Live(axis) && view->ScrollBy(axis, distance);
    }
    void Bury() { view = nullptr; }

private:
    // Tested before the view is used for a scroll, so a dead view or an axis other than 0 and 1
    // answers false without touching the pointer or the arrays kept by axis.
    bool Live(int32_t axis) const { return view && (axis == 0 || axis == 1); }

    CScrollerView* view;
    int32_t refCount = 1;
};

void CScrollerView::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgScrollIntoView, &ScrollIntoViewHandler);
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCScrollerViewClassTag, &MakeScrollerView);
    for (const TScrollerParameter& p : kScrollerParameters)
        gConstructorList->AddParameter(maker, p.tag, p.type, p.flags, p.size, 0);
}

CScrollerView::CScrollerView(const CObject* owner, CView* superView, const TRect* frame,
                             uint32_t tag, uint16_t viewFlags, uint16_t flags)
    : CScrollerView(owner, superView, frame, tag, 0, nullptr, viewFlags, flags) {}

CScrollerView::CScrollerView(const CObject* owner, CView* superView, const TRect* frame,
                             uint32_t tag, uint32_t layoutClass, const TResSpec* layoutSpec,
                             uint16_t viewFlags, uint16_t flags)
    : CContainer(owner), scrollerFlags(flags) {
    if (frame) {
        SetLocation(TPoint(frame->left, frame->top));
        SetSizeDirect(TPoint(frame->right - frame->left, frame->bottom - frame->top));
    }
    SetViewFlags(static_cast<uint16_t>(viewFlags | kScrollerViewFlags), true);
    SetTag(tag ? tag : kCScrollerViewClassTag);
    CatchSubViewDelta(true);
    // With a layout object in place DesiredSizeSelf leaves the work to the container. Without one
    // the scroller is marked as doing its own layout and goes through MeasureDesires and
    // LayoutContent.
    if (layoutClass) {
        MakeLayoutFromClass(this, layoutClass, layoutSpec);
    } else {
        SetStateA(kStateDoesLayout, true);
        // Content that scrolls both ways never changes the layout around the scroller.
        if (Scrolls(0) && Scrolls(1)) SetViewFlags(kViewLayoutRoot, true);
    }
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CScrollerView::~CScrollerView() {
    // Bars and targeteers may still hold the events object, so it is cut off from the view and not
    // deleted; the last holder's Release deletes it.
    if (events) events->Bury();
    for (ISorvexScrollbar*& bar : bars)
        if (bar) {
            bar->Release();
            bar = nullptr;
        }
}

IVLUnknown* CScrollerView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexScrollableView) {
        // False means that the reference is counted by the view itself, so holding this interface
        // keeps the view alive. The events object below reports true: it has its own count, and
        // holding it does not keep the view.
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<ISorvexScrollableView*>(this);
    }
    if (iid == IID_ISorvexConnectScrollbar) {
        if (ownCount) *ownCount = false;
        AddRef();
        return static_cast<ISorvexConnectScrollbar*>(this);
    }
    if (iid == IID_ISorvexScrollEvents) {
        if (ownCount) *ownCount = true;
        return AcquireEvents();
    }
    return CContainer::DoAcquireInterface(iid, ownCount);
}

ISorvexScrollEvents* CScrollerView::AcquireEvents() {
    if (!events) {
        events = new TScrollerViewScrollEvents(this);
        return events;
    }
    events->AddRef();
    return events;
}

int32_t CScrollerView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropScrollPositionH || tag == kPropScrollPositionV) {
        if (out)
            out->Set(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(
                                     position[tag == kPropScrollPositionH ? 0 : 1])));
        return 0;
    }
    return CContainer::GetProperty(tag, out, parameter, flag);
}

int32_t CScrollerView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropScrollPositionH || tag == kPropScrollPositionV) {
        if (!value) return kStatusBadParameter;
        TWindowSemaphoreHold hold(this);
        // The changed status is returned only if the position really moved. A value past the end,
        // given when the view already stands at the end, is cut back to the same position and
        // answers 0.
        return ScrollTo(tag == kPropScrollPositionH ? 0 : 1, value->GetInt32())
                   ? kStatusScrollerChanged
                   : 0;
    }
    return CContainer::SetProperty(tag, value, parameter);
}

void CScrollerView::AddSubView(CView* view, CView* before, uint16_t flags) {
    TWindowSemaphoreHold hold(this);
    // A scroller has one content view. A second one, or null, is ignored without an error, so the
    // old content has to leave before another can enter.
    if (SubViewCount() > 0 || !view) return;
    if (CoordUnit() == 0) SetCoordUnit(view->CoordUnit());
    CContainer::AddSubView(view, before, flags);
    UpdateDataExtent();
}

uint16_t CScrollerView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    {
        // The block ends this hold before the container handles the notification. A new size of
        // the scroller changes the visible part and the furthest position, so the bars are
        // synchronised; a change of the content means measuring it again.
        TWindowSemaphoreHold hold(this);
        if (changed == this && (delta & kDeltaResized))
            SyncScrollbars(true);
        else if (changed && changed != this && changed == Content())
            UpdateDataExtent();
    }
    return CContainer::DeltaNotification(changed, delta, layouter);
}

bool CScrollerView::HasFeature(uint32_t feature) {
    return feature == kFeatureContainsControls || CContainer::HasFeature(feature);
}

void CScrollerView::HierachyChange(THierachyInfo* info, int32_t kind) {
    // The targeteer must not go on pointing at a scroller that leaves its window. The records are
    // searched for a window record, and the first one found clears the target; what is read into
    // `entry` is not used.
    if (info && kind != kHierachyAdded && gScrollerTargeteer.TargetObject() == this) {
        uint16_t cursor = 0;
        uint32_t recordTag = 0;
        CView* entry[2] = {nullptr, nullptr};
        while (info->Next(&cursor, &recordTag, entry, sizeof entry))
            if (recordTag == kHierachyRecordWindow) {
                gScrollerTargeteer.ClearTargetPiece(false);
                break;
            }
    }
    CContainer::HierachyChange(info, kind);
}

bool CScrollerView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!CContainer::DoHitTest(test, hit, goOn)) return false;
    // The slot of an axis that this view does not scroll stays as it was, so an entry made there
    // by another scroller survives.
    if (test->scrollables) {
        if (Scrolls(0)) test->scrollables->views[0] = this;
        if (Scrolls(1)) test->scrollables->views[1] = this;
    }
    if (test->message == kHitTestMouseDown) gScrollerTargeteer.SetTargetPiece(this, nullptr);
    return true;
}

CObject* CScrollerView::Clone(TClonePB* pb) {
    if (pb->kind != 0) return CContainer::Clone(pb);
    auto* copy =
        new CScrollerView(pb->destination, nullptr, nullptr, 0, ViewFlags(), scrollerFlags);
    pb->result = copy;
    // This calls CView's clone and passes over CContainer's, because the content is cloned below
    // and enters through the copy's own AddSubView.
    CView::Clone(pb);
    // No ordinary content measures -1 wide, so the AddSubView below takes the measured extent as a
    // new one. The source's extent replaces it afterwards.
    copy->extent[0] = -1.0f;
    if (CView* content = Content()) {
        TClonePB sub;
        sub.destination = pb->destination;
        sub.depth = static_cast<uint8_t>(pb->depth + 1);
        TempRef<CObject> made(content->Clone(&sub));
        if (CObject::IsA(made.Get(), kCViewClassTag))
            copy->AddSubView(static_cast<CView*>(made.Get()), nullptr, 0);
    }
    copy->extent[0] = extent[0];
    copy->extent[1] = extent[1];
    copy->position[0] = copy->position[1] = 0;
    return copy;
}

int32_t CScrollerView::ScrollIntoView(TMessage*) {
    TWindowSemaphoreHold hold(this);
    return 0;
}

void CScrollerView::DesiredSizeSelf(TLayoutPB* pb) {
    if (Layout()) {
        CContainer::DesiredSizeSelf(pb);
        return;
    }
    // A query asks what size the scroller would like. Otherwise the size in the request is
    // settled, and the content is measured and placed within it.
    if (pb->query)
        MeasureDesires(pb);
    else
        LayoutContent(pb);
}

namespace {

// Asks a view for its size under the request, through the pass's layouter when there is one.
void AskDesiredSize(CView* view, TLayoutPB* request, TLayouter* layouter) {
    if (layouter)
        layouter->DesiredSize(view, request);
    else
        view->DesiredSize(request);
}

} // namespace

void CScrollerView::MeasureDesires(TLayoutPB* pb) {
    const bool fixed[2] = {pb->kindX == kLayoutPBFixed, pb->kindY == kLayoutPBFixed};
    Fixed* answer[2] = {&pb->desired.x, &pb->desired.y};
    CView* content = Content();
    // A scroller that scrolls both ways can shrink to nothing, so for the least size its content
    // is not even asked. kScrollerEmptySize is the answer only when there is no content and the
    // question is not about the least size.
    if (!content || (pb->minimumOnly && Scrolls(0) && Scrolls(1))) {
        const Fixed empty = pb->minimumOnly || content ? 0 : IntToFixed(kScrollerEmptySize);
        for (int32_t axis = 0; axis < 2; ++axis)
            if (!fixed[axis]) *answer[axis] = empty;
        return;
    }
    // The layouter's per-axis values for this scroller (0 outside a service measure).
    auto axisValue = [pb](int32_t axis) -> int8_t {
        return pb->results ? pb->results->GetAxisValue(axis) : 0;
    };
    // The scrolling axes ask the content's preferred size; the others pass the request on, with
    // the values the layouter gave for them.
    TLayoutPB sub;
    sub.query = 1;
    sub.flags = pb->flags;
    sub.minimumOnly = pb->minimumOnly;
    uint8_t* kinds[2] = {&sub.kindX, &sub.kindY};
    const uint8_t given[2] = {pb->kindX, pb->kindY};
    const TPoint asked = pb->desired;
    for (int32_t axis = 0; axis < 2; ++axis) {
        if (Scrolls(axis)) {
            *kinds[axis] = kLayoutPBPreferred;
            (axis == 0 ? sub.desired.x : sub.desired.y) = 0;
            sub.axisValues[axis] = 0;
        } else {
            sub.axisValues[axis] = axisValue(axis);
            *kinds[axis] = given[axis];
            (axis == 0 ? sub.desired.x : sub.desired.y) = axis == 0 ? asked.x : asked.y;
            (axis == 0 ? sub.min.x : sub.min.y) = axis == 0 ? pb->min.x : pb->min.y;
            (axis == 0 ? sub.max.x : sub.max.y) = axis == 0 ? pb->max.x : pb->max.y;
        }
    }
    AskDesiredSize(content, &sub, pb->layouter);
    const Fixed preferred[2] = {sub.desired.x, sub.desired.y};
    const Fixed least[2] = {pb->min.x, pb->min.y};
    // Turns the content's answer into the scroller's. On a scrolling axis the content's size is
    // only a wish: if it prefers 900 units, a preferred request that already names 200 stays at
    // 200, while an open request gets 900, or 1000 if the least size is 1000. An axis of the fixed
    // kind keeps the caller's size in every branch.
    for (int32_t axis = 0; axis < 2; ++axis) {
        if (!Scrolls(axis)) {
            if (!fixed[axis]) *answer[axis] = preferred[axis];
            continue;
        }
        if (pb->minimumOnly) {
            if (!fixed[axis]) *answer[axis] = 0;
        } else if (axisValue(axis) < 0) {
            // A negative value asks no size of a scrolling axis.
            if (!fixed[axis]) *answer[axis] = 0;
        } else if (given[axis] == kLayoutPBFixed ||
                   (given[axis] == kLayoutPBPreferred && *answer[axis] != 0)) {
            // Exactly or preferably the size given: it stays.
        } else if (least[axis] > 0) {
            *answer[axis] = std::max(preferred[axis], least[axis]);
        } else {
            *answer[axis] = preferred[axis];
        }
    }
}

void CScrollerView::LayoutContent(TLayoutPB* pb) {
    CView* content = Content();
    if (!content) return;
    TLayoutPB sub;
    sub.query = 1;
    sub.flags = pb->flags;
    // On a scrolling axis the content chooses its own size; on the other it is held to the
    // scroller's size.
    sub.kindX = Scrolls(0) ? kLayoutPBPreferred : kLayoutPBFixed;
    sub.kindY = Scrolls(1) ? kLayoutPBPreferred : kLayoutPBFixed;
    sub.desired = {Scrolls(0) ? 0 : pb->desired.x, Scrolls(1) ? 0 : pb->desired.y};
    AskDesiredSize(content, &sub, pb->layouter);
    const TPoint size(Scrolls(0) ? sub.desired.x : pb->desired.x,
                      Scrolls(1) ? sub.desired.y : pb->desired.y);
    // This must come before the position is read below, since it may pull the position back.
    // Passing false makes SyncScrollbars store the new position without moving the content,
    // because the Resize places it anyway. With a bar connected, content that shrinks from 1000 to
    // 400 units in a view of 300, scrolled to 500, gets position 100, and its edges become -100
    // and 300.
    SetDataExtent(static_cast<float>(size.x / 65536.0), static_cast<float>(size.y / 65536.0),
                  false);
    const Fixed x = IntToFixed(static_cast<int16_t>(position[0]));
    const Fixed y = IntToFixed(static_cast<int16_t>(position[1]));
    if (pb->layouter)
        pb->layouter->Resize(content, -x, -y, size.x - x, size.y - y, 0);
    else
        content->Resize(-x, -y, size.x - x, size.y - y, 0);
}

bool CScrollerView::Scrolls(int32_t axis) const {
    if (axis == 0) return !(scrollerFlags & kScrollerNoHorizontal);
    if (axis == 1) return !(scrollerFlags & kScrollerNoVertical);
    // This answer for other axis values is what keeps ScrollTo from indexing past its arrays, as
    // it makes no range check of its own.
    return false;
}

uint32_t CScrollerView::ScrollAxes() {
    // The shared bit is set because one events object serves both axes; SetScrollTargeteers then
    // asks for it once instead of once for each axis.
    return (Scrolls(0) ? kScrollAxisBitH : 0) | (Scrolls(1) ? kScrollAxisBitV : 0) |
           kScrollAxesShared;
}

IVLUnknown* CScrollerView::AcquireAxisInterface(int32_t axis, const TGUID& iid) {
    // Only axis 0 or 1 can be refused for not scrolling. Another value names no single axis to
    // test and goes to the plain lookup.
    if ((axis == 0 || axis == 1) && !Scrolls(axis)) return nullptr;
    return AcquireInterface(iid);
}

void CScrollerView::ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) {
    if (axis != 0 && axis != 1) return;
    // The new bar is counted before the old one is released, so connecting the same bar again
    // cannot free it in between. Null disconnects the axis.
    if (bar) bar->AddRef();
    if (bars[axis]) bars[axis]->Release();
    bars[axis] = bar;
}

int32_t CScrollerView::ViewUnits(int32_t axis) const {
    return RoundedUnits(axis == 0 ? Size().x : Size().y);
}

int32_t CScrollerView::PageStep(int32_t axis) const {
    // A page leaves one line of the old view visible: a view of 200 units moves by 188. The lower
    // bound matters for small views, where 20 units would give 8 and a view under 12 would even
    // page backwards; both move by 12.
    return std::max(ViewUnits(axis) - kScrollLineStep, kScrollLineStep);
}

bool CScrollerView::ScrollTo(int32_t axis, int32_t to) {
    if (!Scrolls(axis)) return false;
    // The extent is rounded up so that a last partial unit can still be reached: 1000.4 units in a
    // view of 300 give a limit of 701, which is also where a request for 0x7FFFFFFF ends. Content
    // smaller than the view gives a negative limit, and the test below turns that into 0.
    const double limit = std::ceil(static_cast<double>(extent[axis])) - ViewUnits(axis);
    double p = std::min(static_cast<double>(to), limit);
    if (p <= 0) p = 0;
    const auto next = static_cast<int32_t>(p);
    if (next == position[axis]) return false;
    const int32_t old = position[axis];
    // The position is stored before the bar is told, so a call coming back with the same value
    // ends at the comparison above. The content moves against the scroll: going from 40 to 100
    // shifts it by -60.
    position[axis] = next;
    if (bars[axis]) bars[axis]->SetState(0, 0, next, kScrollBarPosition);
    MoveContent(axis, old - next);
    return true;
}

bool CScrollerView::ScrollBy(int32_t axis, int32_t distance) {
    if (axis != 0 && axis != 1) return false;
    // ScrollTo cuts the target to the valid range, but the addition has to be kept from
    // overflowing before that.
    return ScrollTo(axis, ClampedSum(position[axis], distance));
}

void CScrollerView::MoveContent(int32_t axis, int32_t distance) {
    CView* content = Content();
    if (!content) return;
    // A 16.16 coordinate holds 16 bits of whole units.
    const auto d = static_cast<int16_t>(distance);
    const int32_t dx = axis == 0 ? d : 0, dy = axis == 0 ? 0 : d;
    // Content with a platform window of its own is moved by the window's side.
    {
        TempRef<ISorvexViewFocus> provider(AcquireViewFocus());
        if (provider && provider->MoveForScrolling(content, dx, dy)) return;
    }
    TPoint at = content->Location();
    at.x += IntToFixed(dx);
    at.y += IntToFixed(dy);
    // The move itself asks for no redraw, since either the pixel shift or the InvalidateView at
    // the end takes care of the screen.
    content->MoveTo(at, kMoveNoRedraw);
    // Opaque content keeps its pixels: they are shifted and only the uncovered strip drawn.
    if (pixelScrolling && content->IsOpaque()) {
        TempRef<IFocus> focus(Focus(0));
        TempRef<Sorvex::IDisplayFocus> display(
            focus ? static_cast<Sorvex::IDisplayFocus*>(
                        focus->AcquireInterface(Sorvex::kIID_IDisplayFocus))
                  : nullptr);
        if (display) {
            // The distance in the device's pixels.
            const TPoint from = display->LocalToDevice(TPoint(0, 0));
            // Mapping two points and subtracting them removes the device's origin and leaves the
            // scaled distance: at two pixels to the unit, a move of -12 units becomes -24 pixels.
            const TPoint to = display->LocalToDevice(TPoint(IntToFixed(dx), IntToFixed(dy)));
            display->ScrollRect(TRect(0, 0, Size().x, Size().y), FixedRound(to.x - from.x),
                                FixedRound(to.y - from.y));
            ++pixelScrolls;
            return;
        }
    }
    InvalidateView(nullptr);
}

void CScrollerView::SetDataExtent(float width, float height, bool scrollNow) {
    // An unchanged size stops here, so repeated layouts do not send the bars the same range again.
    if (width == extent[0] && height == extent[1]) return;
    extent[0] = width;
    extent[1] = height;
    SyncScrollbars(scrollNow);
}

void CScrollerView::UpdateDataExtent() {
    // AddSubView and DeltaNotification already hold the semaphore when they call this, so the
    // holds have to nest within one thread.
    TWindowSemaphoreHold hold(this);
    TRect r(0, 0, 0, 0);
    // Without content the rectangle stays empty and the extent becomes 0, which takes an axis with
    // a bar back to position 0.
    if (CView* content = Content()) content->DispatchSizeInfo(kSizeOuterFrame, &r);
    SetDataExtent(static_cast<float>((r.right - r.left) / 65536.0),
                  static_cast<float>((r.bottom - r.top) / 65536.0));
}

void CScrollerView::SyncScrollbars(bool scrollNow) {
    for (int32_t axis = 0; axis < 2; ++axis) {
        if (!bars[axis]) continue;
        // The value is limited before the cast, because converting a floating-point number outside
        // the range of int32_t is undefined.
        const auto total = static_cast<int32_t>(
            std::clamp(static_cast<double>(extent[axis]), 0.0,
                       static_cast<double>(std::numeric_limits<int32_t>::max())));
        const auto visible = static_cast<int32_t>((axis == 0 ? Size().x : Size().y) / 65536);
        // The furthest position is the total less the visible part: 500 and 300 give 200, so a
        // position of 400 is pulled back to 200. If everything fits, the limit is zero or negative
        // and the position becomes 0.
        const int64_t limit = static_cast<int64_t>(total) - visible;
        const auto p =
            static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(position[axis], limit), 0));
        uint32_t mask = kScrollBarRange;
        if (p != position[axis]) {
            // ScrollTo moves the content and tells the bar its position itself. The other branch
            // does neither, so it adds the position bit to the mask, and its caller has to place
            // the content, as LayoutContent does.
            if (scrollNow) {
                ScrollTo(axis, p);
            } else {
                position[axis] = p;
                mask |= kScrollBarPosition;
            }
        }
        // The bar is tested again because ScrollTo calls out to the bar and to the content, and
        // the connection may have changed by the time it returns.
        if (bars[axis]) bars[axis]->SetState(total, visible, p, mask);
    }
}
