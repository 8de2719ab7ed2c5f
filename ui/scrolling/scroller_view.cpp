#include "ui/scrolling/scroller_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/views/controls/control_impl.h"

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
    return static_cast<int32_t>(std::floor(size / 65536.0 + 0.5));
}

int32_t ClampedSum(int32_t a, int64_t b) {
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
    bool ScrollLines(IVLUnknown*, int32_t axis, int32_t lines, int32_t) override {
        return Live(axis) &&
               view->ScrollBy(axis, ClampedSum(0, static_cast<int64_t>(lines) * kScrollLineStep));
    }
    bool AutoScroll(IVLUnknown* sender, int32_t axis, int32_t steps, uint8_t) override {
        return ScrollLines(sender, axis, steps, 0);
    }
    bool StepScroll(IVLUnknown*, int32_t axis, int32_t amount, int32_t, int32_t) override {
        return Live(axis) && view->ScrollBy(axis, amount > 0 ? kScrollLineStep : -kScrollLineStep);
    }
    bool ScrollBy(IVLUnknown*, int32_t axis, int32_t distance) override {
        return Live(axis) && view->ScrollBy(axis, distance);
    }
    void Bury() { view = nullptr; }

private:
    bool Live(int32_t axis) const { return view && (axis == 0 || axis == 1); }

    CScrollerView* view;
    int32_t refCount = 1;
};

void CScrollerView::RegisterClass() {}

CScrollerView::CScrollerView(const CObject* owner, CView* superView, const TRect* frame,
                             uint32_t tag, uint16_t viewFlags, uint16_t flags)
    : CContainer(owner), scrollerFlags(flags) {
    if (frame) {
        SetLocation(TPoint(frame->left, frame->top));
        SetSizeDirect(TPoint(frame->right - frame->left, frame->bottom - frame->top));
    }
    if (viewFlags) SetViewFlags(viewFlags, true);
    SetTag(tag ? tag : kCScrollerViewClassTag);
    CatchSubViewDelta(true);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CScrollerView::~CScrollerView() {
    if (events) events->Bury();
    for (ISorvexScrollbar*& bar : bars)
        if (bar) {
            bar->Release();
            bar = nullptr;
        }
}

IVLUnknown* CScrollerView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexScrollableView) {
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
        return ScrollTo(tag == kPropScrollPositionH ? 0 : 1, value->GetInt32())
                   ? kStatusScrollerChanged
                   : 0;
    }
    return CContainer::SetProperty(tag, value, parameter);
}

void CScrollerView::AddSubView(CView* view, CView* before, uint16_t flags) {
    if (SubViewCount() > 0) return;
    CContainer::AddSubView(view, before, flags);
    UpdateDataExtent();
}

uint16_t CScrollerView::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if (changed == this && (delta & kDeltaResized))
        SyncScrollbars(true);
    else if (changed && changed != this && changed == Content())
        UpdateDataExtent();
    return CContainer::DeltaNotification(changed, delta, layouter);
}

bool CScrollerView::Scrolls(int32_t axis) const {
    if (axis == 0) return !(scrollerFlags & kScrollerNoHorizontal);
    if (axis == 1) return !(scrollerFlags & kScrollerNoVertical);
    return false;
}

uint32_t CScrollerView::ScrollAxes() {
    return (Scrolls(0) ? kScrollAxisBitH : 0) | (Scrolls(1) ? kScrollAxisBitV : 0) |
           kScrollAxesShared;
}

IVLUnknown* CScrollerView::AcquireScrollEvents(int32_t axis, const TGUID& iid) {
    if ((axis == 0 || axis == 1) && !Scrolls(axis)) return nullptr;
    return AcquireInterface(iid);
}

bool CScrollerView::VisibleArea(int32_t kind, TRect* area) {
    if (!area) return false;
    const TRect own(0, 0, Size().x, Size().y);
    if (kind == kVisibleAreaOfView) {
        *area = own;
        return true;
    }
    if (kind != kVisibleAreaOfRect) return false;
    area->left = std::max(area->left, own.left);
    area->top = std::max(area->top, own.top);
    area->right = std::min(area->right, own.right);
    area->bottom = std::min(area->bottom, own.bottom);
    return area->left < area->right && area->top < area->bottom;
}

void CScrollerView::ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) {
    if (axis != 0 && axis != 1) return;
    if (bar) bar->AddRef();
    if (bars[axis]) bars[axis]->Release();
    bars[axis] = bar;
}

int32_t CScrollerView::ViewUnits(int32_t axis) const {
    return RoundedUnits(axis == 0 ? Size().x : Size().y);
}

int32_t CScrollerView::PageStep(int32_t axis) const {
    return std::max(ViewUnits(axis) - kScrollLineStep, kScrollLineStep);
}

bool CScrollerView::ScrollTo(int32_t axis, int32_t to) {
    if (!Scrolls(axis)) return false;
    const double limit = std::ceil(static_cast<double>(extent[axis])) - ViewUnits(axis);
    double p = std::min(static_cast<double>(to), limit);
    if (p <= 0) p = 0;
    const auto next = static_cast<int32_t>(p);
    if (next == position[axis]) return false;
    const int32_t old = position[axis];
    position[axis] = next;
    if (bars[axis]) bars[axis]->SetState(0, 0, next, kScrollStatePos);
    MoveContent(axis, old - next);
    return true;
}

bool CScrollerView::ScrollBy(int32_t axis, int32_t distance) {
    if (axis != 0 && axis != 1) return false;
    return ScrollTo(axis, ClampedSum(position[axis], distance));
}

void CScrollerView::MoveContent(int32_t axis, int32_t distance) {
    CView* content = Content();
    if (!content) return;
    // A 16.16 coordinate holds 16 bits of whole units.
    const Fixed d = IntToFixed(static_cast<int16_t>(distance));
    TPoint at = content->Location();
    (axis == 0 ? at.x : at.y) += d;
    content->MoveTo(at, kMoveNoRedraw);
    InvalidateView(nullptr);
}

void CScrollerView::SetDataExtent(float width, float height) {
    if (width == extent[0] && height == extent[1]) return;
    extent[0] = width;
    extent[1] = height;
    SyncScrollbars(true);
}

void CScrollerView::UpdateDataExtent() {
    TRect r(0, 0, 0, 0);
    if (CView* content = Content()) content->DispatchSizeInfo(kSizeOuterFrame, &r);
    SetDataExtent(static_cast<float>((r.right - r.left) / 65536.0),
                  static_cast<float>((r.bottom - r.top) / 65536.0));
}

void CScrollerView::SyncScrollbars(bool scrollNow) {
    for (int32_t axis = 0; axis < 2; ++axis) {
        if (!bars[axis]) continue;
        const auto total = static_cast<int32_t>(
            std::clamp(static_cast<double>(extent[axis]), 0.0,
                       static_cast<double>(std::numeric_limits<int32_t>::max())));
        const auto visible = static_cast<int32_t>((axis == 0 ? Size().x : Size().y) / 65536);
        const int64_t limit = static_cast<int64_t>(total) - visible;
        const auto p = static_cast<int32_t>(
            std::max<int64_t>(std::min<int64_t>(position[axis], limit), 0));
        uint32_t mask = kScrollStateMax | kScrollStateVisible;
        if (p != position[axis]) {
            if (scrollNow) {
                ScrollTo(axis, p);
            } else {
                position[axis] = p;
                mask |= kScrollStatePos;
            }
        }
        if (bars[axis]) bars[axis]->SetState(total, visible, p, mask);
    }
}
